// What a workbook reader says of what it leaves out or cannot keep, worded in this one place
// for every reader: each text follows the reader's name and ": " ("BiffReader: function
// LINEST, which the engine does not have"). Kinds of cells that a worksheet may hold many of
// are said once for the worksheet, with how many and the first.
#pragma once

#include <orvex/import/workbook_sink.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace Orvex::Spreadsheet::Import {

// A call of a function the engine does not have, kept by its name and computing #NAME?:
// "function LINEST, which the engine does not have".
std::string FunctionNotInEngine(std::string_view name);

// A reference or name into another workbook, which reads #REF!, led by what it is ("a
// reference into", "a name of"); the workbook by its file name where there is one: "a
// reference into another workbook (Book2.xls), which the engine does not read: it reads #REF!".
std::string IntoAnotherWorkbook(std::string_view what, std::string_view book);

// A cell that an array formula over it leaves out, as the cell keeps a formula of its own or
// another array formula's: "the array formula over A1:B2 at A1 leaves out this cell, which
// another formula holds".
std::string ArrayLeavesOut(std::string_view area, std::string_view at);

// Whether the 1-based column and row (as a file counts them) lie on the grid of 256 columns
// and 65,536 rows.
bool OnGrid(std::int64_t column, std::int64_t row);

// The cells of one worksheet that carry something a reader leaves out: how many, and the
// first by its place ("Data!B2", or "Data!R70000C1" off the grid, where A1 has no letters).
class SheetTally {
public:
    // Counts the cell at the 1-based column and row of the worksheet of that name.
    void Add(std::string const& sheet, std::int64_t column, std::int64_t row);
    std::int64_t Count() const { return count_; }
    // "merged cells (2, the first Data!B2)"
    std::string Said(std::string_view what) const;
    // The first's place, then ": ", the reader, ": " and the text, with how many more there
    // are ("Data!B2: SpreadsheetMLReader: ..., and 2 more on the sheet"), to the sink; nothing
    // where none was counted. The count starts again.
    void Report(WorkbookSink& sink, std::string_view reader, std::string_view text);
    void Clear() { count_ = 0; }

private:
    std::int64_t count_ = 0;
    std::string first_;
};

// The cells of one worksheet whose formulas reach into other workbooks, said once: the first's
// place and what it reaches ("a reference into another workbook (Book2.xls), ..."), with how
// many more there are.
class OtherWorkbookCells {
public:
    // Counts the cell at the 1-based column and row; `said` is kept for the first.
    void Add(std::string const& sheet, std::int64_t column, std::int64_t row,
             std::string_view said);
    // The diagnostic, led by the reader's name, to the sink; nothing where none was counted.
    // The count starts again.
    void Report(WorkbookSink& sink, std::string_view reader);

private:
    SheetTally cells_;
    std::string first_;
};

// The merged cells and hyperlinks of a worksheet, which no reader keeps, said once when the
// worksheet ends: "SpreadsheetMLReader: merged cells (2, the first Data!B2) and hyperlinks (1,
// the first Data!A5) are left out"; nothing where there are none. Both start again.
void ReportMergesAndLinks(WorkbookSink& sink, std::string_view reader, SheetTally& merged,
                          SheetTally& linked);

// The cells of one worksheet past the grid of 256 columns and 65,536 rows, which a reader
// leaves out: one diagnostic for the sheet names the first by its R1C1 place and counts the
// others ("Data!R1C300: BiffReader: a cell past the grid of 256 columns and 65536 rows is left
// out, and 4 more on the sheet").
class CellsPastTheGrid {
public:
    // Whether the cell at the 1-based column and row (as the file counts) of the worksheet of
    // that name lies off the grid; such a cell is counted.
    bool LeftOut(std::string const& sheet, std::int64_t column, std::int64_t row);
    // The diagnostic of the cells counted, if any, led by the reader's name; the count starts
    // again.
    void Report(WorkbookSink& sink, std::string_view reader);

private:
    SheetTally cells_;
};

} // namespace Orvex::Spreadsheet::Import
