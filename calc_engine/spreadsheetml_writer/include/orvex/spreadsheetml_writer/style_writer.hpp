// The Styles element of a SpreadsheetML document, each record written by its attribute table.
#pragma once

#include <orvex/format/style.hpp>

#include <string>

namespace Orvex::Spreadsheet::SpreadsheetML {

// The styles in ID order, each with its records: what a record sets, on a line of its own;
// nothing of a record that is not specified (the Borders lines stand all the same). Nothing
// at all for an empty collection.
void AppendStyles(std::string& out, Format::Styles const& styles);

// One record's line ("  <Font ss:Bold=\"1\"/>\n", a border's indented once more); nothing
// where the record is not specified.
template <class Record>
void AppendRecord(std::string& out, Record const& record);

} // namespace Orvex::Spreadsheet::SpreadsheetML
