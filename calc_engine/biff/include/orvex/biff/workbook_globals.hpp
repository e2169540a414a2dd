// The workbook globals of a BIFF8 stream as plain data: the sheets and where their records
// start, the cell formats that make dates, the shared strings, the date system, the
// external references of formulas and the defined names with their undecoded tokens.
#pragma once

#include <orvex/biff/record_stream.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Orvex::Spreadsheet::BiffReader {

// One BOUNDSHEET record.
struct BoundsheetRecord {
    enum class Kind : std::uint8_t { Worksheet = 0, MacroSheet = 1, Chart = 2, VisualBasic = 6 };

    std::string name;
    // Where the sheet's BOF record starts in the stream; checked for the kinds that have
    // records of their own.
    std::uint32_t stream_offset = 0;
    // Where the sheet's records end: the next sheet's BOF, or the stream's end for the last
    // (its start when it has no records).
    std::size_t stream_end = 0;
    std::uint8_t visibility = 0;
    std::uint8_t kind = 0;

    bool IsWorksheet() const { return kind == std::uint8_t(Kind::Worksheet); }
    // Whether it has a substream of its own (a worksheet, a macro sheet or a chart).
    bool HasRecords() const {
        return kind == std::uint8_t(Kind::Worksheet) || kind == std::uint8_t(Kind::MacroSheet) ||
               kind == std::uint8_t(Kind::Chart);
    }
};

// One entry of EXTERNSHEET.
struct BiffREF {
    // A sheet index of this value is a deleted sheet.
    static constexpr std::uint16_t DeletedSheet = 0xFFFF;
    // A reference to a name of the SUPBOOK rather than to sheets.
    static constexpr std::uint16_t NameReference = 0xFFFE;

    std::uint16_t supbook = 0;
    std::uint16_t first_sheet = 0;
    std::uint16_t last_sheet = 0;
};

// One SUPBOOK record with the EXTERNNAME records that follow it.
struct SupbookRecord {
    enum class Kind : std::uint8_t {
        Internal = 0, // the workbook's own sheets
        External = 1, // another workbook
        AddIn = 2,    // add-in functions, called by name
        Link = 3,     // an OLE or DDE link
        Unknown = 4,  // any other four-byte record
    };

    Kind kind = Kind::Unknown;
    // The sheet count the record gives (internal and external ones).
    std::uint16_t sheet_count = 0;
    // External ones: the workbook's encoded path and its sheet names.
    std::string path;
    std::vector<std::string> sheet_names;
    // The names of the EXTERNNAME records after it, in order (the functions of an add-in).
    std::vector<std::string> names;
};

// One NAME record: a defined name and the tokens of its formula, which stay undecoded here.
struct NameRecord {
    static constexpr std::uint16_t Hidden = 0x0001;
    static constexpr std::uint16_t Function = 0x0002;
    static constexpr std::uint16_t BuiltIn = 0x0020;

    // A built-in name by its English text ("Print_Area"); one the format does not know as
    // "Built_in_<code>".
    std::string name;
    std::uint16_t options = 0;
    // 0 for a workbook name, else the one-based BOUNDSHEET index of the sheet it belongs to.
    std::uint16_t sheet = 0;
    // The formula's tokens (the data of array constants follows them in the record).
    std::vector<unsigned char> tokens;
    // The rest of the record after the tokens: the data of array constants first.
    std::vector<unsigned char> extra;
    // Where the record starts in the stream.
    std::size_t record_offset = 0;
    // Whether texts (a menu's, a description, help, a status line) follow the formula.
    bool texts = false;
};

struct WorkbookGlobals {
    // BOUNDSHEET records in order, every kind.
    std::vector<BoundsheetRecord> sheets;
    // The number-format index of every XF record in order.
    std::vector<std::uint16_t> xf_formats;
    // Format codes of the FORMAT records by number-format index.
    std::map<std::uint16_t, std::string> formats;
    // Whether each XF record's number format shows a date or time.
    std::vector<bool> xf_dates;
    std::vector<std::string> shared_strings;
    bool date1904 = false;
    std::vector<BiffREF> extern_sheets;
    std::vector<SupbookRecord> supbooks;
    std::vector<NameRecord> names;
    // Where the record after the globals' EOF starts.
    std::size_t end = 0;
    // Damage found from what the globals record of themselves, each said as a diagnostic
    // after the reader's name: the shared strings against their counts, the globals' end
    // against the first sheet's BOF.
    std::vector<std::string> damage;
    // The first record whose length is not what it holds, as said; empty for none.
    std::string length_damage;
    // The shared strings (by index) that break their own headers, with what a cell of them
    // says: "the text has fewer characters than its count".
    std::map<std::uint32_t, std::string> string_faults;

    // Whether a cell of this XF shows its number as a date; an index beyond the list does not.
    bool IsDateXf(std::size_t xf) const { return xf < xf_dates.size() && xf_dates[xf]; }
    // The number-format code a cell of this XF shows with: its FORMAT record's, else the
    // built-in format's; empty for General, an unknown built-in and an index beyond the list.
    std::string FormatCode(std::size_t xf) const;
};

// The code of a built-in number format as the format's English locale shows it; empty for
// General and the indexes without one.
std::string BuiltInFormat(std::uint16_t format);

// What a text read broke of its own header (fewer characters than its count, a CONTINUE
// record's option byte other than 0 or 1) as a cell says it; empty for a whole one.
std::string TextFault(RecordReader::TextFaults const& faults);

// Whether a number-format code shows a date or a time, as the engine's format reader reads it.
bool IsDateFormatCode(std::string const& code);

// Reads the globals from the start of the stream. Throws "BiffReader: unsupported Excel file
// version" for a stream that is not BIFF8, "BiffReader: substream workbook globals not found"
// when the first substream is not the globals, "BiffReader: encrypted Excel files not
// supported" for a FILEPASS record, "BiffReader: corrupt file" for records that break their
// own lengths and BOF and EOF records that do not pair, and with the offset for globals that
// name no sheet and a sheet offset that does not point at a sheet's BOF record after the
// globals. Damage that leaves the globals readable goes into `damage`.
WorkbookGlobals ReadWorkbookGlobals(BiffFile& file);

// From just after a BOF record, the position past its matching EOF; nested substreams (a
// chart in a sheet) are passed over. A stream that ends first is corrupt.
void SkipSubstream(BiffFile& file);

// From just after a BOF record, calls `record` with each record up to the matching EOF, and
// leaves the position past it; nested substreams are passed over as SkipSubstream does.
template <class F>
void ForEachRecord(BiffFile& file, F&& record) {
    for (;;) {
        if (!file.HasRecord()) ThrowCorrupt();
        BiffRecord const next = file.NextRecord();
        if (next.Type() == Record::Eof) return;
        if (next.Type() == Record::Bof)
            SkipSubstream(file);
        else
            record(next);
    }
}

} // namespace Orvex::Spreadsheet::BiffReader
