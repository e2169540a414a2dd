#include <orvex/expression/formula.hpp>
#include <orvex/expression/reference.hpp>

#include <stdexcept>

namespace Orvex::Spreadsheet::Expression {

formula::~formula() = default;

expression* formula::create() const {
    throw std::runtime_error("formula: virtual constructor not supported");
}

expression const& formula::set_expression(expression_ptr e) const {
    result_ = std::move(e);
    return *result_;
}

expression const& formula::set_expression(expression* e) const {
    return set_expression(expression_ptr(e));
}

expression const& formula::set_error(error::errors code) const {
    return set_expression(new error(code));
}

name::name(std::string text, expression* target) : text_(std::move(text)), target_(target) {}
name::name(std::string text, expression_ptr target)
    : text_(std::move(text)), target_(std::move(target)) {}

expression const& name::operator()(context& c) const {
    if (typeid(*target_) == typeid(single_reference2))
        return *target_;
    expression const& r = (*target_)(c);
    if (&r == target_.get())
        return r; // values and ranges are themselves
    result_.reset(r.clone());
    return *result_;
}

expression* name::create() const {
    throw std::runtime_error("name: virtual constructor not supported");
}

} // namespace Orvex::Spreadsheet::Expression
