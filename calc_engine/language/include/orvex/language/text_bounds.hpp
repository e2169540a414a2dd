// The bounds of a formula text, which the parser holds every text to and a reader that writes
// formula texts holds its own to, and what a diagnostic says of a text that cannot be parsed.
#pragma once

#include <orvex/expression/utf8.hpp>

#include <cstddef>
#include <string_view>

namespace Orvex::Spreadsheet::FormulaParser {

// Longer texts, and calls nested deeper inside each other, fail like unparsable text. Lengths
// count characters (code points), never bytes.
// Operators and brackets nest without bound; calls nest 64 deep, as in established
// spreadsheet programs, and such a formula parses, computes, prints and goes away on a 1 MiB
// stack.
inline constexpr std::size_t max_text_length = 8192;
inline constexpr std::size_t max_call_nesting = 64;
// SpreadsheetML text spells a reference in up to eight times the characters of its A1 text
// (A1 seen from IV65536 is R[-65535]C[-255]), and a number may print longer than it was
// typed: whatever A1 text is taken reads back. A longer R1C1 text parses when its formula
// prints in max_text_length characters of A1 text.
inline constexpr std::size_t max_r1c1_text_length = 16 * max_text_length;

// Whether a text is longer than a bound in characters (code points, as LEN counts them):
// bytes past the bound are counted only where there are more of them than characters allowed.
inline bool longer_than(std::string_view text, std::size_t characters) {
    return text.size() > characters && Expression::code_points(text) > characters;
}

// What a diagnostic says is wrong with a formula text that cannot be parsed, in the words of
// the one who wrote it: the text's failure of every kind that is no bound.
namespace failure_text {
inline constexpr char const* not_a_formula = "not a formula";
inline constexpr char const* too_long = "formula text too long (over 8,192 characters)";
inline constexpr char const* nested_too_deeply = "calls nested too deeply (over 64 levels)";
static_assert(max_text_length == 8192 && max_call_nesting == 64, "the texts name the bounds");
} // namespace failure_text

} // namespace Orvex::Spreadsheet::FormulaParser
