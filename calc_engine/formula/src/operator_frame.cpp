#include <orvex/formula/operators.hpp>

#include <orvex/expression/reference.hpp>

namespace Orvex::Spreadsheet::Expression::Operators {

namespace {

bool is_error(expression const& e) {
    return typeid(e) == typeid(error);
}

} // namespace

operator_frame::~operator_frame() = default;

expression const& operator_frame::operand_value(std::size_t i, context& c) const {
    expression const& once = (*arguments_[i])(c);
    return once(c);
}

expression const& operator_frame::operand_reference(std::size_t i, context& c) const {
    expression const* e = arguments_[i].get();
    if (typeid(*e) != typeid(single_reference2)) e = &(*e)(c);
    if (typeid(*e) == typeid(single_reference2) &&
        !static_cast<single_reference2 const&>(*e).valid())
        return error::instance(error::error_reference);
    return *e;
}

expression const& operator_frame::kept(std::size_t i, expression const& outcome,
                                       std::unique_ptr<expression>& copy) const {
    expression const* const operand = arguments_[i].get();
    // Constants, ranges and unions yield themselves; a cell reference the cell's value.
    if (&outcome == operand || typeid(*operand) == typeid(single_reference2)) return outcome;
    copy.reset(outcome.clone());
    return *copy;
}

error const* operator_frame::first_error(expression const& a, expression const* b) {
    if (is_error(a)) return &static_cast<error const&>(a);
    if (b && is_error(*b)) return static_cast<error const*>(b);
    return nullptr;
}

expression_ptr operator_frame::conversion_failure(expression const& a, expression const* b) {
    if (error const* e = first_error(a, b)) return error_copy(*e);
    return error_result(error::error_value);
}

std::string operator_frame::text(context& c, bool xml, char const* symbol, notation n) const {
    auto operand = [&](std::size_t i) {
        return xml ? arguments_[i]->xml_string(c) : arguments_[i]->std_string(c);
    };
    switch (n) {
    case notation::prefix:
        return symbol + operand(0);
    case notation::postfix:
        return operand(0) + symbol;
    case notation::infix:
        break;
    }
    std::string out = operand(0) + symbol + operand(1);
    return xml ? "(" + out + ")" : out;
}

} // namespace Orvex::Spreadsheet::Expression::Operators
