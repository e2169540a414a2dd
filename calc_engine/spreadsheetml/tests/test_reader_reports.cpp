// What the SpreadsheetML reader reports to its sink, seen without a kernel.
#include "recording_sink.hpp"
#include "xml_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

using namespace xml_test;

namespace {

using Lines = std::vector<std::string>;

Lines Reports(std::string const& body, bool formulas) {
    loader_testing::RecordingSink sink(formulas);
    XMLReader::SpreadsheetMLReader("").ReadText(Document(body), sink);
    return sink.log;
}

// Styles with their properties and names come as they stand in the document; a sheet's
// table style and a cell's style by the file's ID, defined before or after. A cell is given
// when the next one starts (or the document ends): its formula, an array formula with its
// range as written, or (without formulas) its cached value.
TEST(ReaderReports, DocumentInOrder) {
    std::string const body = R"(<Styles>
          <Style ss:ID="Default" ss:Name="Normal"><Font ss:FontName="Arial"/></Style>
          <Style ss:ID="s21" ss:Parent="Default"><Alignment ss:Horizontal="Center"/>
            <Borders><Border ss:Position="Top" ss:LineStyle="Continuous"/></Borders></Style>
        </Styles>
        <Names><NamedRange ss:Name="Total" ss:RefersTo="=S!R1C1:R2C1"/></Names>
        <Worksheet ss:Name="S"><Names><NamedRange ss:Name="Own" ss:RefersTo="=R1C2"/></Names>
        <Table ss:StyleID="s21"><Row>
          <Cell ss:StyleID="s21"><Data ss:Type="Number">1</Data></Cell>
          <Cell ss:Index="3" ss:MergeAcross="1" ss:Formula="=RC1*2">
            <Data ss:Type="Number">2</Data></Cell>
          <Cell ss:Formula="=RC1+1" ss:ArrayRange="RC:R[1]C" ss:StyleID="late">
            <Data ss:Type="Number">9</Data></Cell></Row>
          <Row ss:Index="4"><Cell><Data ss:Type="String">a</Data></Cell>
            <Cell ss:Formula="=1/0"><Data ss:Type="Error">#DIV/0!</Data></Cell></Row>
        </Table></Worksheet>
        <Styles><Style ss:ID="late"><NumberFormat ss:Format="0.00"/></Style></Styles>)";
    Lines const head = {"style Default 'Normal' parent ''",
                        "  font FontName=Arial",
                        "style s21 '' parent 'Default'",
                        "  alignment Horizontal=Center",
                        "  border Position=Top LineStyle=Continuous",
                        "name Total =S!R1C1:R2C1",
                        "sheet S",
                        "name S!Own =R1C2",
                        "sheet style 'S' s21",
                        "S!A1 Number 1",
                        "S!A1 style s21"};
    auto const with = [&](Lines const& c1, Lines const& e1, Lines const& b4) {
        Lines lines = head;
        for (Lines const* part : {&c1, &e1})
            lines.insert(lines.end(), part->begin(), part->end());
        lines.insert(lines.end(), {"S!E1 style late", "S!A4 String a",
                                   "SpreadsheetMLReader: merged cells (1, the first S!C1) are "
                                   "left out",
                                   "style late '' parent ''", "  number format Format=0.00"});
        lines.insert(lines.end(), b4.begin(), b4.end());
        lines.push_back("finish");
        return lines;
    };
    EXPECT_EQ(Reports(body, true),
              with({"S!C1 formula =RC1*2"}, {"S!E1 array RC:R[1]C =RC1+1"}, {"S!B4 formula =1/0"}));
    EXPECT_EQ(Reports(body, false),
              with({"S!C1 Number 2"}, {"S!E1 Number 9"}, {"S!B4 Error #DIV/0!"}));
}

// A style's properties reach the sink as typed records, every attribute of an element read
// (whatever its namespace), and nothing before the first style. A cell's style the file never
// defines fails the read before the sink is finished.
TEST(ReaderReports, StylePropertiesAndUndefinedStyles) {
    std::string const body = R"(<Styles><Font ss:Bold="1"/>
          <Style ss:ID="s1"><Font ss:Bold="1" x:Family="Swiss" ss:Size="12"/>
            <Interior ss:Color="#FF0000" ss:Pattern="Solid"/><Protection ss:Protected="0"/>
            <Borders><Border ss:Position="Bottom" ss:Weight="2"/></Borders></Style>
        </Styles>)";
    EXPECT_EQ(Reports(body, true),
              (Lines{"style s1 '' parent ''", "  font Bold=1 Size=12 Family=Swiss",
                     "  interior Color=#FF0000 Pattern=Solid", "  protection Protected=0",
                     "  border Position=Bottom Weight=2", "finish"}));

    // The failure names the first cell, in document order, that names a style the file never
    // defines, and the ID it names; styles may be defined after the cells.
    struct {
        char const* body;
        char const* said;
    } const undefined[] = {
        {R"(<Worksheet ss:Name="S"><Table><Row><Cell ss:StyleID="s1"/><Cell ss:StyleID="s9"/>
          </Row></Table></Worksheet><Styles><Style ss:ID="s1"/></Styles>)",
         "the cell S!B1 names \"s9\""},
        {R"(<Styles><Style ss:ID="s1"/></Styles><Worksheet ss:Name="S"><Table><Row>
          <Cell ss:StyleID="s1"/></Row></Table></Worksheet><Worksheet ss:Name="Two words">
          <Table><Row ss:Index="7"><Cell ss:Index="3" ss:StyleID="s1"/><Cell ss:StyleID="x 1"/>
          <Cell ss:StyleID="x 1"/><Cell ss:StyleID="s8"/></Row></Table></Worksheet>)",
         "the cell 'Two words'!D7 names \"x 1\""},
        {R"(<Worksheet ss:Name="S"><Table><Row ss:Index="3"><Cell ss:StyleID="&lt;b&gt;">
          <Data ss:Type="Number">1</Data></Cell></Row></Table></Worksheet>)",
         "the cell S!A3 names \"<b>\""},
    };
    for (auto const& c : undefined) {
        loader_testing::RecordingSink sink;
        EXPECT_EQ(
            Failure([&] { XMLReader::SpreadsheetMLReader("").ReadText(Document(c.body), sink); }),
            std::string("XMLReader: reference to unavailable style ID in XML file: ") + c.said);
        EXPECT_EQ(std::count(sink.log.begin(), sink.log.end(), "finish"), 0);
    }
    // A long ID is quoted by its first 200 characters, as every failure quotes a text.
    loader_testing::RecordingSink sink;
    std::string const id(100000, 'x');
    EXPECT_EQ(Failure([&] {
                  XMLReader::SpreadsheetMLReader("").ReadText(
                      Document(R"(<Worksheet ss:Name="S"><Table><Row><Cell ss:StyleID=")" + id +
                               R"("/></Row></Table></Worksheet>)"),
                      sink);
              }),
              "XMLReader: reference to unavailable style ID in XML file: the cell S!A1 names \"" +
                  std::string(200, 'x') + "...\"");
}

// The cells of a sheet off the grid are left out with one diagnostic, given after the sheet's
// cells, naming the first as the file counts it and counting the others; each sheet its own.
TEST(ReaderReports, CellsOffTheGridAreOneDiagnosticASheet) {
    std::string const body = R"(<Worksheet ss:Name="S"><Table>
          <Row><Cell><Data ss:Type="Number">1</Data></Cell><Cell ss:Index="300"/>
            <Cell><Data ss:Type="Number">2</Data></Cell></Row>
          <Row ss:Index="70000"><Cell ss:Formula="=1"/></Row>
          <Row ss:Index="3"><Cell><Data ss:Type="Number">3</Data></Cell></Row></Table></Worksheet>
        <Worksheet ss:Name="My data"><Table><Row ss:Index="65537"><Cell/></Row></Table></Worksheet>
        <Worksheet ss:Name="T"><Table><Row ss:Index="65536"><Cell ss:Index="256"/></Row></Table>
        </Worksheet>)";
    std::string const past = "a cell past the grid of 256 columns and 65536 rows is left out";
    for (bool formulas : {false, true})
        EXPECT_EQ(Reports(body, formulas),
                  (Lines{"sheet S", "S!A1 Number 1", "S!A3 Number 3",
                         "S!R1C300: SpreadsheetMLReader: " + past + ", and 2 more on the sheet",
                         "sheet My data", "'My data'!R65537C1: SpreadsheetMLReader: " + past,
                         "sheet T", "finish"}))
            << formulas;
}

// Merged cells and hyperlinks are not kept: each worksheet that has them says so once, with
// how many cells carry them and the first; a merge of nothing and an empty link are none.
TEST(ReaderReports, MergedCellsAndHyperlinksSaidOncePerWorksheet) {
    std::string const body = R"(<Worksheet ss:Name="S"><Table>
          <Row><Cell ss:MergeAcross="0" ss:MergeDown="0" ss:HRef=""/>
            <Cell ss:MergeDown="1" ss:MergeAcross="0"><Data ss:Type="Number">1</Data></Cell>
            <Cell ss:HRef="https://example.org/"/></Row>
          <Row ss:Index="3"><Cell ss:Index="4" ss:MergeAcross="2" ss:HRef="#S!A1"/></Row>
        </Table></Worksheet>
        <Worksheet ss:Name="My Sheet"><Table><Row>
          <Cell ss:Index="3" ss:HRef="mailto:a@example.org"/></Row></Table></Worksheet>
        <Worksheet ss:Name="Plain"><Table><Row><Cell ss:MergeAcross="0"/></Row>
        </Table></Worksheet>)";
    Lines const said = Reports(body, true);
    Lines reports;
    std::copy_if(said.begin(), said.end(), std::back_inserter(reports),
                 [](std::string const& line) { return line.rfind("SpreadsheetMLReader", 0) == 0; });
    EXPECT_EQ(reports, (Lines{"SpreadsheetMLReader: merged cells (2, the first S!B1) and "
                              "hyperlinks (2, the first S!C1) are left out",
                              "SpreadsheetMLReader: hyperlinks (1, the first 'My Sheet'!C1) are "
                              "left out"}));
    // Said where the worksheet ends: before the next one's cells.
    auto const at = [&](std::string const& line) {
        return std::find(said.begin(), said.end(), line) - said.begin();
    };
    EXPECT_LT(at(reports[0]), at("sheet My Sheet"));
}

// A merge that runs past the grid is left out and said like any other: from the last column,
// from the last row, and past both.
TEST(ReaderReports, MergesPastTheGridAreSaid) {
    std::string const body = R"(<Worksheet ss:Name="S"><Table>
          <Row><Cell ss:Index="255" ss:MergeAcross="5"><Data ss:Type="Number">1</Data></Cell></Row>
          <Row ss:Index="65535"><Cell ss:MergeDown="3"/><Cell ss:Index="256" ss:MergeAcross="1"
            ss:MergeDown="1"/></Row></Table></Worksheet>)";
    Lines const said = Reports(body, true);
    EXPECT_EQ(std::count(said.begin(), said.end(),
                         "SpreadsheetMLReader: merged cells (3, the first S!IU1) are left out"),
              1);
}

// Cells in a table outside every worksheet (directly in the workbook, in an element the
// workbook does not know, in the workbook's names after a worksheet) have no sheet: the read
// fails as for a worksheet without a name, rather than dropping them or joining them to the
// worksheet before.
TEST(ReaderReports, TablesOutsideEveryWorksheetFailTheRead) {
    std::string const table = R"(<Table><Row><Cell><Data ss:Type="Number">2</Data></Cell></Row>
        </Table>)";
    std::string const sheet = R"(<Worksheet ss:Name="S"><Table/></Worksheet>)";
    for (std::string const& body :
         {table, sheet + table, "<Unknown>" + table + "</Unknown>",
          sheet + "<Unknown>" + table + "</Unknown>", sheet + "<Names>" + table + "</Names>",
          sheet + "<Styles>" + table + "</Styles>"}) {
        loader_testing::RecordingSink sink;
        EXPECT_EQ(
            Failure([&] { XMLReader::SpreadsheetMLReader("").ReadText(Document(body), sink); }),
            "XMLReader: worksheet without a name in XML file")
            << body;
    }
    // A table in another namespace is none of the workbook's.
    EXPECT_EQ(Reports(sheet + R"(<o:Table xmlns:o="urn:other"><Row/></o:Table>)", true),
              (Lines{"sheet S", "finish"}));
}

} // namespace
