#include <orvex/import/workbook_sink.hpp>

#include <orvex/conventions/text_match.hpp>

namespace Orvex::Spreadsheet::Import {

bool FormatCodeTooLong(std::string const& code) {
    // No more bytes than that are no more characters.
    return code.size() > longest_format_code && Expression::code_points(code) > longest_format_code;
}

} // namespace Orvex::Spreadsheet::Import
