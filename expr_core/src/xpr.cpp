/*
 * Converts an expression to one wanted type. Each xpr<T> tests the source's type in turn, returns
 * the source itself when it already is a T, and otherwise hands over to the source's own
 * conversion member. How a value converts is thus settled in the source class, while the lists
 * here settle which pairs exist at all. A source that matches no test ends in throw_bad_cast.
 * xpr_text reads the same text as xpr<string>, but does not copy a string that already exists.
 */
#include <orvex/expression/xpr.hpp>
#include <orvex/expression/xpr_text.hpp>

namespace Orvex::Spreadsheet::Expression {

template <>
number xpr<number>(expression const& e) {
    if (is<number>(e)) return as<number>(e);
    if (is<string>(e)) return as<string>(e).xpr_number();
    if (is<booleanx>(e)) return as<booleanx>(e).xpr_number();
    if (is<datetime>(e)) return as<datetime>(e).xpr_number();
    if (is<blank>(e)) return as<blank>(e).xpr_number();
    // An argument written empty ("SUBSTITUTE(A1," ",)") converts as a blank.
    if (written_empty(e)) return blank::instance().xpr_number();
    if (is<array>(e)) return as<array>(e).xpr_number();
    if (is<auto_range>(e)) return as<auto_range>(e).xpr_number();
    throw_bad_cast();
}

template <>
string xpr<string>(expression const& e) {
    if (is<string>(e)) return as<string>(e);
    if (is<number>(e)) return as<number>(e).xpr_string();
    if (is<booleanx>(e)) return as<booleanx>(e).xpr_string();
    if (is<datetime>(e)) return as<datetime>(e).xpr_string();
    if (is<blank>(e)) return as<blank>(e).xpr_string();
    if (written_empty(e)) return blank::instance().xpr_string();
    if (is<array>(e)) return as<array>(e).xpr_string();
    if (is<auto_range>(e)) return as<auto_range>(e).xpr_string();
    throw_bad_cast();
}

// Points into the source when the value is a string and keeps a text of its own only when one has
// to be made, so the source must outlive this object.
xpr_text::xpr_text(expression const& e) {
    // An array, or a computed range, stands for its first element.
    expression const* v = &e;
    if (is<array>(*v)) {
        // Tested before get(0, 0), so that an array without elements fails as a bad cast, as every
        // other failed conversion here does, and not as an index out of range.
        if (as<array>(*v).empty()) throw_bad_cast();
        v = &as<array>(*v).get(0, 0);
    } else if (is<auto_range>(*v)) {
        if (as<auto_range>(*v).empty()) throw_bad_cast();
        v = &as<auto_range>(*v).get(0, 0);
    }
    if (is<string>(*v))
        text_ = &as<string>(*v).text();
    else
        made_ = xpr<string>(*v).text();
}

template <>
booleanx xpr<booleanx>(expression const& e) {
    if (is<booleanx>(e)) return as<booleanx>(e);
    if (is<number>(e)) return as<number>(e).xpr_booleanx();
    if (is<string>(e)) return as<string>(e).xpr_booleanx();
    if (is<datetime>(e)) return as<datetime>(e).xpr_booleanx();
    if (is<blank>(e)) return as<blank>(e).xpr_booleanx();
    if (written_empty(e)) return blank::instance().xpr_booleanx();
    if (is<array>(e)) return as<array>(e).xpr_booleanx();
    if (is<auto_range>(e)) return as<auto_range>(e).xpr_booleanx();
    throw_bad_cast();
}

// Arrays are not taken here, nor for datetime and blank: {#REF!} throws, although array has an
// xpr_error of its own.
template <>
error xpr<error>(expression const& e) {
    if (is<error>(e)) return as<error>(e);
    if (is<auto_range>(e)) return as<auto_range>(e).xpr_error();
    throw_bad_cast();
}

template <>
datetime xpr<datetime>(expression const& e) {
    if (is<datetime>(e)) return as<datetime>(e);
    if (is<number>(e)) return as<number>(e).xpr_datetime();
    if (is<string>(e)) return as<string>(e).xpr_datetime();
    if (is<booleanx>(e)) return as<booleanx>(e).xpr_datetime();
    if (is<blank>(e)) return as<blank>(e).xpr_datetime();
    if (written_empty(e)) return blank::instance().xpr_datetime();
    if (is<auto_range>(e)) return as<auto_range>(e).xpr_datetime();
    throw_bad_cast();
}

template <>
blank xpr<blank>(expression const& e) {
    if (is<blank>(e)) return as<blank>(e);
    if (is<auto_range>(e)) return as<auto_range>(e).xpr_blank();
    throw_bad_cast();
}

// Numbers, texts and other plain values have no way to become ranges and throw.
template <>
ranges xpr<ranges>(expression const& e) {
    if (is<ranges>(e)) return as<ranges>(e);
    if (is<single_reference2>(e)) return as<single_reference2>(e).xpr_ranges();
    if (is<static_range2>(e)) return as<static_range2>(e).xpr_ranges();
    if (is<auto_range>(e)) return as<auto_range>(e).xpr_ranges();
    throw_bad_cast();
}

} // namespace Orvex::Spreadsheet::Expression
