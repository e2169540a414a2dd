#include <orvex/import/workbook_sink.hpp>

#include <orvex/conventions/text_match.hpp>
#include <orvex/expression/address.hpp>
#include <orvex/expression/reference_grammar.hpp>

namespace Orvex::Spreadsheet::Import {

bool CellsPastTheGrid::LeftOut(std::int64_t column, std::int64_t row) {
    if (column >= 1 && column <= Expression::max_columns && row >= 1 && row <= Expression::max_rows)
        return false;
    if (count_++ == 0) {
        column_ = column;
        row_ = row;
    }
    return true;
}

void CellsPastTheGrid::Report(WorkbookSink& sink, std::string const& sheet,
                              std::string const& reader) {
    if (count_ == 0) return;
    std::string message = Expression::sheet_prefix_a1(sheet) + "R" + std::to_string(row_) + "C" +
                          std::to_string(column_) + ": " + reader +
                          ": a cell past the grid of 256 columns and 65536 rows is left out";
    if (count_ > 1) message += ", and " + std::to_string(count_ - 1) + " more on the sheet";
    count_ = 0;
    sink.Report(message);
}

} // namespace Orvex::Spreadsheet::Import
