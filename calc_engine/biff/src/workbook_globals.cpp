#include <orvex/biff/workbook_globals.hpp>

#include <orvex/conventions/number_format.hpp>
#include <orvex/conventions/text_match.hpp>
#include <orvex/import/workbook_sink.hpp>

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace Orvex::Spreadsheet::BiffReader {

namespace {

constexpr std::uint16_t Biff8 = 0x0600;
constexpr std::uint16_t GlobalsSubstream = 0x0005;

BoundsheetRecord ReadBoundsheet(BiffRecord const& record) {
    BoundsheetRecord sheet;
    sheet.stream_offset = record.U32(0);
    sheet.visibility = record.U8(4);
    sheet.kind = record.U8(5);
    sheet.name = ReadShortString(record, 6);
    return sheet;
}

// Whether a SUPBOOK's path starts with the mark of a workbook's encoded path (below 0x09).
// Without sheets, such a record names a workbook all the same (LibreOffice gives none for a
// workbook it reaches by its names); without the mark it is an OLE or DDE link, application
// and topic.
bool StartsWithPathMark(BiffRecord const& record) {
    if (record.Length() < 6 || record.U16(2) == 0) return false;
    bool const wide = record.U8(4) & 1;
    if (wide && record.Length() < 7) return false;
    unsigned const first = wide ? record.U16(5) : record.U8(5);
    return first >= 0x01 && first <= 0x08;
}

SupbookRecord ReadSupbook(BiffFile const& file, BiffRecord const& record) {
    SupbookRecord book;
    if (record.Length() == 4) {
        book.sheet_count = record.U16(0);
        switch (record.U8(3)) {
        case 0x04:
            book.kind = SupbookRecord::Kind::Internal;
            break;
        case 0x3A:
            book.kind = SupbookRecord::Kind::AddIn;
            break;
        default:
            book.kind = SupbookRecord::Kind::Unknown;
            break;
        }
        return book;
    }
    RecordReader in(file, record);
    book.sheet_count = in.U16();
    if (book.sheet_count == 0 && !StartsWithPathMark(record)) {
        book.kind = SupbookRecord::Kind::Link;
        return book;
    }
    book.kind = SupbookRecord::Kind::External;
    book.path = in.UnicodeString(false);
    // Each name takes at least three bytes, so the count cannot outrun the record's bytes.
    for (std::uint16_t i = 0; i < book.sheet_count; ++i)
        book.sheet_names.push_back(in.UnicodeString(false));
    return book;
}

NameRecord ReadName(BiffFile const& file, BiffRecord const& record) {
    static char const* const builtin[] = {
        "Consolidate_Area", "Auto_Open",       "Auto_Close",   "Extract",        "Database",
        "Criteria",         "Print_Area",      "Print_Titles", "Recorder",       "Data_Form",
        "Auto_Activate",    "Auto_Deactivate", "Sheet_Title",  "_FilterDatabase"};
    NameRecord name;
    name.record_offset = record.Offset();
    RecordReader in(file, record);
    name.options = in.U16();
    in.U8(); // keyboard shortcut
    std::uint8_t const length = in.U8();
    std::uint16_t const token_bytes = in.U16();
    in.U16();
    name.sheet = in.U16();
    in.Skip(4); // the lengths of menu, description, help and status texts
    name.name = in.Characters(length);
    if ((name.options & NameRecord::BuiltIn) && name.name.size() == 1) {
        unsigned char const code = static_cast<unsigned char>(name.name[0]);
        name.name = code < std::size(builtin) ? std::string(builtin[code])
                                              : "Built_in_" + std::to_string(code);
    }
    // Grows with what is read, so a count beyond the record fails when its bytes run out.
    for (std::uint16_t i = 0; i < token_bytes; ++i)
        name.tokens.push_back(in.U8());
    while (!in.AtEnd())
        name.extra.push_back(in.U8());
    return name;
}

// Every sheet with records of its own must start with a BOF record after the globals, and
// no two may overlap; each one's end is found.
void LocateSheets(BiffFile& file, WorkbookGlobals& globals) {
    std::vector<BoundsheetRecord*> located;
    for (BoundsheetRecord& sheet : globals.sheets) {
        bool const has_records = sheet.kind == std::uint8_t(BoundsheetRecord::Kind::Worksheet) ||
                                 sheet.kind == std::uint8_t(BoundsheetRecord::Kind::MacroSheet) ||
                                 sheet.kind == std::uint8_t(BoundsheetRecord::Kind::Chart);
        sheet.stream_end = sheet.stream_offset;
        if (has_records) located.push_back(&sheet);
    }
    std::sort(located.begin(), located.end(),
              [](BoundsheetRecord const* a, BoundsheetRecord const* b) {
                  return a->stream_offset < b->stream_offset;
              });
    std::size_t after = globals.end;
    for (BoundsheetRecord* sheet : located) {
        if (sheet->stream_offset < after || !file.HasRecordAt(sheet->stream_offset)) ThrowCorrupt();
        file.Seek(sheet->stream_offset);
        if (file.NextRecord().Type() != Record::Bof) ThrowCorrupt();
        SkipSubstream(file);
        sheet->stream_end = after = file.Position();
    }
}

} // namespace

std::string BuiltInFormat(std::uint16_t format) {
    static char const* const codes[] = {
        "",                                         // 0 General
        "0",                                        // 1
        "0.00",                                     // 2
        "#,##0",                                    // 3
        "#,##0.00",                                 // 4
        "\"$\"#,##0_);\\(\"$\"#,##0\\)",            // 5
        "\"$\"#,##0_);[Red]\\(\"$\"#,##0\\)",       // 6
        "\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)",      // 7
        "\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)", // 8
        "0%",                                       // 9
        "0.00%",                                    // 10
        "0.00E+00",                                 // 11
        "# ?/?",                                    // 12
        "# ?\?/??",                                 // 13
        "m/d/yyyy",                                 // 14
        "d-mmm-yy",                                 // 15
        "d-mmm",                                    // 16
        "mmm-yy",                                   // 17
        "h:mm AM/PM",                               // 18
        "h:mm:ss AM/PM",                            // 19
        "h:mm",                                     // 20
        "h:mm:ss",                                  // 21
        "m/d/yyyy h:mm",                            // 22
    };
    static char const* const more[] = {
        "#,##0_);\\(#,##0\\)",                                                  // 37
        "#,##0_);[Red]\\(#,##0\\)",                                             // 38
        "#,##0.00_);\\(#,##0.00\\)",                                            // 39
        "#,##0.00_);[Red]\\(#,##0.00\\)",                                       // 40
        "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)",                        // 41
        "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)",         // 42
        "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)",                // 43
        "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)", // 44
        "mm:ss",                                                                // 45
        "[h]:mm:ss",                                                            // 46
        "mm:ss.0",                                                              // 47
        "##0.0E+0",                                                             // 48
        "@",                                                                    // 49
    };
    if (format < std::size(codes)) return codes[format];
    if (format >= 37 && format < 37 + std::size(more)) return more[format - 37];
    return {};
}

std::string WorkbookGlobals::FormatCode(std::size_t xf) const {
    if (xf >= xf_formats.size()) return {};
    std::uint16_t const format = xf_formats[xf];
    auto const code = formats.find(format);
    if (code == formats.end()) return BuiltInFormat(format);
    return Expression::equal_folded(code->second, "general") ? std::string() : code->second;
}

bool IsDateFormatCode(std::string const& code) {
    // A code too long to be applied shows General; it is not read.
    return !Format::FormatCodeTooLong(code) && Expression::is_date_format(code);
}

void SkipSubstream(BiffFile& file) {
    std::size_t depth = 1;
    while (depth > 0) {
        if (!file.HasRecord()) ThrowCorrupt();
        std::uint16_t const type = file.NextRecord().Type();
        if (type == Record::Bof)
            ++depth;
        else if (type == Record::Eof)
            --depth;
    }
}

WorkbookGlobals ReadWorkbookGlobals(BiffFile& file) {
    file.Seek(0);
    if (std::optional<int> const version = OlderVersion(file.RecordAt(0)))
        ThrowOlderVersion(*version);
    BiffRecord const bof = file.NextRecord();
    if (bof.Type() != Record::Bof || bof.U16(0) != Biff8)
        throw std::runtime_error("BiffReader: unsupported Excel file version");
    if (bof.U16(2) != GlobalsSubstream)
        throw std::runtime_error("BiffReader: substream workbook globals not found");

    WorkbookGlobals globals;
    ForEachRecord(file, [&](BiffRecord const& record) {
        switch (record.Type()) {
        case Record::FilePass:
            throw std::runtime_error("BiffReader: encrypted Excel files not supported");
        case Record::BoundSheet:
            globals.sheets.push_back(ReadBoundsheet(record));
            break;
        case Record::Xf:
            globals.xf_formats.push_back(record.U16(2));
            break;
        case Record::Format:
            globals.formats[record.U16(0)] = RecordReader(file, record, 2).UnicodeString(false);
            break;
        case Record::DateMode:
            globals.date1904 = record.U16(0) == 1;
            break;
        case Record::Sst: {
            RecordReader in(file, record);
            in.U32(); // the count of all string cells
            std::uint32_t const unique = in.U32();
            // Grows with what is read: each string takes at least three bytes, so a count
            // beyond the bytes present fails when they run out.
            for (std::uint32_t i = 0; i < unique; ++i)
                globals.shared_strings.push_back(in.UnicodeString(false));
            break;
        }
        case Record::ExternSheet: {
            RecordReader in(file, record);
            std::uint16_t const count = in.U16();
            globals.extern_sheets.clear();
            for (std::uint16_t i = 0; i < count; ++i) {
                BiffREF ref;
                ref.supbook = in.U16();
                ref.first_sheet = in.U16();
                ref.last_sheet = in.U16();
                globals.extern_sheets.push_back(ref);
            }
            break;
        }
        case Record::Name:
            globals.names.push_back(ReadName(file, record));
            break;
        case Record::SupBook:
            globals.supbooks.push_back(ReadSupbook(file, record));
            break;
        case Record::ExternName:
            if (!globals.supbooks.empty())
                globals.supbooks.back().names.push_back(
                    RecordReader(file, record, 6).UnicodeString(true));
            break;
        default:
            break;
        }
    });
    globals.end = file.Position();

    globals.xf_dates.reserve(globals.xf_formats.size());
    for (std::size_t xf = 0; xf < globals.xf_formats.size(); ++xf)
        globals.xf_dates.push_back(IsDateFormatCode(globals.FormatCode(xf)));
    LocateSheets(file, globals);
    file.Seek(globals.end);
    return globals;
}

} // namespace Orvex::Spreadsheet::BiffReader
