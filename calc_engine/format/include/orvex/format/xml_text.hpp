// Text fit for the XML that the style records and the SpreadsheetML writer produce.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace Orvex::Spreadsheet::Format {

// The text fit for an XML attribute or element: invalid UTF-8 replaced by U+FFFD, characters
// XML cannot carry dropped, & < > " line feed, carriage return and tab written as references.
std::string EscapeXML(std::string const& text);
// The same, appended to out.
void AppendEscapedXML(std::string& out, std::string_view text);

// Writes ` name="text"` with the text escaped.
void WriteXMLAttribute(std::ostream& out, char const* name, std::string const& text);

} // namespace Orvex::Spreadsheet::Format
