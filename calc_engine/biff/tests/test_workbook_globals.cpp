/*
 * Builds workbook streams record by record and checks what ReadWorkbookGlobals makes of them:
 * sheets and their places, date formats, shared strings, external references and defined names.
 * Read opens a stream and returns the globals; valid streams mostly come from the Workbook
 * builder, while broken ones are put together by hand or by overwriting bytes of a good one.
 * Failures are compared by message through ErrorOf. Several tests split a value over CONTINUE
 * records, where the reader has to carry on in the next record, at times with another character
 * width.
 */
#include "biff_builder.hpp"

#include <orvex/biff/workbook_globals.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

using namespace Orvex::Spreadsheet::BiffReader;
using namespace biff_testing;

namespace {

std::string const Corrupt = "BiffReader: corrupt file";

// The file is gone when this returns, so a test that also checks the reading position has to open
// its own BiffFile.
WorkbookGlobals Read(std::string const& stream) {
    BiffFile file = BiffFile::FromStream(Bytes(stream));
    return ReadWorkbookGlobals(file);
}

// An XF of 20 bytes in which only the format index, at byte 2, is set. Its place among the XF
// records is the index that cells use, so the order of calls matters.
std::string Xf(std::uint16_t format) {
    return Rec(0x00E0, U16(0) + U16(format) + std::string(16, '\0'));
}
std::string Format(std::uint16_t index, std::string const& code) {
    return Rec(0x041E, U16(index) + Str(code));
}

TEST(WorkbookGlobals, SheetsInOrderWithTheirSubstreams) {
    // A chart with its own BOF and EOF inside the first sheet. If its EOF were taken for the
    // sheet's, stream_end would fall short and the next sheet would not start there.
    std::string const chart_in_sheet = Bof(0x0020) + Rec(0x1002, std::string(16, '\0')) + Eof();
    // The literal is split after \xE9 because the "c" that follows is a hex digit and would be
    // read as part of the escape.
    std::vector<SheetSpec> const sheets = {
        {"First", 0, Rec(0x0200, std::string(14, '\0')) + chart_in_sheet},
        {"Chart1", 2, "", 0x0020},
        {"S\xE9"
         "cond",
         0, Rec(0x0203, std::string(14, '\0'))},
    };
    std::string const stream = Workbook("", sheets);
    BiffFile file = BiffFile::FromStream(Bytes(stream));
    WorkbookGlobals const globals = ReadWorkbookGlobals(file);
    ASSERT_EQ(globals.sheets.size(), 3u);
    EXPECT_EQ(globals.sheets[0].name, "First");
    EXPECT_EQ(globals.sheets[1].name, "Chart1");
    // The 8-bit character E9 is code point U+00E9, which is C3 A9 in UTF-8.
    EXPECT_EQ(globals.sheets[2].name, "S\xC3\xA9"
                                      "cond");
    EXPECT_TRUE(globals.sheets[0].IsWorksheet());
    EXPECT_FALSE(globals.sheets[1].IsWorksheet());
    EXPECT_TRUE(globals.sheets[2].IsWorksheet());
    // The position is left after the globals; each sheet ends after its own EOF.
    EXPECT_EQ(file.Position(), globals.end);
    // The sheets lie end to end: the first starts where the globals end, and the last ends with
    // the stream.
    EXPECT_EQ(globals.sheets[0].stream_offset, globals.end);
    EXPECT_EQ(globals.sheets[1].stream_offset, globals.sheets[0].stream_end);
    EXPECT_EQ(globals.sheets[2].stream_offset, globals.sheets[1].stream_end);
    EXPECT_EQ(globals.sheets[2].stream_end, stream.size());
}

TEST(WorkbookGlobals, DatesByNumberFormat) {
    // The XFs are numbered from 0 in the order of the Xf calls, and the expected list follows
    // them. Letters in quotes, after a backslash or in a colour such as [Red] make no date, but
    // [h] does, and a locale prefix such as [$-409] does not hide the date after it. XF 1 uses
    // format 14, a built-in date that the file redefines as "0.0", so it is no date. XF 12 uses
    // format 171, which nothing defines. XF 13 uses 20, a built-in time.
    std::string const globals_records =
        Format(164, "dd/mm/yyyy") + Format(165, "0.00\" days\"") + Format(166, "[Red]0.00") +
        Format(167, "[h]:mm") + Format(168, "General") + Format(169, "\\d0") +
        Format(170, "[$-409]mmm d") + Format(14, "0.0") + Xf(0) + Xf(14) + Xf(15) + Xf(22) + Xf(2) +
        Xf(164) + Xf(165) + Xf(166) + Xf(167) + Xf(168) + Xf(169) + Xf(170) + Xf(171) + Xf(20);
    WorkbookGlobals const g = Read(Workbook(globals_records, {}));
    std::vector<bool> const dates = {false, false, true,  true,  false, true,  false,
                                     false, true,  false, false, true,  false, true};
    EXPECT_EQ(g.xf_dates, dates);
    EXPECT_EQ(g.xf_formats.size(), 14u);
    EXPECT_TRUE(g.IsDateXf(2));
    // There are 14 XFs, so 14 is the first index past the end; such an index is answered with
    // false and does not fail.
    EXPECT_FALSE(g.IsDateXf(14));
    EXPECT_FALSE(g.IsDateXf(100000));
    EXPECT_EQ(g.formats.at(164), "dd/mm/yyyy");
}

// A code longer than established programs take (255 characters) is not applied: it shows
// General, no date.
TEST(WorkbookGlobals, DateCodeTooLongShowsNoDate) {
    // The code has 10 + 245 = 255 characters, the longest that is applied; the blank added for
    // format 165 makes 256.
    std::string const code = "dd/mm/yyyy" + std::string(245, ' ');
    WorkbookGlobals const g =
        Read(Workbook(Format(164, code) + Format(165, code + " ") + Xf(164) + Xf(165), {}));
    EXPECT_EQ(g.xf_dates, (std::vector<bool>{true, false}));
}

TEST(WorkbookGlobals, SharedStringsAcrossContinueRecords) {
    // The header counts 5 uses of 4 different strings, and 4 are read. The second string promises
    // 5 characters but only "tw" fits, so the CONTINUE opens with an option byte, here 1 for
    // 16-bit, and the other three follow in that width. The last CONTINUE begins between two
    // strings, so it has no such extra byte and starts with a new string's header.
    std::string const sst = Rec(0x00FC, U32(5) + U32(4) + Str("one") + U16(5) + U8(0) + "tw") +
                            Rec(0x003C, U8(1) + Wide(u"o\u00E9!") + Str("three")) +
                            Rec(0x003C, WideStr(u"\u4E16"));
    WorkbookGlobals const g = Read(Workbook(sst + Rec(0x0022, U16(1)), {}));
    std::vector<std::string> const strings = {"one", "two\xC3\xA9!", "three", "\xE4\xB8\x96"};
    EXPECT_EQ(g.shared_strings, strings);
    EXPECT_TRUE(g.date1904);
    EXPECT_FALSE(Read(Workbook(Rec(0x0022, U16(0)), {})).date1904);
}

TEST(WorkbookGlobals, ExternalReferences) {
    // An EXTERNNAME belongs to the SUPBOOK before it, so both names go to the add-in. The sheet
    // names of the other book stand in a CONTINUE. The EXTERNSHEET counts 3 entries of three
    // 16-bit fields (SUPBOOK, first sheet, last sheet): one in the record itself and two in its
    // CONTINUE.
    std::string const records =
        Rec(0x01AE, U16(2) + U16(0x0401)) +                                            // own sheets
        Rec(0x01AE, U16(1) + U16(0x3A01)) +                                            // add-in
        Rec(0x0023, U16(0) + U32(0) + ShortStr("EDATE")) +                             //
        Rec(0x0023, U16(0) + U32(0) + U8(3) + U8(1) + Wide(u"XYZ")) +                  //
        Rec(0x01AE, U16(2) + Str("\x01path.xls")) + Rec(0x003C, Str("A") + Str("B")) + // other book
        Rec(0x01AE, U16(0) + Str("link")) +                                            // OLE link
        Rec(0x0017, U16(3) + U16(0) + U16(0) + U16(1)) +
        Rec(0x003C, U16(2) + U16(0) + U16(0) + U16(0) + U16(0xFFFE) + U16(0xFFFE));
    WorkbookGlobals const g = Read(Workbook(records, {}));
    ASSERT_EQ(g.supbooks.size(), 4u);
    EXPECT_EQ(g.supbooks[0].kind, SupbookRecord::Kind::Internal);
    EXPECT_EQ(g.supbooks[0].sheet_count, 2);
    EXPECT_EQ(g.supbooks[1].kind, SupbookRecord::Kind::AddIn);
    EXPECT_EQ(g.supbooks[1].names, (std::vector<std::string>{"EDATE", "XYZ"}));
    EXPECT_EQ(g.supbooks[2].kind, SupbookRecord::Kind::External);
    EXPECT_EQ(g.supbooks[2].path, "\x01path.xls");
    EXPECT_EQ(g.supbooks[2].sheet_names, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(g.supbooks[3].kind, SupbookRecord::Kind::Link);
    ASSERT_EQ(g.extern_sheets.size(), 3u);
    EXPECT_EQ(g.extern_sheets[0].last_sheet, 1);
    EXPECT_EQ(g.extern_sheets[1].supbook, 2);
    // 0xFFFE in place of a sheet marks an entry that refers to a name and to no sheet.
    EXPECT_EQ(g.extern_sheets[2].first_sheet, BiffREF::NameReference);
}

// A length other than 0 replaces the real length of the name in the record, which lets a test
// promise more characters than follow.
std::string Name(std::uint16_t options, std::string const& name, std::uint16_t sheet,
                 std::string const& tokens, std::uint8_t length = 0) {
    return Rec(0x0018, U16(options) + U8(0) + U8(length ? length : std::uint8_t(name.size())) +
                           U16(static_cast<std::uint16_t>(tokens.size())) + U16(0) + U16(sheet) +
                           U32(0) + U8(0) + name + tokens);
}

TEST(WorkbookGlobals, DefinedNames) {
    // The length of 11 is passed because the tokens hold zero bytes, which would end a C string.
    std::string const tokens("\x3B\x00\x00\x00\x00\x00\x00\x00\x00\x04\x00", 11);
    // Option 0x20 marks a built-in name, whose text is a single code: 6 is Print_Area and 0x0D
    // _FilterDatabase, which 0x21 also hides. A code with no known name keeps its number, so 0x40
    // becomes Built_in_64. In the 16-bit name the length 5 counts characters and not its 10 bytes,
    // or the token after it would be lost. The last name is cut after "lo" and goes on after the
    // option byte of its CONTINUE.
    std::string const records =
        Name(0, "Total", 0, tokens) + Name(0x20, std::string(1, '\x06'), 2, "\x3A") +
        Name(0x21, std::string(1, '\x0D'), 1, "") + Name(0x20, std::string(1, '\x40'), 0, "") +
        Rec(0x0018, U16(0) + U8(0) + U8(5) + U16(1) + U16(0) + U16(0) + U32(0) + U8(1) +
                        Wide(u"Gr\u00F6\u00DFe") + "\x17") +
        Rec(0x0018, U16(0) + U8(0) + U8(4) + U16(0) + U16(0) + U16(0) + U32(0) + U8(0) + "lo") +
        Rec(0x003C, U8(0) + "ng");
    WorkbookGlobals const g = Read(Workbook(records, {}));
    ASSERT_EQ(g.names.size(), 6u);
    EXPECT_EQ(g.names[0].name, "Total");
    EXPECT_EQ(g.names[0].sheet, 0);
    EXPECT_EQ(std::string(g.names[0].tokens.begin(), g.names[0].tokens.end()), tokens);
    EXPECT_EQ(g.names[1].name, "Print_Area");
    EXPECT_EQ(g.names[1].sheet, 2);
    EXPECT_EQ(g.names[1].tokens.size(), 1u);
    EXPECT_EQ(g.names[2].name, "_FilterDatabase");
    EXPECT_TRUE(g.names[2].options & NameRecord::Hidden);
    EXPECT_EQ(g.names[3].name, "Built_in_64");
    EXPECT_EQ(g.names[4].name, "Gr\xC3\xB6\xC3\x9F"
                               "e");
    EXPECT_EQ(g.names[4].tokens, std::vector<unsigned char>{0x17});
    EXPECT_EQ(g.names[5].name, "long");
    // The last NAME record and its CONTINUE take 28 bytes; the globals' BOF 20.
    EXPECT_EQ(g.names[5].record_offset, 20 + records.size() - 28);

    // The name promises 9 characters and has 3; below, the tokens promise 500 bytes and have 3.
    // Neither may be read short: both fail with the bare message, compared in full.
    EXPECT_EQ(ErrorOf([] { Read(Workbook(Name(0, "abc", 0, "", 9), {})); }), Corrupt);
    std::string const short_tokens = Rec(0x0018, U16(0) + U8(0) + U8(1) + U16(500) + U16(0) +
                                                     U16(0) + U32(0) + U8(0) + "a" + "xyz");
    EXPECT_EQ(ErrorOf([&] { Read(Workbook(short_tokens, {})); }), Corrupt);
}

TEST(WorkbookGlobals, RefusedStreams) {
    // The streams are written out by hand because most lack or break a part that the Workbook
    // builder would supply. In the nested case the single EOF closes the inner substream, which
    // leaves the globals open. The 300 given to Rec is the length written in the record's header,
    // though only 3 bytes of data follow.
    struct {
        char const* what;
        std::string stream;
        std::string error;
    } const cases[] = {
        {"BIFF5", Bof(0x0005, 0x0500) + Eof(),
         "BiffReader: a binary workbook of an older version (BIFF5) is not read; binary .xls "
         "files are read from BIFF8 on"},
        {"BIFF4", Rec(0x0409, U16(0) + U16(0x0100) + U16(0)) + Eof(),
         "BiffReader: a binary workbook of an older version (BIFF4) is not read; binary .xls "
         "files are read from BIFF8 on"},
        {"another version", Bof(0x0005, 0x0400) + Eof(),
         "BiffReader: unsupported Excel file version"},
        {"no BOF first", Rec(0x0022, U16(0)) + Eof(), "BiffReader: unsupported Excel file version"},
        {"a sheet first", Bof(0x0010) + Eof(), "BiffReader: substream workbook globals not found"},
        {"encrypted", Bof(0x0005) + Rec(0x002F, U16(1) + std::string(52, '\0')) + Eof(),
         "BiffReader: encrypted Excel files not supported"},
        {"empty stream", "", Corrupt},
        {"short BOF", Rec(0x0809, U16(0x0600)) + Eof(), Corrupt},
        {"globals without EOF", Bof(0x0005) + Xf(0), Corrupt},
        {"nested substream without EOF", Bof(0x0005) + Bof(0x0020) + Eof(), Corrupt},
        {"record length past the end", Bof(0x0005) + Rec(0x00E0, "abc", 300), Corrupt},
        {"XF shorter than its field", Bof(0x0005) + Rec(0x00E0, "abc") + Eof(), Corrupt},
        {"EXTERNSHEET count beyond its data",
         Bof(0x0005) + Rec(0x0017, U16(500) + U16(0) + U16(0) + U16(0)) + Eof(), Corrupt},
        {"SUPBOOK sheet names beyond its data",
         Bof(0x0005) + Rec(0x01AE, U16(60000) + Str("p") + Str("a")) + Eof(), Corrupt},
        {"BOUNDSHEET name beyond its data",
         Bof(0x0005) + Rec(0x0085, U32(0) + U16(0) + U8(40) + U8(0) + "abc") + Eof(), Corrupt},
        {"EXTERNNAME name beyond its data",
         Bof(0x0005) + Rec(0x01AE, U16(1) + U16(0x3A01)) + Rec(0x0023, U16(0) + U32(0) + U8(9)) +
             Eof(),
         Corrupt},
    };
    // The message is compared only up to the length of the expected text, so details after it are
    // accepted.
    for (auto const& c : cases)
        EXPECT_EQ(ErrorOf([&] { Read(c.stream); }).substr(0, c.error.size()), c.error) << c.what;
    // A count of shared strings beyond what the records hold keeps the strings there, said.
    WorkbookGlobals const sst =
        Read(Bof(0x0005) + Rec(0x00FC, U32(2) + U32(0xFFFFFFFF) + Str("a") + Str("b")) + Eof());
    EXPECT_EQ(sst.shared_strings, (std::vector<std::string>{"a", "b"}));
    // The record's offset is 20 because it comes right after the BOF, and 4294967295 is the count
    // 0xFFFFFFFF read as unsigned.
    EXPECT_EQ(sst.damage,
              (std::vector<std::string>{"the shared strings (the SST record at offset 20 of the "
                                        "Workbook stream) are damaged: its records hold 2 of the "
                                        "4294967295 strings it counts; texts of cells may be "
                                        "missing or wrong"}));
}

TEST(WorkbookGlobals, SheetOffsetsAreChecked) {
    std::string const good = Workbook("", {{"A", 0, ""}, {"B", 0, ""}});
    WorkbookGlobals const g = Read(good);
    std::size_t const first = g.sheets[0].stream_offset;
    std::size_t const second = g.sheets[1].stream_offset;
    // BOUNDSHEET records start after the globals' BOF (20 bytes); the offset is their first field.
    std::size_t const field_a = 20 + 4;
    // One BOUNDSHEET further on: the first record's 9 bytes of data and the 4 bytes of the next
    // header. This holds while the first sheet's name is one character long.
    std::size_t const field_b = field_a + 4 + 9;
    // Overwrites four bytes in a copy, so the stream keeps its length and the other offsets stay
    // right: each case differs from the good stream in a single field.
    auto with = [&](std::size_t field, std::uint32_t offset) {
        std::string s = good;
        s.replace(field, 4, U32(offset));
        return s;
    };
    // Offset 0 does lead to a BOF, but to that of the globals. Three bytes before the end there is
    // no room for a record header of four. The place four bytes after the first sheet's start is
    // inside its BOF record.
    struct {
        char const* what;
        std::string stream;
    } const cases[] = {
        {"beyond the stream", with(field_a, 0x7FFFFFFF)},
        {"in the last three bytes", with(field_a, std::uint32_t(good.size() - 3))},
        {"inside the globals", with(field_a, 0)},
        {"not at a BOF", with(field_a, std::uint32_t(first + 4))},
        {"two sheets at one place", with(field_b, std::uint32_t(first))},
    };
    // The colon and blank are compared too, so these failures have to give a detail after the
    // general message.
    for (auto const& c : cases)
        EXPECT_EQ(ErrorOf([&] { Read(c.stream); }).substr(0, Corrupt.size() + 2), Corrupt + ": ")
            << c.what;
    // Swapped offsets are fine: the sheets keep their BOUNDSHEET order.
    WorkbookGlobals const swapped =
        Read(with(field_b, std::uint32_t(first)).replace(field_a, 4, U32(second)));
    // The first BOUNDSHEET now points to the later substream, and the list follows the records and
    // not the places in the stream.
    EXPECT_EQ(swapped.sheets[0].stream_offset, second);
    EXPECT_EQ(swapped.sheets[1].stream_offset, first);
    // A Visual Basic module has no records of its own here; its offset is not followed.
    WorkbookGlobals const m =
        Read(Bof(0x0005) + Rec(0x0085, U32(0xFFFFFF) + U8(0) + U8(6) + ShortStr("M")) + Eof());
    ASSERT_EQ(m.sheets.size(), 1u);
    EXPECT_FALSE(m.sheets[0].IsWorksheet());
}

} // namespace
