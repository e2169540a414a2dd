/*
 * Makes a call see single values where its parameters want them. take_one_value_each wraps
 * arguments that may yield a range in one_value_argument, which reduces the result at evaluation
 * but prints as the bare argument.
 */
#include <orvex/formula/one_value.hpp>
#include <orvex/formula/operators.hpp>

#include <orvex/expression/function.hpp>
#include <orvex/expression/reference.hpp>

namespace Orvex::Spreadsheet::Expression::Extension {

namespace {

// What may yield a range: a value or a cell reference never does, nor an operator
// that computes a value.
bool may_yield_range(expression const& e) {
    if (surely_is<number>(e) || surely_is<string>(e) || surely_is<single_reference2>(e))
        return false;
    if (is<static_range2>(e) || is<name>(e)) return true;
    // Must come before the operator_frame test, which turns away every operator that reaches it.
    if (is<Operators::colon>(e) || is<Operators::space>(e) || is<Operators::comma>(e)) return true;
    if (dynamic_cast<Operators::operator_frame const*>(&e)) return false;
    // An argument already wrapped is refused, so a second pass does not wrap it again.
    return dynamic_cast<formula const*>(&e) && !is<one_value_argument>(e);
}

} // namespace

one_value_argument::one_value_argument(expression_ptr argument) {
    arguments_.push_back(std::move(argument));
}

expression const& one_value_argument::operator()(context& c) const {
    return one_value_of(argument()(c), c);
}

one_value_argument* one_value_argument::clone() const {
    return new one_value_argument(*this);
}

std::string one_value_argument::std_string(context& c) const {
    return argument().std_string(c);
}

std::string one_value_argument::xml_string(context& c) const {
    return argument().xml_string(c);
}

void one_value_argument::append_xml_string(std::string& out, context& c) const {
    argument().append_xml_string(out, c);
}

void take_one_value_each(formula& call, argument_kinds const& kinds) {
    formula::arguments& a = call.args();
    // With SUMIF(A1:A3, B1:B2, C1:C3) only the second argument is wrapped. Empty argument pointers
    // are skipped, and the wrapper holds the old argument before the slot lets go of it.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (kinds.of(i) == argument_kind::one_value && a[i] && may_yield_range(*a[i]))
            a[i].reset(new one_value_argument(a[i]));
}

} // namespace Orvex::Spreadsheet::Expression::Extension
