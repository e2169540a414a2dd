// How the text functions read their arguments and bound their results.
#pragma once

#include <orvex/expression/xpr_text.hpp>
#include <orvex/functions/textdata.hpp>

#include <cstdint>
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

// Ends the evaluation with #VALUE! when a result of `bytes` bytes, whose characters
// `characters` counts, would be longer than the engine's longest text; the characters are
// counted only where the bytes pass it.
template <class Characters>
void check_length(std::uint64_t bytes, Characters const& characters) {
    if (past_longest_text(bytes, characters)) throw error_result(error::error_value);
}

} // namespace Orvex::Spreadsheet::Expression::TextData
