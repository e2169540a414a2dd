// How the engineering functions convert their arguments: arrays are refused ("bad
// cast"); a truth value is 1 or 0, except to the base conversions, which refuse
// it; anything else converts by the value model's rules.
#pragma once

#include <orvex/expression/collectors.hpp>

#include <string>

namespace Orvex::Spreadsheet::Expression::Engineering {

inline double number_of(expression const& v) {
    return xpr_if<number>(v, &is_not_array).c_double();
}

// A complex number's text: a truth value is the number 1 or 0.
inline std::string complex_text_of(expression const& v) {
    if (is<booleanx>(v)) return static_cast<booleanx const&>(v).c_bool() ? "1" : "0";
    return xpr_if<string>(v, &is_not_array).text();
}

// The base conversions' digits and numbers; an argument written empty is refused, as
// a truth value is.
inline double whole_number_of(expression const& v) {
    if (written_empty(v)) throw_bad_cast();
    return xpr_if<number>(v, &is_neither_booleanx_nor_array).c_double();
}
inline std::string text_of(expression const& v) {
    if (written_empty(v)) throw_bad_cast();
    return xpr_if<string>(v, &is_neither_booleanx_nor_array).text();
}

inline bool omitted(expression const& v) {
    return is<missing>(v);
}

} // namespace Orvex::Spreadsheet::Expression::Engineering
