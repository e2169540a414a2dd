// Writer of SpreadsheetML files.
#pragma once

#include <orvex/runtime/replacing_file.hpp>

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace Orvex::Spreadsheet {

namespace Expression {
class datetime;
class expression;
namespace Extension {
class adapter;
class formula_group;
class member_text;
} // namespace Extension
} // namespace Expression
namespace Format {
class Styles;
}
namespace Kernel {
class Cell;
class Workbook;
class Worksheet;
} // namespace Kernel

class SpreadsheetMLWriter {
public:
    explicit SpreadsheetMLWriter(std::string path = std::string());

    // Writes the workbook to the path: into a new file beside it, renamed over the path once
    // every byte is written, so that a failure leaves the old file as it was (a link keeps
    // naming it); a FIFO or a character device is written in place. A path that cannot be
    // written: std::runtime_error "SpreadsheetMLWriter: file could not be written: " and the
    // system's reason. Refused before anything is written: a directory, a socket or a block
    // device ("SpreadsheetMLWriter: not a regular file: PATH"), and a path ending in ".xls"
    // (any case) ("SpreadsheetMLWriter: a SpreadsheetML workbook is not saved under a .xls
    // name"). A path that names an open descriptor of this process is written through it;
    // `only`, the file an earlier save wrote so, makes the path write there or nowhere
    // ("SpreadsheetMLWriter: the descriptor no longer names the file: PATH"); `earlier`, the
    // file the workbook was read from or saved to so, is written whole from its start where it
    // is a regular file; a stream that is `only` is refused ("SpreadsheetMLWriter: a stream is
    // not written again: PATH"). Returns the file written through a descriptor, if it was.
    using FileIdentity = Expression::replacing_file::file_identity;
    std::optional<FileIdentity> WriteWorkbook(Kernel::Workbook* workbook,
                                              std::optional<FileIdentity> const& only = {},
                                              std::optional<FileIdentity> const& earlier = {});
    // The same document on a stream.
    void WriteWorkbook(std::ostream& out, Kernel::Workbook* workbook);
    void WriteWorksheet(std::ostream& out, Kernel::Worksheet* sheet);
    // lastColumn: the column of the cell written before it in the row, or -1.
    void WriteCell(std::ostream& out, Kernel::Cell* cell, int column, int lastColumn);

    // By row, then by column.
    static bool CellOrder(Kernel::Cell const* a, Kernel::Cell const* b);

    // The text as the writer writes it in an attribute or element: invalid UTF-8 replaced by
    // U+FFFD, & < > " line feed, carriage return and tab written as references, characters
    // XML cannot carry as "_xHHHH_" and the underscore of a literal text that would read as
    // such an escape as "_x005F_" (other "_xHHHH_" texts as they stand); the reader reads
    // every such text back unchanged.
    static std::string Escape(std::string const& text);
    // The shortest text that reads back as the same number ("0.30000000000000004",
    // "1.7976931348623157e+308").
    static std::string NumberText(double value);
    // "YYYY-MM-DDTHH:MM:SS.fff".
    static std::string DateTimeText(Expression::datetime const& value);
    // The value as a document stores it: a number without a value or beyond the
    // doubles (NaN, infinities) as the error #NUM!, anything else as it is.
    static Expression::expression const& Stored(Expression::expression const& value);

private:
    class Output;
    void WriteDocument(std::ostream& out, Kernel::Workbook* workbook);
    void WriteSheet(Output& out, Kernel::Worksheet& sheet);
    void WriteOneCell(Output& out, Kernel::Cell& cell, int column, int lastColumn);
    // The ss:StyleID a cell writes, or null.
    std::string const* CellStyle(Kernel::Cell const& cell);
    // The formula text of a cell, a formula group's from the text its group made for
    // its members.
    void FormulaText(Kernel::Cell& cell, Expression::Extension::adapter const& formula);

    std::string path_;
    Format::Styles* styles_ = nullptr;
    std::string sheetStyle_;
    // The last named style looked up in this sheet, its ID, and what a cell of it writes.
    std::string namedStyle_, namedStyleID_;
    std::string const* namedStyleWritten_ = nullptr;
    bool namedStyleKnown_ = false;
    // The formula text of the cell being written, its room kept from cell to cell.
    std::string formulaText_;
    // Each formula group's text for its members, made at its first member written, kept
    // while one sheet is written (null where the group made none).
    bool shareTexts_ = false;
    std::unordered_map<Expression::Extension::formula_group const*,
                       std::shared_ptr<Expression::Extension::member_text const>>
        memberTexts_;
};

} // namespace Orvex::Spreadsheet
