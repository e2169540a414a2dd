#include <orvex/kernel/adapter.hpp>

#include <stdexcept>
#include <typeinfo>

namespace Orvex::Spreadsheet::Expression::Extension {

expression const& unparsed_formula::operator()(context&) const {
    return error::instance(error::error_na);
}

expression* unparsed_formula::create() const {
    throw std::runtime_error("unparsed_formula: virtual constructor not supported");
}

adapter::adapter(address2* cell, expression_ptr formula)
    : formula_(std::move(formula)), cell_(cell) {}

adapter::~adapter() = default;

expression* adapter::create() const {
    throw std::runtime_error("adapter: virtual constructor not supported");
}

std::string adapter::text(context& ctx, bool xml, char const* open, char const* close) const {
    std::string out(open);
    expression const& f = *formula_;
    std::type_info const& t = typeid(f);
    if (&t == &typeid(unparsed_formula) || t == typeid(unparsed_formula)) {
        out += static_cast<unparsed_formula const&>(f).text();
    } else {
        out += '=';
        out += xml ? formula_->xml_string(ctx) : formula_->std_string(ctx);
    }
    return out += close;
}

void adapter::set_formula_error_reference() {
    formula_.reset(new error(error::error_reference));
    dirty_ = true;
}

// Computes the formula, and what it yields once more (a reference gives its cell's
// value), outside any handler: a failure there leaves the adapter dirty and
// passes unchanged. Only the conversion is guarded.
expression const& adapter::operator()(context& ctx) const {
    if (!dirty_) return cached_.get();
    expression const& r = (*formula_)(ctx)(ctx);
    dirty_ = false;
    try {
        return cached_.set_copy(convert(r, ctx));
    } catch (...) {
        dirty_ = true;
        throw std::runtime_error(failure_text());
    }
}

} // namespace Orvex::Spreadsheet::Expression::Extension
