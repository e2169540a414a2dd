#include <orvex/spreadsheetml/spreadsheetml_writer.hpp>

#include <boost/algorithm/string/replace.hpp>

namespace Orvex::Spreadsheet {

std::string SpreadsheetMLWriter::Escape(std::string const& text) {
    std::string escaped = text;
    // "&" first, so that no reference is escaped twice.
    boost::replace_all(escaped, "&", "&amp;");
    boost::replace_all(escaped, "<", "&lt;");
    boost::replace_all(escaped, ">", "&gt;");
    boost::replace_all(escaped, "\"", "&quot;");
    boost::replace_all(escaped, "\n", "&#10;");
    boost::replace_all(escaped, "\r", "&#13;");
    return escaped;
}

} // namespace Orvex::Spreadsheet
