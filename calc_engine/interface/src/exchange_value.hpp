// The values of the two exchange documents: each written with its kind and a text that reads
// back as the same value, and made again from them.
#pragma once

#include <orvex/expression/expression.hpp>

#include <string>
#include <string_view>

namespace Orvex::Spreadsheet::Interface {

// Appends ` attribute="kind">text` and then end: the value's kind ("number", "string",
// "boolean", "error", "datetime", "blank", "array"; another value's type in lower case) and
// its text as a workbook save writes it: a number's exact value, a date-time with its time
// of day, the characters XML cannot carry as "_xHHHH_".
void AppendExchangeValue(std::string& out, std::string_view attribute,
                         Expression::expression const& value, std::string_view end);

// The value of a kind ("bool" too) and its text, its escapes read back
// (`Format::UnescapeOffice`); null for a kind that is none of these. A
// text that is no value of its kind fails as that value's constructor does; a date-time is
// read with its time of day ("2024-03-15T06:00:00.000") or as a date alone.
Expression::expression_ptr MakeExchangeValue(std::string_view kind, std::string const& text);

} // namespace Orvex::Spreadsheet::Interface
