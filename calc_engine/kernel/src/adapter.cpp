#include <orvex/kernel/adapter.hpp>

#include <stdexcept>

namespace Orvex::Spreadsheet::Expression::Extension {

adapter::adapter(address2* cell, expression_ptr formula)
    : formula_(std::move(formula)), cell_(cell) {}

adapter::~adapter() = default;

expression* adapter::create() const {
    throw std::runtime_error("adapter: virtual constructor not supported");
}

expression const& adapter::set_expression(expression_ptr e) const {
    cached_ = std::move(e);
    return *cached_;
}

expression const& adapter::set_expression(expression* e) const {
    return set_expression(expression_ptr(e));
}

expression const& adapter::set_error(error::errors code) const {
    return set_expression(new error(code));
}

void adapter::set_formula_error_reference() {
    formula_.reset(new error(error::error_reference));
    dirty_ = true;
}

// Computes the formula, and what it yields once more (a reference gives its cell's
// value), outside any handler: a failure there leaves the adapter dirty and
// passes unchanged. Only the conversion is guarded.
expression const& adapter::operator()(context& ctx) const {
    if (!dirty_) return *cached_;
    expression const& r = (*formula_)(ctx)(ctx);
    dirty_ = false;
    try {
        return set_expression(convert(r, ctx));
    } catch (...) {
        dirty_ = true;
        throw std::runtime_error(failure_text());
    }
}

} // namespace Orvex::Spreadsheet::Expression::Extension
