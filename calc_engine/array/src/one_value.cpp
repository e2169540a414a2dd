/*
 * Makes a call see one value where an argument could yield a range. take_one_value_each wraps such
 * arguments in one_value_argument, which evaluates the inner expression and reduces its result
 * through one_value_of, while its text methods pass straight through, so the wrapper adds nothing
 * to the formula's text.
 */
#include <orvex/array/one_value.hpp>
#include <orvex/array/operators.hpp>

#include <orvex/expression/function.hpp>
#include <orvex/expression/reference.hpp>

namespace Orvex::Spreadsheet::Expression::Extension {

namespace {

// What may yield a range: a value or a cell reference never does, nor an operator
// that computes a value.
bool may_yield_range(expression const& e) {
    switch (e.tag()) {
    case kind::static_range:
    case kind::name:
        return true;
    case kind::operation:
        // Of the operators only these three count: A1:B2 gives true, A1+B2 false.
        return is<Operators::colon>(e) || is<Operators::space>(e) || is<Operators::comma>(e);
    case kind::other:
        // The calls, told from their base.
        return dynamic_cast<formula const*>(&e) != nullptr;
    default:
        return false;
    }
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
    // Empty slots are skipped. The wrapper is built from the old pointer before reset swaps the
    // slot, so the argument stays owned throughout.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (kinds.of(i) == argument_kind::one_value && a[i] && may_yield_range(*a[i]))
            a[i].reset(new one_value_argument(a[i]));
}

} // namespace Orvex::Spreadsheet::Expression::Extension
