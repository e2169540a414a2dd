// Number-format codes read as spreadsheet programs read them, the same for every
// caller (TEXT, FIXED, DOLLAR, a host printing a cell by its format):
// - up to four sections split by `;`: positive;negative;zero;text. The text
//   section is the fourth, or the last one when it holds `@`; the others are
//   number sections. One number section writes every number; with two, the
//   second writes the negative ones; with three, the third writes zero.
//   Conditions such as [>100] or [<=-5] on the first two sections choose instead
//   (the next section takes what fails the first; the third what fails both); a
//   number that no section takes gets its General text. A section writes the
//   number without its sign when no positive number reaches it (the negative
//   section, a section under [<0]), else with a leading minus.
// - `General`; the digit placeholders `0` (a digit or 0), `#` (a digit or
//   nothing), `?` (a digit or a blank); `.`; `,` between integer placeholders
//   groups thousands, each `,` after the last integer placeholder or after the
//   last decimal divides by a thousand; `%` multiplies by a hundred; `E+` `E-`
//   write an exponent, a multiple of the count of integer placeholders
//   (00.00E+00 writes 123456789 as 01.23E+08, ##0.0E+0 as 123.5E+6). A
//   negative number whose digits round to zeros goes without its minus.
// - fractions: placeholders, `/`, then placeholders or a fixed denominator
//   (`# ?/?`, `# ??/??`, `???/???`, `# ?/8`); placeholders before the numerator
//   write the whole part, without them the fraction is improper. The fraction is
//   the nearest one whose denominator has as many digits as its placeholders.
//   A fraction of 0 is blanks of its width, or 0/1 (# 0/0 writes 3 as 3 0/1)
//   where the numerator has a `0` placeholder.
// - literals: "quoted", \c, `_c` (a blank), `*c` (dropped), other characters
//   as they are; `[$text-...]` writes text; colours ([Red], [Color12]) are read
//   and not shown. An unclosed quote or bracket, an unknown bracketed part, an
//   escape at the end, or date and time codes or an E without its sign in a
//   section with digit placeholders (0.00 USD, 0 h) is malformed: #VALUE!.
// - `@` stands for the text; a number through a section of text (no digit
//   placeholders) is its General text: up to 15 significant digits, in
//   scientific notation below 0.0001, from 1e16 on, and from 1e15 on where
//   the 15 digits do not hold the number.
// - dates and times in any case: y yy yyyy, m mm mmm mmmm mmmmm, d dd ddd dddd,
//   h hh, m mm (minutes after an hour, before seconds, or after
//   seconds when no minutes came before), s ss, ss.000, AM/PM
//   in any case (written AM or PM) or A/P a/p (written as they are) for a
//   12-hour clock, [h] [m] [s] elapsed (and beside them the plain codes of
//   their unit); serial numbers of the
//   1900 date system, with its 1900-02-29 as day 60.
// Numbers are read as their 15 significant digits and rounded half away from
// zero; no locale is consulted: the point is a point, the group mark a comma.
#pragma once

#include <string>
#include <string_view>

namespace Orvex::Spreadsheet::Expression {

// The number written through the format. Fails with error_result: #VALUE! for a
// malformed format, a date or time outside 0 to 9999-12-31 or a result longer
// than the longest text, #NUM! for a number without a value.
std::string format_number(double number, std::string_view format);

// The text written through the format's text section; the text unchanged when
// the format has none. #VALUE! for a malformed format.
std::string format_text(std::string_view text, std::string_view format);

// What the format's first number section writes of a date-time: the date (a
// year, month or day), the time of day (hours, minutes, seconds, AM/PM, elapsed
// time), both, or neither (a number format, a text format, a malformed one).
struct date_time_parts {
    bool date = false;
    bool time = false;
};
date_time_parts date_time_parts_of(std::string_view format);

// Whether the format writes a number as a date or a time: its first number
// section holds date or time codes (`m/d/yyyy;@`, `[<1]h:mm;d mmm`). A malformed
// format does not.
bool is_date_format(std::string_view format);

} // namespace Orvex::Spreadsheet::Expression
