// Defined names through files: constants, formulas and references compute where a formula
// names them, follow what they read, and save again; a worksheet's own names come first on
// that worksheet.
#include "xml_fixture.hpp"

#include <orvex/interface/interface.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace xml_test;
using namespace Orvex::Spreadsheet::Expression;

namespace {

// S!A1 = 10; each row's B cell holds a formula that names names.
std::string const namesBook = Document(R"x(<Names>
    <NamedRange ss:Name="Tax" ss:RefersTo="=0.19"/>
    <NamedRange ss:Name="Double" ss:RefersTo="=S!R1C1*2"/>
    <NamedRange ss:Name="AQuad" ss:RefersTo="=Double*2"/>
    <NamedRange ss:Name="Cell" ss:RefersTo="=S!R1C1"/>
    <NamedRange ss:Name="Alias" ss:RefersTo="=Cell+1"/>
    <NamedRange ss:Name="Self" ss:RefersTo="=Self+1"/>
    <NamedRange ss:Name="Ping" ss:RefersTo="=Pong"/>
    <NamedRange ss:Name="Pong" ss:RefersTo="=Ping*2"/>
    <NamedRange ss:Name="UsesCircle" ss:RefersTo="=Ping+1"/>
    <NamedRange ss:Name="Broken" ss:RefersTo="=((("/>
    <NamedRange ss:Name="Greeting" ss:RefersTo="=&quot;Hi &quot;&amp;S!R1C1"/>
    <NamedRange ss:Name="Rows" ss:RefersTo="=S!R1C1:R2C1"/>
    <NamedRange ss:Name="Total" ss:RefersTo="=SUM(Rows)"/>
    <NamedRange ss:Name="Back" ss:RefersTo="=S!R1C2"/>
    <NamedRange ss:Name="Clock" ss:RefersTo="=NOW()"/>
    <NamedRange ss:Name="Later" ss:RefersTo="=Clock+1"/>
    <NamedRange ss:Name="Same" ss:RefersTo="=Rows"/>
    <NamedRange ss:Name="SameCell" ss:RefersTo="=Cell"/>
  </Names>
  <Worksheet ss:Name="S"><Table>
    <Row><Cell><Data ss:Type="Number">10</Data></Cell><Cell ss:Formula="=RC[-1]*Tax"/></Row>
    <Row><Cell><Data ss:Type="Number">5</Data></Cell><Cell ss:Formula="=Double"/></Row>
    <Row><Cell ss:Index="2" ss:Formula="=AQuad"/></Row>
    <Row><Cell ss:Index="2" ss:Formula="=Alias"/></Row>
    <Row><Cell ss:Index="2" ss:Formula="=Self"/></Row>
    <Row><Cell ss:Index="2" ss:Formula="=UsesCircle"/></Row>
    <Row><Cell ss:Index="2" ss:Formula="=Broken"/></Row>
    <Row><Cell ss:Index="2" ss:Formula="=Greeting"/></Row>
    <Row><Cell ss:Index="2" ss:Formula="=Total+Double"/></Row>
    <Row><Cell ss:Index="2" ss:Formula="=Back+1"/></Row>
    <Row><Cell ss:Index="2" ss:Formula="=Later"/></Row>
    <Row><Cell ss:Index="2" ss:Formula="=SUM(Same)+SameCell"/></Row>
  </Table></Worksheet>)x");

// One row of a table of expected cells. The address carries its sheet, as in S!B1, and the value
// is what Shown gives for the cell, type and text together, so the error Error:#REF! cannot pass
// for a string of the same letters.
struct Expected {
    char const* address;
    char const* value; // "Type:text"
};

// The same table is checked in several states of a book, so the message carries the address and
// also when, which tells a cell that was wrong as read from one that went wrong after a change or
// a reopen. EXPECT_EQ does not stop the loop, so one run shows all the cells that differ.
void ExpectValues(Interface::Workbook& book, std::vector<Expected> const& rows,
                  std::string const& when) {
    for (Expected const& row : rows)
        EXPECT_EQ(Shown(book, row.address), row.value) << row.address << " " << when;
}

// The names as the collection lists them.
std::vector<std::string> Listed(Interface::Workbook& book) {
    // Keeps the order of the collection, since the tests compare the whole list: the workbook's
    // names come first under their bare names, then those of a worksheet with the sheet in front,
    // as in Sheet1!MyRange.
    std::vector<std::string> listed;
    for (int i = 0; i < book.Names()->Count(); ++i)
        listed.push_back(book.Names()->Item(i)->name());
    return listed;
}

// Returns the path it wrote to, so that a test can write and open a file in one expression. The
// text goes out as it stands, so characters special to XML must already be escaped in it.
std::string Write(ScratchDir const& dir, std::string const& name, std::string const& text) {
    std::string const path = dir / name;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path reaches the reader.
    std::ofstream(path) << text;
    return path;
}

} // namespace

// Takes one book through three states: as read, after S!A1 goes from 10 to 4, and reopened from
// its own save. The reopened copy is held against the table of the changed state, so the save must
// carry the new value as well as the names.
TEST(Names, EveryKindComputesFollowsItsCellsAndSavesAgain) {
    ScratchDir const dir("names-kinds");
    Interface::Application app;
    std::ostringstream said;
    app.SetDiagnostics(&said);
    app.Workbooks()->Open(Write(dir, "book.xml", namesBook));
    Interface::Workbook* book = app.Workbooks()->Item(0);
    // With A1 = 10 and A2 = 5: Tax gives 10*0.19 = 1.9, AQuad goes through Double to 10*2*2 = 40,
    // Total+Double is 15+20 = 35, Back+1 reads B1 for 1.9+1 = 2.9, and SUM(Same)+SameCell is 15+10
    // = 25. Names on a circle, and a name that uses one, give #REF!, while a name that could not
    // be parsed gives #NAME?. B11 is left out because its value is the time of day.
    std::vector<Expected> const first = {
        {"S!B1", "Number:1.9"},   {"S!B2", "Number:20"},    {"S!B3", "Number:40"},
        {"S!B4", "Number:11"},    {"S!B5", "Error:#REF!"},  {"S!B6", "Error:#REF!"},
        {"S!B7", "Error:#NAME?"}, {"S!B8", "String:Hi 10"}, {"S!B9", "Number:35"},
        {"S!B10", "Number:2.9"},  {"S!B12", "Number:25"},
    };
    ExpectValues(*book, first, "as read");
    // The unparsable name does not stop the file from opening. It is reported with its text, and
    // it still counts among the 18 names below.
    EXPECT_NE(said.str().find("FormulaParser: error in defined name, =((("), std::string::npos);
    // Every name is listed; a cell that reads NOW() through names computes before every read.
    EXPECT_EQ(book->Names()->Count(), 18);
    // The volatile mark is not visible through the interface calls used here, so the test asks the
    // kernel workbook behind the same book.
    Kernel::Workbook& kernel = book->GetKernel();
    // GetCell takes the column and then the row, both from 0, so (1, 10) is B11, which reaches
    // NOW() through Later and then Clock. The cell above it, B10, also reads through a name but
    // must not be marked, or it would be computed again without need.
    EXPECT_TRUE(kernel.IsVolatile(kernel.GetWorksheet("S")->GetCell(1, 10)));
    EXPECT_FALSE(kernel.IsVolatile(kernel.GetWorksheet("S")->GetCell(1, 9)));
    // A change reaches the cells that read it through names.
    auto_range value(1, 1);
    value(0, 0) = expression_ptr(new number(4));
    book->Range("S!A1").Value(value);
    // With A1 = 4, Tax gives 0.76, AQuad 4*2*2 = 16, Total+Double 9+8 = 17, and B10 follows B1 at
    // one remove to 1.76. B5 stays in the table to show that a change elsewhere does not turn the
    // circle into a number.
    std::vector<Expected> const changed = {
        {"S!B1", "Number:0.76"},  {"S!B2", "Number:8"},    {"S!B3", "Number:16"},
        {"S!B4", "Number:5"},     {"S!B8", "String:Hi 4"}, {"S!B9", "Number:17"},
        {"S!B10", "Number:1.76"}, {"S!B5", "Error:#REF!"}, {"S!B12", "Number:13"},
    };
    ExpectValues(*book, changed, "after the change");
    // Saved, every name keeps its text, and the copy computes alike.
    book->SaveAs(dir / "again.xml");
    std::string const saved = ReadFile(dir / "again.xml");
    // The texts are looked for in their escaped form, as the file holds them. Broken and Self
    // matter most here: neither has a value to rebuild a formula from, so the text given in the
    // file has to survive by itself.
    for (char const* text :
         {"ss:Name=\"Tax\" ss:RefersTo=\"=0.19\"", "ss:Name=\"Broken\" ss:RefersTo=\"=(((\"",
          "ss:Name=\"Self\" ss:RefersTo=\"=Self+1\"",
          "ss:Name=\"Double\" ss:RefersTo=\"=S!R1C1*2\"",
          "ss:Name=\"Greeting\" ss:RefersTo=\"=&quot;Hi &quot;&amp;S!R1C1\""})
        EXPECT_NE(saved.find(text), std::string::npos) << text;
    // A second application opens the copy, so nothing computed for the first book can stand in for
    // what the file holds.
    Interface::Application other;
    other.Workbooks()->Open(dir / "again.xml");
    ExpectValues(*other.Workbooks()->Item(0), changed, "reopened");
}

// A name whose text cannot be parsed is said in the words of the one who wrote it: what is
// wrong, and no word of the program's inside.
TEST(Names, UnparsableNamesAreSaidInTheUsersWords) {
    // Builds 65 calls of ABS around a 1, one more than the 64 levels the message allows.
    std::string deep = "1";
    for (int i = 0; i < 65; ++i)
        deep = "ABS(" + deep + ")";
    // A name's text is R1C1, which may spell its references up to 16 times longer.
    std::string const longest = "=1+" + std::string(16 * 8192, '1');
    // Each text is put inside an XML attribute, so the unclosed string is written with &quot; and
    // reaches the parser as a plain quote. The longest text has 131,072 ones after its first three
    // characters, which puts it just past 16 times 8,192, while the message still speaks of the
    // 8,192 characters a user knows.
    struct {
        std::string text;
        char const* said;
    } const cases[] = {
        {"=(((", "not a formula"},
        {"=SUM(1", "not a formula"},
        {"=1*/2", "not a formula"},
        {"=,1", "not a formula"},
        {"=&quot;open", "not a formula"},
        {"=" + deep, "calls nested too deeply (over 64 levels)"},
        {longest, "formula text too long (over 8,192 characters)"},
    };
    // Each case has its own directory, application and stream, so that what was said about one
    // name cannot be mixed with another.
    for (auto const& c : cases) {
        ScratchDir const dir("names-said");
        Interface::Application app;
        std::ostringstream said;
        app.SetDiagnostics(&said);
        app.Workbooks()->Open(
            Write(dir, "book.xml",
                  Document("<Names><NamedRange ss:Name=\"Bad\" ss:RefersTo=\"" + c.text +
                           "\"/></Names>" + "<Worksheet ss:Name=\"S\"><Table/></Worksheet>")));
        std::string const text = said.str();
        std::size_t const line = text.find('\n');
        // If nothing was said there is no newline, and substr would throw on npos. ASSERT_NE ends
        // the test before that.
        ASSERT_NE(line, std::string::npos) << c.text;
        // The 39 characters compared are the fixed words up to and including the equals sign with
        // which each of the texts begins. The formula itself is not compared, as one of them is
        // over 131,000 characters long.
        EXPECT_EQ(text.substr(0, 39), "FormulaParser: error in defined name, =") << c.text;
        // Compares everything from the end of the first line to the end of the output, so any
        // further line, such as an internal token name, makes the case fail.
        EXPECT_EQ(text.substr(line), std::string("\n") + c.said + "\n\n") << c.text;
    }
}

// A chain of names of any length computes, from its far end.
TEST(Names, LongChainsComputeWithoutRecursion) {
    // Step0 is Step1+1, Step1 is Step2+1, and so on to Step10000, which is S!A1. With A1 = 1 the
    // 10,000 additions give 10,001 in B1, and with A1 = 2 they give 10,002. An evaluation that
    // called itself once for each name would go 10,000 levels deep here, both at the first read
    // and after the change.
    constexpr int length = 10000;
    std::string names = "<Names>";
    for (int i = 0; i < length; ++i)
        names += "<NamedRange ss:Name=\"Step" + std::to_string(i) + "\" ss:RefersTo=\"=Step" +
                 std::to_string(i + 1) + "+1\"/>";
    // The last name closes the chain with a cell instead of another name. Without it Step9999
    // would use a name that does not exist.
    names += "<NamedRange ss:Name=\"Step" + std::to_string(length) +
             "\" ss:RefersTo=\"=S!R1C1\"/></Names>";
    ScratchDir const dir("names-chain");
    Interface::Application app;
    app.Workbooks()->Open(
        Write(dir, "chain.xml", Document(names + R"(<Worksheet ss:Name="S"><Table><Row>
                  <Cell><Data ss:Type="Number">1</Data></Cell><Cell ss:Formula="=Step0"/>
                  </Row></Table></Worksheet>)")));
    Interface::Workbook& book = *app.Workbooks()->Item(0);
    EXPECT_EQ(Shown(book, "S!B1"), "Number:" + std::to_string(length + 1));
    auto_range value(1, 1);
    value(0, 0) = expression_ptr(new number(2));
    book.Range("S!A1").Value(value);
    EXPECT_EQ(Shown(book, "S!B1"), "Number:" + std::to_string(length + 2));
}

// Sheet1 and Sheet2 each define MyRange; the workbook's MyRange is Sheet2's A1:A2 too.
std::string const localBook = Document(R"x(<Names>
    <NamedRange ss:Name="MyRange" ss:RefersTo="=Sheet2!R1C1:R2C1"/>
    <NamedRange ss:Name="Rate" ss:RefersTo="=2"/>
  </Names>
  <Worksheet ss:Name="Sheet1">
    <Names>
      <NamedRange ss:Name="MyRange" ss:RefersTo="=Sheet1!R1C1:R2C1"/>
      <NamedRange ss:Name="Scaled" ss:RefersTo="=SUM(MyRange)*Rate"/>
    </Names>
    <Table>
    <Row><Cell><Data ss:Type="Number">20</Data></Cell><Cell ss:Formula="=SUM(MyRange)"/></Row>
    <Row><Cell><Data ss:Type="Number">7</Data></Cell><Cell ss:Formula="=Scaled"/></Row>
  </Table></Worksheet>
  <Worksheet ss:Name="Sheet2"><Table>
    <Row><Cell><Data ss:Type="Number">30</Data></Cell><Cell ss:Formula="=SUM(MyRange)"/></Row>
    <Row><Cell><Data ss:Type="Number">44</Data></Cell><Cell ss:Formula="=Scaled"/></Row>
  </Table></Worksheet>)x");

// The range names tell the lookups apart by their sums. Sheet1 finds its own MyRange, 20+7 = 27,
// and Scaled makes 27*2 = 54 of it with the workbook's Rate. Sheet2 has no names of its own in
// this file, so it falls back to the workbook's MyRange, 30+44 = 74.
TEST(Names, AWorksheetsOwnNamesComeFirstOnIt) {
    ScratchDir const dir("names-local");
    Interface::Application app;
    app.Workbooks()->Open(Write(dir, "local.xml", localBook));
    std::vector<Expected> const expected = {
        {"Sheet1!B1", "Number:27"},
        {"Sheet1!B2", "Number:54"},
        {"Sheet2!B1", "Number:74"},
        {"Sheet2!B2", "Error:#NAME?"}, // Sheet1's own name is not seen here
    };
    Interface::Workbook* book = app.Workbooks()->Item(0);
    ExpectValues(*book, expected, "as read");
    EXPECT_EQ(Listed(*book),
              (std::vector<std::string>{"MyRange", "Rate", "Sheet1!MyRange", "Sheet1!Scaled"}));
    // The item is asked for with its sheet in front. The bare MyRange is the workbook's name and
    // refers to Sheet2, so the sheet of the range shows which of the two was found.
    Interface::Range const own = book->Names()->Item("Sheet1!MyRange")->Range();
    EXPECT_EQ(own.Worksheet()->Name(), "Sheet1");
    // Saved inside its worksheet, and read back as that worksheet's.
    book->SaveAs(dir / "again.xml");
    std::string const saved = ReadFile(dir / "again.xml");
    // The place of the name in the file decides whose it is when read back, so the test checks
    // that Scaled stands after the start of Sheet1 and before its Table. Were Scaled missing, find
    // would give npos, which passes the first comparison but fails the second.
    std::size_t const sheet1 = saved.find("<Worksheet ss:Name=\"Sheet1\"");
    std::size_t const local = saved.find("ss:Name=\"Scaled\"");
    ASSERT_NE(sheet1, std::string::npos);
    EXPECT_GT(local, sheet1);
    EXPECT_LT(local, saved.find("<Table", sheet1));
    Interface::Application other;
    other.Workbooks()->Open(dir / "again.xml");
    ExpectValues(*other.Workbooks()->Item(0), expected, "reopened");
}

// A formula names another worksheet's own name by that sheet: Sheet1!MyRange, 'My Sheet'!Tax;
// the empty sheet names the workbook's where the worksheet's own hides it: ''!Rate.
std::string const qualifiedBook = Document(R"x(<Names>
    <NamedRange ss:Name="Rate" ss:RefersTo="=2"/>
    <NamedRange ss:Name="Twice" ss:RefersTo="=SUM(Sheet1!MyRange)*Rate"/>
  </Names>
  <Worksheet ss:Name="Sheet1">
    <Names>
      <NamedRange ss:Name="MyRange" ss:RefersTo="=Sheet1!R1C1:R2C1"/>
      <NamedRange ss:Name="Rate" ss:RefersTo="=10"/>
    </Names>
    <Table>
    <Row><Cell><Data ss:Type="Number">20</Data></Cell><Cell ss:Formula="=SUM(Sheet1!MyRange)"/></Row>
    <Row><Cell><Data ss:Type="Number">7</Data></Cell><Cell ss:Formula="=''!Rate+Rate"/></Row>
  </Table></Worksheet>
  <Worksheet ss:Name="My Sheet">
    <Names>
      <NamedRange ss:Name="MyRange" ss:RefersTo="='My Sheet'!R1C1"/>
      <NamedRange ss:Name="Tax" ss:RefersTo="=0.5"/>
    </Names>
    <Table><Row><Cell><Data ss:Type="Number">5</Data></Cell></Row></Table>
  </Worksheet>
  <Worksheet ss:Name="Use"><Table>
    <Row><Cell ss:Formula="=SUM(Sheet1!MyRange)"/></Row>
    <Row><Cell ss:Formula="='My Sheet'!MyRange*2"/></Row>
    <Row><Cell ss:Formula="='My Sheet'!Tax*4"/></Row>
    <Row><Cell ss:Formula="=Twice"/></Row>
    <Row><Cell ss:Formula="=Sheet1!Nope"/></Row>
    <Row><Cell ss:Formula="=NoSheet!MyRange"/></Row>
    <Row><Cell ss:Formula="=MyRange"/></Row>
  </Table></Worksheet>)x");

TEST(Names, ASheetQualifiedNameIsThatSheetsOwn) {
    ScratchDir const dir("names-qualified");
    Interface::Application app;
    app.Workbooks()->Open(Write(dir, "qualified.xml", qualifiedBook));
    Interface::Workbook* book = app.Workbooks()->Item(0);
    // Sheet1!B2 adds the workbook's Rate and the sheet's own, 2+10 = 12. Use!A4 is 27*2 = 54,
    // because Twice belongs to the workbook and so takes Rate there; with Sheet1's Rate it would
    // be 270. The last three cells ask for a name the sheet lacks, for a sheet the book lacks, and
    // for an unqualified name that only other sheets have, and all give #NAME?.
    std::vector<Expected> const expected = {
        {"Sheet1!B1", "Number:27"}, {"Sheet1!B2", "Number:12"}, {"Use!A1", "Number:27"},
        {"Use!A2", "Number:10"},    {"Use!A3", "Number:2"},     {"Use!A4", "Number:54"},
        {"Use!A5", "Error:#NAME?"}, {"Use!A6", "Error:#NAME?"}, {"Use!A7", "Error:#NAME?"},
    };
    ExpectValues(*book, expected, "as read");
    // Quotes stay around a sheet name with a space and are not added to one without. The two names
    // that resolve to nothing keep their text too, so the formulas can still find them later.
    std::vector<std::pair<char const*, char const*>> const texts = {
        {"Sheet1!B1", "=SUM(Sheet1!MyRange)"}, {"Sheet1!B2", "=''!Rate+Rate"},
        {"Use!A1", "=SUM(Sheet1!MyRange)"},    {"Use!A2", "='My Sheet'!MyRange*2"},
        {"Use!A3", "='My Sheet'!Tax*4"},       {"Use!A5", "=Sheet1!Nope"},
        {"Use!A6", "=NoSheet!MyRange"},
    };
    for (auto const& [cell, text] : texts)
        EXPECT_EQ(book->Range(cell).Formula(), text) << cell;
    // Written in A1 text, as read.
    book->Range("Use!B1").Formula("='My Sheet'!Tax+SUM(Sheet1!MyRange)");
    // The host's formula mixes both sheets: 0.5 from Tax and 20+7 from MyRange give 27.5.
    EXPECT_EQ(Shown(*book, "Use!B1"), "Number:27.5");
    EXPECT_EQ(book->Range("Use!B1").Formula(), "='My Sheet'!Tax+SUM(Sheet1!MyRange)");
    // Saved and reopened alike.
    book->SaveAs(dir / "again.xml");
    std::string const saved = ReadFile(dir / "again.xml");
    EXPECT_NE(saved.find("ss:Formula=\"=SUM(Sheet1!MyRange)\""), std::string::npos);
    EXPECT_NE(saved.find("ss:RefersTo=\"=SUM(Sheet1!MyRange)*Rate\""), std::string::npos);
    Interface::Application other;
    other.Workbooks()->Open(dir / "again.xml");
    ExpectValues(*other.Workbooks()->Item(0), expected, "reopened");
    EXPECT_EQ(Shown(*other.Workbooks()->Item(0), "Use!B1"), "Number:27.5");
    // A name defined later is found; a renamed sheet is written by its new name.
    Kernel::Workbook& kernel = book->GetKernel();
    // Use!A5 has already computed to #NAME?. Defining the name must reach that cell, although no
    // cell it reads has changed.
    kernel.AddDefinedName(*kernel.GetWorksheet("Sheet1"), "Nope", expression_ptr(new number(3)));
    EXPECT_EQ(Shown(*book, "Use!A5"), "Number:3");
    book->Worksheets()->Item("Sheet1")->Name("Totals");
    // The formula holds on to the sheet, not to the letters of its old name, so its text follows
    // the rename while its value stays 27.
    EXPECT_EQ(book->Range("Use!A1").Formula(), "=SUM(Totals!MyRange)");
    EXPECT_EQ(Shown(*book, "Use!A1"), "Number:27");
    // A deleted sheet's names go with it: a formula that names one by it names a sheet that
    // is not there, and keeps its text.
    book->Worksheets()->Item("My Sheet")->Delete();
    EXPECT_EQ(Shown(*book, "Use!A3"), "Error:#NAME?");
    EXPECT_EQ(book->Range("Use!A3").Formula(), "='My Sheet'!Tax*4");
    std::vector<std::string> listed;
    for (int i = 0; i < book->Names()->Count(); ++i) {
        listed.push_back(book->Names()->Item(i)->name());
        // After the deletion each name's index must still match its place in the collection, with
        // no gap where the names of the deleted sheet were.
        EXPECT_EQ(book->Names()->Item(i)->Index(), i);
    }
    // Nope is not in this list: it was put in through the kernel, not through the collection. The
    // names of the renamed sheet are listed under Totals, and those of My Sheet are gone.
    EXPECT_EQ(listed, (std::vector<std::string>{"Rate", "Twice", "Totals!MyRange", "Totals!Rate"}));
    // Both the sheet and the name are found ignoring case.
    EXPECT_EQ(book->Names()->Item("totals!myrange")->Range().Worksheet()->Name(), "Totals");
}

// A constant or formula name refers to no cells, unless its formula computes a reference; the
// exchange documents give its value.
TEST(Names, ConstantAndFormulaNamesThroughTheObjectModel) {
    ScratchDir const dir("names-objects");
    Interface::Application app;
    app.Workbooks()->Open(Write(dir, "objects.xml", Document(R"x(<Names>
    <NamedRange ss:Name="OrvexOutputTax" ss:RefersTo="=0.19"/>
    <NamedRange ss:Name="OrvexOutputDouble" ss:RefersTo="=S!R1C1*2"/>
    <NamedRange ss:Name="OrvexOutputRows" ss:RefersTo="=OFFSET(S!R1C1,0,0,2,1)"/>
  </Names>
  <Worksheet ss:Name="S"><Table>
    <Row><Cell><Data ss:Type="Number">10</Data></Cell></Row>
    <Row><Cell><Data ss:Type="Number">5</Data></Cell></Row>
  </Table></Worksheet>)x")));
    Interface::Workbook* book = app.Workbooks()->Item(0);
    // Tax is a constant and Double computes a number from a cell, yet neither refers to cells. The
    // try block is used so that the text of the exception can be compared; if nothing is thrown,
    // ADD_FAILURE records it and the loop goes on to the next name.
    for (char const* constant : {"OrvexOutputTax", "OrvexOutputDouble"}) {
        try {
            book->Names()->Item(constant)->Range();
            ADD_FAILURE() << constant;
        } catch (std::runtime_error const& e) {
            EXPECT_STREQ(e.what(), "Name: a constant or formula name refers to no range");
        }
    }
    // OFFSET with a height of 2 and a width of 1 gives S!A1:A2, so this name has a range although
    // its text is a formula.
    Interface::Range const rows = book->Names()->Item("OrvexOutputRows")->Range();
    EXPECT_EQ(rows.Worksheet()->Name(), "S");
    EXPECT_EQ(rows.Height(), 2);
    std::string const document = book->OutputXML();
    // The document drops the OrvexOutput part of each name. Tax and Double come out as single
    // cells with their values, 0.19 and 10*2 = 20, and Rows as a range one wide and two high with
    // 10 and 5.
    for (char const* output :
         {"<Output Name=\"Tax\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell "
          "Index=\"0\" Type=\"number\">0.19</Cell>",
          "<Output Name=\"Double\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell "
          "Index=\"0\" Type=\"number\">20</Cell>",
          "<Output Name=\"Rows\" Type=\"Range\" Width=\"1\" Height=\"2\"><Cell "
          "Index=\"0\" Type=\"number\">10</Cell><Cell Index=\"1\" Type=\"number\">5</Cell>"})
        EXPECT_NE(document.find(output), std::string::npos) << output << "\n" << document;
    // The document reads back: constant and formula outputs are checked, not written.
    book->XML(book->XML());
}

// Names that formula text reads as a reference or a value, of the workbook and of a
// worksheet, are not kept: each is said, and formulas read what they say, also a host's
// formula, after a save and a reopen. S!A1:A2 = 1, 2.
TEST(Names, NamesThatReadAsReferencesOrValuesAreNotKept) {
    // Each refused name carries a value that would show if it were used. R1C1 must read the cell,
    // 1 and not 7, and SUM(R2) must add row 2, where the 2 counts and the TRUE in B2 does not, so
    // it gives 2 and not 8. Fine+Own shows that valid names beside the refused ones still work:
    // 2+3 = 5.
    std::string const text = Document(R"x(<Names>
    <NamedRange ss:Name="R1C1" ss:RefersTo="=7"/>
    <NamedRange ss:Name="TRUE" ss:RefersTo="=9"/>
    <NamedRange ss:Name="A1" ss:RefersTo="=S!R2C1"/>
    <NamedRange ss:Name="C3" ss:RefersTo="=5"/>
    <NamedRange ss:Name="RC" ss:RefersTo="=5"/>
    <NamedRange ss:Name="''" ss:RefersTo="=5"/>
    <NamedRange ss:Name="a b" ss:RefersTo="=5"/>
    <NamedRange ss:Name="1+2" ss:RefersTo="=5"/>
    <NamedRange ss:Name="a&#xA0;b" ss:RefersTo="=5"/>
    <NamedRange ss:Name="&#xFEFF;Tax" ss:RefersTo="=5"/>
    <NamedRange ss:Name="Fine" ss:RefersTo="=S!R2C1"/>
  </Names>
  <Worksheet ss:Name="S">
    <Names>
      <NamedRange ss:Name="R2" ss:RefersTo="=8"/>
      <NamedRange ss:Name="Own" ss:RefersTo="=3"/>
    </Names>
    <Table>
    <Row><Cell><Data ss:Type="Number">1</Data></Cell><Cell ss:Formula="=R1C1"/></Row>
    <Row><Cell><Data ss:Type="Number">2</Data></Cell><Cell ss:Formula="=TRUE"/></Row>
    <Row><Cell ss:Index="2" ss:Formula="=SUM(R1C1:R2C1)"/></Row>
    <Row><Cell ss:Index="2" ss:Formula="=SUM(R2)"/></Row>
    <Row><Cell ss:Index="2" ss:Formula="=Fine+Own"/></Row>
  </Table></Worksheet>)x");
    ScratchDir const dir("names-references");
    Interface::Application app;
    std::ostringstream said;
    app.SetDiagnostics(&said);
    app.Workbooks()->Open(Write(dir, "book.xml", text));
    // The literal with the no-break space is split because a hex escape takes as many hex digits
    // as follow, and the b after it would be read as one of them. The T after the byte order mark
    // is no hex digit, so that literal needs no split.
    for (char const* name : {"R1C1", "TRUE", "A1", "C3", "RC", "''", "a b", "1+2", "R2",
                             "a\xc2\xa0"
                             "b",
                             "\xef\xbb\xbfTax"})
        EXPECT_NE(said.str().find(std::string("SpreadsheetMLReader: \"") + name +
                                  "\" is not a valid defined name\n"),
                  std::string::npos)
            << name;
    Interface::Workbook* book = app.Workbooks()->Item(0);
    EXPECT_EQ(Listed(*book), (std::vector<std::string>{"Fine", "S!Own"}));
    // A host writes A1 text, where A1 is a cell. The refused name A1 refers to S!A2, so a result
    // of 2 instead of 1 would mean that the name had been used.
    book->Range("S!D7").Formula("=A1");
    std::vector<Expected> const expected = {
        {"S!B1", "Number:1"}, {"S!B2", "Boolean:TRUE"}, {"S!B3", "Number:3"},
        {"S!B4", "Number:2"}, {"S!B5", "Number:5"},     {"S!D7", "Number:1"},
    };
    ExpectValues(*book, expected, "as read");
    EXPECT_EQ(book->Range("S!D7").Formula(), "=A1");
    book->SaveAs(dir / "again.xml");
    std::string const saved = ReadFile(dir / "again.xml");
    EXPECT_EQ(saved.find("ss:Name=\"R1C1\""), std::string::npos);
    EXPECT_EQ(saved.find("ss:Name=\"A1\""), std::string::npos);
    Interface::Application other;
    other.SetDiagnostics(nullptr);
    other.Workbooks()->Open(dir / "again.xml");
    ExpectValues(*other.Workbooks()->Item(0), expected, "reopened");
    EXPECT_EQ(other.Workbooks()->Item(0)->Range("S!D7").Formula(), "=A1");
}

// A name's relative R1C1 part has no cell to count from: the name stands for #REF! wherever a
// formula uses it, and is saved as the file gave it. A1 text, which a host gives, reads every
// reference as fixed. S!A1:A2 = 5, 7.
TEST(Names, RelativePartsStandForRefErrorsAndAreSavedAsGiven) {
    // Each text has at least one relative part: in the row, in the column, in both, at one end of
    // a range, inside a call, or without a sheet. One is in lower case, so that a save which
    // rewrote the text would be noticed.
    char const* const texts[] = {
        "=S!R[-1]C",           "=S!RC",       "=S!R1C[1]", "=S!C[-1]",
        "=SUM(S!R1C1:R[1]C1)", "=s!r[1]c1*2", "=R[-1]C",   "=S!R[1]C[1]:R3C3",
    };
    for (char const* refers_to : texts) {
        SCOPED_TRACE(refers_to);
        // The text is put into the attributes as it is, which works because none of the texts has
        // a quote, an ampersand or an angle bracket. It is given once to the workbook and once to
        // the sheet, as both kinds must behave alike.
        std::string const text = Document(std::string(R"x(<Names>
    <NamedRange ss:Name="Near" ss:RefersTo=")x") +
                                          refers_to + R"x("/>
  </Names>
  <Worksheet ss:Name="S">
    <Names><NamedRange ss:Name="Own" ss:RefersTo=")x" +
                                          refers_to + R"x("/></Names>
    <Table>
    <Row><Cell><Data ss:Type="Number">5</Data></Cell><Cell ss:Formula="=Near+1"/></Row>
    <Row><Cell><Data ss:Type="Number">7</Data></Cell><Cell ss:Formula="=Near+1"/></Row>
    <Row><Cell ss:Index="2" ss:Formula="=ISERROR(Near)"/><Cell ss:Formula="=Own"/></Row>
  </Table></Worksheet>)x");
        ScratchDir const dir("names-relative");
        Interface::Application app;
        std::ostringstream said;
        app.SetDiagnostics(&said);
        app.Workbooks()->Open(Write(dir, "book.xml", text));
        Interface::Workbook* book = app.Workbooks()->Item(0);
        std::vector<Expected> const expected = {
            {"S!B1", "Error:#REF!"},
            {"S!B2", "Error:#REF!"},
            {"S!B3", "Boolean:TRUE"},
            {"S!C3", "Error:#REF!"},
        };
        ExpectValues(*book, expected, "as read");
        // A relative part is no parse error, so nothing is said; the error shows only in the cells
        // that use the name.
        EXPECT_EQ(said.str(), "");
        book->SaveAs(dir / "again.xml");
        std::string const saved = ReadFile(dir / "again.xml");
        for (char const* name : {"Near", "Own"})
            EXPECT_NE(saved.find(std::string("<NamedRange ss:Name=\"") + name +
                                 "\" ss:RefersTo=\"" + refers_to + "\"/>"),
                      std::string::npos)
                << name;
        Interface::Application other;
        other.Workbooks()->Open(dir / "again.xml");
        ExpectValues(*other.Workbooks()->Item(0), expected, "reopened");
    }
    // A host's A1 text has no relative part; R1C1 text is none of its.
    Interface::Application app;
    Interface::Workbook* book = app.Workbooks()->Add();
    book->Range("Sheet1!A1").Formula("5");
    // The reference has no dollar signs, yet it must not shift with the cell that uses it. B2
    // therefore reads A1 itself and gives 5+1 = 6.
    book->Names()->Add("Fixed", "=Sheet1!A1");
    book->Range("Sheet1!B2").Formula("=Fixed+1");
    EXPECT_EQ(Shown(*book, "Sheet1!B2"), "Number:6");
    app.SetDiagnostics(nullptr);
    EXPECT_THROW(book->Names()->Add("Near", "=Sheet1!R[-1]C"), std::runtime_error);
}

namespace {

// Names listed before the names they use, and a chain in reverse order; S!A1:C3 hold 1 to 9.
std::string const usingBook = Document(R"x(<Names>
    <NamedRange ss:Name="Both" ss:RefersTo="=rectA rectB"/>
    <NamedRange ss:Name="Uni" ss:RefersTo="=(rectA,rectB)"/>
    <NamedRange ss:Name="rectA" ss:RefersTo="=S!R1C1:R2C2"/>
    <NamedRange ss:Name="rectB" ss:RefersTo="=S!R2C2:R3C3"/>
    <NamedRange ss:Name="AQuad" ss:RefersTo="=Double*2"/>
    <NamedRange ss:Name="Double" ss:RefersTo="=S!R1C1*2"/>
    <NamedRange ss:Name="Ping" ss:RefersTo="=Pong"/>
    <NamedRange ss:Name="Pong" ss:RefersTo="=Ping*2"/>
    <NamedRange ss:Name="UsesCircle" ss:RefersTo="=Ping+1"/>
    <NamedRange ss:Name="Tax" ss:RefersTo="=0.19"/>
    <NamedRange ss:Name="za" ss:RefersTo="=zb+1"/>
    <NamedRange ss:Name="zb" ss:RefersTo="=zc+1"/>
    <NamedRange ss:Name="zc" ss:RefersTo="=S!R3C3"/>
  </Names>
  <Worksheet ss:Name="S"><Table>
    <Row><Cell><Data ss:Type="Number">1</Data></Cell><Cell><Data ss:Type="Number">2</Data></Cell>
      <Cell><Data ss:Type="Number">3</Data></Cell><Cell ss:Formula="=Both"/></Row>
    <Row><Cell><Data ss:Type="Number">4</Data></Cell><Cell><Data ss:Type="Number">5</Data></Cell>
      <Cell><Data ss:Type="Number">6</Data></Cell><Cell ss:Formula="=SUM(Uni)"/></Row>
    <Row><Cell><Data ss:Type="Number">7</Data></Cell><Cell><Data ss:Type="Number">8</Data></Cell>
      <Cell><Data ss:Type="Number">9</Data></Cell><Cell ss:Formula="=AQuad+za"/></Row>
  </Table></Worksheet>)x");

} // namespace

// A save writes each name after the names it uses, as other programs read them only so
// (LibreOffice computes Both and Uni as errors before rectA and rectB); names that use none
// of the others keep their sorted order, and the names on a circle theirs.
TEST(Names, SavedAfterTheNamesTheyUse) {
    ScratchDir const dir("names-order");
    Interface::Application app;
    app.Workbooks()->Open(Write(dir, "using.xml", usingBook));
    Interface::Workbook* book = app.Workbooks()->Item(0);
    // Both is the intersection of A1:B2 and B2:C3, the single cell B2 = 5. Uni is their union, in
    // which B2 counts twice: 12+28 = 40. AQuad+za is 1*2*2 plus 9+1+1, which is 15.
    std::vector<Expected> const expected = {
        {"S!D1", "Number:5"}, {"S!D2", "Number:40"}, {"S!D3", "Number:15"}};
    ExpectValues(*book, expected, "as read");
    book->SaveAs(dir / "again.xml");
    std::string const saved = ReadFile(dir / "again.xml");
    // The order is that of taking, at each step, the first name in sorted order whose used names
    // are already written. Double frees AQuad, rectB frees Both and Uni, but Tax sorts before Uni
    // and so comes between them, and zc, zb, za come out against the alphabet. Ping and Pong wait
    // for each other, so they are written in sorted order, before UsesCircle.
    EXPECT_EQ(NamedRanges(saved),
              (std::vector<std::string>{"Double", "AQuad", "Ping", "Pong", "rectA", "rectB", "Both",
                                        "Tax", "Uni", "UsesCircle", "zc", "zb", "za"}));
    EXPECT_NE(saved.find("ss:Name=\"Both\" ss:RefersTo=\"=rectA rectB\""), std::string::npos);
    Interface::Application other;
    other.Workbooks()->Open(dir / "again.xml");
    ExpectValues(*other.Workbooks()->Item(0), expected, "reopened");
}
