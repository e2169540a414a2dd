// A reader refuses only what it cannot read: a record length past the stream's end or past the
// 8,224 bytes a record holds, a sheet offset that names no BOF, globals that name no sheet,
// each with the stream and the offset. Nothing in a record's own data is evidence of damage.
// Damage found from what the format records of itself (where sheets and row blocks stand, the
// columns of rows, the counts of texts) is said, and the read goes on.
#include "biff_builder.hpp"
#include "recording_sink.hpp"

#include <orvex/biff/compound_file.hpp>
#include <orvex/biff/workbook_reader.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using namespace Orvex::Spreadsheet;
using namespace biff_testing;

namespace {

using Lines = std::vector<std::string>;

bool IsDiagnostic(std::string const& line) {
    return line.rfind("BiffReader: ", 0) == 0 || line.find(": BiffReader: ") != std::string::npos;
}

bool Failed(Lines const& read) {
    return read.size() == 1 && read.front().rfind("failed: ", 0) == 0;
}

bool SaysSomething(Lines const& read) {
    return std::any_of(read.begin(), read.end(), IsDiagnostic);
}

// What the reader reports of the stream, or the text of its failure.
Lines Read(std::string const& stream, bool formulas) {
    loader_testing::RecordingSink sink(formulas);
    try {
        BiffReader::WorkbookReader(BiffReader::BiffFile::FromStream(Bytes(stream))).Read(sink);
    } catch (std::exception const& e) {
        return {std::string("failed: ") + e.what()};
    }
    return sink.log;
}

std::string Number(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return U32(static_cast<std::uint32_t>(bits)) + U32(static_cast<std::uint32_t>(bits >> 32));
}

// A small workbook with a record of every kind the reader uses: the globals' formats, shared
// strings that go on in a CONTINUE record, external references, a name and the sheets; a
// sheet's row, numbers, texts, booleans, errors, formulas with their cached texts (one that goes on
// in a CONTINUE record), a shared and an array formula; a second sheet after it.
std::string SmallWorkbook() {
    std::string const text = std::string(6, '\0') + U16(0xFFFF);
    std::string const globals =
        Rec(0x0042, U16(1200)) + Rec(0x0022, U16(0)) + Rec(0x041E, U16(164) + Str("0.000")) +
        Rec(0x00E0, U16(0) + U16(0) + std::string(16, '\0')) +
        Rec(0x00E0, U16(0) + U16(14) + std::string(16, '\0')) +
        Rec(0x00E0, U16(0) + U16(164) + std::string(16, '\0')) +
        Rec(0x00FC, U32(3) + U32(3) + Str("alpha") + U16(5) + U8(0) + "bet") +
        Rec(0x003C, U8(0) + "a!" + Str("gamma")) + Rec(0x01AE, U16(2) + U16(0x0401)) +
        Rec(0x01AE, U16(0x0001) + U16(0x3A01)) + Rec(0x0023, U16(0) + U32(0) + ShortStr("FOO")) +
        Rec(0x0017, U16(2) + U16(0) + U16(1) + U16(1) + U16(0) + U16(0) + U16(0)) +
        Rec(0x0018, U16(0) + U8(0) + U8(5) + U16(11) + U16(0) + U16(0) + U32(0) + U8(0) + "Total" +
                        U8(0x3B) + U16(0) + U16(0) + U16(2) + U16(0) + U16(0));
    std::string const ab = U8(0x17) + U8(2) + U8(0) + "ab";
    std::string const cells =
        Rec(0x0200, U32(0) + U32(9) + U16(0) + U16(4) + U16(0)) +
        Rec(0x0208,
            U16(0) + U16(0) + U16(2) + U16(255) + U16(0) + U16(0) + U16(0x0100) + U16(0x000F)) +
        Rec(0x0203, U16(0) + U16(0) + U16(0) + Number(1.5)) +
        Rec(0x027E, U16(0) + U16(1) + U16(1) + U32(0x00000192)) +
        Rec(0x00BD,
            U16(1) + U16(0) + U16(2) + U32(0x00000196) + U16(0) + U32(0x00000192) + U16(1)) +
        Rec(0x00FD, U16(2) + U16(0) + U16(0) + U32(1)) +
        Rec(0x0204, U16(2) + U16(1) + U16(0) + U16(6) + U8(0) + "lab") +
        Rec(0x003C, U8(0) + "elx") + Rec(0x0205, U16(2) + U16(2) + U16(0) + U8(1) + U8(0)) +
        Rec(0x0205, U16(2) + U16(3) + U16(0) + U8(0x07) + U8(1)) + FormulaRec(3, 0, ab, text) +
        Rec(0x0207, U16(4) + U8(0) + "ab") + Rec(0x003C, U8(0) + "cd") +
        FormulaRec(3, 1, U8(0x1E) + U16(4) + U8(0x42) + U8(1) + U16(20), Number(2)) +
        FormulaRec(4, 0, U8(0x01) + U16(4) + U16(0), Number(1), 0x0008) +
        Rec(0x04BC, U16(4) + U16(5) + U8(0) + U8(0) + U16(0) + U16(5) + U8(0x4C) + U16(0xFFFF) +
                        U16(0xC001)) +
        FormulaRec(5, 0, U8(0x01) + U16(4) + U16(0), Number(1.5), 0x0008) +
        FormulaRec(6, 0, U8(0x01) + U16(6) + U16(0), Number(3)) +
        Rec(0x0221,
            U16(6) + U16(6) + U8(0) + U8(1) + U16(0) + U32(0) + U16(3) + U8(0x1E) + U16(3)) +
        FormulaRec(6, 1, U8(0x01) + U16(6) + U16(0), Number(3)) +
        Rec(0x0201, U16(7) + U16(0) + U16(2)) +
        Rec(0x0203, U16(8) + U16(0) + U16(1) + Number(40179)) +
        Rec(0x0203, U16(8) + U16(1) + U16(2) + Number(2.25)) + FormulaRec(8, 2, ab, text) +
        Rec(0x0207, Str("ab"));
    std::string const second = Rec(0x0200, U32(0) + U32(2) + U16(0) + U16(1) + U16(0)) +
                               Rec(0x0203, U16(0) + U16(0) + U16(0) + Number(7)) +
                               Rec(0x00FD, U16(1) + U16(0) + U16(0) + U32(2));
    return Workbook(globals, {{"S", 0, cells}, {"T", 0, second}});
}

// The offset and type of every record of a stream.
std::vector<std::pair<std::size_t, std::uint16_t>> Records(std::string const& stream) {
    std::vector<std::pair<std::size_t, std::uint16_t>> out;
    for (std::size_t at = 0; at + 4 <= stream.size();) {
        auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(stream[i]); };
        out.emplace_back(at, static_cast<std::uint16_t>(byte(at) | byte(at + 1) << 8));
        at += 4 + (byte(at + 2) | byte(at + 3) << 8);
    }
    return out;
}

// Every bit of the length of every record, one at a time, in every kind of record the small
// workbook holds: the read fails, or says something, or it reports what the whole file does.
TEST(DamagedRecords, AFlippedLengthBitNeverLosesCellsInSilence) {
    std::string const stream = SmallWorkbook();
    std::map<std::uint16_t, int> kinds;
    for (bool formulas : {true, false}) {
        Lines const whole = Read(stream, formulas);
        ASSERT_GT(whole.size(), 20u);
        ASSERT_EQ(whole.front(), "sheet S") << whole.front();
        for (auto const& [at, type] : Records(stream)) {
            ++kinds[type];
            for (int bit = 0; bit < 16; ++bit) {
                std::string damaged = stream;
                damaged[at + 2 + bit / 8] ^= static_cast<char>(1 << (bit % 8));
                Lines const read = Read(damaged, formulas);
                if (Failed(read) || SaysSomething(read)) continue;
                EXPECT_EQ(read, whole) << "record 0x" << std::hex << type << " at " << std::dec
                                       << at << ", bit " << bit << ", formulas " << formulas;
            }
        }
    }
    // The kinds of record the reader reads.
    for (std::uint16_t type :
         {0x0809, 0x000A, 0x0042, 0x0022, 0x041E, 0x00E0, 0x00FC, 0x003C, 0x01AE,
          0x0023, 0x0017, 0x0018, 0x0085, 0x0200, 0x0208, 0x0203, 0x027E, 0x00BD,
          0x00FD, 0x0204, 0x0205, 0x0006, 0x0207, 0x04BC, 0x0221, 0x0201})
        EXPECT_GT(kinds[type], 0) << std::hex << type;
}

// The failures name the stream and the record's offset: a length past the stream's end and
// one past the 8,224 bytes a BIFF8 record holds; a record of exactly 8,224 bytes is read.
TEST(DamagedRecords, FailuresNameTheStreamAndTheOffset) {
    std::string const stream = SmallWorkbook();
    std::string past = stream;
    std::size_t const last = Records(stream).back().first;
    past[last + 3] = 0x01; // the last EOF claims 256 bytes
    EXPECT_EQ(Read(past, true),
              Lines{"failed: BiffReader: corrupt file: the record at offset " +
                    std::to_string(last) + " of the Workbook stream runs past the stream's end (" +
                    std::to_string(stream.size()) + " bytes)"});
    std::string const big = Bof(0x0005) + Rec(0x00E0, std::string(8225, '\0')) + Eof();
    EXPECT_EQ(Read(big, true), Lines{"failed: BiffReader: corrupt file: the record at offset 20 "
                                     "of the Workbook stream is longer than a BIFF8 record may "
                                     "be (8,224 bytes)"});
    std::string const bound = Bof(0x0005) + Rec(0x00E0, std::string(8224, '\0')) + Eof();
    EXPECT_EQ(Read(bound, true).front().rfind("failed: BiffReader: corrupt file: the record", 0),
              std::string::npos);
}

// Records whose data reads like record headers, of kinds the reader does not know or holding
// free text, in valid workbooks: each reads whole, without a word.
TEST(DamagedRecords, RecordDataIsNeverTakenForHeaders) {
    std::string const headerish = U16(0x0203) + U16(14) + std::string(14, '\x01');
    std::u16string const texts[] = {u"\u0293<abcdefghijklmnopqrstuvwxyz1234",
                                    u"\u0418\u0418\u0418\u0418",
                                    std::u16string(u"\x000A\x0000\x0204\x000C")};
    std::string sst = U32(3) + U32(3);
    for (std::u16string const& text : texts)
        sst += WideStr(text);
    std::string const globals = Rec(0x00FC, sst);
    auto const cells = [](std::string const& between) {
        std::string rows;
        for (std::uint16_t row = 0; row < 3; ++row)
            rows += Rec(0x0208, U16(row) + U16(0) + U16(2) + std::string(10, '\0'));
        return rows + Rec(0x00FD, U16(0) + U16(0) + U16(0) + U32(0)) + between +
               Rec(0x0203, U16(0) + U16(1) + U16(0) + U32(0) + U32(0x40040000));
    };
    struct {
        char const* what;
        std::string records;
    } const cases[] = {
        {"a chart with a PRINTSIZE record after its page setup",
         cells(Bof(0x0020) + Rec(0x00A1, std::string(34, '\0')) + Rec(0x0033, U16(3)) +
               Rec(0x1002, std::string(16, '\0')) + Eof())},
        {"printer settings whose driver data ends in an empty EOF header",
         cells(Rec(0x004D, U16(0) + std::string(60, ' ') + U16(0x000A) + U16(0)))},
        {"a comment text that reads as headers",
         cells(Rec(0x01B6, std::string(18, '\0')) + Rec(0x003C, U8(0) + headerish))},
        {"a LABEL of Cyrillic text",
         cells(Rec(0x0204, U16(1) + U16(0) + U16(0) + WideStr(u"\u0418\u0203\u0418\u0204")))},
        {"a string token whose text reads as headers",
         cells(FormulaRec(2, 0, U8(0x17) + U8(4) + U8(0) + U16(0x0203) + U16(0x0000)))},
    };
    for (auto const& c : cases) {
        Lines const read = Read(Workbook(globals, {{"S", 0, c.records}}), true);
        ASSERT_FALSE(Failed(read)) << c.what << ": " << read.front();
        EXPECT_FALSE(SaysSomething(read)) << c.what;
        EXPECT_NE(std::find(read.begin(), read.end(),
                            "S!A1 String \u0293<abcdefghijklmnopqrstuvwxyz1234"),
                  read.end())
            << c.what;
        EXPECT_NE(std::find(read.begin(), read.end(), "S!B1 Number 2.5"), read.end()) << c.what;
    }
}

// The row offsets of a DBCELL record of rows of two small cells each are 28: the records read
// whole, the INDEX record placing the block.
TEST(DamagedRecords, RowBlocksPlacedByIndexAndDbcellRead) {
    std::string const globals = Rec(0x00FC, U32(2) + U32(2) + Str("label") + Str("value"));
    std::string rows, cells;
    for (std::uint16_t row = 0; row < 4; ++row) {
        rows += Rec(0x0208, U16(row) + U16(0) + U16(2) + std::string(10, '\0'));
        cells += Rec(0x00FD, U16(row) + U16(0) + U16(0) + U32(row % 2)) +
                 Rec(0x027E, U16(row) + U16(1) + U16(0) + U32(0x00000192));
    }
    // INDEX first, its DBCELL offset set once the stream is laid out.
    std::string const index = Rec(0x020B, U32(0) + U32(0) + U32(4) + U32(0) + U32(0));
    std::string const dbcell = Rec(0x00D7, U32(std::uint32_t(rows.size() + cells.size())) +
                                               U16(60) + U16(28) + U16(28) + U16(28));
    std::string stream = Workbook(globals, {{"S", 0, index + rows + cells + dbcell}});
    std::size_t const at = stream.size() - Eof().size() - dbcell.size();
    std::size_t const index_at = stream.find(index);
    ASSERT_NE(index_at, std::string::npos);
    stream.replace(index_at + 4 + 16, 4, U32(std::uint32_t(at)));
    Lines const read = Read(stream, true);
    ASSERT_FALSE(Failed(read)) << read.front();
    EXPECT_FALSE(SaysSomething(read));
    EXPECT_EQ(std::count_if(read.begin(), read.end(),
                            [](std::string const& line) { return line.rfind("S!", 0) == 0; }),
              8);
    // The same block with its DBCELL out of place: said, and every cell still read.
    std::string moved = stream;
    moved.replace(index_at + 4 + 16, 4, U32(std::uint32_t(at - 14)));
    Lines const said = Read(moved, true);
    ASSERT_EQ(said.size(), read.size() + 1);
    EXPECT_NE(said[said.size() - 2].find("BiffReader: the sheet S is damaged at offset " +
                                         std::to_string(index_at) +
                                         " of the Workbook stream: the INDEX record there names "
                                         "offset " +
                                         std::to_string(at - 14) + ", where no DBCELL record"),
              std::string::npos)
        << said[said.size() - 2];
}

// Sheets that the globals no longer name, or whose records do not end where the next sheet
// begins: an error where no sheet can be found, else said with the sheet and the offset.
TEST(DamagedRecords, SheetsFoundFromWhatTheFileRecords) {
    std::vector<SheetSpec> sheets;
    for (int i = 0; i < 48; ++i)
        sheets.push_back({"S" + std::to_string(i), 0,
                          Rec(0x0203, U16(0) + U16(0) + U16(0) + U32(0) + U32(0x40040000))});
    std::string const many = Workbook(Rec(0x0042, U16(1200)), sheets);
    // The globals' BOF 48 bytes long: BOUNDSHEET records go with it, and the read fails or
    // says so; in a file LibreOffice wrote all of them go, and it fails.
    std::string swallowed = many;
    swallowed[2] = 48;
    Lines const read = Read(swallowed, true);
    EXPECT_TRUE(Failed(read) || SaysSomething(read)) << read.size();
    std::ifstream in(ORVEX_BIFF_FIXTURES "/libreoffice/blocks.xls", std::ios::binary);
    std::string const image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<unsigned char> const blocks = BiffReader::CompoundFile(image).GetStream("Workbook");
    std::string written(blocks.begin(), blocks.end());
    ASSERT_EQ(written[2], 16);
    written[2] = 48;
    Lines const none = Read(written, true);
    ASSERT_TRUE(Failed(none)) << none.size();
    EXPECT_EQ(none.front().rfind("failed: BiffReader: corrupt file: ", 0), 0u) << none.front();

    std::string const globals = Rec(0x0042, U16(1200));
    std::string const number = Rec(0x0203, U16(0) + U16(0) + U16(0) + U32(0) + U32(0x40040000));
    std::string const two = Workbook(globals, {{"A", 0, number + number}, {"B", 0, number}});
    // The first sheet's first NUMBER record 16 bytes longer: it runs over the second, and
    // the EOF then ends the sheet early.
    std::size_t const first = two.find(number);
    std::string longer = two;
    longer[first + 2] = 30;
    Lines const said = Read(longer, true);
    ASSERT_FALSE(Failed(said)) << said.front();
    EXPECT_TRUE(SaysSomething(said));
}

// Texts that break their own headers are said at their cells; a lone surrogate once a file.
TEST(DamagedRecords, TextsSaidAtTheirCells) {
    std::string const globals =
        Rec(0x00FC, U32(2) + U32(2) + WideStr(u"a\xD83D") + U16(6) + U8(0) + "abc") +
        Rec(0x003C, U8(2) + "def");
    std::string const cells = Rec(0x00FD, U16(0) + U16(0) + U16(0) + U32(0)) +
                              Rec(0x00FD, U16(1) + U16(0) + U16(0) + U32(0)) +
                              Rec(0x00FD, U16(2) + U16(0) + U16(0) + U32(1)) +
                              Rec(0x0204, U16(3) + U16(0) + U16(0) + U16(6) + U8(0) + "lab") +
                              Rec(0x003C, U8(4) + "elx") +
                              Rec(0x0204, U16(4) + U16(0) + U16(0) + U16(9) + U8(0) + "lab") +
                              Rec(0x003C, U8(0) + "elx") +
                              Rec(0x0204, U16(5) + U16(0) + U16(0) + WideStr(u"\xDC00z"));
    Lines const read = Read(Workbook(globals, {{"S", 0, cells}}), false);
    Lines const expected = {
        "sheet S",
        "default style",
        "S!A1 String a\uFFFD",
        "S!A2 String a\uFFFD",
        "S!A3 String abcdef",
        "S!A3: BiffReader: the shared string 2 is damaged: a CONTINUE record of the text starts "
        "with an option byte other than 0 or 1; the cell shows what it holds",
        "S!A4 String labelx",
        "S!A4: BiffReader: the cell's LABEL record at offset 132 of the Workbook stream is "
        "damaged: "
        "a CONTINUE record of the text starts with an option byte other than 0 or 1; the cell "
        "shows what it holds",
        "S!A5 String labelx",
        "S!A5: BiffReader: the cell's LABEL record at offset 156 of the Workbook stream is "
        "damaged: "
        "the text has fewer characters than its count; the cell shows what it holds",
        "S!A6 String \uFFFDz",
        "BiffReader: a text of the file holds half of a UTF-16 surrogate pair without its other "
        "half, which reads as U+FFFD",
        "finish"};
    EXPECT_EQ(read, expected);
}

} // namespace
