// What a SpreadsheetML file holds against itself, and what its formulas name that the engine
// cannot give, read through the object model: each cell keeps its own content, a diagnostic
// names the cell, and the workbook saved and opened again shows what the live one shows.
#include "xml_fixture.hpp"

#include <orvex/interface/interface.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace xml_test;

namespace {

// The diagnostics of opening the document, one a line, blank lines left out.
std::vector<std::string> Lines(std::string const& said) {
    std::vector<std::string> lines;
    std::istringstream in(said);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Each cell of the sheets' first rows and columns: its formula and its value.
std::map<std::string, std::string> Cells(Interface::Workbook& book,
                                         std::vector<std::string> const& addresses) {
    std::map<std::string, std::string> cells;
    for (std::string const& a : addresses)
        cells[a] = book.Range(a).Formula() + " -> " + Shown(book, a);
    return cells;
}

struct Opened {
    Interface::Application app;
    std::ostringstream said;
    Interface::Workbook* book = nullptr;

    Opened(ScratchDir const& dir, std::string const& body) {
        std::string const path = dir / "book.xml";
        std::ofstream(path) << Document(body);
        app.SetDiagnostics(&said);
        app.Workbooks()->Open(path);
        book = app.Workbooks()->Item(0);
    }
};

// An array formula over a cell that holds a formula of its own, or where another array formula
// is written, leaves the cell out: the cell keeps its own formula, and a diagnostic names it.
// The other cells of a rectangle hold the array formula's cached values, as every writer
// writes them (Gnumeric and LibreOffice read no ss:ArrayRange at all, and show them).
TEST(ReaderDiagnostics, ArrayFormulasLeaveOutCellsWithFormulasOfTheirOwn) {
    ScratchDir const dir("array-contradictions");
    Opened o(dir, R"xml(<Worksheet ss:Name="S"><Table>
        <Row><Cell ss:ArrayRange="RC:RC[1]" ss:Formula="={10,20}"><Data ss:Type="Number">10</Data>
          </Cell><Cell ss:Formula="=1+2"><Data ss:Type="Number">3</Data></Cell></Row>
        <Row><Cell ss:ArrayRange="RC:RC[1]" ss:Formula="={10,20}"><Data ss:Type="Number">10</Data>
          </Cell><Cell ss:ArrayRange="RC:RC[1]" ss:Formula="={30,40}"/><Cell/></Row>
        <Row><Cell ss:ArrayRange="RC:R[1]C" ss:Formula="={50;60}"/></Row>
        <Row><Cell><Data ss:Type="String">cached</Data></Cell></Row>
        </Table></Worksheet>)xml");
    std::vector<std::string> const addresses = {"S!A1", "S!B1", "S!A2", "S!B2",
                                                "S!C2", "S!A3", "S!A4"};
    std::map<std::string, std::string> const live = Cells(*o.book, addresses);
    EXPECT_EQ(live, (std::map<std::string, std::string>{
                        {"S!A1", "{={ 10, 20 }} -> Number:10"},
                        {"S!B1", "=1+2 -> Number:3"},
                        {"S!A2", "{={ 10, 20 }} -> Number:10"},
                        {"S!B2", "{={ 30, 40 }} -> Number:30"},
                        {"S!C2", "{={ 30, 40 }} -> Number:40"},
                        {"S!A3", "{={ 50; 60 }} -> Number:50"},
                        {"S!A4", "{={ 50; 60 }} -> Number:60"},
                    }));
    std::string const leaves = ": SpreadsheetMLReader: the array formula over ";
    EXPECT_EQ(
        Lines(o.said.str()),
        (std::vector<std::string>{
            "S!B1" + leaves + "A1:B1 at A1 leaves out this cell, which another formula holds",
            "S!B2" + leaves + "A2:B2 at A2 leaves out this cell, which another formula holds"}));
    o.book->SaveAs(dir / "saved.xml");
    o.book->Close();
    o.app.Workbooks()->Open(dir / "saved.xml");
    EXPECT_EQ(Cells(*o.app.Workbooks()->Item(0), addresses), live);
}

// A function the engine does not have is said once in the file, at a cell that calls it (a
// filled block's first, which is parsed first), whatever its case and wherever it is called;
// the call computes #NAME?.
TEST(ReaderDiagnostics, FunctionsTheEngineLacksSaidOncePerNameAndFile) {
    ScratchDir const dir("lacking-functions");
    Opened o(dir, R"xml(<Worksheet ss:Name="S"><Table>
        <Row><Cell ss:Formula="=SUM(1)+FOO(1)"/></Row>
        <Row><Cell ss:Formula="=foo(2)+Bar()"/></Row>
        <Row><Cell ss:Formula="=FOO(RC[1])"/></Row>
        <Row><Cell ss:Formula="=FOO(RC[1])"/></Row>
        </Table></Worksheet>
        <Worksheet ss:Name="T"><Table><Row><Cell ss:Formula="=BAR(1)+LINEST(1)"/></Row>
        </Table></Worksheet>)xml");
    std::string const lacks = ", which the engine does not have";
    EXPECT_EQ(Lines(o.said.str()),
              (std::vector<std::string>{"S!A3: SpreadsheetMLReader: function FOO" + lacks,
                                        "S!A2: SpreadsheetMLReader: function Bar" + lacks,
                                        "T!A1: SpreadsheetMLReader: function LINEST" + lacks}));
    for (char const* a : {"S!A1", "S!A2", "S!A3", "S!A4", "T!A1"})
        EXPECT_EQ(Shown(*o.book, a), "Error:#NAME?") << a;
}

// A reference into another workbook reads #REF!, and each worksheet that has them says so once,
// at the first cell, with the count of the others and the first's workbook.
TEST(ReaderDiagnostics, ReferencesIntoOtherWorkbooksSaidOncePerWorksheet) {
    ScratchDir const dir("other-workbooks");
    Opened o(dir, R"xml(<Worksheet ss:Name="S"><Table>
        <Row><Cell ss:Formula="=1+2"/></Row>
        <Row><Cell ss:Formula="='[Book2.xls]Sheet1'!R1C1"/></Row>
        <Row><Cell ss:Formula="='C:\dir\[Other.xls]Data'!R1C1+1"/></Row>
        </Table></Worksheet>
        <Worksheet ss:Name="T"><Table><Row>
          <Cell ss:Formula="=SUM('[Other.xls]Data'!R1C1:R2C2)"/></Row></Table></Worksheet>)xml");
    std::string const into = ": SpreadsheetMLReader: a reference into another workbook (";
    std::string const reads = "), which the engine does not read: it reads #REF!";
    EXPECT_EQ(Lines(o.said.str()), (std::vector<std::string>{"S!A2" + into + "Book2.xls" + reads +
                                                                 ", and 1 more on the sheet",
                                                             "T!A1" + into + "Other.xls" + reads}));
    for (char const* a : {"S!A2", "S!A3", "T!A1"})
        EXPECT_EQ(Shown(*o.book, a), "Error:#REF!") << a;
}

} // namespace
