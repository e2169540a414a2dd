// Outside array formulas a range where one value is taken (an operand of an operator, a
// parameter of one value) gives the cell of it that the formula's row or column crosses;
// the range operator and the intersection take any reference (a name, INDEX, OFFSET,
// INDIRECT, IF and CHOOSE choosing references), and the cell that builds such a range
// computes again when a cell inside changes; INDIRECT reads whole columns and rows and the
// names of a worksheet. Each case through formula text, then saved as SpreadsheetML and
// opened again. The values are those of Gnumeric and LibreOffice where both agree, else the
// decided one.
#include "book_cases.hpp"
#include "spreadsheetml_head.hpp"

#include <filesystem>
#include <fstream>
#include <string>

using namespace parser_tests;
using Interface::Application;

namespace {

// Sheet1: A1:A6 1..6, A9:D9 1 2 3 4, B10:E10 4 2 3 1, K8:K9 the texts A1:A2 and A3:A4.
// T: A1:C3 1..9 by rows; the names rectA = T!A1:B2, rectB = T!B2:C3 and Both = rectA:rectB. Sheet2:
// A1:C1 1 2 3, B2:B3 20 30, its own name MyRange = B1:B3. My Sheet: A1 0.19, its own name Tax = A1.
char const* const base_book_body =
    R"(<Names><NamedRange ss:Name="rectA" ss:RefersTo="=T!R1C1:R2C2"/>
<NamedRange ss:Name="rectB" ss:RefersTo="=T!R2C2:R3C3"/><NamedRange ss:Name="Both" ss:RefersTo="=rectA:rectB"/>
</Names>
<Worksheet ss:Name="Sheet1"><Table>
<Row><Cell><Data ss:Type="Number">1</Data></Cell></Row>
<Row><Cell><Data ss:Type="Number">2</Data></Cell></Row>
<Row><Cell><Data ss:Type="Number">3</Data></Cell></Row>
<Row><Cell><Data ss:Type="Number">4</Data></Cell></Row>
<Row><Cell><Data ss:Type="Number">5</Data></Cell></Row>
<Row><Cell><Data ss:Type="Number">6</Data></Cell></Row>
<Row ss:Index="8"><Cell ss:Index="11"><Data ss:Type="String">A1:A2</Data></Cell></Row>
<Row><Cell><Data ss:Type="Number">1</Data></Cell><Cell><Data ss:Type="Number">2</Data></Cell>
<Cell><Data ss:Type="Number">3</Data></Cell><Cell><Data ss:Type="Number">4</Data></Cell>
<Cell ss:Index="11"><Data ss:Type="String">A3:A4</Data></Cell></Row>
<Row><Cell ss:Index="2"><Data ss:Type="Number">4</Data></Cell><Cell><Data ss:Type="Number">2</Data></Cell>
<Cell><Data ss:Type="Number">3</Data></Cell><Cell><Data ss:Type="Number">1</Data></Cell></Row>
</Table></Worksheet>
<Worksheet ss:Name="T"><Table>
<Row><Cell><Data ss:Type="Number">1</Data></Cell><Cell><Data ss:Type="Number">2</Data></Cell>
<Cell><Data ss:Type="Number">3</Data></Cell></Row>
<Row><Cell><Data ss:Type="Number">4</Data></Cell><Cell><Data ss:Type="Number">5</Data></Cell>
<Cell><Data ss:Type="Number">6</Data></Cell></Row>
<Row><Cell><Data ss:Type="Number">7</Data></Cell><Cell><Data ss:Type="Number">8</Data></Cell>
<Cell><Data ss:Type="Number">9</Data></Cell></Row>
</Table></Worksheet>
<Worksheet ss:Name="Sheet2"><Names><NamedRange ss:Name="MyRange" ss:RefersTo="=Sheet2!R1C2:R3C2"/>
</Names><Table>
<Row><Cell><Data ss:Type="Number">1</Data></Cell><Cell><Data ss:Type="Number">2</Data></Cell>
<Cell><Data ss:Type="Number">3</Data></Cell></Row>
<Row><Cell ss:Index="2"><Data ss:Type="Number">20</Data></Cell></Row>
<Row><Cell ss:Index="2"><Data ss:Type="Number">30</Data></Cell></Row>
</Table></Worksheet>
<Worksheet ss:Name="My Sheet"><Names><NamedRange ss:Name="Tax" ss:RefersTo="='My Sheet'!R1C1"/>
</Names><Table><Row><Cell><Data ss:Type="Number">0.19</Data></Cell></Row></Table></Worksheet>
</Workbook>
)";

BookCase const cases[] = {
    // The cell of a one-column range in the formula's row, of a one-row range in its column.
    {"Sheet1!C4", "=A1:A6&\"x\"", "\"4x\""},
    {"Sheet1!C5", "=\"x\"&A1:A6", "\"x5\""},
    {"Sheet1!D2", "=SUM(A1:A6*2)", "4"},
    {"Sheet1!D3", "=A1:A6+0", "3"},
    {"Sheet1!D4", "=IF(A1:A6>3,1,0)", "1"},
    {"Sheet1!D5", "=LEN(A1:A6)", "1"},
    {"Sheet1!E5", "=-A1:A6", "-5"},
    {"Sheet1!F5", "=N(A1:A6)", "5"},
    {"Sheet1!F2", "=UPPER(A1:A6)", "\"2\""},
    {"Sheet1!F3", "=A1:A6=3", "TRUE"},
    // Gnumeric joins all six cells.
    {"Sheet1!E6", "=CONCATENATE(A1:A6,\"x\")", "\"6x\""},
    {"Sheet1!C12", "=1/A9:D9", "0.333333333333333"},
    // LibreOffice reads k otherwise.
    {"Sheet1!C13", "=LARGE(B10:E10,B10:E10)", "3"},
    {"Sheet1!L8", "=SUM(INDIRECT(K8:K9))", "3"},
    // A row or column the range does not cross, a range of rows and columns: #VALUE!.
    {"Sheet1!C8", "=A1:A6&\"x\"", "#VALUE!"},
    {"Sheet1!D8", "=SUM(A1:A6*2)", "#VALUE!"},
    {"Sheet1!G2", "=A1:B2+1", "#VALUE!"},
    {"Sheet1!F9", "=A9:D9*10", "#VALUE!"},
    // A range of one cell is that cell wherever the formula stands.
    {"Sheet1!G7", "=A1:A1*5", "5"},
    // Every operator, the bare range, a number parameter.
    {"Sheet1!G1", "=+A1:A6", "1"},
    {"Sheet1!G3", "=ABS(A1:A6)", "3"},
    {"Sheet1!G4", "=A1:A6", "4"},
    {"Sheet1!G5", "=A1:A6%", "0.05"},
    {"Sheet1!G6", "=A1:A6^2", "36"},
    {"Sheet1!J2", "=A1:A6<>2", "FALSE"},
    {"Sheet1!J5", "=A1:A6>=A1:A6", "TRUE"},
    {"Sheet1!C11", "=A9:D9*10", "30"},
    // Parameters of one value of every kind; those of ranges keep them whole.
    {"Sheet1!H5", "=CHOOSE(A1:A6,10,20,30,40,50,60)", "50"},
    {"Sheet1!H6", "=INDEX(A1:A6,A1:A6)", "6"},
    {"Sheet1!I1", "=SUMIF(A1:A6,\">\"&A1:A6)", "20"},
    {"Sheet1!I2", "=COUNTIF(A1:A6,A1:A6)", "1"},
    {"Sheet1!I3", "=VLOOKUP(A1:A6,A1:A6,1,FALSE)", "3"},
    {"Sheet1!I4", "=A1:A6&A1:A6", "\"44\""},
    {"Sheet1!I5", "=MATCH(A1:A6,A1:A6,0)", "5"},
    {"Sheet1!I6", "=ISNUMBER(A1:A6)", "TRUE"},
    {"Sheet1!J1", "=ROUND(A1:A6/7,2)", "0.14"},
    {"Sheet1!J3", "=MOD(A1:A6,2)", "1"},
    {"Sheet1!J6", "=SUM(A1:A6)", "21"},
    {"Sheet1!J7", "=SUMPRODUCT(A1:A6*2)", "42"},
    // IF and CHOOSE hand on the reference they choose.
    {"Sheet1!H2", "=IF(TRUE,A1:A6,0)", "2"},
    {"Sheet1!H3", "=SUM(IF(TRUE,A1:A6))", "21"},
    {"Sheet1!H4", "=SUM(CHOOSE(2,A1:A3,A4:A6))", "15"},
    // The range operator over names and over references that functions compute.
    {"Sheet1!N1", "=SUM(rectA:rectB)", "45"},
    {"Sheet1!N2", "=SUM(Both)", "45"},
    {"Sheet1!N3", "=SUM(rectA rectB)", "5"},
    {"Sheet1!N4", "=SUM(INDEX(T!A1:C3,1,1):INDEX(T!A1:C3,3,2))", "27"},
    {"Sheet1!N5", "=SUM(IF(TRUE,T!A1,T!B1):T!C2)", "21"},
    {"Sheet1!N6", "=SUM(CHOOSE(2,T!A1,T!B2):T!C3)", "28"},
    {"Sheet1!N7", "=SUM(INDIRECT(\"T!A2\"):T!B3)", "24"},
    {"Sheet1!N8", "=SUM(rectA:T!C3)", "45"},
    {"Sheet1!N9", "=SUM(T!A1:rectB)", "45"},
    {"Sheet1!N10", "=SUM(rectA:A1)", "#VALUE!"},
    {"Sheet1!N11", "=ROWS(rectA:rectB)", "3"},
    {"Sheet1!N12", "=COLUMNS(Both)", "3"},
    {"Sheet1!N13", "=SUM(OFFSET(T!A1,1,1):rectA)", "12"},
    {"Sheet1!N14", "=SUM(INDEX(rectA,2,2):rectB)", "28"},
    {"T!E1", "=SUM(OFFSET(A1,0,0,2,2):C3)", "45"},
    {"T!E2", "=SUM(A1:OFFSET(A1,1,1))", "12"},
    {"T!E3", "=SUM(OFFSET(A1,0,0,2,2) B2:C3)", "5"},
    // INDIRECT: whole columns and rows in A1 and R1C1, past the grid #REF!, a worksheet's
    // own names by its sheet, a range as its text.
    {"Sheet2!E5", "=SUM(INDIRECT(\"B:B\"))", "52"},
    {"Sheet2!E6", "=SUM(INDIRECT(\"$B:$C\"))", "55"},
    {"Sheet2!E7", "=SUM(INDIRECT(\"1:1\"))", "6"},
    {"Sheet2!E9", "=SUM(INDIRECT(\"C2\",FALSE))", "52"},
    {"Sheet2!E10", "=SUM(INDIRECT(\"R1:R4\",FALSE))", "56"},
    {"Sheet2!E11", "=SUM(INDIRECT(\"R[-10]\",FALSE))", "6"},
    {"Sheet2!E12", "=SUM(INDIRECT(\"1:2\"))", "26"},
    {"Sheet2!E13", "=INDIRECT(\"B:B\")", ""},
    {"Sheet2!E14", "=SUM(INDIRECT(\"B\"))", "#REF!"},
    {"Sheet2!E15", "=SUM(INDIRECT(\"65537:65537\"))", "#REF!"},
    {"Sheet2!E16", "=SUM(INDIRECT(\"R65537\",FALSE))", "#REF!"},
    {"Sheet2!E17", "=SUM(INDIRECT(\"MyRange\"))", "52"},
    {"Sheet2!E18", "=SUM(INDIRECT(\"C[-3]\",FALSE))", "52"},
    {"Sheet2!E19", "=SUM(INDIRECT(\"IW:IW\"))", "#REF!"},
    {"Sheet1!P2", "=INDIRECT(\"Sheet2!B1:B3\")", "20"},
    {"Sheet1!P20", "=INDIRECT(\"Sheet2!B1:B3\")", "#VALUE!"},
    {"Sheet1!O1", "=SUM(INDIRECT(\"Sheet2!MyRange\"))", "52"},
    {"Sheet1!O2", "=INDIRECT(\"'My Sheet'!Tax\")", "0.19"},
    {"Sheet1!O3", "=SUM(INDIRECT(\"Sheet2!B:B\"))", "52"},
    {"Sheet1!O4", "=SUM(INDIRECT(\"Sheet2!1:1\"))", "6"},
    {"Sheet1!O5", "=SUM(INDIRECT(\"Sheet2!C2\",FALSE))", "52"},
    {"Sheet1!O6", "=SUM(INDIRECT(\"Sheet2!Nope\"))", "#REF!"},
};

// The base workbook opened from its file.
struct BaseBook {
    std::string const path = Scratch("orvex-one-value-", "base.xml");
    Application app;
    Interface::Workbook* book = nullptr;

    BaseBook() {
        {
            std::ofstream out(path);
            out << orvex_testing::spreadsheetml_head << base_book_body;
        }
        app.Workbooks()->Open(path);
        book = app.Workbooks()->Item(0);
    }
    ~BaseBook() { std::filesystem::remove(path); }
};

TEST(OneValue, CasesThroughFormulaTextSavedAndReopened) {
    std::string const path = Scratch("orvex-one-value-", "cases.xml");
    BaseBook b;
    Application app;
    CheckCasesSavedAndReopened(*b.book, cases, path, app);
    std::filesystem::remove(path);
}

// The README's example: a number list of SUM takes the cell of the range in its own row,
// and computes again when that cell changes; in a row the range does not cross, #VALUE!.
TEST(OneValue, SumOfARangeTimesTwo) {
    BaseBook b;
    Interface::Workbook& book = *b.book;
    Enter(book, {{"Sheet1!D2", "=SUM(A1:A6*2)"}, {"Sheet1!D7", "=SUM(A1:A6*2)"}});
    EXPECT_EQ(Values(book, "Sheet1!D2"), "4");
    EXPECT_EQ(Values(book, "Sheet1!D7"), "#VALUE!");
    book.Range("Sheet1!A2").Formula("10");
    EXPECT_EQ(Values(book, "Sheet1!D2"), "20");
    // Moved down a row, the formula takes the cell of its new row.
    book.Range("Sheet1!D1").Insert(Interface::Range::ShiftDown);
    EXPECT_EQ(book.Range("Sheet1!D3").Formula(), "=SUM(A1:A6*2)");
    EXPECT_EQ(Values(book, "Sheet1!D3"), "6");
}

// A range built from names and computed references is read as the cells it holds: a cell
// changed inside it, outside both operands, makes the formula compute again; a cell made
// there later as well; a range whose operands change is built again.
TEST(OneValue, BuiltRangesFollowTheirCells) {
    BaseBook b;
    Interface::Workbook& book = *b.book;
    Enter(book, {{"Sheet1!N1", "=SUM(rectA:rectB)"},
                 {"Sheet1!N2", "=SUM(Both)"},
                 {"Sheet1!N4", "=SUM(INDEX(T!A1:C3,1,1):INDEX(T!A1:C3,3,2))"},
                 {"Sheet1!N5", "=SUM(INDEX(T!A1:A9,Sheet1!A1):T!B2)"}});
    EXPECT_EQ(Values(book, "Sheet1!N1:N2"), "45;45");
    EXPECT_EQ(Values(book, "Sheet1!N4:N5"), "27;12");
    // T!C1 and T!A3 lie in rectA:rectB but in neither name.
    book.Range("T!C1").Formula("103");
    EXPECT_EQ(Values(book, "Sheet1!N1:N2"), "145;145");
    book.Range("T!A3").Formula("=T!A1*100");
    EXPECT_EQ(Values(book, "Sheet1!N1:N2"), "238;238");
    EXPECT_EQ(Values(book, "Sheet1!N4"), "120");
    // A cell made where none was: T!D2 inside A1:D2, made after the range was read.
    book.Range("T!D1").Formula("1000");
    book.Range("Sheet1!N6").Formula("=SUM(rectA:T!D1)");
    EXPECT_EQ(Values(book, "Sheet1!N6"), "1121");
    book.Range("T!D2").Formula("7");
    EXPECT_EQ(Values(book, "Sheet1!N6"), "1128");
    // The operand moves: the range is built anew (A3:B2), and its cells are followed.
    book.Range("Sheet1!A1").Formula("3");
    EXPECT_EQ(Values(book, "Sheet1!N5"), "117");
    book.Range("T!B3").Formula("10");
    EXPECT_EQ(Values(book, "Sheet1!N5"), "119");
}

// A range computed again and again for a changing operand leaves behind no range that the
// workbook keeps: what its registry holds stays bounded.
TEST(OneValue, RebuiltRangesAreLetGo) {
    Application app;
    Interface::Workbook& book = *app.Workbooks()->Add();
    for (int r = 1; r <= 50; ++r)
        book.Range("Sheet1!A" + std::to_string(r)).Formula(std::to_string(r));
    book.Range("Sheet1!C1").Formula("1");
    book.Range("Sheet1!D1").Formula("=SUM(A1:INDEX(A1:A50,C1))");
    book.Range("Sheet1!D2").Formula("=SUM(A1:INDEX(A1:A50,C1))");
    EXPECT_EQ(Values(book, "Sheet1!D1"), "1");
    std::size_t const kept = book.GetKernel().range_count();
    for (int n = 2; n <= 50; ++n) {
        book.Range("Sheet1!C1").Formula(std::to_string(n));
        EXPECT_EQ(Values(book, "Sheet1!D1:D2"),
                  std::to_string(n * (n + 1) / 2) + ";" + std::to_string(n * (n + 1) / 2));
    }
    EXPECT_LE(book.GetKernel().range_count(), kept + 2);
}

} // namespace
