// What the binary reader reports to its sink, seen without a kernel: sheets, values with their
// number formats, shared and array blocks and their members, and the cells it leaves out.
#include "biff_builder.hpp"
#include "cfb_builder.hpp"
#include "recording_sink.hpp"

#include <orvex/biff/workbook_reader.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Orvex::Spreadsheet;

namespace {

std::vector<std::string> Reports(std::string const& file, bool formulas) {
    loader_testing::RecordingSink sink(formulas);
    BiffReader::WorkbookReader(std::string(ORVEX_BIFF_FIXTURES) + "/" + file).Read(sink);
    return sink.log;
}

using Lines = std::vector<std::string>;

// A FORMULA record at A<row + 1> of the tokens and the cached result's eight bytes (a number
// 0 unless given).
std::string FormulaRecord(std::uint16_t row, std::string const& tokens,
                          std::string const& result = std::string(8, '\0')) {
    return biff_testing::FormulaRec(row, 0, tokens, result);
}

// References to A1 and A1:A2 through an EXTERNSHEET entry.
std::string Ref3dToken(std::uint16_t sheets) {
    using namespace biff_testing;
    return U8(0x3A) + U16(sheets) + U16(0) + U16(0);
}
std::string Area3dToken(std::uint16_t sheets) {
    using namespace biff_testing;
    return U8(0x3B) + U16(sheets) + U16(0) + U16(1) + U16(0) + U16(0);
}

// A shared block is a group given once, each of its cells a member of the block its formula
// names, whether the blocks' ranges overlap or not. An array formula comes at its first cell
// over its rectangle; one over cells an earlier one holds is reported once and left out: its
// cells come as their cached values. Without formulas every cell is its cached value.
TEST(ReaderReports, BlocksAndTheirMembers) {
    Lines const cached = {"S!D2 Number 5", "S!E2 Number 5", "S!D3 Number 5", "S!E3 Number 5",
                          "finish"};
    auto const with = [&](Lines lines) {
        lines.insert(lines.end(), cached.begin(), cached.end());
        return lines;
    };
    struct {
        char const* file;
        bool formulas;
        Lines reports;
    } const cases[] = {
        {"hostile/shared_overlapping.xls",
         true,
         {"sheet S", "default style", "group 0 S!C1:D2 =7", "S!C1 member 0", "S!D1 member 0",
          "S!C2 member 0", "group 1 S!D2:E3 =8", "S!D2 member 1", "S!E2 member 1", "S!D3 member 1",
          "S!E3 member 1", "finish"}},
        {"valid/shared_overlapping_ranges.xls",
         true,
         {"sheet S", "default style", "S!A1 Number 1", "group 0 S!C1:C4 =RC[-2]*2", "S!C1 member 0",
          "S!A2 Number 2", "S!C2 member 0", "S!A3 Number 3", "group 1 S!B3:D4 =RC[-1]+100",
          "S!B3 member 1", "S!C3 member 0", "S!D3 member 1", "S!A4 Number 4", "S!B4 member 1",
          "S!C4 member 0", "S!D4 member 1", "finish"}},
        {"hostile/array_overlapping.xls", true,
         with({"sheet S", "default style", "S!C1 array C1:D2 =7",
               "S!D2: BiffReader: the array formula over D2:E3 overlaps another and is left "
               "out; its cells keep their cached values"})},
        {"hostile/shared_overlapping.xls", false,
         with({"sheet S", "default style", "S!C1 Number 7", "S!D1 Number 7", "S!C2 Number 7"})},
    };
    for (auto const& c : cases)
        EXPECT_EQ(Reports(c.file, c.formulas), c.reports) << c.file << " " << c.formulas;
}

// Each number format is one style of that code, given with the cell that shows it (General
// gives none); the cells past the grid are one diagnostic after the sheet's cells, naming the
// first in its R1C1 place, instead of cells.
TEST(ReaderReports, NumberFormatsAndCellsPastTheGrid) {
    EXPECT_EQ(
        Reports("hostile/cells_past_the_grid.xls", true),
        (Lines{"sheet S", "default style", "S!A1 Number 1.5", "S!B1 Number 40179",
               "S!B1 style format:m/d/yyyy", "S!A2 Number 100", "S!B2 Number 1", "S!C2 Number 1",
               "S!C2 style format:dd/mm/yyyy", "S!D2 Number -1", "S!A3 String alpha",
               "S!B3 String gamma", "S!IU4 Number 100", "S!IV4 Number 100",
               "S!R1C301: BiffReader: a cell past the grid of 256 columns and 65536 rows "
               "is left out, and 4 more on the sheet",
               "finish"}));
}

// A reference over several sheets, which the engine does not have, makes its cell's formula
// #REF! whole (in the reference's place COUNT would read it as 0), and a diagnostic names the
// cell and the sheets; a reference to one sheet of the same file stands.
TEST(ReaderReports, ReferencesOverSeveralSheetsAreSaid) {
    using namespace biff_testing;
    // The sheets S, Data, Mid and Other; EXTERNSHEET 0 is Data to Other, 1 Data to Mid, 2 Data.
    std::string const globals = Rec(0x01AE, U16(4) + U16(0x0401)) +
                                Rec(0x0017, U16(3) + U16(0) + U16(1) + U16(3) + U16(0) + U16(1) +
                                                U16(2) + U16(0) + U16(1) + U16(1));
    auto call = [](std::uint16_t function) { return U8(0x42) + U8(1) + U16(function); };
    std::string const cells =
        FormulaRecord(0, Ref3dToken(0) + call(4)) +                 // SUM(Data:Other!A1)
        FormulaRecord(1, Area3dToken(1) + call(0)) +                // COUNT(Data:Mid!A1:A2)
        FormulaRecord(2, Area3dToken(2) + call(0)) +                // COUNT(Data!A1:A2)
        FormulaRecord(3, Ref3dToken(1) + Ref3dToken(0) + U8(0x03)); // Data:Mid!A1+Data:Other!A1
    std::string const image = BuildCompoundFile(
        {{"Workbook",
          Workbook(globals,
                   {{"S", 0, cells}, {"Data", 0, ""}, {"Mid", 0, ""}, {"Other", 0, ""}})}});
    loader_testing::RecordingSink sink;
    BiffReader::WorkbookReader::FromImage(image).Read(sink);
    std::string const over = ": BiffReader: a reference over the sheets Data to ";
    std::string const lacking = ", which the engine does not have";
    EXPECT_EQ(sink.log, (Lines{"sheet S", "sheet Data", "sheet Mid", "sheet Other", "default style",
                               "S!A1" + over + "Other" + lacking, "S!A1 formula =#REF!",
                               "S!A2" + over + "Mid" + lacking, "S!A2 formula =#REF!",
                               "S!A3 formula =COUNT(Data!R1C1:R2C1)",
                               "S!A4" + over + "Mid" + lacking, "S!A4 formula =#REF!", "finish"}));
}

// A formula's cached text goes on in a CONTINUE record with or without its option byte (as
// Gnumeric writes it), read in the shape whose bytes are valid (0x62, "b", is no option byte);
// one that cannot be read fails nothing: the formula computes, or the cell is #N/A where
// formulas are not loaded, and a diagnostic names the cell. Where both shapes fit, the
// format's is read and a diagnostic names the cell; the formula computes.
TEST(ReaderReports, CachedTextsThatCannotBeReadAreSaid) {
    using namespace biff_testing;
    std::string const result = std::string(6, '\0') + U16(0xFFFF); // a text
    std::string const ab = U8(0x17) + U8(2) + U8(0) + "ab";        // ="ab"
    auto formula = [&](std::uint16_t row) { return FormulaRecord(row, ab, result); };
    std::string const cells =
        formula(0) + Rec(0x0207, U16(5) + U8(0) + "abc") + Rec(0x003C, "de") +         // without it
        formula(1) + Rec(0x0207, U16(5) + U8(0) + "abc") + Rec(0x003C, U8(0) + "de") + // with it
        formula(2) + Rec(0x0207, U16(9) + U8(0) + "abc") +                             // short
        formula(3) + Rec(0x0207, U16(4) + U8(1) + Wide(u"a\U0001F600")) + Rec(0x003C, Wide(u"b")) +
        formula(4) + Rec(0x0207, U16(2) + U8(1) + Wide(u"a")) + Rec(0x003C, Wide(u"\u0100"));
    std::string const image = BuildCompoundFile(
        {{"Workbook", Workbook(Rec(0x01AE, U16(1) + U16(0x0401)), {{"S", 0, cells}})}});
    std::string const unread =
        "S!A3: BiffReader: the formula's cached text result cannot be read; ";
    std::string const two = "S!A5: BiffReader: the formula's cached text result reads two ways, "
                            "its CONTINUE records with or without their option bytes; ";
    for (bool formulas : {true, false}) {
        loader_testing::RecordingSink sink(formulas);
        BiffReader::WorkbookReader::FromImage(image).Read(sink);
        Lines const expected = formulas ? Lines{"sheet S",
                                                "default style",
                                                "S!A1 formula =\"ab\"",
                                                "S!A2 formula =\"ab\"",
                                                "S!A3 formula =\"ab\"",
                                                unread + "the formula computes it",
                                                "S!A4 formula =\"ab\"",
                                                "S!A5 formula =\"ab\"",
                                                two + "the formula computes it",
                                                "finish"}
                                        : Lines{"sheet S",
                                                "default style",
                                                "S!A1 String abcde",
                                                "S!A2 String abcde",
                                                "S!A3 Error #N/A",
                                                unread + "the cell is #N/A",
                                                "S!A4 String a\xF0\x9F\x98\x80"
                                                "b",
                                                "S!A5 String a\x01",
                                                two + "the cell shows it with them",
                                                "finish"};
        EXPECT_EQ(sink.log, expected) << formulas;
    }
}

// A function of the format's table that the engine lacks keeps its call, from a fixed-count
// token (JIS, as LibreOffice writes it) as from a token of its count (GETPIVOTDATA): the sink
// that parses the text says it, once in the file (FunctionsTheEngineLacksSaidOncePerFile).
TEST(ReaderReports, FunctionsTheEngineLacksKeepTheirCalls) {
    EXPECT_EQ(Reports("libreoffice/lacking.xls", true),
              (Lines{"sheet S", "default style", "S!A1 String abc", "S!B1 formula =JIS(RC[-1])",
                     "S!C1 formula =GETPIVOTDATA(\"x\",RC[-2])", "finish"}));
}

// A reference or a name into another workbook is #REF! in its place, and each worksheet that
// has them says so once after its cells, at the first cell, with its workbook and how many
// more cells do (a shared formula's every member, an array formula's first cell); the file's
// own sheets stand.
TEST(ReaderReports, ReferencesIntoOtherWorkbooksAreSaid) {
    using namespace biff_testing;
    // SUPBOOK 0 the own sheets S and Data, 1 the workbook other.xls in C:/dir with its sheet
    // Remote and its name Rate, 2 a file of no name. EXTERNSHEET 0 is Data, 1 other.xls's
    // Remote, 2 the nameless one's.
    std::string const globals = Rec(0x01AE, U16(2) + U16(0x0401)) +
                                Rec(0x01AE, U16(1) +
                                                Str("\x01"
                                                    "C\x03"
                                                    "dir\x03"
                                                    "other.xls") +
                                                Str("Remote")) +
                                Rec(0x0023, U16(0) + U32(0) + ShortStr("Rate")) +
                                Rec(0x01AE, U16(1) + Str("\x01") + Str("X")) +
                                Rec(0x0017, U16(3) + U16(0) + U16(1) + U16(1) + U16(1) + U16(0) +
                                                U16(0) + U16(2) + U16(0) + U16(0));
    std::string const cells =
        FormulaRecord(0, Ref3dToken(1) + U8(0x1E) + U16(1) + U8(0x03)) + // [other.xls]Remote!A1+1
        FormulaRecord(1, Area3dToken(1) + Ref3dToken(1) + U8(0x03) + Ref3dToken(0) +
                             U8(0x03)) +                        // twice, and Data!A1
        FormulaRecord(2, U8(0x39) + U16(1) + U16(1) + U16(0)) + // other.xls's Rate
        FormulaRecord(3, Ref3dToken(2)) +                       // a book of no name
        FormulaRecord(4, Ref3dToken(0));                        // Data!A1
    // On Data, B1:B3 share a formula that adds Data!A1 to the book of no name's, and an
    // array formula over C1:C2 reads other.xls's.
    // A FORMULA record at the row and column, of a shared formula's cell where `shared`.
    auto cell = [](std::uint16_t row, std::uint16_t column, std::string const& tokens,
                   bool shared) {
        return FormulaRec(row, column, tokens, std::string(8, '\0'), shared ? 0x0008 : 0);
    };
    std::string const b1 = U8(0x01) + U16(0) + U16(1), c1 = U8(0x01) + U16(0) + U16(2);
    std::string const shared = Ref3dToken(0) + Ref3dToken(2) + U8(0x03);
    std::string const data =
        cell(0, 1, b1, true) +
        Rec(0x04BC, U16(0) + U16(2) + U8(1) + U8(1) + U8(0) + U8(3) +
                        U16(static_cast<std::uint16_t>(shared.size())) + shared) +
        cell(0, 2, c1, false) +
        Rec(0x0221, U16(0) + U16(1) + U8(2) + U8(2) + U16(0) + U32(0) + U16(7) + Ref3dToken(1)) +
        cell(1, 1, b1, true) + cell(1, 2, c1, false) + cell(2, 1, b1, true);
    std::string const image =
        BuildCompoundFile({{"Workbook", Workbook(globals, {{"S", 0, cells}, {"Data", 0, data}})}});
    loader_testing::RecordingSink sink;
    BiffReader::WorkbookReader::FromImage(image).Read(sink);
    std::string const other = "another workbook (other.xls), which the engine does not read: it "
                              "reads #REF!";
    EXPECT_EQ(sink.log,
              (Lines{"sheet S", "sheet Data", "default style", "S!A1 formula =#REF!+1",
                     "S!A2 formula =#REF!+#REF!+Data!R1C1", "S!A3 formula =#REF!",
                     "S!A4 formula =#REF!", "S!A5 formula =Data!R1C1",
                     "S!A1: BiffReader: a reference into " + other + ", and 3 more on the sheet",
                     "group 0 Data!B1:B3 =Data!R1C1+#REF!", "Data!B1 member 0",
                     "Data!C1 array C1:C2 =#REF!", "Data!B2 member 0", "Data!B3 member 0",
                     "Data!B1: BiffReader: a reference into another workbook, which the engine "
                     "does not read: it reads #REF!, and 3 more on the sheet",
                     "finish"}));
}

// A workbook that a SUPBOOK names without its sheets (LibreOffice writes no sheet count for a
// workbook it reaches only by names or has not read) is another workbook all the same: a name
// of it ("=Book4.xls!Total") and a reference into it read #REF! and are said like the others.
// A DDE or OLE link (application and topic, no sheets) stays no workbook: its names say so
// and read #NAME?.
TEST(ReaderReports, NamesOfAnotherWorkbookWithoutSheetsAreSaid) {
    using namespace biff_testing;
    std::string const own = Rec(0x01AE, U16(1) + U16(0x0401));
    std::string const book4 = Rec(0x01AE, U16(0) + Str("\x01\x02"
                                                       "tmp\x03"
                                                       "Book4.xls")) +
                              Rec(0x0023, U16(0) + U32(0) + ShortStr("Total"));
    std::string const link = Rec(0x01AE, U16(0) + Str("Server\x03topic")) +
                             Rec(0x0023, U16(0x0010) + U32(0) + ShortStr("item"));
    // EXTERNSHEET 0 the own sheet, 1 Book4.xls, 2 the link.
    std::string const refs = Rec(0x0017, U16(3) + U16(0) + U16(0) + U16(0) + U16(1) + U16(0xFFFE) +
                                             U16(0xFFFE) + U16(2) + U16(0xFFFE) + U16(0xFFFE));
    std::string const total = U8(0x39) + U16(1) + U16(1) + U16(0);
    std::string const item = U8(0x39) + U16(2) + U16(1) + U16(0);
    std::string const said = "S!A1: BiffReader: a name of another workbook (Book4.xls), which "
                             "the engine does not read: it reads #REF!";
    struct {
        char const* what;
        std::string globals, cells;
        Lines reports;
    } const cases[] = {
        {"a name",
         own + book4 + refs,
         FormulaRecord(0, total),
         {"sheet S", "default style", "S!A1 formula =#REF!", said, "finish"}},
        {"a name and a reference",
         own + book4 + refs,
         FormulaRecord(0, total + U8(0x1E) + U16(1) + U8(0x03)) + FormulaRecord(1, Ref3dToken(1)),
         {"sheet S", "default style", "S!A1 formula =#REF!+1", "S!A2 formula =#REF!",
          said + ", and 1 more on the sheet", "finish"}},
        {"a link's name",
         own + link + refs,
         FormulaRecord(0, item),
         {"sheet S", "default style",
          "S!A1: BiffReader: the external name token of index 1 through reference 2 names "
          "nothing the workbook defines: it reads #NAME?",
          "S!A1 formula =#NAME?", "finish"}},
    };
    for (auto const& c : cases) {
        std::string const image =
            BuildCompoundFile({{"Workbook", Workbook(c.globals, {{"S", 0, c.cells}})}});
        loader_testing::RecordingSink sink;
        BiffReader::WorkbookReader::FromImage(image).Read(sink);
        EXPECT_EQ(sink.log, c.reports) << c.what;
    }
}

// Merged cells are left out: each worksheet that has them says so once, with how many areas
// and the first area's first cell, as the SpreadsheetML reader says it; an area that starts
// past the grid is none, and a count past the record's data reads what the data holds.
TEST(ReaderReports, MergedCellsSaidOncePerWorksheet) {
    using namespace biff_testing;
    // Areas by first row, last row, first column, last column.
    auto area = [](std::uint16_t r1, std::uint16_t r2, std::uint16_t c1, std::uint16_t c2) {
        return U16(r1) + U16(r2) + U16(c1) + U16(c2);
    };
    std::string const number = Rec(0x0203, U16(0) + U16(0) + U16(0) + std::string(8, '\0'));
    std::string const merges = Rec(0x00E5, U16(2) + area(1, 2, 1, 3) + area(4, 4, 0, 1)) +
                               Rec(0x00E5, U16(9) + area(6, 7, 300, 301) + area(9, 9, 2, 5));
    std::string const image = BuildCompoundFile(
        {{"Workbook",
          Workbook(Rec(0x01AE, U16(3) + U16(0x0401)),
                   {{"S", 0, number + merges}, {"My Sheet", 0, merges}, {"T", 0, number}})}});
    loader_testing::RecordingSink sink;
    BiffReader::WorkbookReader::FromImage(image).Read(sink);
    EXPECT_EQ(sink.log,
              (Lines{"sheet S", "sheet My Sheet", "sheet T", "default style", "S!A1 Number 0",
                     "BiffReader: merged cells (3, the first S!B2) are left out",
                     "BiffReader: merged cells (3, the first 'My Sheet'!B2) are left out",
                     "T!A1 Number 0", "finish"}));
}

} // namespace
