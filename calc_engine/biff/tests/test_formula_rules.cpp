// How formulas read, one table of cases through every road into a workbook: operators grouped
// from the tightest to the loosest and each from the left, texts ordered ignoring case, an
// error operand of a comparison giving its error, IMSUM and IMPRODUCT over lists, and a call
// with more arguments than its function takes an error of its cell. Each case is written as
// formula text, read from a SpreadsheetML file and, where LibreOffice writes it, from the
// binary file it wrote (rules.xls, made by make_libreoffice_files.py); each keeps its text and
// value once saved and reopened.
#include "book_on_disk.hpp"
#include "spreadsheetml_head.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace parser_tests;

std::string Fixture(std::string const& name) {
    return ORVEX_BIFF_FIXTURES "/" + name;
}

struct Rule {
    std::string a1;   // as written through Range::Formula, "{=...}" for an array formula
    std::string r1c1; // as written in SpreadsheetML; empty: the A1 text
    std::string value;
    std::string read_back; // the A1 text read back; empty: as written
    bool binary = false;   // rules.xls holds it, at its row of column B
    // The function a call gives too many arguments: the cell is #N/A and keeps its text
    // as it was written.
    std::string refused = "";
};

std::string Repeat(std::string const& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

// Rules!B1 on, row by row, reading Rules!A1:A6 = 1, 2, #N/A, a, B, abc; rules.xls holds the
// first 26 in the same cells.
std::vector<Rule> Rules() {
    std::string const imsum255 = "=IMSUM(" + Repeat("1,", 254) + "\"i\")";
    std::string const imsum256 = "=IMSUM(" + Repeat("1,", 255) + "\"i\")";
    return {
        // Grouping: "&" after arithmetic, comparisons last, every operator from the left.
        {"=1+2&3", "", "String \"33\"", "", true},
        {"=2*3&\"x\"", "", "String \"6x\"", "", true},
        {"=A1+A2&\" units\"", "=R1C1+R2C1&\" units\"", "String \"3 units\"", "", true},
        {"=1&2+3", "", "String \"15\"", "", true},
        {"=2+3*4&\"\"", "", "String \"14\"", "", true},
        {"=1=1=TRUE", "", "Boolean TRUE", "", true},
        {"=5>3=TRUE", "", "Boolean TRUE", "", true},
        {"=10-2-3", "", "Number 5", "", true},
        {"=2^3^2", "", "Number 64", "", true},
        {"=-2^2", "", "Number 4", "", true},
        {"=1+(2&3)", "", "Number 24", "", true},
        {"=(1+2)&3", "", "String \"33\"", "=1+2&3", true},
        {"=A2^-A1", "=R2C1^-R1C1", "Number 0.5", "", true},
        // Texts order ignoring case; an error operand gives its error, the left one first.
        {"=\"a\"<\"B\"", "", "Boolean TRUE", "", true},
        {"=\"b\">\"A\"", "", "Boolean TRUE", "", true},
        {"=A4<A5", "=R4C1<R5C1", "Boolean TRUE", "", true},
        {"=A6<=\"ABC\"", "=R6C1<=\"ABC\"", "Boolean TRUE", "", true},
        {"=A3>A3", "=R3C1>R3C1", "Error #N/A", "", true},
        {"=A3=A3", "=R3C1=R3C1", "Error #N/A", "", true},
        {"=1/0<A3", "=1/0<R3C1", "Error #DIV/0!", "", true},
        // The same rules element by element.
        {"{=SUM(IF(A4:A6<\"b\",1,0))}", "=SUM(IF(R4C1:R6C1<\"b\",1,0))", "Number 2", "", true},
        {"{=SUM(IF(A3:A4<\"b\",1,0))}", "=SUM(IF(R3C1:R4C1<\"b\",1,0))", "Error #N/A", "", true},
        // Complex sums and products of lists.
        {"=IMSUM(\"1+i\",\"2\",\"3\")", "", "String \"6+i\"", "", true},
        {"=IMPRODUCT(\"1+i\",\"1-i\",\"2\")", "", "String \"4\"", "", true},
        {"=IMSUM(A1:A2,\"i\")", "=IMSUM(R1C1:R2C1,\"i\")", "String \"3+i\"", "", true},
        {"=IMPRODUCT(A1:A2,\"i\",\"3\")", "=IMPRODUCT(R1C1:R2C1,\"i\",\"3\")", "String \"6i\"", "",
         true},
        // Beyond what LibreOffice writes.
        {"=#DIV/0!<#N/A", "", "Error #DIV/0!", ""},
        {"=A2^A1%", "=R2C1^R1C1%", "Number 1.00695555005672", ""},
        {imsum255, "", "String \"254+i\"", ""},
        {"=SUM(" + Repeat("1,", 299) + "1)", "", "Number 300", ""},
        {"=ABS(-1,2)", "", "Error #N/A", "", false, "ABS"},
        {"=INDEX(A1:A2,1,1,1,1)", "=INDEX(R1C1:R2C1,1,1,1,1)", "Error #N/A", "", false, "INDEX"},
        {"=IF(1,2,3,4)", "", "Error #N/A", "", false, "IF"},
        {"=PI(1)", "", "Error #N/A", "", false, "PI"},
        {imsum256, "", "Error #N/A", "", false, "IMSUM"},
        {"{=ABS(-1,2)}", "=ABS(-1,2)", "Error #N/A", "", false, "ABS"},
        {"=1+ABS(-1,2)", "", "Error #N/A", "", false, "ABS"},
    };
}

bool IsArray(Rule const& r) {
    return r.a1[0] == '{';
}

// The A1 text a cell reads back with: text that did not parse stays as it was written (in
// SpreadsheetML, its R1C1 text).
std::string ReadBack(Rule const& r, bool r1c1) {
    if (!r.refused.empty() && r1c1 && !r.r1c1.empty())
        return IsArray(r) ? "{" + r.r1c1 + "}" : r.r1c1;
    return r.read_back.empty() ? r.a1 : r.read_back;
}

std::string XmlText(std::string const& text) {
    std::string out;
    for (char c : text)
        out += c == '"'   ? "&quot;"
               : c == '<' ? "&lt;"
               : c == '>' ? "&gt;"
               : c == '&' ? "&amp;"
                          : std::string(1, c);
    return out;
}

// The rules as a SpreadsheetML workbook of one sheet.
std::string RulesXml(std::vector<Rule> const& rules) {
    char const* const data[] = {"<Data ss:Type=\"Number\">1</Data>",
                                "<Data ss:Type=\"Number\">2</Data>",
                                nullptr,
                                "<Data ss:Type=\"String\">a</Data>",
                                "<Data ss:Type=\"String\">B</Data>",
                                "<Data ss:Type=\"String\">abc</Data>"};
    std::string xml =
        std::string(orvex_testing::spreadsheetml_head) + "<Worksheet ss:Name=\"Rules\"><Table>\n";
    for (std::size_t i = 0; i < rules.size(); ++i) {
        Rule const& r = rules[i];
        xml += "<Row>";
        if (i == 2)
            xml += "<Cell ss:Formula=\"=NA()\"/>";
        else if (i < std::size(data))
            xml += std::string("<Cell>") + data[i] + "</Cell>";
        std::string text = r.r1c1.empty() ? r.a1 : r.r1c1;
        if (IsArray(r) && r.r1c1.empty()) text = text.substr(1, text.size() - 2);
        xml += std::string("<Cell ss:Index=\"2\"") + (IsArray(r) ? " ss:ArrayRange=\"RC\"" : "") +
               " ss:Formula=\"" + XmlText(text) + "\"/></Row>\n";
    }
    return xml + "</Table></Worksheet>\n</Workbook>\n";
}

class FormulaRules : public BookOnDisk {
protected:
    FormulaRules() : BookOnDisk("orvex-formula-rules-") { app_.SetDiagnostics(&said_); }

    // Each rule's cell shows its value and reads back its text.
    void Expect(std::vector<Rule> const& rules, char const* road, bool r1c1, bool only_binary) {
        for (std::size_t i = 0; i < rules.size(); ++i) {
            Rule const& r = rules[i];
            if (only_binary && !r.binary) continue;
            std::string const cell = "Rules!B" + std::to_string(i + 1);
            SCOPED_TRACE(std::string(road) + " " + cell + " " + r.a1.substr(0, 40));
            EXPECT_EQ(Value(cell), r.value);
            EXPECT_EQ(A1(cell), ReadBack(r, r1c1));
        }
    }

    // The diagnostics said of every refused call, led by its cell, that it gave too many
    // arguments, and said nothing else.
    void ExpectRefusals(std::vector<Rule> const& rules) {
        std::string const text = said_.str();
        std::size_t refused = 0;
        for (std::size_t i = 0; i < rules.size(); ++i) {
            if (rules[i].refused.empty()) continue;
            ++refused;
            std::string const line = "Rules!B" + std::to_string(i + 1) +
                                     ": FormulaParser: too many arguments for " + rules[i].refused +
                                     "\n";
            EXPECT_NE(text.find(line), std::string::npos) << line << text;
        }
        std::size_t lines = 0;
        for (std::size_t at = text.find("FormulaParser:"); at != std::string::npos;
             at = text.find("FormulaParser:", at + 1))
            ++lines;
        EXPECT_EQ(lines, refused) << text;
        said_.str("");
    }

    std::ostringstream said_;
};

TEST_F(FormulaRules, ThroughFormulaText) {
    std::vector<Rule> const rules = Rules();
    book_->Worksheets()->Item(0)->Name("Rules");
    Enter({{"Rules!A1", "1"},
           {"Rules!A2", "2"},
           {"Rules!A3", "=NA()"},
           {"Rules!A4", "a"},
           {"Rules!A5", "B"},
           {"Rules!A6", "abc"}});
    for (std::size_t i = 0; i < rules.size(); ++i)
        At("Rules!B" + std::to_string(i + 1)).Formula(rules[i].a1);
    ExpectRefusals(rules);
    Expect(rules, "text", false, false);
    SaveAndReopen();
    Expect(rules, "text saved", false, false);
}

TEST_F(FormulaRules, ThroughSpreadsheetML) {
    std::vector<Rule> const rules = Rules();
    Open(Write("rules.xml", RulesXml(rules)));
    ExpectRefusals(rules);
    Expect(rules, "SpreadsheetML", true, false);
    SaveAndReopen();
    Expect(rules, "SpreadsheetML saved", true, false);
}

TEST_F(FormulaRules, ThroughABinaryFileOfLibreOffice) {
    std::vector<Rule> const rules = Rules();
    Open(Fixture("libreoffice/rules.xls"));
    EXPECT_EQ(said_.str(), "");
    Expect(rules, "binary", true, true);
    SaveAndReopen();
    Expect(rules, "binary saved", true, true);
    EXPECT_EQ(said_.str(), "");
}

} // namespace
