// A binary workbook (BIFF8 in an OLE compound file) reported to an import sink, as the
// SpreadsheetML reader does (the engine's loader fills a kernel workbook): one worksheet per
// worksheet of the file, values, each cell's number format (as a style of that format
// alone), formulas with their shared and array blocks, and the workbook's defined names.
// Fonts, fills, borders, alignment, column and row properties and every other record are
// passed over.
#pragma once

#include <orvex/biff/record_stream.hpp>
#include <orvex/biff/sheet_cells.hpp>
#include <orvex/biff/workbook_globals.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace Orvex::Spreadsheet::Import {
class WorkbookSink;
} // namespace Orvex::Spreadsheet::Import

namespace Orvex::Spreadsheet::BiffReader {

class WorkbookReader {
public:
    // Reads the file whole; the failures of BiffFile and CompoundFile pass through.
    explicit WorkbookReader(std::string const& path);
    // The same from a file already opened, read once from where it stands.
    explicit WorkbookReader(Expression::input_file& file) : file_(file) {}
    // A compound file image in memory.
    static WorkbookReader FromImage(std::string_view image);
    // The records of a "Workbook" stream already taken from its file.
    explicit WorkbookReader(BiffFile file) : file_(std::move(file)) {}

    // Reports the file to the sink, and finishes it. Where the sink does not load formulas,
    // formula cells give their cached results and no defined name is read. A formula the
    // engine cannot build is its own cell's error, with a diagnostic to the sink ("Sheet1!B2:
    // BiffReader: unknown token 0x3F"). Throws the texts of the globals, cells and formula
    // tokens readers, "BiffReader: corrupt file" for two worksheets of one name or a shared or
    // array formula whose range does not hold its first cell. Cells past the grid are left
    // out (one diagnostic a sheet names the first), and so is a shared or array formula over
    // cells that an earlier one covers (its cells keep their cached values, with a
    // diagnostic). A cached text result that cannot be read is #N/A until the formula
    // computes, with a diagnostic.
    void Read(Import::WorkbookSink& sink);

private:
    BiffFile file_;
};

// The file read and decoded whole without a kernel workbook, as a check of the readers: the
// globals, every name's formula, then each worksheet's cells in record order with the tokens
// of each FORMULA record decoded (shared and array masters are not sought). `sheet` is called
// for every sheet, worksheet or not, before its cells; `cell` for each value. Returns the
// globals; throws what the readers throw.
WorkbookGlobals DecodeWholeFile(BiffFile& file,
                                std::function<void(BoundsheetRecord const&)> const& sheet,
                                std::function<void(CellValue const&)> const& cell);

} // namespace Orvex::Spreadsheet::BiffReader
