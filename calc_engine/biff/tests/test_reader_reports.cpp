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
// gives none); a cell past the grid is a diagnostic in its R1C1 place instead of a cell.
TEST(ReaderReports, NumberFormatsAndCellsPastTheGrid) {
    std::string const past = ": BiffReader: a cell past the grid of 256 columns and 65536 rows "
                             "is left out";
    EXPECT_EQ(Reports("hostile/cells_past_the_grid.xls", true),
              (Lines{"sheet S",
                     "default style",
                     "S!A1 Number 1.5",
                     "S!B1 Number 40179",
                     "S!B1 style format:m/d/yyyy",
                     "S!A2 Number 100",
                     "S!B2 Number 1",
                     "S!C2 Number 1",
                     "S!C2 style format:dd/mm/yyyy",
                     "S!D2 Number -1",
                     "S!A3 String alpha",
                     "S!B3 String gamma",
                     "S!R1C301" + past,
                     "S!R2C65536" + past,
                     "S!R3C257" + past,
                     "S!IU4 Number 100",
                     "S!IV4 Number 100",
                     "S!R4C257" + past,
                     "S!R4C258" + past,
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
    auto formula = [](std::uint16_t row, std::string const& tokens) {
        return Rec(0x0006, U16(row) + U16(0) + U16(0) + std::string(8, '\0') + U16(0) + U32(0) +
                               U16(static_cast<std::uint16_t>(tokens.size())) + tokens);
    };
    auto ref3d = [](std::uint16_t sheets) { return U8(0x3A) + U16(sheets) + U16(0) + U16(0); };
    auto area3d = [](std::uint16_t sheets) {
        return U8(0x3B) + U16(sheets) + U16(0) + U16(1) + U16(0) + U16(0);
    };
    auto call = [](std::uint16_t function) { return U8(0x42) + U8(1) + U16(function); };
    std::string const cells =
        formula(0, ref3d(0) + call(4)) +            // SUM(Data:Other!A1)
        formula(1, area3d(1) + call(0)) +           // COUNT(Data:Mid!A1:A2)
        formula(2, area3d(2) + call(0)) +           // COUNT(Data!A1:A2)
        formula(3, ref3d(1) + ref3d(0) + U8(0x03)); // Data:Mid!A1+Data:Other!A1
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

} // namespace
