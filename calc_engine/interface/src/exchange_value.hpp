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

// The same as a text: two values a document writes alike are one value to it.
std::string ExchangeText(Expression::expression const& value);

// The value of a kind ("bool" too) and its text, its escapes already read back
// (`Format::UnescapeOffice`). A kind that is none of these, or a text that is no value of its
// kind, fails with std::runtime_error, led by `who` ("Range") and naming the value by `cell`
// ("cell 3", "input \"Rate\", cell 0"): "Range: syntax error for attribute type \"Number\"
// of cell 3 (number, string, boolean, error, datetime, blank or array)", "Range: cell 3:
// \"maybe\" is no boolean (TRUE or FALSE)". A number is read as number text; a boolean is
// TRUE, FALSE, 1 or 0; a date-time is a date from 1899-12-31 to 9999-12-31, with its time of
// day ("2024-03-15T06:00:00.000") or alone; a blank holds no text.
Expression::expression_ptr MakeExchangeValue(std::string_view kind, std::string const& text,
                                             std::string_view who, std::string const& cell);

} // namespace Orvex::Spreadsheet::Interface
