// Formula text through files: whatever the engine accepts it saves and reopens
// identically, long chains included; text it cannot parse is kept as it was given.
#include "kernel_fixture.hpp"
#include "xml_fixture.hpp"

#include <orvex/formula/parser.hpp>
#include <orvex/interface/interface.hpp>
#include <orvex/spreadsheetml_writer/spreadsheetml_writer.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

using namespace xml_test;
using namespace Orvex::Spreadsheet::Expression;

namespace {

using kernel_test::repeat;

// "=A1+A2+...+A<n>"
std::string ColumnSum(std::size_t n) {
    std::string text = "=A1";
    for (std::size_t i = 2; i <= n; ++i)
        text += "+A" + std::to_string(i);
    return text;
}

// What a diagnostic quotes of a text: its first 200 characters.
std::string Quoted(std::string const& text) {
    return text.size() <= 200 ? text : text.substr(0, 200) + "...";
}

struct Kept {
    char const* address;
    std::string formula;
    std::string value; // "Type:text"
};

// Written through Range::Formula in their normal form, each computes, saves, reopens
// with the same text and value, and saves again to the same bytes.
std::vector<Kept> LongAndDeep() {
    std::size_t const calls = FormulaParser::FormulaParser::max_nesting;
    return {
        {"Sheet1!B1", "=1" + repeat("+1", 300), "Number:301"},
        {"Sheet1!B2", ColumnSum(1500), "Number:1500"},
        {"Sheet1!B3", "=" + repeat("1+(", 1000) + "A1+1" + repeat(")", 1000), "Number:1002"},
        {"Sheet1!B4", "=" + repeat("-", 3001) + "A1", "Number:-1"},
        {"Sheet1!B5", "=A1" + repeat("&A1", 2000), "String:" + repeat("1", 2001)},
        {"Sheet1!B6", "=" + repeat("ABS(", calls) + "-A1" + repeat(")", calls), "Number:1"},
        {"Sheet1!B7", "=" + repeat("SUM(1+", calls) + "1" + repeat(")", calls),
         "Number:" + std::to_string(calls + 1)},
        {"Sheet1!B8", "=A1" + repeat("<A2", 500), "Boolean:FALSE"},
    };
}

TEST(FormulaText, LongAndDeepFormulasSaveAndReopenIdentically) {
    ScratchDir const dir("long-formulas");
    kernel_test::on_small_stack([&] {
        Interface::Application app;
        Interface::Workbook& book = *app.Workbooks()->Add();
        auto_range ones(1, 1500);
        for (unsigned r = 0; r < 1500; ++r)
            ones(0, r) = expression_ptr(new number(1));
        book.Range("Sheet1!A1:A1500").Value(ones);
        std::vector<Kept> const cells = LongAndDeep();
        std::ostringstream diagnostics;
        app.SetDiagnostics(&diagnostics);
        for (Kept const& c : cells) {
            book.Range(c.address).Formula(c.formula);
            ASSERT_EQ(book.Range(c.address).Formula(), c.formula) << c.address;
            EXPECT_EQ(Shown(book, c.address), c.value) << c.address;
        }
        book.SaveAs(dir / "first.xml");
        book.Close();
        app.Workbooks()->Open(dir / "first.xml");
        Interface::Workbook& again = *app.Workbooks()->Item(0);
        for (Kept const& c : cells) {
            EXPECT_EQ(again.Range(c.address).Formula(), c.formula) << c.address;
            EXPECT_EQ(Shown(again, c.address), c.value) << c.address;
        }
        EXPECT_EQ(diagnostics.str(), "");
        again.SaveAs(dir / "second.xml");
        EXPECT_EQ(ReadFile(dir / "second.xml"), ReadFile(dir / "first.xml"));
    });
}

// The SpreadsheetML text brackets only where the grouping needs it, as the A1 text.
TEST(FormulaText, SpreadsheetMLTextBracketsOnlyWhereNeeded) {
    Interface::Application app;
    Interface::Workbook& book = *app.Workbooks()->Add();
    struct {
        char const* a1;
        char const* r1c1;
    } const cases[] = {
        {"=1+2+3", "=1+2+3"},
        {"=1+(2+3)", "=1+(2+3)"},
        {"=(1+2)&3", "=1+2&3"},
        {"=1+(2&3)", "=1+(2&3)"},
        {"=(1=1)=TRUE", "=1=1=TRUE"},
        {"=(1+2)*3", "=(1+2)*3"},
        {"=1-(2-3)", "=1-(2-3)"},
        {"=-(2^2)", "=-(2^2)"},
        {"=(A1+B2)*C3", "=(R1C1+R2C2)*R3C3"},
        {"=SUM((A1,B2))", "=SUM((R1C1,R2C2))"},
        {"=-Sheet2!A1:B2%", "=-Sheet2!R1C1:R2C2%"},
    };
    Kernel::Cell& cell = *book.Worksheets()->Item(0)->GetKernel().GetCell(3, 1);
    Kernel::CellContext at(cell);
    for (auto const& c : cases) {
        book.Range("Sheet1!D2").Formula(c.a1);
        EXPECT_EQ((*cell.c_ptr())->xml_string(at), c.r1c1) << c.a1;
    }
}

// A sheet's name is quoted only where a bare one would not read back; a minus after a cell
// of a quoted sheet, or of one named past ASCII, stands after a blank, which LibreOffice
// needs to read it as an operator (it computes ='My Sheet'!R1C2-1 as #NAME?). Saved and
// reopened, each formula reads as written and computes alike.
TEST(FormulaText, SheetNamesQuotedOnlyWhereNeededAndKeptApartFromAMinus) {
    ScratchDir const dir("quoted-sheets");
    Interface::Application app;
    Interface::Workbook& book = *app.Workbooks()->Add();
    book.Worksheets()->Add(-1, 1, 3);
    char const* const sheets[] = {"Sheet1", "Data", "My Sheet", "Donn\303\251es"};
    for (int i = 1; i < 4; ++i) {
        book.Worksheets()->Item(i)->Name(sheets[i]);
        book.Range(std::string("'") + sheets[i] + "'!A1:B1").Formula("=10");
        book.Range(std::string("'") + sheets[i] + "'!B1").Formula("=15");
    }
    struct {
        char const* a1;
        char const* r1c1;
        char const* value;
    } const cases[] = {
        {"=Data!B1-Data!A1", "=Data!R1C2-Data!R1C1", "Number:5"},
        {"='My Sheet'!B1-'My Sheet'!A1", "='My Sheet'!R1C2 -'My Sheet'!R1C1", "Number:5"},
        {"=Donn\xC3\xA9"
         "es!B1-1",
         "=Donn\xC3\xA9"
         "es!R1C2 -1",
         "Number:14"},
        {"=Data!A1-'My Sheet'!B1", "=Data!R1C1-'My Sheet'!R1C2", "Number:-5"},
        {"=SUM('My Sheet'!A1:B1)-1", "=SUM('My Sheet'!R1C1:R1C2)-1", "Number:24"},
        {"='My Sheet'!B1+-'My Sheet'!A1", "='My Sheet'!R1C2+-'My Sheet'!R1C1", "Number:5"},
        {"='My Sheet'!B1--1", "='My Sheet'!R1C2 --1", "Number:16"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string const address = "Sheet1!C" + std::to_string(i + 1);
        book.Range(address).Formula(cases[i].a1);
        Kernel::Cell& written = *book.Worksheets()->Item(0)->GetKernel().GetCell(2, i);
        Kernel::CellContext here(written);
        EXPECT_EQ((*written.c_ptr())->xml_string(here), cases[i].r1c1) << cases[i].a1;
    }
    book.SaveAs(dir / "book.xml");
    Interface::Application other;
    other.Workbooks()->Open(dir / "book.xml");
    Interface::Workbook& again = *other.Workbooks()->Item(0);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string const address = "Sheet1!C" + std::to_string(i + 1);
        EXPECT_EQ(again.Range(address).Formula(), cases[i].a1) << address;
        EXPECT_EQ(Shown(again, address), cases[i].value) << cases[i].a1;
    }
}

// The file keeps a formula's numbers exactly, while the A1 text shows fifteen digits.
TEST(FormulaText, SpreadsheetMLTextKeepsExactNumbers) {
    Interface::Application app;
    Interface::Workbook& book = *app.Workbooks()->Add();
    struct {
        char const* given;
        char const* a1;
        char const* r1c1;
    } const cases[] = {
        {"=0.07*2", "=0.07*2", "=0.07*2"},
        {"=0.30000000000000004*A1", "=0.3*A1", "=0.30000000000000004*R1C1"},
        {"=SUM({0.1,0.33333333333333331})", "=SUM({ 0.1, 0.333333333333333 })",
         "=SUM({0.1,0.3333333333333333})"},
        {"=1E+16+1", "=1e+016+1", "=1e+016+1"},
    };
    Kernel::Cell& cell = *book.Worksheets()->Item(0)->GetKernel().GetCell(3, 1);
    Kernel::CellContext at(cell);
    for (auto const& c : cases) {
        book.Range("Sheet1!D2").Formula(c.given);
        EXPECT_EQ(book.Range("Sheet1!D2").Formula(), c.a1) << c.given;
        EXPECT_EQ((*cell.c_ptr())->xml_string(at), c.r1c1) << c.given;
    }
}

// Text the parser cannot take keeps its cell at #N/A and itself as it was given: read
// back, saved inside a formula of #N/A (R1C1 could read the text as something else), and
// reopened as it was.
TEST(FormulaText, UnparsableTextIsKeptSavedAndReopened) {
    ScratchDir const dir("unparsable");
    std::size_t const calls = FormulaParser::FormulaParser::max_nesting + 1;
    std::string const kept[] = {
        "=1*/2",
        "=SUM(1",
        "=" + repeat("ABS(", calls) + "1" + repeat(")", calls),
        // A sheet followed by what is no reference or name.
        "=S!1",
        "=S!TRUE",
        "=''!''",
        "=''!SUM(1)",
        "='''!Rate",
        "=Sheet2!(A1)",
        "=Sheet2!#N/A",
        "=1+Sheet2!2",
        "=''!A1", // in R1C1 text A1 is a name, which the empty sheet may lead
        // A1 text that SpreadsheetML reads otherwise: off the grid, over 8,192 characters.
        "=A70000+1",
        ColumnSum(1700),
    };
    Interface::Application app;
    std::ostringstream diagnostics;
    app.SetDiagnostics(&diagnostics);
    Interface::Workbook& book = *app.Workbooks()->Add();
    for (std::size_t i = 0; i < std::size(kept); ++i) {
        std::string const address = "Sheet1!C" + std::to_string(i + 1);
        book.Range(address).Formula(kept[i]);
        EXPECT_EQ(book.Range(address).Formula(), kept[i]) << address;
        EXPECT_EQ(Shown(book, address), "Error:#N/A") << address;
        EXPECT_NE(diagnostics.str().find(address + ": FormulaParser: error in formula, " +
                                         Quoted(kept[i]) + "\n"),
                  std::string::npos)
            << address;
    }
    book.SaveAs(dir / "first.xml");
    std::string const first = ReadFile(dir / "first.xml");
    for (auto const& k : kept) {
        std::string carried = "=NA()+N(\"";
        for (char const c : k)
            carried += c == '"' ? std::string(2, c) : std::string(1, c);
        carried += "\")";
        EXPECT_NE(first.find("ss:Formula=\"" +
                             Orvex::Spreadsheet::SpreadsheetMLWriter::Escape(carried) + "\""),
                  std::string::npos)
            << k;
    }
    book.Close();
    app.Workbooks()->Open(dir / "first.xml");
    Interface::Workbook& again = *app.Workbooks()->Item(0);
    for (std::size_t i = 0; i < std::size(kept); ++i) {
        std::string const address = "Sheet1!C" + std::to_string(i + 1);
        EXPECT_EQ(again.Range(address).Formula(), kept[i]) << address;
        EXPECT_EQ(Shown(again, address), "Error:#N/A") << address;
    }
}

// Arguments are saved as they were written: one left out at the end is not written, one
// written empty stays empty; a function of every library with optional parameters (CELL, the
// information functions' one, reads no formula's cell when its reference is left out). Written
// through Range::Formula into column C (Sheet1!A1 = 7, B1 = 8), each reads back as written, is
// saved in its R1C1 text, and reopens with its text and value; saved again, the text is the
// same. The values are LibreOffice's for the saved file.
TEST(FormulaText, ArgumentsAreSavedAsWritten) {
    struct Case {
        char const* a1;
        char const* r1c1; // as the file holds it
        char const* value;
    } const cases[] = {
        {"=IF(FALSE,1)", "=IF(FALSE,1)", "Boolean:FALSE"},
        {"=IF(FALSE,1,)", "=IF(FALSE,1,)", "Number:0"},
        {"=IF(A1,,2)", "=IF(R1C1,,2)", "Number:0"},
        {"=INDIRECT(\"A1\")", "=INDIRECT(&quot;A1&quot;)", "Number:7"},
        {"=OFFSET(A1,0,0)", "=OFFSET(R1C1,0,0)", "Number:7"},
        {"=OFFSET(A1,0,1,,)", "=OFFSET(R1C1,0,1,,)", "Number:8"},
        {"=ADDRESS(1,1)", "=ADDRESS(1,1)", "String:$A$1"},
        {"=ADDRESS(1,1,,FALSE)", "=ADDRESS(1,1,,FALSE)", "String:R1C1"},
        {"=VLOOKUP(7,A1:B1,2)", "=VLOOKUP(7,R1C1:R1C2,2)", "Number:8"},
        {"=INDEX(A1:B1,1)", "=INDEX(R1C1:R1C2,1)", "Number:7"},
        {"=MATCH(8,A1:B1)", "=MATCH(8,R1C1:R1C2)", "Number:2"},
        {"=ROUND(2.5)", "=ROUND(2.5)", "Number:3"},
        {"=ROUND(2.5,)", "=ROUND(2.5,)", "Number:3"},
        {"=LOG(100)", "=LOG(100)", "Number:2"},
        {"=SUM(A1,)", "=SUM(R1C1,)", "Number:7"},
        {"=LEFT(\"abc\")", "=LEFT(&quot;abc&quot;)", "String:a"},
        {"=FIND(\"b\",\"abc\")", "=FIND(&quot;b&quot;,&quot;abc&quot;)", "Number:2"},
        {"=CONCATENATE(\"a\",)", "=CONCATENATE(&quot;a&quot;,)", "String:a"},
        {"=DEC2BIN(5)", "=DEC2BIN(5)", "String:101"},
        {"=BETADIST(0.5,2,3)", "=BETADIST(0.5,2,3)", "Number:0.6875"},
        {"=FV(0.1,2,-10)", "=FV(0.1,2,-10)", "Number:21"},
        {"=WEEKDAY(1)", "=WEEKDAY(1)", "Number:1"},
        {"=DAYS360(1,31)", "=DAYS360(1,31)", "Number:30"},
    };
    ScratchDir const dir("arguments-as-written");
    Interface::Application app;
    Interface::Workbook& book = *app.Workbooks()->Add();
    book.Range("Sheet1!A1").Formula("7");
    book.Range("Sheet1!B1").Formula("8");
    auto const address = [](std::size_t i) { return "Sheet1!C" + std::to_string(i + 2); };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        book.Range(address(i)).Formula(cases[i].a1);
    // Each formula's text and value, then its text in the file the workbook is saved as.
    auto const check = [&](Interface::Workbook& b, std::string const& file) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            EXPECT_EQ(b.Range(address(i)).Formula(), cases[i].a1) << file;
            EXPECT_EQ(Shown(b, address(i)), cases[i].value) << cases[i].a1 << " " << file;
        }
        b.SaveAs(dir / file);
        std::string const saved = ReadFile(dir / file);
        for (Case const& c : cases)
            EXPECT_NE(saved.find(std::string("ss:Formula=\"") + c.r1c1 + "\""), std::string::npos)
                << c.r1c1 << " " << file;
    };
    check(book, "first.xml");
    book.Close();
    app.Workbooks()->Open(dir / "first.xml");
    check(*app.Workbooks()->Item(0), "second.xml");
}

// One bound for formula text, whichever way it comes: a file's formula whose A1 text is
// longer than 8,192 characters is kept as text (#N/A), as Range::Formula keeps it; an R1C1
// text that is longer only for spelling its references in R1C1 parses. A diagnostic quotes
// 200 characters of a text at most.
TEST(FormulaText, OneLengthBoundForFilesAndTheObjectModel) {
    ScratchDir const dir("length-bound");
    std::size_t const bound = FormulaParser::FormulaParser::max_length;
    std::string const longest = "=1" + repeat("+1", (bound - 2) / 2);   // 8,192 characters
    std::string const longer = longest + "+1";                          // 8,194
    std::string const spelled = "=R[1]C[1]" + repeat("+R[1]C[1]", 999); // A1 "=B2+B2..."
    ASSERT_EQ(longest.size(), bound);
    ASSERT_GT(spelled.size(), bound);
    std::string const huge = "=" + repeat("(", 1 << 20);
    std::string const path = dir / "book.xml";
    {
        std::ofstream out(path);
        out << Document("<Worksheet ss:Name=\"S\"><Table><Row>"
                        "<Cell ss:Formula=\"" +
                        longest +
                        "\"/>"
                        "<Cell ss:Formula=\"" +
                        longer +
                        "\"/>"
                        "<Cell ss:Formula=\"" +
                        spelled +
                        "\"/>"
                        "<Cell ss:Formula=\"" +
                        huge +
                        "\"/></Row>"
                        "<Row><Cell ss:Formula=\"" +
                        longer +
                        "\"/>"
                        "<Cell ss:Formula=\"" +
                        longer +
                        "\"/>"
                        "<Cell ss:Index=\"4\"><Data ss:Type=\"Number\">2</Data></Cell>"
                        "</Row></Table></Worksheet>");
    }
    Interface::Application app;
    std::ostringstream diagnostics;
    app.SetDiagnostics(&diagnostics);
    app.Workbooks()->Open(path);
    Interface::Workbook& book = *app.Workbooks()->Item(0);
    EXPECT_EQ(Shown(book, "S!A1"), "Number:" + std::to_string((bound - 2) / 2 + 1));
    for (char const* address : {"S!B1", "S!A2", "S!B2"}) {
        EXPECT_EQ(Shown(book, address), "Error:#N/A") << address;
        EXPECT_EQ(book.Range(address).Formula(), longer) << address;
    }
    EXPECT_EQ(Shown(book, "S!C1"), "Number:2000");
    EXPECT_EQ(book.Range("S!C1").Formula(), "=D2" + repeat("+D2", 999));
    EXPECT_EQ(Shown(book, "S!D1"), "Error:#N/A");
    // Through the object model alike.
    book.Range("S!E1").Formula(longest);
    book.Range("S!E2").Formula(longer);
    EXPECT_EQ(Shown(book, "S!E1"), Shown(book, "S!A1"));
    EXPECT_EQ(Shown(book, "S!E2"), "Error:#N/A");
    std::string const said = diagnostics.str();
    EXPECT_NE(said.find("FormulaParser: error in formula, " + Quoted(longer) +
                        "\n"
                        "formula text too long (over 8,192 characters)\n"),
              std::string::npos);
    EXPECT_NE(said.find("FormulaParser: error in formula, " + Quoted(huge) + "\n"),
              std::string::npos);
    EXPECT_LT(said.size(), 5000u) << "no text is quoted whole";
}

// One formula the parser cannot take makes its own cell an error, never the file
// unreadable; the others compute.
TEST(FormulaText, AFileWithAFormulaOffTheGridOpens) {
    ScratchDir const dir("off-grid");
    std::string const path = dir / "book.xml";
    {
        std::ofstream out(path);
        out << Document(R"(<Names><NamedRange ss:Name="Far" ss:RefersTo="=S!R70000C1"/>
            <NamedRange ss:Name="Near" ss:RefersTo="=S!R1C1"/></Names>
            <Worksheet ss:Name="S"><Table><Row>
            <Cell><Data ss:Type="Number">2</Data></Cell>
            <Cell ss:Formula="=R70000C1+1"><Data ss:Type="Number">5</Data></Cell>
            <Cell ss:Formula="=RC[-2]*3"/>
            <Cell ss:Formula="=R1C1+"/></Row></Table></Worksheet>)");
    }
    Interface::Application app;
    std::ostringstream diagnostics;
    app.SetDiagnostics(&diagnostics);
    app.Workbooks()->Open(path);
    Interface::Workbook& book = *app.Workbooks()->Item(0);
    EXPECT_EQ(Shown(book, "S!B1"), "Error:#N/A");
    EXPECT_EQ(book.Range("S!B1").Formula(), "=R70000C1+1") << "kept as the file gave it";
    EXPECT_EQ(Shown(book, "S!C1"), "Number:6");
    EXPECT_EQ(Shown(book, "S!D1"), "Error:#N/A");
    EXPECT_EQ(book.Names()->Count(), 2) << "the name off the grid keeps its text";
    std::string const said = diagnostics.str();
    EXPECT_NE(said.find("FormulaParser: error in formula, =R70000C1+1\n"), std::string::npos);
    EXPECT_NE(said.find("FormulaParser: error in defined name, =S!R70000C1\n"), std::string::npos);
    book.SaveAs(dir / "again.xml");
    std::string const saved = ReadFile(dir / "again.xml");
    EXPECT_NE(saved.find("ss:Formula=\"=R70000C1+1\""), std::string::npos);
    EXPECT_NE(saved.find("ss:Formula=\"=R1C1+\""), std::string::npos);
    EXPECT_NE(saved.find("ss:Name=\"Far\" ss:RefersTo=\"=S!R70000C1\""), std::string::npos);
}

// The diagnostics go where the application says, for workbooks open and opened later;
// standard error by default, nowhere for null.
TEST(FormulaText, DiagnosticsGoWhereTheApplicationSays) {
    Interface::Application app;
    EXPECT_EQ(app.Diagnostics(), &std::cerr);
    Interface::Workbook& open = *app.Workbooks()->Add();
    std::ostringstream sink;
    app.SetDiagnostics(&sink);
    ::testing::internal::CaptureStderr();
    open.Range("Sheet1!A1").Formula("=1*/2");
    Interface::Workbook& later = *app.Workbooks()->Add();
    later.Range("Sheet1!A1").Formula("=(");
    app.SetDiagnostics(nullptr);
    later.Range("Sheet1!A2").Formula("=)");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(sink.str(), "Sheet1!A1: FormulaParser: error in formula, =1*/2\n"
                          "not a formula\n\n"
                          "Sheet1!A1: FormulaParser: error in formula, =(\n"
                          "not a formula\n\n");
}

// A plain cell whose formula computes a range shows the top-left element, and the
// workbook saves.
TEST(FormulaText, ComputedRangeInAPlainCellShowsItsTopLeftElement) {
    ScratchDir const dir("computed-range");
    Interface::Application app;
    Interface::Workbook& book = *app.Workbooks()->Add();
    book.Range("Sheet1!A1").Formula("=MMULT({1,2},{3;4})");
    book.Range("Sheet1!A2").Formula("=MINVERSE({4,7;2,6})");
    book.Range("Sheet1!A3").Formula("=MMULT({1;2},{3,4})");
    EXPECT_EQ(Shown(book, "Sheet1!A1"), "Number:11");
    EXPECT_EQ(Shown(book, "Sheet1!A2"), "Number:0.6");
    EXPECT_EQ(Shown(book, "Sheet1!A3"), "Number:3");
    book.SaveAs(dir / "book.xml");
    std::string const saved = ReadFile(dir / "book.xml");
    EXPECT_NE(saved.find("<Data ss:Type=\"Number\">11</Data>"), std::string::npos);
    EXPECT_NE(saved.find("<Data ss:Type=\"Number\">0.6</Data>"), std::string::npos);
}

// No number that is not finite reaches a file: operators give #NUM!, and a number
// the host wrote is stored as #NUM!.
TEST(FormulaText, NumbersThatAreNotFiniteAreSavedAsNum) {
    ScratchDir const dir("not-finite");
    Interface::Application app;
    Interface::Workbook& book = *app.Workbooks()->Add();
    book.Range("Sheet1!A1").Formula("=1E308*10");
    auto_range huge(1, 2);
    huge(0, 0) = expression_ptr(new number(std::numeric_limits<double>::infinity()));
    huge(0, 1) = expression_ptr(new number(std::numeric_limits<double>::quiet_NaN()));
    book.Range("Sheet1!B1:B2").Value(huge);
    EXPECT_EQ(Shown(book, "Sheet1!A1"), "Error:#NUM!");
    EXPECT_EQ(book.Range("Sheet1!B1:B2").XML(),
              "<range width=\"1\" height=\"2\"><cell type=\"error\">#NUM!</cell>"
              "<cell type=\"error\">#NUM!</cell></range>");
    book.SaveAs(dir / "book.xml");
    std::string const saved = ReadFile(dir / "book.xml");
    EXPECT_EQ(saved.find("inf"), std::string::npos);
    EXPECT_EQ(saved.find("nan"), std::string::npos);
    book.Close();
    app.Workbooks()->Open(dir / "book.xml");
    Interface::Workbook& again = *app.Workbooks()->Item(0);
    for (char const* address : {"Sheet1!A1", "Sheet1!B1", "Sheet1!B2"})
        EXPECT_EQ(Shown(again, address), "Error:#NUM!") << address;
}

} // namespace
