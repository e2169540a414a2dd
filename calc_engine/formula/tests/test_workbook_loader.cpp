// The loading plan as a reader drives it: given formula groups over their rectangles (a
// member outside one, a text that cannot be shared), array formulas over a rectangle, and
// diagnostics led by their cell; array formulas within their limits.
#include "array_limits.hpp"
#include "group_letters.hpp"

#include <orvex/expression/values.hpp>
#include <orvex/formula/parser.hpp>
#include <orvex/kernel/workbook.hpp>
#include <orvex/loader/workbook_loader.hpp>

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvex::Spreadsheet;

namespace {

double NumberAt(Kernel::Worksheet& sheet, unsigned column, unsigned row) {
    auto const& v = sheet.FindCell(column, row)->get_value();
    auto const* n = dynamic_cast<Expression::number const*>(&v);
    EXPECT_NE(n, nullptr) << column << "," << row;
    return n ? n->c_double() : -1;
}

// A cell's value: its type and text.
std::string Shown(Kernel::Cell& cell) {
    Expression::expression const& v = cell.get_value();
    auto const* shown = dynamic_cast<Expression::value const*>(&v);
    return v.type() + " " + (shown ? shown->std_string() : "?");
}

struct Loaded : ::testing::Test {
    Kernel::Workbook book;
    std::ostringstream diagnostics;
    Import::WorkbookLoader loader{book, true};
    Import::SheetId const data = loader.Sheet("Data");
    Kernel::Worksheet& sheet = *book.FindWorksheet("Data");

    Loaded() {
        book.SetDiagnostics(&diagnostics);
        for (unsigned row = 0; row < 4; ++row)
            loader.Value(loader.Cell(data, 0, row),
                         boost::make_shared<Expression::number>(double(row + 1)));
    }
};

TEST_F(Loaded, GivenGroupIsOneFormulaGroupComputedAtEachMember) {
    Import::GroupId const block = loader.AddGroup(data, {1, 0, 2, 2}, "=RC1*10");
    for (unsigned row = 0; row < 3; ++row)
        for (unsigned column = 1; column < 3; ++column)
            loader.GroupMember(loader.Cell(data, column, row), block);
    // Outside its rectangle a member has the text as a formula of its own.
    loader.GroupMember(loader.Cell(data, 1, 3), block);
    loader.Finish();
    EXPECT_EQ(book.GroupCount(), 1u);
    EXPECT_EQ(NumberAt(sheet, 1, 0), 10);
    EXPECT_EQ(NumberAt(sheet, 2, 2), 30);
    EXPECT_EQ(NumberAt(sheet, 1, 3), 40);
    EXPECT_EQ(sheet.FindCell(1, 3)->GetAdapter()->group(), nullptr);
    EXPECT_EQ(diagnostics.str(), "");
}

// Given groups whose rectangles overlap, nest or touch: each cell computes the group it is a
// member of, whatever other rectangles hold it, in the order a binary file gives them.
TEST_F(Loaded, GivenGroupsOverOverlappingRectanglesComputeEachMember) {
    Import::GroupId const twice = loader.AddGroup(data, {2, 0, 2, 3}, "=RC1*2");
    loader.GroupMember(loader.Cell(data, 2, 0), twice);
    loader.GroupMember(loader.Cell(data, 2, 1), twice);
    // Over B3:D4, C3:C4 of the first among it; a group nested in the second (E3:E4 in
    // E1:F4), and one touching it (F1:F4).
    Import::GroupId const plus = loader.AddGroup(data, {1, 2, 3, 3}, "=RC[-1]+100");
    Import::GroupId const outer = loader.AddGroup(data, {4, 0, 4, 3}, "=RC1*10");
    Import::GroupId const inner = loader.AddGroup(data, {4, 2, 4, 3}, "=RC1*1000");
    Import::GroupId const beside = loader.AddGroup(data, {5, 0, 5, 3}, "=RC[-1]+1");
    for (unsigned row = 2; row < 4; ++row) {
        loader.GroupMember(loader.Cell(data, 1, row), plus);
        loader.GroupMember(loader.Cell(data, 2, row), twice);
        loader.GroupMember(loader.Cell(data, 3, row), plus);
    }
    for (unsigned row = 0; row < 4; ++row) {
        loader.GroupMember(loader.Cell(data, 4, row), row < 2 ? outer : inner);
        loader.GroupMember(loader.Cell(data, 5, row), beside);
    }
    loader.Finish();
    EXPECT_EQ(book.GroupCount(), 5u);
    double const expected[4][5] = {
        {0, 2, 0, 10, 11}, {0, 4, 0, 20, 21}, {103, 6, 106, 3000, 3001}, {104, 8, 108, 4000, 4001}};
    for (unsigned row = 0; row < 4; ++row)
        for (unsigned column = 1; column < 6; ++column) {
            if (expected[row][column - 1] == 0) continue;
            EXPECT_EQ(NumberAt(sheet, column, row), expected[row][column - 1])
                << column << "," << row;
        }
    EXPECT_EQ(diagnostics.str(), "");
}

TEST_F(Loaded, GivenBlockThatCannotBeSharedLoadsCellByCell) {
    Import::GroupId const block = loader.AddGroup(data, {1, 0, 1, 2}, "=RAND()*0+RC1");
    for (unsigned row = 0; row < 3; ++row)
        loader.GroupMember(loader.Cell(data, 1, row), block);
    loader.Finish();
    EXPECT_EQ(book.GroupCount(), 0u);
    for (unsigned row = 0; row < 3; ++row)
        EXPECT_EQ(NumberAt(sheet, 1, row), row + 1);
}

TEST_F(Loaded, ArrayFormulaOverARectangle) {
    ASSERT_TRUE(loader.ArrayFormula(loader.Cell(data, 3, 0), {3, 0, 3, 3}, "=C1*2"));
    loader.Finish();
    for (unsigned row = 0; row < 4; ++row)
        EXPECT_EQ(NumberAt(sheet, 3, row), 2.0 * (row + 1));
}

// Formulas given one after another in one row with one text share one formula group; a gap,
// another text, another row or sheet, or any other formula given between ends the row. A
// column filled down takes its members first, and what is left of the row on either side
// shares on its own.
TEST(LoaderFilledBlocks, NeighboursGivenInOneRowWithOneTextShare) {
    struct Given {
        char const* sheet;
        unsigned column, row;
        char const* text; // null: an array formula of one cell
    };
    struct {
        char const* what;
        std::vector<Given> given;
        char const* groups; // of each formula given: its group's letter, or "." for none
    } const cases[] = {
        {"a row", {{"S", 1, 0, "=RC1"}, {"S", 2, 0, "=RC1"}, {"S", 3, 0, "=RC1"}}, "aaa"},
        {"a gap", {{"S", 1, 0, "=RC1"}, {"S", 2, 0, "=RC1"}, {"S", 4, 0, "=RC1"}}, "aa."},
        {"another text",
         {{"S", 1, 0, "=RC1"}, {"S", 2, 0, "=RC1*2"}, {"S", 3, 0, "=RC1*2"}},
         ".aa"},
        {"the next row", {{"S", 3, 0, "=RC1"}, {"S", 4, 1, "=RC1"}}, ".."},
        {"another sheet", {{"S", 1, 0, "=RC1"}, {"T", 2, 0, "=RC1"}}, ".."},
        {"an array formula given between",
         {{"S", 1, 0, "=RC1"}, {"S", 9, 0, nullptr}, {"S", 2, 0, "=RC1"}},
         "..."},
        {"a column filled down",
         {{"S", 1, 0, "=RC1"},
          {"S", 2, 0, "=RC1"},
          {"S", 3, 0, "=RC1"},
          {"S", 4, 0, "=RC1"},
          {"S", 2, 1, "=RC1"}},
         ".abba"},
    };
    for (auto const& c : cases) {
        Kernel::Workbook book;
        Import::WorkbookLoader loader(book, true);
        for (Given const& g : c.given) {
            Import::CellId const cell = loader.Cell(loader.Sheet(g.sheet), g.column, g.row);
            std::string text = g.text ? g.text : "=1";
            if (g.text)
                loader.Formula(cell, text);
            else
                ASSERT_TRUE(loader.ArrayFormula(cell, {g.column, g.row, g.column, g.row}, text));
        }
        loader.Finish();
        GroupLetters letter;
        std::string groups;
        for (Given const& g : c.given) {
            Kernel::Cell const* const cell = book.FindWorksheet(g.sheet)->FindCell(g.column, g.row);
            ASSERT_TRUE(cell && cell->GetAdapter()) << c.what;
            groups += letter(cell);
        }
        EXPECT_EQ(groups, c.groups) << c.what;
    }
}

// Formulas that differ only in fixed positions moving one step with the fill, as a save
// writes a filled block ("=R[-1]C+1" as "=R1C1+1", "=R2C1+1", ...), share one formula group;
// which positions move is fixed by a block's first two. Each cell computes what its own text
// computes alone, also in a block that loads cell by cell.
TEST(LoaderFilledBlocks, FormulasWhosePositionsMoveWithTheFillShare) {
    struct Given {
        unsigned column, row;
        char const* text;
    };
    struct {
        char const* what;
        std::vector<Given> given;
        char const* groups; // of each formula given: its group's letter, or "." for none
    } const cases[] = {
        {"a column filled down", {{1, 1, "=R1C1+1"}, {1, 2, "=R2C1+1"}, {1, 3, "=R3C1+1"}}, "aaa"},
        {"a rate cell that stays",
         {{1, 1, "=R2C1*R1C5"}, {1, 2, "=R3C1*R1C5"}, {1, 3, "=R4C1*R1C5"}},
         "aaa"},
        {"a mixed text", {{1, 1, "=R[1]C[-1]+R2C1"}, {1, 2, "=R[1]C[-1]+R3C1"}}, "aa"},
        {"the first two fix what moves",
         {{1, 1, "=R2C1*R1C5"}, {1, 2, "=R3C1*R1C5"}, {1, 3, "=R4C1*R2C5"}, {1, 4, "=R5C1*R3C5"}},
         "aabb"},
        {"a column that changes", {{1, 1, "=R1C1"}, {1, 2, "=R2C3"}}, ".."},
        {"a step of two rows", {{1, 1, "=R1C1"}, {1, 2, "=R3C1"}}, ".."},
        {"one more row back", {{1, 1, "=R1C1"}, {1, 2, "=R1C1"}, {1, 3, "=R3C1"}}, "aa."},
        {"another text between", {{1, 1, "=R1C1+1"}, {1, 2, "=R2C1+2"}, {1, 3, "=R3C1+1"}}, "..."},
        {"a string literal that differs",
         {{1, 1, "=\"R1C1\"&R1C1"}, {1, 2, "=\"R2C1\"&R2C1"}},
         ".."},
        {"a string literal that stays",
         {{1, 1, "=\"R1C1\"&R1C1"}, {1, 2, "=\"R1C1\"&R2C1"}, {1, 3, "=\"R1C1\"&R3C1"}},
         "aaa"},
        {"another sheet", {{1, 1, "='T'!R2C1+1"}, {1, 2, "='T'!R3C1+1"}}, "aa"},
        {"a sheet named like a row", {{1, 1, "=R2!R2C1"}, {1, 2, "=R3!R3C1"}}, ".."},
        {"a range's corners",
         {{1, 1, "=SUM(R1C1:R2C1)"}, {1, 2, "=SUM(R1C1:R3C1)"}, {1, 3, "=SUM(R1C1:R4C1)"}},
         "aaa"},
        {"whole rows", {{1, 1, "=COUNT(R20:R21)"}, {1, 2, "=COUNT(R21:R22)"}}, "aa"},
        {"a whole column down", {{1, 1, "=COUNT(C1)"}, {1, 2, "=COUNT(C2)"}}, ".."},
        {"a row filled right", {{1, 0, "=R1C1+1"}, {2, 0, "=R1C2+1"}, {3, 0, "=R1C3+1"}}, "aaa"},
        {"whole columns right", {{1, 0, "=COUNT(C20)"}, {2, 0, "=COUNT(C21)"}}, "aa"},
        {"a row that changes along a row", {{1, 0, "=R1C1"}, {2, 0, "=R2C2"}}, ".."},
        {"off the sheet", {{1, 65534, "=R65536C1"}, {1, 65535, "=R65537C1"}}, ".."},
        {"positions that grow a digit",
         {{1, 8, "=R9C1+R9C2*2"}, {1, 9, "=R10C1+R10C2*2"}, {1, 10, "=R11C1+R11C2*2"}},
         "aaa"},
        {"a relative row that becomes fixed", {{1, 1, "=RC1+1"}, {1, 2, "=R3C1+1"}}, ".."},
        {"a relative distance that changes", {{1, 1, "=R[1]C1+1"}, {1, 2, "=R[2]C1+1"}}, ".."},
        // A block that loads cell by cell: each member its own text.
        {"a block that cannot be shared",
         {{1, 1, "=RAND()*0+R1C1"}, {1, 2, "=RAND()*0+R2C1"}, {1, 3, "=RAND()*0+R3C1"}},
         "..."},
        {"a member given again",
         {{1, 1, "=R1C1+1"}, {1, 2, "=R2C1+1"}, {1, 3, "=R3C1+1"}, {1, 2, "=R5C1"}},
         "...."},
    };
    for (auto const& c : cases) {
        // The members as groups load them, and each text alone.
        Kernel::Workbook book, alone;
        Import::WorkbookLoader loader(book, true), single(alone, true);
        for (Import::WorkbookLoader* l : {&loader, &single}) {
            for (char const* name : {"S", "T", "R2", "R3"}) {
                Import::SheetId const sheet = l->Sheet(name);
                for (unsigned row = 0; row < 5; ++row)
                    l->Value(l->Cell(sheet, 0, row),
                             boost::make_shared<Expression::number>(double(row + 1)));
            }
        }
        for (Given const& g : c.given) {
            std::string text = g.text;
            loader.Formula(loader.Cell(loader.Sheet("S"), g.column, g.row), text);
        }
        loader.Finish();
        single.Finish();
        // Each text written alone, as the object model writes a formula.
        FormulaParser::FormulaParser parser(&alone);
        for (Given const& g : c.given)
            parser.WriteFormula(*alone.FindWorksheet("S")->GetCell(g.column, g.row), true, g.text);
        ASSERT_EQ(alone.GroupCount(), 0u) << c.what;
        GroupLetters letter;
        std::string groups;
        for (Given const& g : c.given) {
            Kernel::Cell& cell = *book.FindWorksheet("S")->FindCell(g.column, g.row);
            Kernel::Cell& own = *alone.FindWorksheet("S")->FindCell(g.column, g.row);
            EXPECT_EQ(Shown(cell), Shown(own)) << c.what << ": " << g.text;
            Kernel::CellContext at(cell), at_own(own);
            EXPECT_EQ((*cell.c_ptr())->xml_string(at), (*own.c_ptr())->xml_string(at_own))
                << c.what << ": " << g.text;
            groups += letter(&cell);
        }
        EXPECT_EQ(groups, c.groups) << c.what;
    }
}

// Each array formula counts its rectangle's cells as it is given, against the limit of one
// formula and the budget of the open; one past either is refused and nothing of it kept,
// and the budget stays for the next.
TEST(LoaderArrayLimits, ArraysCountTowardOneFormulasLimitAndTheOpensBudget) {
    loader_testing::ArrayLimitsFor const low({4, 6});
    struct {
        char const* what;
        std::vector<char const*> ranges; // of "=7" at D1, F1, H1...
        char const* taken;
    } const cases[] = {
        {"up to the budget exactly", {"RC:R[3]C", "RC:R[1]C"}, "11"},
        {"one formula past its limit", {"RC:R[4]C", "RC:R[1]C[1]"}, "01"},
        {"the open past its budget", {"RC:R[3]C", "RC:R[1]C", "RC"}, "110"},
        {"a refused one leaves the budget", {"RC:R[3]C", "RC:R[2]C", "RC:R[1]C"}, "101"},
        {"an unreadable range is one cell", {"RC:R[3]C", "RC:R[70000]C", "RC"}, "111"},
    };
    for (auto const& c : cases) {
        Kernel::Workbook book;
        Import::WorkbookLoader loader(book, true);
        Import::SheetId const s = loader.Sheet("S");
        std::string taken;
        for (std::size_t i = 0; i < c.ranges.size(); ++i) {
            std::string text = "=7", range = c.ranges[i];
            auto const column = static_cast<unsigned>(3 + 2 * i);
            taken += loader.ArrayFormula(loader.Cell(s, column, 0), text, range) ? "1" : "0";
        }
        EXPECT_EQ(taken, c.taken) << c.what;
        loader.Finish();
        for (std::size_t i = 0; i < c.ranges.size(); ++i) {
            Kernel::Cell const* const cell =
                book.FindWorksheet("S")->FindCell(static_cast<unsigned>(3 + 2 * i), 0);
            bool const formula = cell && cell->GetAdapter();
            EXPECT_EQ(formula, c.taken[i] == '1') << c.what << ", array " << i;
        }
    }
}

// The limits are the process's when the loader is made: a change reaches the next open.
TEST(LoaderArrayLimits, LimitsAreReadWhenTheLoaderIsMade) {
    Kernel::Workbook before, after;
    Import::WorkbookLoader open(before, true);
    loader_testing::ArrayLimitsFor const low({2, 2});
    Import::WorkbookLoader next(after, true);
    Expression::rectangle const area{0, 0, 0, 2};
    EXPECT_TRUE(open.ArrayFormula(open.Cell(open.Sheet("S"), 0, 0), area, "=1"));
    EXPECT_FALSE(next.ArrayFormula(next.Cell(next.Sheet("S"), 0, 0), area, "=1"));
}

TEST_F(Loaded, ReportIsLedByTheCell) {
    loader.Report(loader.Cell(data, 1, 1), "BiffReader: unknown token 0x3F");
    EXPECT_EQ(diagnostics.str(), "Data!B2: BiffReader: unknown token 0x3F\n\n");
}

} // namespace
