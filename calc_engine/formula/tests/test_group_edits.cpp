// Formulas written into a block through one Range::Formula text, and filled-down runs of a
// file, through sheet renames, deletions and moves of cells: every member shows the value
// and texts that a formula written into its cell alone shows.
#include "book_on_disk.hpp"
#include "spreadsheetml_head.hpp"

#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace parser_tests;
using Interface::Application;

namespace {

class GroupEdits : public BookOnDisk {
protected:
    GroupEdits() : BookOnDisk("orvex-group-edits-") {}
};

std::string const ref = "Error #REF!";

// A block follows renames of the sheet it reads, a later sheet taking the old name does not
// capture it, and inserting a row keeps both the block and a range over it.
TEST_F(GroupEdits, BlockFollowsRenamesThroughAnInsertedRow) {
    Enter({{"Sheet2!A1", "2"}, {"Sheet1!B1:B2", "=Sheet2!A1*10"}, {"Sheet1!C1", "=SUM(B1:B2)"}});
    ASSERT_EQ(book_->GetKernel().GroupCount(), 1u);
    EXPECT_EQ(Value("Sheet1!B2"), "Number 20");
    Sheet("Sheet2")->Name("Inputs");
    EXPECT_EQ(A1("Sheet1!B1"), "=Inputs!A1*10");
    EXPECT_EQ(R1C1("Sheet1!B2"), "=Inputs!R1C1*10");
    Sheet("Sheet3")->Name("Sheet2");
    Enter({{"Sheet2!A1", "7"}, {"Inputs!A1", "5"}});
    Range(&app_, Sheet("Sheet1"), 0, 0, 256, 1).Insert(Range::ShiftDown);
    At("Sheet1!D2").Formula("=Inputs!A1*10");
    for (char const* cell : {"Sheet1!B2", "Sheet1!B3"}) {
        EXPECT_EQ(All(cell), "Number 50 | =Inputs!A1*10 | =Inputs!R1C1*10") << cell;
        EXPECT_EQ(All(cell), All("Sheet1!D2")) << cell;
    }
    EXPECT_EQ(All("Sheet1!C2"), "Number 100 | =SUM(B2:B3) | =SUM(R2C2:R3C2)");
    At("Inputs!A1").Formula("6");
    ExpectValues({{"Sheet1!B3", "Number 60"}, {"Sheet1!C2", "Number 120"}});
    SaveAndReopen();
    EXPECT_EQ(All("Sheet1!B3"), "Number 60 | =Inputs!A1*10 | =Inputs!R1C1*10");
    EXPECT_EQ(Value("Sheet1!C2"), "Number 120");
}

// The saved text of a block that was never taken apart follows a rename too.
TEST_F(GroupEdits, SavedBlockTextFollowsRenames) {
    Enter({{"Sheet2!A1", "3"}, {"Sheet1!A1:A3", "=SUM(Sheet2!A1:A2)+1"}});
    Sheet("Sheet2")->Name("Data");
    Sheet("Sheet3")->Name("Sheet2");
    SaveAndReopen();
    for (char const* cell : {"Sheet1!A1", "Sheet1!A3"})
        EXPECT_EQ(All(cell), "Number 4 | =SUM(Data!A1:A2)+1 | =SUM(Data!R1C1:R2C1)+1") << cell;
}

// Block cells that read a sheet without cells show #REF! once it is deleted, as a formula of
// one cell does; a range into it is written as #REF! whole.
TEST_F(GroupEdits, DeletedEmptySheetIsRefInEveryMember) {
    Enter({{"Sheet1!C1", "7"},
           {"Sheet1!C2", "8"},
           {"Sheet1!A1:A2", "=Sheet2!A1+C1"},
           {"Sheet1!B1:B2", "=SUM(Sheet2!A1:A4)"},
           {"Sheet1!D1", "=Sheet2!A1+C1"},
           {"Sheet1!E1", "=SUM(Sheet2!A1:A4)"}});
    ExpectValues({{"Sheet1!A1", "Number 7"}, {"Sheet1!B2", "Number 0"}});
    Sheet("Sheet2")->Delete();
    for (char const* cell : {"Sheet1!A1", "Sheet1!A2", "Sheet1!D1"})
        EXPECT_EQ(All(cell), ref + " | =#REF!+C1 | =#REF!+R1C3") << cell;
    for (char const* cell : {"Sheet1!B1", "Sheet1!B2", "Sheet1!E1"})
        EXPECT_EQ(All(cell), ref + " | =SUM(#REF!) | =SUM(#REF!)") << cell;
    SaveAndReopen();
    EXPECT_EQ(All("Sheet1!B2"), ref + " | =SUM(#REF!) | =SUM(#REF!)");
}

// A file whose filled-down run calls a function with more arguments than it takes: each cell
// is an error of its own that keeps its text, through edits around it and a save.
TEST_F(GroupEdits, ExtraArgumentsOfAFilledRunAreErrorsOfItsCells) {
    std::string const path = Write("extra.xml", std::string(orvex_testing::spreadsheetml_head) +
                                                    R"xml(<Worksheet ss:Name="S"><Table>
<Row><Cell ss:Formula="=ABS(RC2,R[1]C,RC)"><Data ss:Type="Number">0</Data></Cell><Cell><Data ss:Type="Number">-1</Data></Cell></Row>
<Row><Cell ss:Formula="=ABS(RC2,R[1]C,RC)"><Data ss:Type="Number">0</Data></Cell><Cell><Data ss:Type="Number">-2</Data></Cell></Row>
<Row><Cell ss:Formula="=ABS(RC2,R[1]C,RC)"><Data ss:Type="Number">0</Data></Cell><Cell><Data ss:Type="Number">-3</Data></Cell></Row>
</Table></Worksheet>
</Workbook>
)xml");
    ::testing::internal::CaptureStderr();
    Open(path);
    std::string const said = ::testing::internal::GetCapturedStderr();
    for (char const* cell : {"S!A1", "S!A2", "S!A3"})
        EXPECT_NE(said.find(std::string(cell) +
                            ": FormulaParser: too many arguments for ABS\n=ABS(RC2,R[1]C,RC)\n"),
                  std::string::npos)
            << said;
    std::string const kept = "Error #N/A | =ABS(RC2,R[1]C,RC) | =ABS(RC2,R[1]C,RC)";
    EXPECT_EQ(All("S!A2"), kept);
    At("S!B2").Formula("-5");
    Sheet("S")->Range("A1:B1").Insert(Range::ShiftDown);
    ::testing::internal::CaptureStderr();
    SaveAndReopen();
    ::testing::internal::GetCapturedStderr();
    for (char const* cell : {"S!A2", "S!A3", "S!A4"})
        EXPECT_EQ(All(cell), kept) << cell;
}

// Long runs compute as a whole once read: a run after the run it reads, one that reads the
// rows below it, and a circle made by a cell written over in the middle of a run, whose cells
// are #REF! until it is broken.
TEST_F(GroupEdits, LongRunsComputeWholeAndKeepCircles) {
    std::string const path = (directory_ / "runs.xml").string();
    {
        std::ofstream out(path);
        out << orvex_testing::spreadsheetml_head << "<Worksheet ss:Name=\"Sheet1\"><Table>\n";
        for (int row = 1; row <= 200; ++row)
            out << "<Row><Cell><Data ss:Type=\"Number\">1</Data></Cell><Cell ss:Formula=\""
                << (row == 1 ? "=RC1" : "=R[-1]C+RC1")
                << "\"/><Cell ss:Formula=\"=RC2*2\"/><Cell ss:Formula=\"=R[1]C+1\"/></Row>\n";
        out << "</Table></Worksheet>\n</Workbook>\n";
    }
    Open(path);
    ASSERT_EQ(book_->GetKernel().GroupCount(), 3u);
    ExpectValues({{"Sheet1!C1", "Number 2"},
                  {"Sheet1!C200", "Number 400"},
                  {"Sheet1!B200", "Number 200"},
                  {"Sheet1!D1", "Number 200"},
                  {"Sheet1!D200", "Number 1"}});
    At("Sheet1!A1").Formula("11");
    ExpectValues({{"Sheet1!C100", "Number 220"}, {"Sheet1!B200", "Number 210"}});
    At("Sheet1!A150").Formula("5");
    ExpectValues({{"Sheet1!B200", "Number 214"}, {"Sheet1!C149", "Number 318"}});
    At("Sheet1!B100").Formula("=B150");
    ExpectValues({{"Sheet1!C1", "Number 22"},
                  {"Sheet1!B99", "Number 109"},
                  {"Sheet1!B100", ref},
                  {"Sheet1!B120", ref},
                  {"Sheet1!B150", ref},
                  {"Sheet1!C200", ref},
                  {"Sheet1!C98", "Number 216"}});
    At("Sheet1!B100").Formula("=B99+A100");
    ExpectValues({{"Sheet1!C200", "Number 428"}, {"Sheet1!B150", "Number 164"}});
    At("Sheet1!D150").Formula("=D1");
    ExpectValues({{"Sheet1!D1", ref}, {"Sheet1!D149", ref}, {"Sheet1!D151", "Number 50"}});
}

// Formulas that show where they stand compute again when an insertion or deletion moves
// them, alone or as members of a filled block, and so do the cells that read them; the
// values come back the same from a file.
class MovedPositions : public BookOnDisk {
protected:
    MovedPositions() : BookOnDisk("orvex-moved-positions-") {}
    // The numbers of =ROW(), =COLUMN(), =ROW()*2 (standing from column c on row r) and of
    // the three rows of =ROW()*10+COLUMN() right of them, then of B1, which reads them all.
    std::string Numbers(char c, int r) {
        std::string out;
        auto const add = [&](std::string const& where) {
            std::string const v = Value("Sheet1!" + where);
            out += (out.empty() ? "" : ",") + v.substr(v.find(' ') + 1);
        };
        for (int i = 0; i < 4; ++i)
            add(std::string(1, static_cast<char>(c + i)) + std::to_string(r));
        for (int i = 1; i < 3; ++i)
            add(std::string(1, static_cast<char>(c + 3)) + std::to_string(r + i));
        add("B1");
        return out;
    }
};

struct Move {
    char const* cells;
    bool insert;
    bool rows;   // down or up, else right or left
    char column; // where =ROW() stands afterwards
    int row;
    char const* numbers;
};

TEST_F(MovedPositions, FormulasShowingTheirPlaceComputeAgainWhenMoved) {
    Enter({{"Sheet1!C3", "=ROW()"},
           {"Sheet1!D3", "=COLUMN()"},
           {"Sheet1!E3", "=ROW()*2"},
           {"Sheet1!F3:F5", "=ROW()*10+COLUMN()"},
           {"Sheet1!B1", "=C3+D3+E3+SUM(F3:F5)"}});
    EXPECT_EQ(Numbers('C', 3), "3,4,6,36,46,56,151");
    Move const moves[] = {
        {"A2:H2", true, true, 'C', 4, "4,4,8,46,56,66,184"},   // a row inserted above
        {"B3:B9", true, false, 'D', 4, "4,5,8,47,57,67,188"},  // a column inserted left
        {"A2:H2", false, true, 'D', 3, "3,5,6,37,47,57,155"},  // a row deleted above
        {"B3:B9", false, false, 'C', 3, "3,4,6,36,46,56,151"}, // a column deleted left
        {"C2:H2", true, true, 'C', 4, "4,4,8,46,56,66,184"},
    };
    for (Move const& m : moves) {
        Range const r = At(std::string("Sheet1!") + m.cells);
        if (m.insert)
            r.Insert(m.rows ? Range::ShiftDown : Range::ShiftToRight);
        else
            r.Delete(m.rows ? Range::ShiftUp : Range::ShiftToLeft);
        EXPECT_EQ(Numbers(m.column, m.row), m.numbers) << m.cells;
    }
    SaveAndReopen();
    EXPECT_EQ(Numbers('C', 4), "4,4,8,46,56,66,184");
    EXPECT_EQ(A1("Sheet1!B1"), "=C4+D4+E4+SUM(F4:F6)");
    // Read from the file, they compute again when moved as well.
    At("Sheet1!A2:H2").Insert(Range::ShiftDown);
    EXPECT_EQ(Numbers('C', 5), "5,4,10,56,66,76,217");
}

// The kernel's one-cell move: the moved formula shows its new place, and so does a cell of
// a filled block taken out of it.
TEST_F(MovedPositions, OneCellMoveShowsTheNewPlace) {
    Enter({{"Sheet1!C3", "=ROW()*10+COLUMN()"}, {"Sheet1!F3:F5", "=ROW()*10+COLUMN()"}});
    EXPECT_EQ(Value("Sheet1!C3"), "Number 33");
    Kernel::Worksheet& sheet = Sheet("Sheet1")->GetKernel();
    sheet.MoveCell(2, 2, 4, 6); // C3 to E7
    sheet.MoveCell(5, 3, 7, 8); // F4 to H9
    ExpectValues({{"Sheet1!E7", "Number 75"},
                  {"Sheet1!H9", "Number 98"},
                  {"Sheet1!F3", "Number 36"},
                  {"Sheet1!F5", "Number 56"}});
}

// Formulas waiting for a sheet, parsed again once it comes, still show their place when
// moved: a cell's own, and an array formula's member that stands alone.
TEST_F(MovedPositions, FormulasParsedAgainForAComingSheetShowTheirPlace) {
    Kernel::Cell& lone = *Sheet("Sheet1")->GetKernel().GetCell(2, 2); // C3
    {
        FormulaParser::FormulaParser parser(&book_->GetKernel());
        lone.SetFormula(parser.ParseFormula(&lone, false, "=ROW()*10+COLUMN()+Later!A1", true));
        FormulaParser::FormulaParser::OwnReferences(lone);
    }
    At("Sheet1!D3").Formula("=ROW()*10+COLUMN()+Later!A1");
    Sheet("Sheet2")->Name("Later");
    ExpectValues({{"Sheet1!C3", "Number 33"}, {"Sheet1!D3", "Number 34"}});
    At("Sheet1!A2:H2").Insert(Range::ShiftDown);
    ExpectValues({{"Sheet1!C4", "Number 43"}, {"Sheet1!D4", "Number 44"}});
    At("Sheet1!B4:B9").Insert(Range::ShiftToRight);
    ExpectValues({{"Sheet1!D4", "Number 44"}, {"Sheet1!E4", "Number 45"}});
}

} // namespace
