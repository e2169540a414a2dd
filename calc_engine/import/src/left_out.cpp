/*
 * Builds the wording of reader diagnostics and keeps per-worksheet tallies, so that many cells of
 * one kind give a single message. SheetTally does the counting and holds the place of the first
 * cell; OtherWorkbookCells and CellsPastTheGrid wrap one each. Cells are added while a worksheet
 * is read, then a report call sends the message to the sink and sets the count back to zero for
 * the next worksheet.
 */
#include <orvex/import/left_out.hpp>

#include <orvex/expression/address.hpp>
#include <orvex/expression/reference_grammar.hpp>

namespace Orvex::Spreadsheet::Import {

std::string FunctionNotInEngine(std::string_view name) {
    return "function " + std::string(name) + ", which the engine does not have";
}

std::string IntoAnotherWorkbook(std::string_view what, std::string_view book) {
    return std::string(what) + " another workbook" +
           (book.empty() ? "" : " (" + std::string(book) + ")") +
           ", which the engine does not read: it reads #REF!";
}

std::string ArrayLeavesOut(std::string_view area, std::string_view at) {
    return "the array formula over " + std::string(area) + " at " + std::string(at) +
           " leaves out this cell, which another formula holds";
}

// Both limits are inclusive and counting starts at 1: column 256 is on the grid, 0 and 257 are off
// it. PlaceOf relies on this check before it narrows to unsigned.
bool OnGrid(std::int64_t column, std::int64_t row) {
    return column >= 1 && column <= Expression::max_columns && row >= 1 &&
           row <= Expression::max_rows;
}

namespace {

// A cell's place: A1 on the grid, R1C1 past it.
std::string PlaceOf(std::string const& sheet, std::int64_t column, std::int64_t row) {
    std::string place = Expression::sheet_prefix_a1(sheet);
    // append_a1 counts from 0, so column 2, row 2 goes in as 1, 1 and reads B2; the R1C1 form
    // keeps the file's own numbers.
    if (OnGrid(column, row))
        Expression::append_a1(place, static_cast<unsigned>(column - 1),
                              static_cast<unsigned>(row - 1));
    else
        place += "R" + std::to_string(row) + "C" + std::to_string(column);
    return place;
}

// ", and 4 more on the sheet" after the first of that many.
std::string More(std::int64_t count) {
    // The count includes the first cell, which the message already names: 5 gives "4 more", 1
    // gives nothing.
    return count > 1 ? ", and " + std::to_string(count - 1) + " more on the sheet" : "";
}

} // namespace

void SheetTally::Add(std::string const& sheet, std::int64_t column, std::int64_t row) {
    // Tests the count before raising it, so the place is built for the first cell alone.
    if (count_++ == 0) first_ = PlaceOf(sheet, column, row);
}

std::string SheetTally::Said(std::string_view what) const {
    return std::string(what) + " (" + std::to_string(count_) + ", the first " + first_ + ")";
}

void SheetTally::Report(WorkbookSink& sink, std::string_view reader, std::string_view text) {
    if (count_ == 0) return;
    sink.Report(first_ + ": " + std::string(reader) + ": " + std::string(text) + More(count_));
    // Resetting the count is enough: the next Add overwrites first_.
    count_ = 0;
}

void OtherWorkbookCells::Add(std::string const& sheet, std::int64_t column, std::int64_t row,
                             std::string_view said) {
    // Must come before the Add below, which raises the count and would make this test fail for the
    // first cell.
    if (cells_.Count() == 0) first_ = said;
    cells_.Add(sheet, column, row);
}

void OtherWorkbookCells::Report(WorkbookSink& sink, std::string_view reader) {
    cells_.Report(sink, reader, first_);
}

void ReportMergesAndLinks(WorkbookSink& sink, std::string_view reader, SheetTally& merged,
                          SheetTally& linked) {
    if (merged.Count() == 0 && linked.Count() == 0) return;
    std::string said = std::string(reader) + ": ";
    if (merged.Count() > 0) said += merged.Said("merged cells");
    if (merged.Count() > 0 && linked.Count() > 0) said += " and ";
    if (linked.Count() > 0) said += linked.Said("hyperlinks");
    sink.Report(said + " are left out");
    // Said leaves the counts as they are, so they are cleared here.
    merged.Clear();
    linked.Clear();
}

bool CellsPastTheGrid::LeftOut(std::string const& sheet, std::int64_t column, std::int64_t row) {
    if (OnGrid(column, row)) return false;
    cells_.Add(sheet, column, row);
    return true;
}

void CellsPastTheGrid::Report(WorkbookSink& sink, std::string_view reader) {
    cells_.Report(sink, reader, "a cell past the grid of 256 columns and 65536 rows is left out");
}

} // namespace Orvex::Spreadsheet::Import
