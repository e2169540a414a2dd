#include <orvex/biff/workbook_globals.hpp>

#include <orvex/conventions/number_format.hpp>
#include <orvex/conventions/text_match.hpp>
#include <orvex/import/workbook_sink.hpp>

#include <optional>

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace Orvex::Spreadsheet::BiffReader {

std::string TextFault(RecordReader::TextFaults const& faults) {
    std::string what;
    if (faults.short_count) what = "the text has fewer characters than its count";
    if (faults.odd_option)
        what += std::string(what.empty() ? "" : ", and ") +
                "a CONTINUE record of the text starts with an option byte other than 0 or 1";
    if (faults.bytes_after)
        what += std::string(what.empty() ? "" : ", and ") + "the text ends before its records do";
    return what;
}

namespace {

constexpr std::uint16_t Biff8 = 0x0600;
constexpr std::uint16_t GlobalsSubstream = 0x0005;
// The data of a BIFF8 BOF record.
constexpr std::size_t BofSize = 16;
// FONT, whose name fills the record after 14 bytes of fields.
constexpr std::uint16_t Font = 0x0031;

// `filled`: whether the name fills the record.
BoundsheetRecord ReadBoundsheet(BiffRecord const& record, bool& filled) {
    BoundsheetRecord sheet;
    sheet.stream_offset = record.U32(0);
    sheet.visibility = record.U8(4);
    sheet.kind = record.U8(5);
    std::size_t size = 0;
    sheet.name = ReadShortString(record, 6, &size);
    filled = 6 + size == record.Length();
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
    // The lengths of the menu, description, help and status texts after the formula.
    for (int i = 0; i < 4; ++i)
        if (in.U8() != 0) name.texts = true;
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

// Every sheet with records of its own starts with a BOF record where its BOUNDSHEET places
// it, after the globals, one sheet to an offset; the substreams follow one another, so each
// one's records end where the next one's begin. The globals' walk ends where the first
// begins; where it does not, what lies between is said.
void LocateSheets(BiffFile const& file, WorkbookGlobals& globals) {
    std::vector<BoundsheetRecord*> located;
    for (BoundsheetRecord& sheet : globals.sheets) {
        sheet.stream_end = sheet.stream_offset;
        if (sheet.HasRecords()) located.push_back(&sheet);
    }
    std::sort(located.begin(), located.end(),
              [](BoundsheetRecord const* a, BoundsheetRecord const* b) {
                  return a->stream_offset < b->stream_offset;
              });
    for (std::size_t i = 0; i < located.size(); ++i) {
        BoundsheetRecord& sheet = *located[i];
        std::size_t const at = sheet.stream_offset;
        bool const bof = at >= globals.end && (i == 0 || at != located[i - 1]->stream_offset) &&
                         file.TypeAt(at) == Record::Bof;
        if (!bof)
            throw std::runtime_error(
                "BiffReader: corrupt file: the BOUNDSHEET record of the sheet " + sheet.name +
                " places it at offset " + std::to_string(at) +
                " of the Workbook stream, where no sheet's BOF record stands");
        sheet.stream_end = i + 1 < located.size() ? located[i + 1]->stream_offset : file.Length();
    }
    if (!located.empty() && located.front()->stream_offset != globals.end)
        globals.damage.push_back(
            "the workbook globals end at offset " + std::to_string(globals.end) +
            " of the Workbook stream, before the first sheet's BOF at offset " +
            std::to_string(located.front()->stream_offset) +
            ": what lies between is not read, and names, number formats, shared strings or "
            "sheets may be missing");
}

// The shared strings: as many as the record's count of unique strings says, filling the SST
// record and its CONTINUE records exactly; where they do not, the strings read are kept and
// the difference is said. A string that breaks its own header is said at its cells.
void ReadSst(BiffFile const& file, BiffRecord const& record, WorkbookGlobals& globals) {
    RecordReader in(file, record);
    in.Lenient();
    in.U32(); // the count of all string cells
    std::uint32_t const unique = in.U32();
    // Grows with what is read: each string takes at least three bytes, so the count cannot
    // outrun the bytes present.
    std::uint32_t read = 0;
    for (; read < unique && !in.AtEnd() && !in.Faults().short_count; ++read) {
        RecordReader::TextFaults const before = in.Faults();
        globals.shared_strings.push_back(in.UnicodeString(false));
        RecordReader::TextFaults const& after = in.Faults();
        if (after.odd_option != before.odd_option || after.short_count)
            globals.string_faults.emplace(read, TextFault(after));
    }
    std::string what;
    if (read < unique && !in.Faults().short_count)
        what = "its records hold " + std::to_string(read) + " of the " + std::to_string(unique) +
               " strings it counts";
    else if (read == unique && !in.AtEnd())
        what = "its " + std::to_string(unique) + " strings end before its records do";
    if (!what.empty())
        globals.damage.push_back("the shared strings (the SST record at offset " +
                                 std::to_string(record.Offset()) +
                                 " of the Workbook stream) are "
                                 "damaged: " +
                                 what + "; texts of cells may be missing or wrong");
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
    // The first record whose length is not what it holds is said.
    auto const longer = [&](BiffRecord const& record, std::string const& what) {
        if (globals.length_damage.empty())
            globals.length_damage = "the record at offset " + std::to_string(record.Offset()) +
                                    " of the Workbook stream, of type 0x" + Hex(record.Type()) +
                                    ", is " + std::to_string(record.Length()) + " bytes long, " +
                                    what + ": records of the workbook globals may be missing";
    };
    ForEachRecord(file, [&](BiffRecord const& record) {
        if (std::optional<std::size_t> const size = SizeOfKind(record.Type());
            size && *size != record.Length())
            longer(record, "which no record of its kind is");
        switch (record.Type()) {
        case Record::FilePass:
            throw std::runtime_error("BiffReader: encrypted Excel files not supported");
        case Record::BoundSheet: {
            bool filled = true;
            globals.sheets.push_back(ReadBoundsheet(record, filled));
            if (!filled) longer(record, "where the sheet's name does not end");
            break;
        }
        case Record::Xf:
            globals.xf_formats.push_back(record.U16(2));
            break;
        case Record::Format: {
            RecordReader in(file, record, 2);
            globals.formats[record.U16(0)] = in.UnicodeString(false);
            if (!in.AtEnd()) longer(record, "where its code does not end");
            break;
        }
        case Font: {
            // The name, with a count byte, fills the record after the fixed fields.
            std::size_t size = 0;
            ReadShortString(record, 14, &size);
            if (14 + size != record.Length()) longer(record, "where the font's name does not end");
            break;
        }
        case Record::DateMode:
            globals.date1904 = record.U16(0) == 1;
            break;
        case Record::Sst:
            ReadSst(file, record, globals);
            break;
        case Record::ExternSheet: {
            RecordReader in(file, record);
            std::uint16_t const count = in.U16();
            if (2 + 6 * std::size_t(count) != record.Length())
                longer(record, "where its " + std::to_string(count) + " entries do not end");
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
    if (bof.Length() != BofSize) {
        globals.damage.push_back("the BOF record at offset 0 of the Workbook stream is " +
                                 std::to_string(bof.Length()) + " bytes long, where it holds " +
                                 std::to_string(BofSize) +
                                 ": records of the workbook globals may be missing");
    } else if (!globals.length_damage.empty()) {
        globals.damage.push_back(globals.length_damage);
    }

    globals.xf_dates.reserve(globals.xf_formats.size());
    for (std::size_t xf = 0; xf < globals.xf_formats.size(); ++xf)
        globals.xf_dates.push_back(IsDateFormatCode(globals.FormatCode(xf)));
    LocateSheets(file, globals);
    file.Seek(globals.end);
    return globals;
}

} // namespace Orvex::Spreadsheet::BiffReader
