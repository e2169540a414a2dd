// Writer of SpreadsheetML files.
#pragma once

#include <string>

namespace Orvex::Spreadsheet {

class SpreadsheetMLWriter {
public:
    // The text with & < > " line feed and carriage return written as XML references.
    static std::string Escape(std::string const& text);
};

} // namespace Orvex::Spreadsheet
