// The cell values of one sheet substream as plain data: numbers, shared and inline strings,
// booleans, errors, and the results that formula records store, each with its cell's XF.
#pragma once

#include <orvex/biff/record_stream.hpp>
#include <orvex/biff/workbook_globals.hpp>
#include <orvex/expression/values.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Orvex::Spreadsheet::BiffReader {

struct CellValue {
    enum class Kind { Number, String, Boolean, Error };

    std::uint16_t row = 0;
    // As the record gives it; the format's grid has 256 columns.
    std::uint16_t column = 0;
    Kind kind = Kind::Number;
    // The XF record the cell shows with.
    std::uint16_t xf = 0;
    // A number whose cell shows a date: the serial in the 1900 date system, whichever system
    // the workbook counts in.
    double number = 0;
    std::string text;
    bool boolean = false;
    Expression::error::errors error = Expression::error::error_null;
    // Set for the result that a FORMULA record stores; the record starts at this offset.
    bool formula = false;
    std::size_t formula_record = 0;
    // A formula's text result whose STRING record holds no string: the value is #N/A.
    bool unread_text = false;
    // A formula's text result whose STRING record reads as two texts, its CONTINUE records
    // led by an option byte or not: the text is the format's reading.
    bool text_two_ways = false;
    // A text (a LABEL's, or a shared string) that breaks its own header, as said after the
    // reader's name ("the cell's LABEL record at offset 120 of the Workbook stream is damaged:
    // the text has fewer characters than its count; ..."); empty for a whole one.
    std::string text_fault;
};

// The error of one of the format's error bytes (cells, formula results, tokens, array
// constants); none for a byte the format does not know.
std::optional<Expression::error::errors> ErrorOfByte(std::uint8_t byte);

// Days from the 1900 system's serial of a date to the 1904 system's.
inline constexpr double Days1904 = 1462;

// Calls `cell` with every value of the sheet that starts at the BOUNDSHEET's offset, in
// record order, and `merged` (where given) with the first cell of every merged area; charts
// inside it are passed over. The records are read against what the file records of where
// they stand: the sheet's EOF ends its records where the next sheet's BOF stands (for the
// last, where the stream ends), the INDEX record places each block's DBCELL record, which
// places the block's first ROW record, each ROW record gives its row's columns, and records
// of one size hold that size. Where the records do not land so, the reading goes on from the
// next place the file names (the next block's DBCELL, the next sheet) and the first such
// place is returned, as said after the reader's name ("the sheet Data is damaged at offset
// 1234 of the Workbook stream: ...; cells may be missing"); empty for a whole sheet.
// Throws "BiffReader: corrupt file" for records shorter than their fields, a MULRK whose last
// column is before its first or whose values run past it, a shared-string index beyond the
// table and a formula whose tokens run past its record, and the stream's failures with the
// offset for a record past the stream's end or longer than a record may be.
std::string ReadSheetCells(BiffFile& file, BoundsheetRecord const& sheet,
                           WorkbookGlobals const& globals,
                           std::function<void(CellValue const&)> const& cell,
                           std::function<void(unsigned column, unsigned row)> const& merged = {});

// The same walk of a sheet whose cells are not read (a chart or macro sheet), for what it
// says.
std::string CheckSheetRecords(BiffFile& file, BoundsheetRecord const& sheet);

} // namespace Orvex::Spreadsheet::BiffReader
