// How the text functions read their arguments and bound their results.
#pragma once

#include <orvex/expression/xpr_text.hpp>
#include <orvex/functions/textdata.hpp>

#include <string>

namespace Orvex::Spreadsheet::Expression::TextData {

// A value as a text: numbers, truth values, blanks and date-times by their text,
// an array by its first element; anything else fails ("bad cast"). A text is read
// where it lies, not copied.
inline xpr_text text_of(expression const& v) {
    return xpr_text(v);
}

// A count or position: the number rounded down, saturated to the int range
// (NaN fails).
inline int whole_of(double x) {
    return number(x).c_int();
}
inline int whole_of(expression const& v) {
    return xpr<number>(v).c_int();
}

// As whole_of, or `otherwise` for an omitted argument.
inline int whole_or(expression const& v, int otherwise) {
    return is<missing>(v) ? otherwise : whole_of(v);
}

// Ends the evaluation with #VALUE! when a result of `length` bytes would be
// longer than the engine's longest text.
inline void check_length(std::size_t length) {
    if (length > max_text_length) throw error_result(error::error_value);
}

} // namespace Orvex::Spreadsheet::Expression::TextData
