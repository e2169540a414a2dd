/*
 * Feeds hand-built BIFF8 records to the cell reader and compares what it reports with short
 * expected texts. Dump wraps cell records in a one-sheet workbook and reads the globals first,
 * because the cell reader takes its formats, shared strings and date system from them. It then
 * writes out the cells as the callback receives them, followed by the damage text the reader
 * returns. The small builders return byte strings that are joined into records. A read that throws
 * leaves no dump, so such cases are checked by their message.
 */
#include "biff_builder.hpp"

#include <orvex/biff/sheet_cells.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

using namespace Orvex::Spreadsheet::BiffReader;
using namespace biff_testing;

namespace {

std::string const Corrupt = "BiffReader: corrupt file";

// The bytes are copied in the machine's own order, so the machine has to be little-endian, as the
// file format is.
std::string Double(double v) {
    char bytes[8];
    std::memcpy(bytes, &v, 8);
    // The length is passed because a number may hold zero bytes, where a C string would end: 2.5
    // is six zero bytes, then 04 40.
    return std::string(bytes, 8);
}

// The six bytes that head a single-cell record. MULRK does without them: it gives an XF with each
// value and ends with its last column.
std::string Cell(std::uint16_t row, std::uint16_t column, std::uint16_t xf = 0) {
    return U16(row) + U16(column) + U16(xf);
}

// One line a value: row, column, kind letter and the value, a number's XF after "/" where it
// has one; "f" after a formula's result.
std::string Dump(std::string const& globals, std::string const& cells) {
    BiffFile file = BiffFile::FromStream(Bytes(Workbook(globals, {{"S", 0, cells}})));
    WorkbookGlobals const g = ReadWorkbookGlobals(file);
    std::ostringstream out;
    // The default six digits would print 2958466 as 2.95847e+06; 15 digits keep serials whole and
    // still show 1000.63 without rounding noise.
    out.precision(15);
    std::string const damage = ReadSheetCells(file, g.sheets[0], g, [&](CellValue const& v) {
        out << v.row << "," << v.column << " ";
        switch (v.kind) {
        case CellValue::Kind::Number:
            out << "n" << v.number;
            // XF 0 is not printed, so "n100" means a number under XF 0.
            if (v.xf) out << "/" << v.xf;
            break;
        case CellValue::Kind::String:
            out << "s" << v.text;
            break;
        case CellValue::Kind::Boolean:
            out << "b" << v.boolean;
            break;
        case CellValue::Kind::Error:
            out << "e" << int(v.error);
            break;
        }
        if (v.formula) out << " f";
        out << ";";
    });
    // Damage comes after the cells already reported, so one comparison checks both what was kept
    // and what was said.
    if (!damage.empty()) out << "said: " << damage;
    return out.str();
}

// XF 0 has format 0 (General) and XF 1 has built-in format 14, a date, so a cell built with XF 1
// is a date cell. The shared strings have indexes 0 and 1. The offsets expected in the damage
// texts depend on the size of these records.
std::string const Formats = Rec(0x00E0, U16(0) + U16(0) + std::string(16, '\0')) +
                            Rec(0x00E0, U16(0) + U16(14) + std::string(16, '\0')) +
                            Rec(0x00FC, U32(2) + U32(2) + Str("zero") + Str("one"));

std::string Formula(std::uint16_t row, std::uint16_t col, std::string const& result,
                    std::uint16_t xf = 0) {
    // The formula itself is the integer 1 in three token bytes, while the results in the tests
    // differ from 1: a dump that showed 1 would come from the tokens and not from the cached
    // result.
    return Rec(0x0006, Cell(row, col, xf) + result + U16(0) + U32(0) + U16(3) +
                           std::string("\x1E\x01\x00", 3));
}
// A result that is no number: 0xFFFF in the last two of the eight bytes marks it. The first byte
// then gives the type (0 text in a later record, 1 boolean, 2 error, 3 empty text) and the third
// the value.
std::string Special(std::uint8_t type, std::uint8_t value) {
    return U8(type) + U8(0) + U8(value) + U8(0) + U16(0) + U16(0xFFFF);
}

TEST(SheetCells, ValuesByRecord) {
    // In an RK value bit 0 means "divide by 100", bit 1 means "integer", and the rest is the
    // number. 0x192 is 100 with only bit 1 set; 0x193 has both, so 100 becomes 1; 0x61B7F is
    // 100063 with both, so 1000.63.
    struct {
        char const* what;
        // Unknown error bytes fare differently by record: a BOOLERR with error 5 reports no cell,
        // while a formula with error 0x99 still reports one, as error 0. A formula's text may
        // follow its shared formula record, but another cell in between ends the wait: the formula
        // then has empty text and the late STRING is passed over.
        std::string cells;
        std::string dump;
    } const cases[] = {
        {"number", Rec(0x0203, Cell(1, 2) + Double(2.5)), "1,2 n2.5;"},
        {"date by its format", Rec(0x0203, Cell(0, 0, 1) + Double(40179)), "0,0 n40179/1;"},
        {"dates from serial 0", Rec(0x0203, Cell(0, 0, 1) + Double(0)), "0,0 n0/1;"},
        {"before 0", Rec(0x0203, Cell(0, 0, 1) + Double(-1)), "0,0 n-1/1;"},
        {"after 9999", Rec(0x0203, Cell(0, 0, 1) + Double(2958466)), "0,0 n2958466/1;"},
        {"format index beyond the list", Rec(0x0203, Cell(0, 0, 7) + Double(3)), "0,0 n3/7;"},
        {"RK", Rec(0x027E, Cell(0, 0) + U32(0x00000192)), "0,0 n100;"},
        {"RK date", Rec(0x027E, Cell(0, 0, 1) + U32(0x00061B7F)), "0,0 n1000.63/1;"},
        {"MULRK", Rec(0x00BD, U16(3) + U16(2) + U16(0) + U32(0x192) + U16(1) + U32(0x193) + U16(3)),
         "3,2 n100;3,3 n1/1;"},
        {"shared string", Rec(0x00FD, Cell(0, 1) + U32(1)), "0,1 sone;"},
        {"label across a CONTINUE",
         Rec(0x0204, Cell(0, 0) + U16(4) + U8(0) + "ab") + Rec(0x003C, U8(0) + "cd") +
             Rec(0x0203, Cell(0, 1) + Double(1)),
         "0,0 sabcd;0,1 n1;"},
        {"booleans and errors",
         Rec(0x0205, Cell(0, 0) + U8(1) + U8(0)) + Rec(0x0205, Cell(0, 1) + U8(2) + U8(0)) +
             Rec(0x0205, Cell(0, 2) + U8(0x2A) + U8(1)) + Rec(0x0205, Cell(0, 3) + U8(5) + U8(1)),
         "0,0 b1;0,1 b0;0,2 e6;"},
        {"chart inside the sheet",
         Bof(0x0020) + Rec(0x0203, Cell(9, 9) + Double(9)) + Eof() +
             Rec(0x0203, Cell(0, 0) + Double(1)),
         "0,0 n1;"},
        {"formula results",
         Formula(0, 0, Double(7)) + Formula(0, 1, Double(40000), 1) + Formula(0, 2, Special(1, 1)) +
             Formula(0, 3, Special(2, 0x07)) + Formula(0, 4, Special(2, 0x99)) +
             Formula(0, 5, Special(3, 0)) + Formula(0, 6, Special(7, 0)),
         "0,0 n7 f;0,1 n40000/1 f;0,2 b1 f;0,3 e1 f;0,4 e0 f;0,5 s f;0,6 e4 f;"},
        {"formula text after its shared formula",
         Formula(1, 0, Special(0, 0)) + Rec(0x04BC, std::string(10, '\0')) +
             Rec(0x0207, Str("text")) + Formula(1, 1, Special(0, 0)) +
             Rec(0x0203, Cell(1, 2) + Double(1)) + Rec(0x0207, Str("not this")),
         "1,0 stext f;1,1 s f;1,2 n1;"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(Dump(Formats, c.cells), c.dump) << c.what;
}

// The format's seven error bytes, each its own error; every other byte none.
TEST(SheetCells, ErrorBytes) {
    std::map<int, std::string> const errors = {
        {0x00, "#NULL!"}, {0x07, "#DIV/0!"}, {0x0F, "#VALUE!"}, {0x17, "#REF!"},
        {0x1D, "#NAME?"}, {0x24, "#NUM!"},   {0x2A, "#N/A"}};
    // The counter is an int because an 8-bit one would wrap to 0 after 255 and never end the loop.
    for (int byte = 0; byte < 256; ++byte) {
        auto const error = ErrorOfByte(static_cast<std::uint8_t>(byte));
        auto const known = errors.find(byte);
        if (known == errors.end()) {
            EXPECT_FALSE(error) << byte;
            continue;
        }
        // Stops the test here if there is no error, since the next statement dereferences it.
        ASSERT_TRUE(error) << byte;
        EXPECT_EQ(Orvex::Spreadsheet::Expression::error::instance(*error).std_string(),
                  known->second);
    }
}

TEST(SheetCells, DatesOfThe1904System) {
    // The 1904 system counts from a day 1462 days later, so a date cell of 0 becomes 1462. The
    // cell with XF 0 stays 0. For -1463 the sum would be -1, before serial 0, and the number is
    // expected unchanged.
    std::string const globals = Formats + Rec(0x0022, U16(1));
    EXPECT_EQ(Dump(globals, Rec(0x0203, Cell(0, 0, 1) + Double(0)) +
                                Rec(0x0203, Cell(0, 1) + Double(0)) +
                                Rec(0x0203, Cell(0, 2, 1) + Double(-1463))),
              "0,0 n1462/1;0,1 n0;0,2 n-1463/1;");
}

// Cells that cannot be read fail the read; cells whose records are not of a length their kind
// holds, or whose text runs short, are said, and the reading goes on.
TEST(SheetCells, BrokenCellsAreCorruptOrSaid) {
    // The damage offset of 130 is the place of the first cell record: 20 bytes of BOF, 48 of the
    // two XFs, 25 of the shared strings, 13 of BOUNDSHEET and 4 of EOF make 110, and the sheet's
    // own BOF adds 20. A change to Formats or to the sheet's name moves it.
    struct {
        char const* what;
        std::string cells;
        char const* said; // null: the read fails
    } const cases[] = {
        {"MULRK last before first", Rec(0x00BD, U16(0) + U16(5) + U16(0) + U32(0x192) + U16(3)),
         nullptr},
        {"MULRK past its record", Rec(0x00BD, U16(0) + U16(0) + U16(0) + U32(0x192) + U16(40)),
         nullptr},
        {"shared string beyond the table", Rec(0x00FD, Cell(0, 0) + U32(2)), nullptr},
        {"formula without its result", Rec(0x0006, Cell(0, 0) + "1234"), nullptr},
        {"chart without EOF", Bof(0x0020) + Rec(0x0203, Cell(9, 9) + Double(9)), nullptr},
        {"MULRK too short", Rec(0x00BD, U16(0) + U16(0)),
         "said: the sheet S is damaged at offset 130 of the Workbook stream: the record there, of "
         "type 0x00BD, is 4 bytes long, which no record of its kind is; cells may be missing"},
        {"NUMBER shorter than its value", Rec(0x0203, Cell(0, 0) + "1234567"),
         "said: the sheet S is damaged at offset 130 of the Workbook stream: the record there, of "
         "type 0x0203, is 13 bytes long, which no record of its kind is; cells may be missing"},
        {"RK shorter than its value", Rec(0x027E, Cell(0, 0) + "123"),
         "said: the sheet S is damaged at offset 130 of the Workbook stream: the record there, of "
         "type 0x027E, is 9 bytes long, which no record of its kind is; cells may be missing"},
        {"BOOLERR without its kind", Rec(0x0205, Cell(0, 0) + U8(1)),
         "said: the sheet S is damaged at offset 130 of the Workbook stream: the record there, of "
         "type 0x0205, is 7 bytes long, which no record of its kind is; cells may be missing"},
        {"label past its record", Rec(0x0204, Cell(0, 0) + U16(9) + U8(0) + "ab"), "0,0 sab;"},
    };
    for (auto const& c : cases) {
        std::string dump;
        // The dump is assigned inside the call, so it stays empty when the read throws; the
        // unexpected one of the two is printed on failure.
        std::string const error = ErrorOf([&] { dump = Dump(Formats, c.cells); });
        // Text that was said must match in full. A failed read is compared only up to the length
        // of Corrupt, so details may follow the message.
        if (c.said)
            EXPECT_EQ(dump, c.said) << c.what << ": " << error;
        else
            EXPECT_EQ(error.substr(0, Corrupt.size()), Corrupt) << c.what << ": " << dump;
    }
}

} // namespace
