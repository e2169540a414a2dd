// Number-format codes read as spreadsheet programs read them, the same for every
// caller (TEXT, FIXED, DOLLAR, a host printing a cell by its format):
// - up to four sections split by `;`: positive;negative;zero;text. The text
//   section is the fourth, or the last one when it holds `@`; the others are
//   number sections. One number section writes every number; with two, the
//   second writes the negative ones; with three, the third writes zero.
//   Conditions such as [>100] or [<=-5] on the first two sections choose instead
//   (the next section takes what fails the first; the third what fails both); a
//   number that no section takes gets its General text. A condition reads the
//   longest number after its operator ([<-1XXX] is [<-1]); one on a later
//   section is malformed. A section writes the number without its sign when no
//   positive number reaches it (the negative section, a section under [<0]) or
//   when it is a second section without a condition after a first whose
//   condition takes no positive number ([<-1]0.0;0.00 writes -0.5 as 0.50), else
//   with a leading minus.
// - `General`; the digit placeholders `0` (a digit or 0), `#` (a digit or
//   nothing), `?` (a digit or a blank); `.`; `,` between integer placeholders
//   groups thousands, each `,` after the last integer placeholder or after the
//   last decimal divides by a thousand; `%` multiplies by a hundred; `E+` `E-`
//   or `E` before a placeholder (a minus only) write an exponent, once, between
//   placeholders, a multiple of the count of integer placeholders (00.00E+00
//   writes 123456789 as 01.23E+08, ##0.0E+0 as 123.5E+6, 0E00 2 as 2E00), its
//   digits across all the placeholders after it. General stands without
//   placeholders. A negative number whose digits round to zeros goes without
//   its minus.
// - fractions: placeholders, `/`, text, then placeholders or a fixed denominator
//   written with digits, its leading zeros kept (`# ?/?`, `# ??/??`, `???/???`,
//   `# ?/8`, `?/0128`, `# ?/ 000`); placeholders before the numerator write the
//   whole part, without them the fraction is improper. The fraction is the
//   nearest one whose denominator has as many digits as its placeholders; the
//   placeholders the denominator leaves free are the first ones (`0??` writes 2
//   as "02 "). A fraction of 0 is blanks of its width, or 0/1 (# 0/0 writes 3 as
//   3 0/1) where the numerator has a `0` placeholder. Any other slash outside
//   dates, a second fraction or a fraction with an exponent is malformed.
// - literals: "quoted", \c, `_c` (a blank), `*c` (dropped), other characters
//   as they are; `[$text-...]` writes text; colours ([Red], [Color12]) are read
//   and not shown. An unclosed quote or bracket, an unknown bracketed part, a
//   second colour, a colour or condition after what the section writes, an
//   escape at the end, or date and time codes or an E that starts no exponent
//   in a section with digit placeholders or General (0.00 USD, 0 h, 0 kg) is
//   malformed: #VALUE!.
// - `@` stands for the text; a number through a section of text (no digit
//   placeholders) is its General text: up to 15 significant digits, in
//   scientific notation below 0.0001, from 1e16 on, and from 1e15 on where
//   the 15 digits do not hold the number.
// - dates and times in any case: y yy yyyy, m mm mmm mmmm mmmmm, d dd ddd dddd,
//   h hh, m mm (minutes after an hour, before seconds, or after
//   seconds when no minutes came before), s ss, ss.000, AM/PM
//   in any case (written AM or PM) or A/P a/p (written as they are) for a
//   12-hour clock, [h] [m] [s] elapsed, once in a section (and beside them the
//   plain codes of their unit), g the era (written as nothing); a slash after a
//   code; a percent is malformed. Serial numbers of the 1900 date system, with
//   its 1900-02-29 as day 60; a section that drops the sign writes the date of
//   the number's size, elapsed time alone a negative number's size after a
//   minus ([h]:mm writes -1 as -24:00), and other negative numbers are beyond
//   the calendar.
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
// time), both, or neither (a number format, a text format, a malformed one);
// `elapsed` where its time counts past a day ([h]:mm, [mm]:ss).
struct date_time_parts {
    bool date = false;
    bool time = false;
    bool elapsed = false;
};
date_time_parts date_time_parts_of(std::string_view format);

// Whether the format writes a number as a date or a time: its first number
// section holds date or time codes (`m/d/yyyy;@`, `[<1]h:mm;d mmm`). A malformed
// format does not.
bool is_date_format(std::string_view format);

} // namespace Orvex::Spreadsheet::Expression
