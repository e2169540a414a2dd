/*
 * Feeds small SpreadsheetML documents to the reader and compares the resulting kernel workbook,
 * and the text of any failure or diagnostic, with what is expected. Most tests wrap a body with
 * Document, read it into a new workbook with ReadText and look at cells through Shown, which takes
 * the column and then the row, both from 0. Refused files are read through Failure, which gives
 * the text of the exception. Input the reader can do without is left out and reported on the
 * stream given to SetDiagnostics, which has to be set before reading.
 */
#include "xml_fixture.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

using namespace xml_test;

namespace {

// The text goes into the XML unescaped, so a case can contain an entity and see it decoded by the
// reader.
std::string OneCell(std::string const& type, std::string const& text) {
    return Document("<Worksheet ss:Name=\"S\"><Table><Row><Cell><Data ss:Type=\"" + type + "\">" +
                    text + "</Data></Cell></Row></Table></Worksheet>");
}

// Gives the names in the workbook's own order, without sorting, so that tests can check the order
// of the sheets as well.
std::vector<std::string> SheetNames(Kernel::Workbook const& book) {
    std::vector<std::string> names;
    for (auto const& s : book.GetWorksheets())
        names.push_back(s->GetName());
    return names;
}

TEST(Reader, FixtureFromPathAndFromMemory) {
    Kernel::Workbook fromPath, fromMemory;
    ReadPath(fromPath, FixturePath("reader.xml"));
    ReadText(fromMemory, ReadFile(FixturePath("reader.xml")));
    // Both ways of reading must give the same workbook, so each check below runs on both.
    for (Kernel::Workbook* book : {&fromPath, &fromMemory}) {
        EXPECT_EQ(SheetNames(*book), (std::vector<std::string>{"Data", "Alpha"}));
        Kernel::Worksheet& s = *book->GetWorksheet("Data");
        struct {
            unsigned column, row;
            char const* shown;
        } const cells[] = {
            {0, 0, "Number:1.5"},   {1, 0, "String:merged"}, {2, 0, "Blank:"},
            {3, 0, "Boolean:TRUE"}, {2, 2, "Number:0.12"},   {0, 3, "Number:3"},
            {1, 3, "Blank:"},       {2, 3, "Error:#DIV/0!"}, {3, 3, "String:abc"},
        };
        for (auto const& c : cells)
            EXPECT_EQ(Shown(s, c.column, c.row), c.shown) << c.column << "," << c.row;
        // The cast to a reference throws if the cell B3 holds anything but a number, so a date
        // kept as text fails here. The serial is compared as a double because its time part,
        // 13:45, has no short decimal form.
        auto const& date = dynamic_cast<Expression::number const&>(s.FindCell(1, 2)->get_value());
        EXPECT_DOUBLE_EQ(date.c_double(), 39097.572916666664);
        EXPECT_EQ(s.GetStyleID(), "s21");
        EXPECT_EQ(s.FindCell(1, 2)->GetStyleID(), "s21");
        // A cell with a named style is asked for the name, as its style ID reads empty, while an
        // unnamed style such as s21 is known by its ID.
        EXPECT_EQ(s.FindCell(2, 2)->GetStyleID(), "");
        EXPECT_EQ(s.FindCell(2, 2)->GetStyleName(false), "Money");
        Format::Styles const& styles = book->GetStyles();
        EXPECT_EQ(styles.StylesByID().size(), 3u);
        EXPECT_TRUE(styles.ItemForID("s21").GetFont().Bold().second);
        EXPECT_EQ(styles.ItemForID("Default").GetFont().FontName().second, "Arial");
        EXPECT_EQ(styles.Item("money").Parent(), "Default");
        EXPECT_EQ(styles.ItemForID("s21").usage_count, 2) << "the sheet and one cell";
        EXPECT_TRUE(book->GetDefinedNames().empty()) << "names come with formulas only";
        EXPECT_EQ(book->GetWorksheet("Alpha")->CellCount(), 0u);
        // Reading must not leave the workbook suspended, whichever way the file came in.
        EXPECT_FALSE(book->suspended());
    }
}

TEST(Reader, RowsAndCellsFollowTheirIndexes) {
    Kernel::Workbook book;
    // Positions count on from the cell before unless an index is given. In the third row, B6
    // merges two further columns, so the next cell is E6. The cell after that, F6, has no number
    // in MergeAcross, and the one that follows lands on H6.
    ReadText(book, Document(R"(<Worksheet ss:Name="S"><Table>
        <Row><Cell><Data ss:Type="Number">1</Data></Cell></Row>
        <Row ss:Index="5"><Cell ss:Index="4"><Data ss:Type="Number">2</Data></Cell></Row>
        <Row><Cell ss:Index="2" ss:MergeAcross="2"><Data ss:Type="Number">3</Data></Cell>
             <Cell><Data ss:Type="Number">4</Data></Cell>
             <Cell ss:MergeAcross="x"/>
             <Cell><Data ss:Type="Number">5</Data></Cell></Row>
        <Row ss:Index=" +8"><Cell ss:Index="3abc"><Data ss:Type="Number">6</Data></Cell></Row>
        </Table></Worksheet>)"));
    Kernel::Worksheet& s = *book.GetWorksheet("S");
    EXPECT_EQ(Shown(s, 0, 0), "Number:1");
    EXPECT_EQ(Shown(s, 3, 4), "Number:2");
    EXPECT_EQ(Shown(s, 1, 5), "Number:3");
    EXPECT_EQ(Shown(s, 4, 5), "Number:4");
    EXPECT_EQ(Shown(s, 7, 5), "Number:5") << "a MergeAcross without a number moves by 2";
    EXPECT_EQ(Shown(s, 2, 7), "Number:6") << "the numeric prefix counts";
    // Counts A1, D5, B6, E6, F6, H6 and C8. F6 counts although it is empty, while the columns
    // covered by the merge of B6 do not.
    EXPECT_EQ(s.CellCount(), 7u);
}

// One Data element, its type and text as the file gives them, and the value its cell must show.
struct DataCase {
    char const* type;
    char const* text;
    char const* shown;
};

// A value that does not fit its type becomes #N/A and does not stop the reading, except that
// Boolean text such as yes is FALSE and an empty Number is 0. Type names are matched with their
// case, so number is an unknown type. Date serials follow the 1900 system, which has a February
// 29: that day is 60, six in the morning adds 0.25, and March 1 is 61.
DataCase const dataCases[] = {
    {"Number", "", "Number:0"},
    {"Number", "12%", "Number:0.12"},
    {"Number", "-2.5e3", "Number:-2500"},
    {"Number", "abc", "Error:#N/A"},
    {"Boolean", "1", "Boolean:TRUE"},
    {"Boolean", "TRUE", "Boolean:TRUE"},
    {"Boolean", "0", "Boolean:FALSE"},
    {"Boolean", "yes", "Boolean:FALSE"},
    {"Error", "#REF!", "Error:#REF!"},
    {"Error", "#BAD!", "Error:#N/A"},
    {"String", "a &amp; b", "String:a & b"},
    {"DateTime", "1900-03-01T00:00:00.000", "Number:61"},
    {"DateTime", "1900-02-29T06:00:00.000", "Number:60.25"},
    {"DateTime", "1899-12-31T12:00:00.000", "Number:0.5"},
    {"DateTime", "2007-01-15", "Error:#N/A"},
    {"DateTime", "not-a-date-timeTnot-a-date-time", "Error:#N/A"},
    {"DateTime", "2007-02-30T00:00:00", "Error:#N/A"},
    {"number", "1", "Error:#N/A"},
    {"Text", "1", "Error:#N/A"},
};

TEST(Reader, DataValuesByType) {
    for (auto const& c : dataCases) {
        Kernel::Workbook book;
        ReadText(book, OneCell(c.type, c.text));
        EXPECT_EQ(Shown(*book.GetWorksheet("S"), 0, 0), c.shown) << c.type << " " << c.text;
    }
}

// 13:45 is 49,500 of the day's 86,400 seconds, which gives the fraction 0.572916…; the extra 750
// milliseconds do not change it. A date without a time throws here, and the table above shows that
// in a cell it ends as #N/A.
TEST(Reader, DateTimeTextToSerial) {
    EXPECT_DOUBLE_EQ(XMLReader::SpreadsheetMLReader::ParseDateTime("2007-01-15T13:45:00.000"),
                     39097.572916666664);
    EXPECT_DOUBLE_EQ(XMLReader::SpreadsheetMLReader::ParseDateTime("2007-01-15T13:45:00.750"),
                     39097.572916666664)
        << "serials count whole seconds";
    EXPECT_THROW(XMLReader::SpreadsheetMLReader::ParseDateTime("2007-01-15"), std::exception);
}

TEST(Reader, WorksheetsInDocumentOrder) {
    Kernel::Workbook book;
    // The names are in neither alphabetical nor numeric order, so any sorting on the way in would
    // show.
    ReadText(book, Document(R"(<Worksheet ss:Name="Sheet2"/><Worksheet ss:Name="Zeta"/>
        <Worksheet ss:Name="alpha"/><Worksheet ss:Name="Sheet10"/><Worksheet ss:Name="Sheet1"/>)"));
    EXPECT_EQ(SheetNames(book),
              (std::vector<std::string>{"Sheet2", "Zeta", "alpha", "Sheet10", "Sheet1"}));
}

TEST(Reader, TwoWorksheetsOfOneNameAreRefused) {
    // Names alike ignoring case: neither sheet's cells may be lost silently.
    for (char const* second : {"S", "s"}) {
        Kernel::Workbook book;
        // A sheet T stands between the two, so the second name has to be compared with all earlier
        // sheets and not just with the last one.
        std::string const text = Document(std::string(R"(<Worksheet ss:Name="S"><Table><Row>
              <Cell><Data ss:Type="Number">1</Data></Cell></Row></Table></Worksheet>
            <Worksheet ss:Name="T"/>
            <Worksheet ss:Name=")") + second +
                                          R"("><Table><Row>
              <Cell><Data ss:Type="Number">3</Data></Cell></Row></Table></Worksheet>)");
        EXPECT_EQ(Failure([&] { ReadText(book, text); }),
                  "XMLReader: duplicate worksheet name in XML file")
            << second;
    }
}

// A worksheet without a name, or with an empty one, is none that formulas or a save could
// name: the file is refused, rather than its cells joined to the sheet before or to a sheet no
// saved file could hold. So are cells in a table outside every worksheet.
TEST(Reader, WorksheetsWithoutANameAreRefused) {
    std::string const cell = R"(<Table><Row><Cell><Data ss:Type="Number">2</Data></Cell></Row>
        </Table>)";
    // The bodies cover an empty name, a missing name after a valid sheet, a missing name on the
    // first sheet, an unnamed sheet without cells, and a table inside the workbook's Names. The
    // second is the case where cells could slip into S unnoticed.
    for (std::string const& body :
         {R"(<Worksheet ss:Name="">)" + cell + "</Worksheet>",
          R"(<Worksheet ss:Name="S"/><Worksheet>)" + cell + "</Worksheet>",
          R"(<Worksheet>)" + cell + "</Worksheet>", std::string("<Worksheet/>"),
          "<Names>" + cell + "</Names>"}) {
        Kernel::Workbook book;
        EXPECT_EQ(Failure([&] { ReadText(book, Document(body)); }),
                  "XMLReader: worksheet without a name in XML file")
            << body;
    }
}

TEST(Reader, ElementsTakenByDepth) {
    Kernel::Workbook book;
    // The row inside Names is the first row of the sheet, so the row in Table becomes the second.
    // This is why its cells are looked up in row 1 below.
    ReadText(book, Document(R"(<Worksheet ss:Name="S"><Names><Row><Cell>
        <Data ss:Type="Number">7</Data></Cell></Row></Names>
        <Table><Row><Cell>outside<Data ss:Type="String">in</Data>outside</Cell>
          <Cell><Comment><Data ss:Type="String">no</Data></Comment></Cell></Row>
          <Unknown><Row><Cell><Data ss:Type="Number">9</Data></Cell></Row></Unknown>
        </Table></Worksheet>
        <Other xmlns="urn:other"><Worksheet ss:Name="Hidden"/></Other>)"));
    Kernel::Worksheet& s = *book.GetWorksheet("S");
    EXPECT_EQ(Shown(s, 0, 0), "Number:7") << "a Row inside Names is a row of the sheet";
    EXPECT_EQ(Shown(s, 0, 1), "String:in") << "text outside Data is not the cell's";
    EXPECT_EQ(Shown(s, 1, 1), "Blank:") << "a Data inside a Comment is not the cell's";
    // The three are A1, A2 and B2. B2 exists because its Cell element was read, although the Data
    // inside its comment was not.
    EXPECT_EQ(s.CellCount(), 3u) << "nothing of the unknown element";
    EXPECT_EQ(SheetNames(book), (std::vector<std::string>{"S"}));
}

TEST(Reader, StylesMayFollowTheCellsThatNameThem) {
    Kernel::Workbook book;
    // The cell names a style that the reader has not met yet, so the ID can only be resolved once
    // the later Styles are read. An ID that never turns up is a failure, as the unknown style case
    // in failures shows.
    ReadText(book, Document(R"(<Worksheet ss:Name="S"><Table><Row><Cell ss:StyleID="late">
        <Data ss:Type="Number">1</Data></Cell></Row></Table></Worksheet>
        <Styles><Style ss:ID="late"><Font ss:Italic="1"/></Style></Styles>)"));
    EXPECT_EQ(book.GetWorksheet("S")->FindCell(0, 0)->GetStyleID(), "late");
    EXPECT_EQ(book.GetStyles().ItemForID("late").usage_count, 1);
}

// A number format longer than established programs take (255 characters, however many bytes)
// is not applied: the style keeps General, and the diagnostic names the style.
TEST(Reader, NumberFormatOverTheLongestIsNotApplied) {
    // A format code and whether it is within the limit, so that the style takes it.
    struct Case {
        std::string code;
        bool applied;
    };
    // This character takes two bytes in UTF-8. 255 of them make 510 bytes and must be accepted,
    // which a limit counted in bytes would refuse.
    std::string const e = "\xC3\xA9";
    std::string e255;
    for (int i = 0; i < 255; ++i)
        e255 += e;
    Case const cases[] = {
        {std::string(255, '0'), true},
        {std::string(256, '0'), false},
        {e255, true},
        {e255 + e, false},
        {std::string(1 << 20, '#'), false},
    };
    for (Case const& c : cases) {
        // The diagnostic gives the style's name if it has one and its ID otherwise, so each code
        // is tried both ways.
        for (bool named : {false, true}) {
            Kernel::Workbook book;
            std::ostringstream said;
            book.SetDiagnostics(&said);
            ReadText(book, Document(std::string("<Styles><Style ss:ID=\"s21\"") +
                                    (named ? " ss:Name=\"Long one\"" : "") +
                                    "><Font ss:Bold=\"1\"/><NumberFormat ss:Format=\"" + c.code +
                                    "\"/></Style></Styles>"));
            Format::Style const& style = book.GetStyles().ItemForID("s21");
            std::pair<bool, std::string> const format = style.GetNumberFormat().Format();
            std::string const at = std::to_string(c.code.size()) + " bytes";
            // Only the number format is dropped; the rest of the style, here the bold font, is
            // applied in both outcomes.
            EXPECT_TRUE(style.GetFont().Bold().second) << at;
            if (c.applied) {
                EXPECT_EQ(format, std::make_pair(true, c.code)) << at;
                EXPECT_EQ(said.str(), "") << at;
            } else {
                EXPECT_FALSE(format.first) << at;
                // The length in the message is in characters, so the byte count is halved for the
                // two-byte codes: 512 bytes are reported as 256.
                EXPECT_EQ(said.str(),
                          "Styles: the number format of style " +
                              std::string(named ? "Long one" : "s21") + " is " +
                              std::to_string(c.code.size() / (c.code[0] == '\xC3' ? 2 : 1)) +
                              " characters long, more than 255; it is not applied and the style "
                              "keeps General\n\n")
                    << at;
            }
        }
    }
}

TEST(Reader, EachCellOfARunKeepsItsOwnStyle) {
    Kernel::Workbook book;
    // Cells with the same style stand next to each other, then other styles, a cell without one
    // and a style defined later come between. A reader that carried the style of the last cell
    // forward would show it here.
    ReadText(book, Document(R"(<Styles><Style ss:ID="Default" ss:Name="Normal"/>
          <Style ss:ID="s21"><Font ss:Bold="1"/></Style>
          <Style ss:ID="s22" ss:Name="Money"/></Styles>
        <Worksheet ss:Name="S"><Table><Row>
          <Cell ss:StyleID="s21"/><Cell ss:StyleID="s21"/><Cell ss:StyleID="s22"/>
          <Cell ss:StyleID="s21"/><Cell/><Cell ss:StyleID="s22"/><Cell ss:StyleID="late"/>
          <Cell ss:StyleID="s21"/></Row></Table></Worksheet>
        <Styles><Style ss:ID="late" ss:Name="Later"/></Styles>)"));
    Kernel::Worksheet& s = *book.GetWorksheet("S");
    std::string shown;
    for (unsigned c = 0; c < 8; ++c) {
        // FindCell can return null, and the loop then writes none, so a missing cell appears in
        // the comparison instead of ending the test with a crash.
        Kernel::Cell* const cell = s.FindCell(c, 0);
        shown += cell ? cell->GetStyleID() + "/" + cell->GetStyleName(false) + " " : "none ";
    }
    // The part before the slash is the ID and the part after it the name. The unnamed s21 shows
    // its ID together with Normal, the named styles show an empty ID, and the cell without a style
    // shows Normal alone.
    EXPECT_EQ(shown, "s21/Normal s21/Normal /Money s21/Normal /Normal /Money /Later s21/Normal ");
    // The first, second, fourth and eighth cells use s21, so a count of 4 shows that the repeated
    // cells are counted one by one.
    EXPECT_EQ(book.GetStyles().ItemForID("s21").usage_count, 4);
}

// Formula cells among value cells, texts repeated and new: with formulas each computes, its
// stored result unread; without, each keeps its stored result. Values after them are read.
TEST(Reader, FormulaCellsAmongValues) {
    // RC1 is column A of the same row, which holds 1, so both formulas give 2. The stored results
    // 5, seven, 9 and 11 all differ from that, which shows for each cell whether it was computed
    // or taken from the file. The text =RC1*2 comes back after other cells, so a repeat is tried
    // next to a value and next to another formula.
    std::string const text = Document(R"(<Worksheet ss:Name="S"><Table><Row>
        <Cell><Data ss:Type="Number">1</Data></Cell>
        <Cell ss:Formula="=RC1*2"><Data ss:Type="Number">5</Data></Cell>
        <Cell><Data ss:Type="String">after</Data></Cell>
        <Cell ss:Formula="=RC1*2"><Data ss:Type="String">seven</Data></Cell>
        <Cell ss:Formula="=RC1+1"><Data ss:Type="Number">9</Data></Cell>
        <Cell><Data ss:Type="Number">12.25</Data></Cell>
        <Cell ss:Formula="=RC1*2"><Data ss:Type="Number">11</Data></Cell>
        </Row></Table></Worksheet>)");
    struct {
        bool formulas;
        char const* shown;
    } const cases[] = {
        {true, "Number:1 Number:2 String:after Number:2 Number:2 Number:12.25 Number:2 "},
        {false, "Number:1 Number:5 String:after String:seven Number:9 Number:12.25 Number:11 "},
    };
    for (auto const& c : cases) {
        Kernel::Workbook book;
        ReadText(book, text, c.formulas);
        std::string shown;
        for (unsigned column = 0; column < 7; ++column)
            shown += Shown(*book.GetWorksheet("S"), column, 0) + " ";
        EXPECT_EQ(shown, c.shown) << c.formulas;
    }
}

TEST(Reader, DataTextRunsThroughItsMarkup) {
    Kernel::Workbook book;
    // The text is collected across the html:B element and gives abc. The second cell checks that
    // the end of the inner element does not end the Data or upset the reading after it.
    ReadText(book, Document(R"(<Worksheet ss:Name="S"><Table><Row>
        <Cell><Data ss:Type="String" xmlns:html="http://www.w3.org/TR/REC-html40">a<html:B>b</html:B>c</Data></Cell>
        <Cell><Data ss:Type="Number">2</Data></Cell></Row></Table></Worksheet>)"));
    EXPECT_EQ(Shown(*book.GetWorksheet("S"), 0, 0), "String:abc");
    EXPECT_EQ(Shown(*book.GetWorksheet("S"), 1, 0), "Number:2");
}

// A namespace that only begins like the workbook's is another namespace.
TEST(Reader, NamesOfOtherNamespacesAreNotRead) {
    Kernel::Workbook book;
    // The z:Index is ignored, so the first cell stays in A1. The z:Cell is no cell and takes up no
    // column. The next is a real cell whose Data has no type the reader knows, so B1 is blank, and
    // the 4 goes to C1.
    ReadText(book, Document(R"(<Worksheet ss:Name="S"><Table><Row
          xmlns:z="urn:schemas-microsoft-com:office:spreadsheet2">
        <Cell z:Index="3"><Data ss:Type="Number">1</Data></Cell>
        <z:Cell><Data ss:Type="Number">2</Data></z:Cell>
        <Cell><Data z:Type="Number">3</Data></Cell>
        <Cell><Data ss:Type="Number">4</Data></Cell></Row></Table></Worksheet>)"));
    Kernel::Worksheet& s = *book.GetWorksheet("S");
    EXPECT_EQ(Shown(s, 0, 0), "Number:1");
    EXPECT_EQ(Shown(s, 1, 0), "Blank:");
    EXPECT_EQ(Shown(s, 2, 0), "Number:4");
}

// Well-formed XML whose root is not the spreadsheet namespace's Workbook is no workbook.
TEST(Reader, RootOtherThanWorkbookFails) {
    // The roots are a Workbook in no namespace, an unrelated element, a Workbook in another
    // namespace, and the right namespace with the wrong element. Both the name and the namespace
    // have to match.
    for (char const* text :
         {"<Workbook><Worksheet Name=\"S\"/></Workbook>", "<html><body/></html>",
          "<x:Workbook xmlns:x=\"urn:schemas-microsoft-com:office:excel\"/>",
          "<Worksheet xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"/>"}) {
        Kernel::Workbook book;
        EXPECT_EQ(Failure([&] { ReadText(book, text); }),
                  "XMLReader: the XML file is not a SpreadsheetML workbook")
            << text;
        // The first text has a Worksheet inside the wrong root, and none may be left in the
        // workbook by the time the failure is reported.
        EXPECT_EQ(book.WorksheetCount(), 0u) << text;
    }
}

// Text that is not well-formed fails with expat's reason and where it found the fault.
TEST(Reader, NotWellFormedSaysWhyAndWhere) {
    // Lines and columns count from 1. In the first text, column 11 is the W of the closing
    // Workbook tag, and in the second, column 9 is the 1 that stands without quotes.
    struct Case {
        char const* text;
        char const* reason;
    } const cases[] = {
        {"<?xml version=\"1.0\"?>\n<Workbook "
         "xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\">"
         "\n <Names></Workbook>",
         "mismatched tag at line 3, column 11"},
        {"<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\">\n <Row a=1/>",
         "not well-formed (invalid token) at line 2, column 9"},
        {"", "no element found at line 1, column 1"},
    };
    for (Case const& c : cases) {
        Kernel::Workbook book;
        EXPECT_EQ(Failure([&] { ReadText(book, c.text); }),
                  std::string("XMLReader: parsing XML file failed: ") + c.reason)
            << c.text;
    }
}

// One body that must be refused: what names the case in a test message, body goes inside Document,
// and text is the whole message expected.
struct FailureCase {
    char const* what;
    char const* body;
    char const* text;
};

// The column 206 in the truncated case includes the text that Document puts before the body on the
// same line, so changing that wrapper changes the number. The mismatch is the closing Workbook
// tag, met while Row is still open.
FailureCase const failures[] = {
    {"unknown style",
     R"(<Worksheet ss:Name="S"><Table><Row><Cell ss:StyleID="s9"/></Row></Table></Worksheet>)",
     "XMLReader: reference to unavailable style ID in XML file: the cell S!A1 names \"s9\""},
    {"duplicate style", R"(<Styles><Style ss:ID="a"/><Style ss:ID="a"/></Styles>)",
     "Styles: Styles in this collection can not be duplicated by their names"},
    {"attribute in no namespace", R"(<Styles><Style ss:ID="a"><Font Bold="1"/></Style></Styles>)",
     "Font: Setting attribute to the specified name () failed."},
    {"truncated", R"(<Worksheet ss:Name="S"><Table><Row>)",
     "XMLReader: parsing XML file failed: mismatched tag at line 2, column 206"},
};

TEST(Reader, FailuresCarryTheirTexts) {
    for (auto const& c : failures) {
        Kernel::Workbook book;
        EXPECT_EQ(Failure([&] { ReadText(book, Document(c.body)); }), c.text) << c.what;
    }
}

// A cell off the grid (a row past 65,536 or of index 0, a column past 256, however the file
// reaches it) is left out, as the binary reader leaves one out: the rest opens, and a
// diagnostic names the sheet and the cell as the file counts it. A merge that reaches past the
// grid is left out and said as any merge.
TEST(Reader, CellsOffTheGridAreLeftOut) {
    // Place is how the diagnostic writes the cell, with indexes from 1. A negative row and a huge
    // one are both reported as R1099511627776. The negative merge starts in column 1 and moves on
    // by 1-5, so the next cell is said to be in column -3.
    struct {
        char const* what;
        char const* row; // between A1 and A3
        char const* place;
    } const cases[] = {
        {"row past the grid",
         R"(<Row ss:Index="65537"><Cell><Data ss:Type="Number">7</Data></Cell></Row>)", "R65537C1"},
        {"row 0", R"(<Row ss:Index="0"><Cell/></Row>)", "R0C1"},
        {"negative row", R"(<Row ss:Index="-1"><Cell/></Row>)", "R1099511627776C1"},
        {"huge row", R"(<Row ss:Index="184467440737095516170000"><Cell/></Row>)",
         "R1099511627776C1"},
        {"column past the grid",
         R"(<Row><Cell ss:Index="257"><Data ss:Type="Number">7</Data></Cell></Row>)", "R2C257"},
        {"huge merge", R"(<Row><Cell ss:MergeAcross="99999999999999999999999"/><Cell/></Row>)",
         "R2C1099511627776"},
        {"negative merge", R"(<Row><Cell ss:MergeAcross="-5"/><Cell/></Row>)", "R2C-3"},
    };
    // The tested row stands between A1 = 1 and a row with its own index 3. The fixed index lets A3
    // be found again however far the row before it ran, so a wrong position cannot spread to the
    // cells after it.
    std::string const before = R"(<Worksheet ss:Name="S"><Table>
        <Row><Cell><Data ss:Type="Number">1</Data></Cell></Row>)";
    std::string const after = R"(<Row ss:Index="3"><Cell><Data ss:Type="Number">2</Data></Cell>
        </Row></Table></Worksheet>)";
    for (auto const& c : cases) {
        Kernel::Workbook book;
        std::ostringstream said;
        book.SetDiagnostics(&said);
        ReadText(book, Document(before + c.row + after));
        Kernel::Worksheet& sheet = *book.GetWorksheetAt(0);
        EXPECT_EQ(Shown(sheet, 0, 0), "Number:1") << c.what;
        EXPECT_EQ(Shown(sheet, 0, 2), "Number:2") << c.what;
        // In the huge merge case two things are lost, the merge that starts at A2 and the cell
        // after it, and the merge is said first. The negative merge has no such message.
        std::string const merge = std::string(c.what) == "huge merge"
                                      ? "SpreadsheetMLReader: merged cells (1, the first S!A2) "
                                        "are left out\n\n"
                                      : "";
        // The whole output is compared, so a second message for the same cell fails as well as a
        // missing one.
        EXPECT_EQ(said.str(), merge + "S!" + c.place +
                                  ": SpreadsheetMLReader: a cell past the grid of 256 columns and "
                                  "65536 rows is left out\n\n")
            << c.what;
    }
}

TEST(Reader, MissingFile) {
    Kernel::Workbook book;
    EXPECT_EQ(Failure([&] { ReadPath(book, FixturePath("no-such-file.xml")); }),
              "XMLReader: file not found");
}

TEST(Reader, OpenFailuresGiveTheSystemsReason) {
    ScratchDir const dir("reader-open");
    std::filesystem::create_directories(dir / "folder.xml");
    Kernel::Workbook book;
    EXPECT_EQ(Failure([&] { ReadPath(book, dir / "folder.xml"); }),
              "XMLReader: file could not be read: Is a directory");
    // Permissions do not stop root, so the second half cannot fail as expected there. The check
    // stands after the folder case, which holds for every user and has run by then.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads a file without read permission";
    // The temporary stream closes the file at the end of the statement, before the next one takes
    // all permissions away.
    std::ofstream(dir / "locked.xml") << Document("");
    std::filesystem::permissions(dir / "locked.xml", std::filesystem::perms::none);
    EXPECT_EQ(Failure([&] { ReadPath(book, dir / "locked.xml"); }),
              "XMLReader: file could not be read: Permission denied");
}

TEST(Reader, HostileFilesFailWithTheParseText) {
    for (char const* name :
         {"hostile_truncated.xml", "hostile_external_entity.xml", "hostile_entity_expansion.xml",
          "hostile_bad_utf8.xml", "hostile_doctype.xml"}) {
        Kernel::Workbook fromPath, fromMemory;
        // The failure read from the path becomes the expected text for reading from memory, so
        // both ways must give the same reason and position.
        std::string const failure = Failure([&] { ReadPath(fromPath, FixturePath(name)); });
        // A result of 0 from rfind with a start of 0 means that the text begins with these words.
        // The reason after them depends on the file and is not fixed here.
        EXPECT_EQ(failure.rfind("XMLReader: parsing XML file failed: ", 0), 0u) << failure;
        EXPECT_NE(failure.find(" at line "), std::string::npos) << failure;
        EXPECT_EQ(Failure([&] { ReadText(fromMemory, ReadFile(FixturePath(name))); }), failure)
            << name;
    }
    // Counts past every bound: the cell is left out, said, and the file opens.
    Kernel::Workbook book;
    std::ostringstream said;
    book.SetDiagnostics(&said);
    // Failure returns these words when nothing was thrown, so this line asserts that the file
    // opens.
    EXPECT_EQ(Failure([&] { ReadPath(book, FixturePath("hostile_huge_counts.xml")); }),
              "no exception");
    EXPECT_EQ(said.str(), "Sheet1!R1099511627776C1: SpreadsheetMLReader: a cell past the grid of "
                          "256 columns and 65536 rows is left out\n\n");
}

} // namespace
