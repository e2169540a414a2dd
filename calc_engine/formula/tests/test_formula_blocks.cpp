// A SpreadsheetML file whose columns are filled down with one relative R1C1 formula text:
// the cells compute and print as single formulas do, follow edits of what they read, of
// their own cells and of the rows they stand in, and come back the same when saved.
#include "fresh_workbook.hpp"
#include "group_letters.hpp"
#include "spreadsheetml_head.hpp"

#include <filesystem>
#include <fstream>
#include <map>

#include <unistd.h>

using namespace parser_tests;
using Interface::Application;

namespace {

// Sheet1 holds 1..6 in A1:A6 and 10..60 in B1:B6, 0 in C1, and these runs:
//   C2:C6 =R[-1]C+RC2                 running total of B from C1
//   D1:D6 =SUM(R1C1:RC1)              A1 down to the row
//   E2:E5 =SUM(R[-1]C[-4]:R[1]C[-4])  A of the row above, the row and the row below
//   F1:F4 =IF(RC1>2,"big "&RC2,"small")
//   G1:G3 =R[-1]C+1                   G1 reads G65536, the cell above it round the sheet
//   H1:H5 ='It''s T'!RC1*R1C2
//   I2:I4 =R[1]C+1, I5 =R[-3]C        a circle through the run; I1 =R[1]C reads it
//   I6    =R1C1+1
//   J1:J4 =SUM(R1C:R4C)               every cell reads the whole run
//   J5    =R1C1*3
//   K1:K3 =Rate*RC1                   Rate = Sheet1!B1
//   L1:L3 =SUM(Top)+RC1               Top = 'It''s T'!A1:A2
// It's T holds 2, 4, 6, 8, 10 in A1:A5.
std::string const book_text = std::string(orvex_testing::spreadsheetml_head) + R"xml(<Names>
 <NamedRange ss:Name="Rate" ss:RefersTo="=Sheet1!R1C2"/>
 <NamedRange ss:Name="Top" ss:RefersTo="='It''s T'!R1C1:R2C1"/>
</Names>
<Worksheet ss:Name="Sheet1"><Table>
<Row><Cell><Data ss:Type="Number">1</Data></Cell><Cell><Data ss:Type="Number">10</Data></Cell>
 <Cell><Data ss:Type="Number">0</Data></Cell>
 <Cell ss:Formula="=SUM(R1C1:RC1)"><Data ss:Type="Number">1</Data></Cell>
 <Cell ss:Index="6" ss:Formula="=IF(RC1&gt;2,&quot;big &quot;&amp;RC2,&quot;small&quot;)"><Data ss:Type="String">small</Data></Cell>
 <Cell ss:Formula="=R[-1]C+1"><Data ss:Type="Number">1</Data></Cell>
 <Cell ss:Formula="='It''s T'!RC1*R1C2"><Data ss:Type="Number">20</Data></Cell>
 <Cell ss:Formula="=R[1]C"><Data ss:Type="Error">#REF!</Data></Cell>
 <Cell ss:Formula="=SUM(R1C:R4C)"><Data ss:Type="Error">#REF!</Data></Cell>
 <Cell ss:Formula="=Rate*RC1"><Data ss:Type="Number">10</Data></Cell>
 <Cell ss:Formula="=SUM(Top)+RC1"><Data ss:Type="Number">7</Data></Cell></Row>
<Row><Cell><Data ss:Type="Number">2</Data></Cell><Cell><Data ss:Type="Number">20</Data></Cell>
 <Cell ss:Formula="=R[-1]C+RC2"><Data ss:Type="Number">20</Data></Cell>
 <Cell ss:Formula="=SUM(R1C1:RC1)"><Data ss:Type="Number">3</Data></Cell>
 <Cell ss:Formula="=SUM(R[-1]C[-4]:R[1]C[-4])"><Data ss:Type="Number">6</Data></Cell>
 <Cell ss:Formula="=IF(RC1&gt;2,&quot;big &quot;&amp;RC2,&quot;small&quot;)"><Data ss:Type="String">small</Data></Cell>
 <Cell ss:Formula="=R[-1]C+1"><Data ss:Type="Number">2</Data></Cell>
 <Cell ss:Formula="='It''s T'!RC1*R1C2"><Data ss:Type="Number">40</Data></Cell>
 <Cell ss:Formula="=R[1]C+1"><Data ss:Type="Error">#REF!</Data></Cell>
 <Cell ss:Formula="=SUM(R1C:R4C)"><Data ss:Type="Error">#REF!</Data></Cell>
 <Cell ss:Formula="=Rate*RC1"><Data ss:Type="Number">20</Data></Cell>
 <Cell ss:Formula="=SUM(Top)+RC1"><Data ss:Type="Number">8</Data></Cell></Row>
<Row><Cell><Data ss:Type="Number">3</Data></Cell><Cell><Data ss:Type="Number">30</Data></Cell>
 <Cell ss:Formula="=R[-1]C+RC2"><Data ss:Type="Number">50</Data></Cell>
 <Cell ss:Formula="=SUM(R1C1:RC1)"><Data ss:Type="Number">6</Data></Cell>
 <Cell ss:Formula="=SUM(R[-1]C[-4]:R[1]C[-4])"><Data ss:Type="Number">9</Data></Cell>
 <Cell ss:Formula="=IF(RC1&gt;2,&quot;big &quot;&amp;RC2,&quot;small&quot;)"><Data ss:Type="String">big 30</Data></Cell>
 <Cell ss:Formula="=R[-1]C+1"><Data ss:Type="Number">3</Data></Cell>
 <Cell ss:Formula="='It''s T'!RC1*R1C2"><Data ss:Type="Number">60</Data></Cell>
 <Cell ss:Formula="=R[1]C+1"><Data ss:Type="Error">#REF!</Data></Cell>
 <Cell ss:Formula="=SUM(R1C:R4C)"><Data ss:Type="Error">#REF!</Data></Cell>
 <Cell ss:Formula="=Rate*RC1"><Data ss:Type="Number">30</Data></Cell>
 <Cell ss:Formula="=SUM(Top)+RC1"><Data ss:Type="Number">9</Data></Cell></Row>
<Row><Cell><Data ss:Type="Number">4</Data></Cell><Cell><Data ss:Type="Number">40</Data></Cell>
 <Cell ss:Formula="=R[-1]C+RC2"><Data ss:Type="Number">90</Data></Cell>
 <Cell ss:Formula="=SUM(R1C1:RC1)"><Data ss:Type="Number">10</Data></Cell>
 <Cell ss:Formula="=SUM(R[-1]C[-4]:R[1]C[-4])"><Data ss:Type="Number">12</Data></Cell>
 <Cell ss:Formula="=IF(RC1&gt;2,&quot;big &quot;&amp;RC2,&quot;small&quot;)"><Data ss:Type="String">big 40</Data></Cell>
 <Cell ss:Index="8" ss:Formula="='It''s T'!RC1*R1C2"><Data ss:Type="Number">80</Data></Cell>
 <Cell ss:Formula="=R[1]C+1"><Data ss:Type="Error">#REF!</Data></Cell>
 <Cell ss:Formula="=SUM(R1C:R4C)"><Data ss:Type="Error">#REF!</Data></Cell></Row>
<Row><Cell><Data ss:Type="Number">5</Data></Cell><Cell><Data ss:Type="Number">50</Data></Cell>
 <Cell ss:Formula="=R[-1]C+RC2"><Data ss:Type="Number">140</Data></Cell>
 <Cell ss:Formula="=SUM(R1C1:RC1)"><Data ss:Type="Number">15</Data></Cell>
 <Cell ss:Formula="=SUM(R[-1]C[-4]:R[1]C[-4])"><Data ss:Type="Number">15</Data></Cell>
 <Cell ss:Index="8" ss:Formula="='It''s T'!RC1*R1C2"><Data ss:Type="Number">100</Data></Cell>
 <Cell ss:Formula="=R[-3]C"><Data ss:Type="Error">#REF!</Data></Cell>
 <Cell ss:Formula="=R1C1*3"><Data ss:Type="Number">3</Data></Cell></Row>
<Row><Cell><Data ss:Type="Number">6</Data></Cell><Cell><Data ss:Type="Number">60</Data></Cell>
 <Cell ss:Formula="=R[-1]C+RC2"><Data ss:Type="Number">200</Data></Cell>
 <Cell ss:Formula="=SUM(R1C1:RC1)"><Data ss:Type="Number">21</Data></Cell>
 <Cell ss:Index="9" ss:Formula="=R1C1+1"><Data ss:Type="Number">2</Data></Cell></Row>
</Table></Worksheet>
<Worksheet ss:Name="It's T"><Table>
<Row><Cell><Data ss:Type="Number">2</Data></Cell></Row>
<Row><Cell><Data ss:Type="Number">4</Data></Cell></Row>
<Row><Cell><Data ss:Type="Number">6</Data></Cell></Row>
<Row><Cell><Data ss:Type="Number">8</Data></Cell></Row>
<Row><Cell><Data ss:Type="Number">10</Data></Cell></Row>
</Table></Worksheet>
<Worksheet ss:Name="Sheet3"><Table/></Worksheet>
</Workbook>
)xml";

// What a cell must show: its value and, unless null, its A1 formula text.
struct Expect {
    char const* cell;
    std::string value;
    char const* a1 = nullptr;
};

// The file written to a scratch directory and opened in an application.
class Blocks : public ::testing::Test {
protected:
    Blocks()
        : directory_(std::filesystem::temp_directory_path() /
                     ("orvex-blocks-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(directory_);
        { std::ofstream(path_) << book_text; }
        Open(path_);
    }
    ~Blocks() override {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }

    void Open(std::string const& path) {
        app_.Workbooks()->Open(path);
        book_ = app_.Workbooks()->Item(app_.Workbooks()->Count() - 1);
    }
    // The file as it was written, opened again in place of the workbook.
    void Reopen() {
        book_->Close();
        Open(path_);
    }

    // "C3" or "T!A2" (the other sheet).
    Range At(std::string const& where) {
        bool const other = where.rfind("T!", 0) == 0;
        std::string const cell = other ? where.substr(2) : where;
        return Range(&app_, book_->Worksheets()->Item(other ? 1 : 0), cell[0] - 'A',
                     std::stoi(cell.substr(1)) - 1);
    }
    std::string Value(std::string const& where) { return Shown(At(where)); }
    // The formula as SpreadsheetML writes it: R1C1 with absolute positions.
    std::string R1C1(std::string const& where) {
        Range const r = At(where);
        Kernel::Cell& cell = *r.Worksheet()->GetKernel().GetCell(static_cast<unsigned>(r.Column()),
                                                                 static_cast<unsigned>(r.Row()));
        Kernel::CellContext at(cell);
        return (*cell.c_ptr())->xml_string(at);
    }

    // Every value of A1:L7 of the first sheet and, while it is there, A1:A6 of the other.
    std::map<std::string, std::string> Values(bool other = true) {
        std::map<std::string, std::string> out;
        for (char column = 'A'; column <= 'L'; ++column)
            for (int row = 1; row <= 7; ++row) {
                std::string const cell = column + std::to_string(row);
                out[cell] = Value(cell);
            }
        for (int row = 1; other && row <= 6; ++row)
            out["T!A" + std::to_string(row)] = Value("T!A" + std::to_string(row));
        return out;
    }

    // The formula groups of A1:L6 of the first sheet, row by row: a letter for each group in
    // the order first met, "." for a cell in none.
    std::string Groups() {
        GroupLetters letter;
        std::string out;
        for (int row = 1; row <= 6; ++row) {
            for (char column = 'A'; column <= 'L'; ++column) {
                Range const r = At(column + std::to_string(row));
                out += letter(r.Worksheet()->GetKernel().FindCell(static_cast<unsigned>(r.Column()),
                                                                  static_cast<unsigned>(r.Row())));
            }
            out += '\n';
        }
        return out;
    }

    void Check(std::vector<Expect> const& expected) {
        for (Expect const& e : expected) {
            EXPECT_EQ(Value(e.cell), e.value) << e.cell;
            if (e.a1) {
                EXPECT_EQ(At(e.cell).Formula(), e.a1) << e.cell;
            }
        }
    }

    std::filesystem::path directory_;
    std::string const path_ = (directory_ / "blocks.xml").string();
    Application app_;
    Interface::Workbook* book_ = nullptr;
};

std::string Number(double v) {
    return "Number " + Book::shown(number(v));
}
std::string Text(std::string const& s) {
    return "String \"" + s + "\"";
}
std::string const ref = "Error #REF!";

struct Opened {
    char const* cell;
    std::string value;
    char const* a1;
    char const* r1c1;
};

// Values worked out by hand; texts as a single formula of each cell prints them: A1 and
// R1C1 with the absolute positions of the cells read, operators without parentheses where
// none are needed, a sheet name with a quote in quotes.
TEST_F(Blocks, ComputeAndPrintAsSingleFormulas) {
    Opened const cases[] = {
        {"C2", Number(20), "=C1+B2", "=R1C3+R2C2"},
        {"C4", Number(90), "=C3+B4", "=R3C3+R4C2"},
        {"C6", Number(200), "=C5+B6", "=R5C3+R6C2"},
        {"D1", Number(1), "=SUM(A1:A1)", "=SUM(R1C1:R1C1)"},
        {"D4", Number(10), "=SUM(A1:A4)", "=SUM(R1C1:R4C1)"},
        {"D6", Number(21), "=SUM(A1:A6)", "=SUM(R1C1:R6C1)"},
        {"E2", Number(6), "=SUM(A1:A3)", "=SUM(R1C1:R3C1)"},
        {"E5", Number(15), "=SUM(A4:A6)", "=SUM(R4C1:R6C1)"},
        {"F1", Text("small"), "=IF(A1>2,\"big \"&B1,\"small\")",
         "=IF(R1C1>2,\"big \"&R1C2,\"small\")"},
        {"F3", Text("big 30"), "=IF(A3>2,\"big \"&B3,\"small\")",
         "=IF(R3C1>2,\"big \"&R3C2,\"small\")"},
        {"G1", Number(1), "=G65536+1", "=R65536C7+1"},
        {"G3", Number(3), "=G2+1", "=R2C7+1"},
        {"H1", Number(20), "='It''s T'!A1*B1", "='It''s T'!R1C1*R1C2"},
        {"H5", Number(100), "='It''s T'!A5*B1", "='It''s T'!R5C1*R1C2"},
        {"I1", ref, "=I2", "=R2C9"},
        {"I3", ref, "=I4+1", "=R4C9+1"},
        {"I5", ref, "=I2", "=R2C9"},
        {"I6", Number(2), "=A1+1", "=R1C1+1"},
        {"J1", ref, "=SUM(J1:J4)", "=SUM(R1C10:R4C10)"},
        {"J5", Number(3), "=A1*3", "=R1C1*3"},
        {"K2", Number(20), "=Rate*A2", "=Rate*R2C1"},
        {"L3", Number(9), "=SUM(Top)+A3", "=SUM(Top)+R3C1"},
    };
    for (Opened const& c : cases) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(Value(c.cell), c.value);
        EXPECT_EQ(At(c.cell).Formula(), c.a1);
        EXPECT_EQ(R1C1(c.cell), c.r1c1);
    }
    EXPECT_EQ(FreshDifference(app_, *book_), "");
}

struct Write {
    char const* cell;
    char const* text;
    // Every cell whose value changes, the written one included, with its new value.
    std::map<std::string, std::string> changed;
};

// A value written into a cell that runs read changes the cells that read it and no other.
TEST_F(Blocks, WriteChangesExactlyTheCellsThatReadIt) {
    Write const cases[] = {
        {"A3",
         "7",
         {{"A3", Number(7)},
          {"D3", Number(10)},
          {"D4", Number(14)},
          {"D5", Number(19)},
          {"D6", Number(25)},
          {"E2", Number(10)},
          {"E3", Number(13)},
          {"E4", Number(16)},
          {"K3", Number(70)},
          {"L3", Number(13)}}},
        {"B1",
         "1",
         {{"B1", Number(1)},
          {"H1", Number(2)},
          {"H2", Number(4)},
          {"H3", Number(6)},
          {"H4", Number(8)},
          {"H5", Number(10)},
          {"K1", Number(1)},
          {"K2", Number(2)},
          {"K3", Number(3)}}},
        {"B4",
         "0",
         {{"B4", Number(0)},
          {"C4", Number(50)},
          {"C5", Number(100)},
          {"C6", Number(160)},
          {"F4", Text("big 0")}}},
        {"T!A2",
         "1",
         {{"T!A2", Number(1)},
          {"H2", Number(10)},
          {"L1", Number(4)},
          {"L2", Number(5)},
          {"L3", Number(6)}}},
        {"A1",
         "3",
         {{"A1", Number(3)},
          {"D1", Number(3)},
          {"D2", Number(5)},
          {"D3", Number(8)},
          {"D4", Number(12)},
          {"D5", Number(17)},
          {"D6", Number(23)},
          {"E2", Number(8)},
          {"F1", Text("big 10")},
          {"I6", Number(4)},
          {"J5", Number(9)},
          {"K1", Number(30)},
          {"L1", Number(9)}}},
        // Below the run of G: nothing reads it.
        {"G4", "5", {{"G4", Number(5)}}},
    };
    for (Write const& w : cases) {
        SCOPED_TRACE(w.cell);
        Reopen();
        std::map<std::string, std::string> expected = Values();
        for (auto const& [cell, value] : w.changed)
            expected[cell] = value;
        At(w.cell).Formula(w.text);
        EXPECT_EQ(Values(), expected);
    }
}

struct Edit {
    char const* cell;
    char const* text;
    std::vector<Expect> expected;
};

// One cell of a run gets its own content: the cells above and below it still compute from
// their own rows.
TEST_F(Blocks, CellsAroundAnEditedCellOfARunKeepComputing) {
    Edit const edits[] = {
        {"C4",
         "=100",
         {{"C2", Number(20)},
          {"C3", Number(50)},
          {"C4", Number(100), "=100"},
          {"C5", Number(150), "=C4+B5"},
          {"C6", Number(210)}}},
        {"B2",
         "0",
         {{"C2", Number(0)},
          {"C3", Number(30), "=C2+B3"},
          {"C4", Number(100)},
          {"C5", Number(150)},
          {"C6", Number(210)}}},
        {"B6", "0", {{"C5", Number(150)}, {"C6", Number(150), "=C5+B6"}}},
        // The run's own text again, written as A1.
        {"C3", "=C2+B3", {{"C3", Number(30), "=C2+B3"}, {"C5", Number(150)}}},
        {"C4", "", {{"C4", "Blank ", ""}, {"C5", Number(50)}, {"C6", Number(50)}}},
        {"D3", "x", {{"D2", Number(3)}, {"D3", Text("x"), "x"}, {"D4", Number(10)}}},
        {"A1",
         "0",
         {{"D1", Number(0)},
          {"D2", Number(2)},
          {"D3", Text("x")},
          {"D4", Number(9), "=SUM(A1:A4)"},
          {"D6", Number(20)},
          {"E2", Number(5)}}},
        {"E3", "7", {{"E2", Number(5)}, {"E3", Number(7), "7"}, {"E4", Number(12)}}},
        {"A5",
         "0",
         {{"E2", Number(5)},
          {"E3", Number(7)},
          {"E4", Number(7), "=SUM(A3:A5)"},
          {"E5", Number(10)},
          {"D5", Number(9)},
          {"D6", Number(15)}}},
    };
    for (Edit const& e : edits) {
        SCOPED_TRACE(std::string(e.cell) + " := " + e.text);
        At(e.cell).Formula(e.text);
        Check(e.expected);
    }
    EXPECT_EQ(FreshDifference(app_, *book_), "");
}

// Cells inserted (moving the others down or right) or deleted (moving them up or left).
enum Shift { down, right, up, left };

struct Move {
    char const* what;
    int area[4]; // column, row, width, height
    Shift shift;
    std::vector<Expect> expected;
};

// Rows, columns and cells inserted and deleted through the runs: the cells follow as single
// formulas do, and the workbook matches one built afresh from its texts.
TEST_F(Blocks, InsertingAndDeletingThroughRunsMovesTheirCells) {
    Move const moves[] = {
        {"insert row 4",
         {0, 3, 256, 1},
         down,
         {{"C4", "Blank ", ""},
          {"C5", Number(90), "=C3+B5"},
          // G65536, which G1 read, went off the sheet.
          {"G1", ref, "=#REF!+1"},
          {"G2", ref, "=G1+1"},
          {"C7", Number(200), "=C6+B7"},
          {"D5", Number(10), "=SUM(A1:A5)"},
          {"D7", Number(21), "=SUM(A1:A7)"},
          {"E3", Number(9), "=SUM(A2:A5)"},
          {"E5", Number(12), "=SUM(A3:A6)"},
          {"E6", Number(15), "=SUM(A5:A7)"},
          {"H5", Number(80), "='It''s T'!A4*B1"},
          {"I5", ref, "=I6+1"},
          {"I6", ref, "=I2"},
          {"I7", Number(2), "=A1+1"},
          {"J5", ref, "=SUM(J1:J5)"},
          {"J6", Number(3), "=A1*3"}}},
        {"delete row 3",
         {0, 2, 256, 1},
         up,
         {{"C2", Number(20), "=C1+B2"},
          {"C3", ref, "=#REF!+B3"},
          {"C4", ref, "=C3+B4"},
          {"D2", Number(3), "=SUM(A1:A2)"},
          {"D3", Number(7), "=SUM(A1:A3)"},
          {"F3", Text("big 40"), "=IF(A3>2,\"big \"&B3,\"small\")"},
          {"H3", Number(80), "='It''s T'!A4*B1"},
          {"E2", Number(3), "=SUM(A1:A2)"},
          {"E3", Number(9), "=SUM(A3:A4)"},
          {"I2", ref, "=#REF!+1"},
          {"I3", ref, "=I4+1"},
          {"I4", ref, "=I2"}}},
        {"insert C3 down",
         {2, 2, 1, 1},
         down,
         {{"C3", "Blank ", ""},
          {"C4", Number(50), "=C2+B3"},
          {"C5", Number(90), "=C4+B4"},
          {"C7", Number(200), "=C6+B6"}}},
        {"delete C3:D4 up",
         {2, 2, 2, 2},
         up,
         {{"C2", Number(20), "=C1+B2"},
          {"C3", ref, "=#REF!+B5"},
          {"C4", ref, "=C3+B6"},
          {"D3", Number(15), "=SUM(A1:A5)"},
          {"D4", Number(21), "=SUM(A1:A6)"}}},
        {"insert column B",
         {1, 0, 1, 65536},
         right,
         {{"D4", Number(90), "=D3+C4"},
          {"E4", Number(10), "=SUM(A1:A4)"},
          {"F2", Number(6), "=SUM(A1:A3)"},
          {"I1", Number(20), "='It''s T'!A1*C1"},
          {"L2", Number(20), "=Rate*A2"}}},
        {"delete column A",
         {0, 0, 1, 65536},
         left,
         {{"B2", Number(20), "=B1+A2"},
          {"B6", Number(200), "=B5+A6"},
          {"C4", ref, "=SUM(#REF!)"},
          {"E3", ref, "=IF(#REF!>2,\"big \"&A3,\"small\")"},
          {"H6", ref, "=#REF!+1"},
          {"J2", ref, "=Rate*#REF!"}}},
    };
    for (Move const& m : moves) {
        SCOPED_TRACE(m.what);
        Reopen();
        Range const r(&app_, book_->Worksheets()->Item(0), m.area[0], m.area[1], m.area[2],
                      m.area[3]);
        if (m.shift == down || m.shift == right)
            r.Insert(m.shift == right ? Range::ShiftToRight : Range::ShiftDown);
        else
            r.Delete(m.shift == left ? Range::ShiftToLeft : Range::ShiftUp);
        Check(m.expected);
        EXPECT_EQ(FreshDifference(app_, *book_), "");
    }
}

// The runs that read the other sheet read #REF! once it is gone; nothing else changes.
TEST_F(Blocks, RemovingTheOtherSheetLeavesRefWhereRunsReadIt) {
    std::map<std::string, std::string> expected = Values(false);
    for (char const* cell : {"H1", "H2", "H3", "H4", "H5", "L1", "L2", "L3"})
        expected[cell] = ref;
    book_->Worksheets()->Item(other_sheet)->Delete();
    EXPECT_EQ(Values(false), expected);
    At("A2").Formula("5");
    Check({{"H2", ref}, {"K2", Number(50)}, {"D2", Number(6)}, {"L2", ref}});
}

// Every cell on a circle through a run is #REF!, the cells off it compute; once the circle
// is broken its cells compute again.
TEST_F(Blocks, CirclesThroughRunsAreRefAndEndWhenBroken) {
    Edit const edits[] = {
        {"A6",
         "6",
         {{"I1", ref},
          {"I2", ref},
          {"I3", ref},
          {"I4", ref},
          {"I5", ref},
          {"I6", Number(2)},
          {"J1", ref},
          {"J2", ref},
          {"J3", ref},
          {"J4", ref},
          {"J5", Number(3)}}},
        {"I5", "1", {{"I1", Number(4)}, {"I2", Number(4)}, {"I3", Number(3)}, {"I4", Number(2)}}},
        {"I5", "=I2", {{"I1", ref}, {"I2", ref}, {"I3", ref}, {"I4", ref}, {"I5", ref}}},
        {"I3",
         "0",
         {{"I1", Number(1)},
          {"I2", Number(1)},
          {"I3", Number(0)},
          {"I4", Number(2)},
          {"I5", Number(1)}}},
        {"J2", "5", {{"J1", ref}, {"J2", Number(5)}, {"J3", ref}, {"J4", ref}, {"J5", Number(3)}}},
    };
    for (Edit const& e : edits) {
        SCOPED_TRACE(std::string(e.cell) + " := " + e.text);
        At(e.cell).Formula(e.text);
        Check(e.expected);
    }
}

// Saved and opened again, every cell shows the same value and texts, and edits still reach
// the runs.
TEST_F(Blocks, SaveAndReopenKeepsEveryRun) {
    auto snapshot = [&] {
        std::map<std::string, std::string> out = Values();
        for (auto& [cell, line] : out)
            line += " | " + At(cell).Formula() + " | " + R1C1(cell);
        return out;
    };
    std::map<std::string, std::string> const before = snapshot();
    std::string const saved = (directory_ / "saved.xml").string();
    book_->SaveAs(saved);
    book_->Close();
    Open(saved);
    EXPECT_EQ(snapshot(), before);
    At("A3").Formula("7");
    Check({{"D6", Number(25)}, {"E4", Number(16)}, {"K3", Number(70)}, {"C6", Number(200)}});
}

// Saved, each reference written as a fixed position, the runs reopen as the formula groups
// they were (and G2:G3, which G1 no longer leads round the sheet, as one of its own); a
// member written afresh leaves its run, and rows inserted through the runs move what they
// read.
TEST_F(Blocks, SavedRunsReopenAsTheGroupsTheyWere) {
    std::string const runs = "...a.b.c.d..\n"
                             "..eafb.cgd..\n"
                             "..eafb.cgd..\n"
                             "..eafb.cgd..\n"
                             "..eaf..c....\n"
                             "..ea........\n";
    ASSERT_EQ(Groups(), runs);
    std::string const saved = (directory_ / "saved.xml").string();
    book_->SaveAs(saved);
    book_->Close();
    Open(saved);
    EXPECT_EQ(Groups(), "...a.b.c.d..\n"
                        "..eafbgchd..\n"
                        "..eafbgchd..\n"
                        "..eafb.chd..\n"
                        "..eaf..c....\n"
                        "..ea........\n");
    At("C4").Formula("=C3*2");
    Check({{"C4", Number(100), "=C3*2"},
           {"C5", Number(150), "=C4+B5"},
           {"C6", Number(210), "=C5+B6"},
           {"D4", Number(10), "=SUM(A1:A4)"}});
    EXPECT_EQ(FreshDifference(app_, *book_), "");
    Range(&app_, book_->Worksheets()->Item(0), 0, 3, 256, 1).Insert(Range::ShiftDown);
    Check({{"C6", Number(150), "=C5+B6"},
           {"D7", Number(21), "=SUM(A1:A7)"},
           {"E6", Number(15), "=SUM(A5:A7)"},
           {"H5", Number(80), "='It''s T'!A4*B1"}});
    EXPECT_EQ(FreshDifference(app_, *book_), "");
}

// A run that reads a sheet which goes before the run's own sheet when the workbook closes.
TEST_F(Blocks, ClosingAfterTheSheetsARunReadsWentFirst) {
    std::string const path = (directory_ / "later.xml").string();
    std::ofstream(path) << orvex_testing::spreadsheetml_head << R"xml(<Worksheet ss:Name="A"><Table>
<Row><Cell ss:Formula="=B!RC1+1"><Data ss:Type="Number">0</Data></Cell></Row>
<Row><Cell ss:Formula="=B!RC1+1"><Data ss:Type="Number">0</Data></Cell></Row>
<Row><Cell ss:Formula="=B!RC1+1"><Data ss:Type="Number">0</Data></Cell></Row>
</Table></Worksheet>
<Worksheet ss:Name="B"><Table>
<Row><Cell><Data ss:Type="Number">1</Data></Cell></Row>
<Row><Cell><Data ss:Type="Number">2</Data></Cell></Row>
</Table></Worksheet>
</Workbook>
)xml";
    Open(path);
    Interface::Workbook* const later = book_;
    EXPECT_EQ(Shown(later->Range("A!A2")), Number(3));
    EXPECT_EQ(Shown(later->Range("A!A3")), Number(1));
    later->Close();
    // The application still works with the books it has.
    book_ = app_.Workbooks()->Item(0);
    EXPECT_EQ(Value("C6"), Number(200));
}

// Running totals that go on from sheet to sheet: each sheet's first total reads the last of
// the sheet before, its others run down from it. Asked for from the last sheet, every total
// computes in its order; with the first sheet reading the last, the chain is a circle.
TEST_F(Blocks, RunsChainedAcrossSheetsComputeFromTheLastSheet) {
    int const sheets = 4, rows = 40;
    auto const book = [&](bool circle) {
        std::string text = std::string(orvex_testing::spreadsheetml_head);
        for (int s = 1; s <= sheets; ++s) {
            text += "<Worksheet ss:Name=\"S" + std::to_string(s) + "\"><Table>\n";
            int const before = s == 1 ? (circle ? sheets : 0) : s - 1;
            for (int r = 1; r <= rows; ++r) {
                std::string const formula = r > 1    ? "=R[-1]C+RC1"
                                            : before ? "=S" + std::to_string(before) + "!R" +
                                                           std::to_string(rows) + "C2+RC1"
                                                     : "=RC1";
                text += "<Row><Cell><Data ss:Type=\"Number\">" + std::to_string(r) +
                        "</Data></Cell><Cell ss:Formula=\"" + formula +
                        "\"><Data ss:Type=\"Number\">0</Data></Cell></Row>\n";
            }
            text += "</Table></Worksheet>\n";
        }
        return text + "</Workbook>\n";
    };
    int const per_sheet = rows * (rows + 1) / 2;
    for (bool const circle : {false, true}) {
        SCOPED_TRACE(circle ? "circle" : "chain");
        std::string const path = (directory_ / "chained.xml").string();
        std::ofstream(path) << book(circle);
        Open(path);
        Interface::Workbook& chained = *book_;
        std::string const last = "S" + std::to_string(sheets) + "!B" + std::to_string(rows);
        EXPECT_EQ(Shown(chained.Range(last)), circle ? ref : Number(sheets * per_sheet));
        for (int s = 1; s <= sheets; ++s)
            for (int r : {1, 2, rows}) {
                std::string const cell = "S" + std::to_string(s) + "!B" + std::to_string(r);
                EXPECT_EQ(Shown(chained.Range(cell)),
                          circle ? ref : Number((s - 1) * per_sheet + r * (r + 1) / 2))
                    << cell;
            }
        chained.Close();
    }
}

// A run whose members read the far end of a chain that only evaluation sees (INDIRECT),
// longer than walks nest: it computes on the first read and after changes at the chain's
// start and of what every member reads.
TEST_F(Blocks, RunsReadingALongChainOfIndirects) {
    int const rows = 300;
    std::string text =
        std::string(orvex_testing::spreadsheetml_head) + "<Worksheet ss:Name=\"S\"><Table>\n";
    std::string const far = "=INDIRECT(&quot;R" + std::to_string(rows) + "C1&quot;,FALSE)+RC3+R1C4";
    for (int r = 1; r <= rows; ++r)
        text += "<Row><Cell" +
                std::string(r == 1 ? "><Data ss:Type=\"Number\">1</Data>"
                                   : " ss:Formula=\"=INDIRECT(&quot;R[-1]C&quot;,FALSE)+1\">") +
                "</Cell><Cell ss:Formula=\"" + far + "\"/><Cell><Data ss:Type=\"Number\">" +
                std::to_string(r) + "</Data></Cell></Row>\n";
    std::string const path = (directory_ / "indirects.xml").string();
    std::ofstream(path) << text + "</Table></Worksheet>\n</Workbook>\n";
    Open(path);
    Interface::Workbook& book = *book_;
    EXPECT_EQ(Shown(book.Range("S!B1")), Number(rows + 1));
    EXPECT_EQ(Shown(book.Range("S!B" + std::to_string(rows))), Number(2 * rows));
    book.Range("S!A1").Formula("5");
    book.Range("S!C2").Formula("0");
    book.Range("S!D1").Formula("0"); // every member of the run waits
    EXPECT_EQ(Shown(book.Range("S!B2")), Number(rows + 4));
    EXPECT_EQ(Shown(book.Range("S!B1")), Number(rows + 5));
    book.Close();
}

} // namespace
