// Arguments taken as whole arrays (SUMPRODUCT's, MMULT's, the vectors of LOOKUP and MATCH,
// INDEX's array, the paired arrays) compute element by element in ordinary formulas, as in
// array formulas; every operator goes element by element in array formulas; ROW, ROWS,
// COLUMN, COLUMNS and AREAS read where their references stand, so a reference to their own
// cell is no circle, and they follow insertions and deletions. Each case through formula
// text, then saved as SpreadsheetML and opened again.
#include "book_cases.hpp"
#include "spreadsheetml_head.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace parser_tests;
using Interface::Application;
using Interface::Range;

namespace {

// Sheet1: A1:A6 1..6, B1:B6 10..60, D1:D5 2 #N/A 3 4 #DIV/0!, E1:E6 texts, F1:F6 1 2 4 8 16
// 32, A10:B11 1 2 / 3 4, A13:C13 4 5 6. Sheet2 and Sheet3 are empty.
struct ContextBook {
    Application app;
    Interface::Workbook* book = app.Workbooks()->Add();

    ContextBook() {
        char const* const texts[] = {"abc", "ABC", "Abc", "abcd", "a*", "apple"};
        char const* const d[] = {"2", "#N/A", "3", "4", "#DIV/0!"};
        for (int i = 0; i < 6; ++i) {
            std::string const row = std::to_string(i + 1);
            put("A" + row, std::to_string(i + 1));
            put("B" + row, std::to_string(10 * (i + 1)));
            put("E" + row, texts[i]);
            put("F" + row, std::to_string(1 << i));
            if (i < 5) put("D" + row, d[i]);
        }
        for (auto const& [where, what] :
             std::vector<std::pair<char const*, char const*>>{{"A10", "1"},
                                                              {"B10", "2"},
                                                              {"A11", "3"},
                                                              {"B11", "4"},
                                                              {"A13", "4"},
                                                              {"B13", "5"},
                                                              {"C13", "6"}})
            put(where, what);
    }
    void put(std::string const& where, std::string const& what) {
        book->Range("Sheet1!" + where).Formula(what);
    }
};

BookCase const cases[] = {
    // Conditions and products inside SUMPRODUCT.
    {"Sheet1!H1", "=SUMPRODUCT((A1:A6>3)*B1:B6)", "150"},
    {"Sheet1!H2", "=SUMPRODUCT(--(A1:A6>3))", "3"},
    {"Sheet1!H3", "=SUMPRODUCT(A1:A6*B1:B6)", "910"},
    {"Sheet1!H4", "=SUMPRODUCT((A1:A6>2)*(A1:A6<5))", "2"},
    {"Sheet1!H5", "=SUMPRODUCT(A1:A6^2)", "91"},
    {"Sheet1!H6", "=SUMPRODUCT(-A1:A6)", "-21"},
    {"Sheet1!H7", "=SUMPRODUCT(F1:F6/A1:A6)", "13.8666666666667"},
    {"Sheet1!H8", "=SUMPRODUCT(A1:A6*{1;0;1;0;1;0})", "9"},
    // One-value functions nested in them.
    {"Sheet1!H9", "=SUMPRODUCT(ABS(A1:A6-4))", "9"},
    {"Sheet1!H10", "=SUMPRODUCT(IF(A1:A6>3,1,0))", "3"},
    {"Sheet1!H11", "=SUMPRODUCT(LEN(E1:E6))", "20"},
    {"Sheet1!H12", "=SUMPRODUCT((E1:E6=\"abc\")*B1:B6)", "60"},
    {"Sheet1!H13", "=SUMPRODUCT(ROW(A1:A3)*A1:A3)", "14"},
    {"Sheet1!H14", "=SUMPRODUCT(SUM(A1:A6*2)*A1:A2)", "126"},
    // The other whole-array parameters.
    {"Sheet1!H15", "=MMULT(A10:B11*2,A10:B11)", "14"},
    {"Sheet1!H16", "=LOOKUP(2,1/(A1:A6>3),B1:B6)", "60"},
    {"Sheet1!H17", "=MATCH(TRUE,A1:A6>3,0)", "4"},
    {"Sheet1!H18", "=INDEX(A1:A6*10,3)", "30"},
    {"Sheet1!H19", "=CORREL(A1:A6*2,B1:B6)", "1"},
    {"Sheet1!H20", "=VLOOKUP(2,A1:B6*1,2)", "20"},
    {"Sheet1!H21", "=SUMX2MY2(A1:A6*2,B1:B6)", "-8736"},
    {"Sheet1!H22", "=FORECAST(7,B1:B6*1,A1:A6)", "70"},
    {"Sheet1!H23", "=MDETERM(A10:B11*2)", "-8"},
    {"Sheet1!H24", "=TRANSPOSE(A1:A6*2)", "2"},
    {"Sheet1!H25", "=INDEX(A1:B6,MATCH(3,A1:A6*1,0),2)", "30"},
    // An error inside the range reaches the result.
    {"Sheet1!H26", "=SUMPRODUCT((D1:D5>2)*1)", "#N/A"},
    // The number lists of the aggregates keep their rules outside array formulas: the
    // range crosses no row of the cell.
    {"Sheet1!H27", "=SUM(A1:A6*2)", "#VALUE!"},
    {"Sheet1!H28", "=MAX(A1:A6*2)", "#VALUE!"},
    {"Sheet1!H29", "=SUMPRODUCT(A1:A6)+A1:A6", "#VALUE!"},
    {"Sheet1!H30", "=SUMPRODUCT(A1:A6*2)+SUM(1,A1)", "44"},
    // Every operator element by element in array formulas.
    {"Sheet1!J1:J3", "{=-A1:A3}", "-1;-2;-3"},
    {"Sheet1!K1:K3", "{=A1:A3^A1:A3}", "1;4;27"},
    {"Sheet1!J5:L5", "{=-A13:C13%}", "-0.04,-0.05,-0.06"},
    {"Sheet1!J7", "{=SUM(-A1:A3)}", "-6"},
    {"Sheet1!J9:J11", "{=A1:A3&\"x\"}", "\"1x\";\"2x\";\"3x\""},
    {"Sheet1!K9:K11", "{=+E1:E3}", "\"abc\";\"ABC\";\"Abc\""},
    {"Sheet1!J13:L13", "{=A13:C13%^{2,1,0}}", "0.0016,0.05,1"},
    // ... and in the arrays of an ordinary formula.
    {"Sheet1!J15", "=SUMPRODUCT(A1:A3^A1:A3)", "32"},
    {"Sheet1!J16", "=SUMPRODUCT(A13:C13%)", "0.15"},
    {"Sheet1!J17", "=SUMPRODUCT(LEN(E1:E3&\"xy\"))", "15"},
    // A computed array over more than a sixteenth of a sheet is #VALUE!.
    {"Sheet2!J1", "=SUMPRODUCT((Sheet3!A1:IV65536=\"\")*1)", "#VALUE!"},
    {"Sheet2!J2:J3", "{=SUM(Sheet3!A1:IV65536*0)+ROW()}", "#VALUE!;#VALUE!"},
    {"Sheet2!J4", "=SUMPRODUCT((Sheet3!A1:A65536=\"\")*1)", "65536"},
    // Where a reference stands, from its own cell.
    {"Sheet2!A1", "=ROW(A1)", "1"},
    {"Sheet2!B1", "=COLUMN(B1)", "2"},
    {"Sheet2!C3", "=ROWS($C$1:C3)", "3"},
    {"Sheet2!D2", "=COLUMNS(A2:D2)", "4"},
    {"Sheet2!E2", "=AREAS((E2,A1:B2))", "2"},
    {"Sheet2!F1:F3", "{=ROW(F1:F3)}", "1;2;3"},
    {"Sheet2!G1:G3", "{=ROWS(G1:G3)+ROW()}", "4;5;6"},
    // A formula that reads its own cell's value is still a circle.
    {"Sheet2!H1", "=ROW(H1)+H1", "#REF!"},
    {"Sheet2!I1", "=ROWS(I1:I2*1)", "#REF!"},
};

TEST(ArrayContext, CasesThroughFormulaTextSavedAndReopened) {
    std::string const path = Scratch("orvex-context-", "cases.xml");
    ContextBook b;
    Application app;
    Interface::Workbook& again = CheckCasesSavedAndReopened(*b.book, cases, path, app);
    // The arrays follow their cells.
    again.Range("Sheet1!A4").Formula("0");
    EXPECT_EQ(Values(again, "Sheet1!H1"), "110");
    EXPECT_EQ(Values(again, "Sheet1!H17"), "5");
    again.Range("Sheet1!D2").Formula("7");
    EXPECT_EQ(Values(again, "Sheet1!H26"), "#DIV/0!");
    std::filesystem::remove(path);
}

// A counter filled down a column numbers its rows, without a circle, and follows rows
// inserted and deleted; ROW of its own cell and an array formula of ROW over its own
// rectangle move with them. The run is written cell by cell, or read from SpreadsheetML
// as one shared formula.
void CheckPositionsFollowEdits(Interface::Workbook& book) {
    book.Range("Sheet3!C1:C3").Formula("{=ROW(C1:C3)}");
    book.Range("Sheet3!D5").Formula("=COLUMNS(A5:D5)");
    EXPECT_EQ(Values(book, "Sheet3!A1:A3"), "1;2;3");
    EXPECT_EQ(Values(book, "Sheet3!A100"), "100");
    EXPECT_EQ(Values(book, "Sheet3!B1"), "1");
    EXPECT_EQ(Values(book, "Sheet3!C1:C3"), "1;2;3");
    EXPECT_EQ(Values(book, "Sheet3!D5"), "4");

    // Two rows inserted inside the run: the counters below count them.
    book.Range("Sheet3!A50:A51").Insert(Range::ShiftDown);
    EXPECT_EQ(Values(book, "Sheet3!A49"), "49");
    EXPECT_EQ(Values(book, "Sheet3!A52"), "52");
    EXPECT_EQ(Values(book, "Sheet3!A102"), "102");
    EXPECT_EQ(book.Range("Sheet3!A102").Formula(), "=ROWS(A1:A102)");
    // Rows inserted above everything.
    book.Range("Sheet3!A1:D1").Insert(Range::ShiftDown);
    EXPECT_EQ(Values(book, "Sheet3!A2"), "1");
    EXPECT_EQ(Values(book, "Sheet3!B2"), "2");
    EXPECT_EQ(Values(book, "Sheet3!C2:C4"), "2;3;4");
    // A column inserted inside the reference widens it.
    book.Range("Sheet3!B6").Insert(Range::ShiftToRight);
    EXPECT_EQ(Values(book, "Sheet3!E6"), "5");
    // Rows deleted inside the run: the counters from A2 on number their rows again.
    book.Range("Sheet3!A10:A19").Delete(Range::ShiftUp);
    EXPECT_EQ(Values(book, "Sheet3!A9:A10"), "8;9");
    EXPECT_EQ(Values(book, "Sheet3!A93"), "92");
    // Values written into the cells read for their place change nothing.
    book.Range("Sheet3!B2").Formula("=ROW(B2)*10");
    EXPECT_EQ(Values(book, "Sheet3!A2:A3"), "1;2");
    EXPECT_EQ(Values(book, "Sheet3!B2"), "20");
}

TEST(ArrayContext, PositionsFollowInsertionsAndDeletions) {
    ContextBook b;
    Interface::Workbook& book = *b.book;
    for (int row = 1; row <= 100; ++row)
        book.Range("Sheet3!A" + std::to_string(row))
            .Formula("=ROWS($A$1:A" + std::to_string(row) + ")");
    book.Range("Sheet3!B1").Formula("=ROW(B1)");
    book.Range("Sheet3!C1:C3").Formula("{=ROW(C1:C3)}");
    book.Range("Sheet3!D5").Formula("=COLUMNS(A5:D5)");
    CheckPositionsFollowEdits(book);
}

TEST(ArrayContext, SharedCounterFromSpreadsheetML) {
    std::string const path = Scratch("orvex-context-", "counter.xml");
    {
        std::ofstream out(path);
        out << orvex_testing::spreadsheetml_head
            << "<Worksheet ss:Name=\"Sheet1\"/><Worksheet ss:Name=\"Sheet2\"/>"
               "<Worksheet ss:Name=\"Sheet3\"><Table>\n";
        for (int row = 1; row <= 100; ++row) {
            out << "<Row><Cell ss:Formula=\"=ROWS(R1C1:RC)\"/>";
            if (row == 1)
                out << "<Cell ss:Formula=\"=ROW(RC)\"/>"
                       "<Cell ss:ArrayRange=\"RC:R[2]C\" ss:Formula=\"=ROW(RC:R[2]C)\"/>";
            if (row == 5) out << "<Cell ss:Index=\"4\" ss:Formula=\"=COLUMNS(RC1:RC)\"/>";
            out << "</Row>\n";
        }
        out << "</Table></Worksheet></Workbook>\n";
    }
    Application app;
    app.Workbooks()->Open(path);
    Interface::Workbook& book = *app.Workbooks()->Item(0);
    // The hundred ROWS cells are one formula group.
    Kernel::Worksheet const& sheet = *book.GetKernel().FindWorksheet("Sheet3");
    Extension::formula_group const* const group = sheet.FindCell(0, 0)->GetAdapter()->group();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(sheet.FindCell(0, 99)->GetAdapter()->group(), group);
    EXPECT_EQ(book.GetKernel().GroupCount(), 1u);
    EXPECT_EQ(book.Range("Sheet3!A100").Formula(), "=ROWS(A1:A100)");
    CheckPositionsFollowEdits(book);
    std::filesystem::remove(path);
}

// A reference read for its place is apart from the one the same text reads values through:
// a cell that reads both computes again when the value changes, and is a circle on its own
// cell only through the value.
TEST(ArrayContext, PlaceAndValueOfOneCell) {
    ContextBook b;
    Interface::Workbook& book = *b.book;
    book.Range("Sheet3!A1").Formula("5");
    book.Range("Sheet3!B1").Formula("=ROW(A1)+A1");
    book.Range("Sheet3!C1").Formula("=ROW(A1)");
    EXPECT_EQ(Values(book, "Sheet3!B1:C1"), "6,1");
    book.Range("Sheet3!A1").Formula("7");
    EXPECT_EQ(Values(book, "Sheet3!B1:C1"), "8,1");
    book.Range("Sheet3!A1").Formula("=ROW(A1)*100+COLUMN(A1)");
    EXPECT_EQ(Values(book, "Sheet3!A1:C1"), "101,102,1");
    book.Range("Sheet3!A1").Formula("=ROW(A1)+A1");
    EXPECT_EQ(Values(book, "Sheet3!A1:C1"), "#REF!,#REF!,1");
}

} // namespace
