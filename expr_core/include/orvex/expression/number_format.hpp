// Number-format codes read as spreadsheet programs read them, the same for every
// caller (TEXT, FIXED, DOLLAR, a host printing a cell by its format):
// - up to four sections split by `;`: positive;negative;zero;text. With one
//   section a negative number gets a leading minus; with two or more the
//   negative section writes the number without its sign.
// - `General`; the digit placeholders `0` (a digit or 0), `#` (a digit or
//   nothing), `?` (a digit or a blank); `.`; `,` between digit placeholders
//   groups thousands, `,` after the last one divides by a thousand; `%`
//   multiplies by a hundred; `E+` `E-` write an exponent.
// - literals: "quoted", \c, `_c` (a blank), `*c` (dropped); `[$text-...]` writes
//   text; other bracketed parts (colours, conditions) are ignored.
// - `@` stands for the text (a number's General text).
// - dates and times in any case: y yy yyyy, m mm mmm mmmm mmmmm, d dd ddd dddd,
//   h hh, m mm (minutes after an hour or before seconds), s ss, ss.000, AM/PM
//   am/pm A/P a/p (a 12-hour clock), [h] [m] [s] elapsed; serial numbers of the
//   1900 date system, with its 1900-02-29 as day 60.
// Numbers are read as their 15 significant digits and rounded half away from
// zero; no locale is consulted: the point is a point, the group mark a comma.
#pragma once

#include <string>
#include <string_view>

namespace Orvex::Spreadsheet::Expression {

// The number written through the format. Fails with error_result: #VALUE! for a
// date or time outside 0 to 9999-12-31 or a result longer than the longest text,
// #NUM! for a number without a value.
std::string format_number(double number, std::string_view format);

// The text written through the format's text section (the fourth, or a lone
// section that holds `@`); the text unchanged when the format has none.
std::string format_text(std::string_view text, std::string_view format);

// Whether the format writes a number as a date or a time: its first section
// holds date or time codes.
bool is_date_format(std::string_view format);

} // namespace Orvex::Spreadsheet::Expression
