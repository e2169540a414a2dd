/*
 * Checks that a formula's text survives being parsed and printed. Fixed cases go through
 * Range::Formula into a cell, are compared with their normal form, and are written once more to
 * show that this form no longer changes. Single tests then cover blocks of cells, failed parses
 * and overwritten formulas. Last, random formulas are parsed, printed and parsed again straight
 * through the parser, and both the trees and the texts must agree.
 */
#include "case_names.hpp"
#include "parser_fixture.hpp"

#include <orvex/interface/interface.hpp>

#include <random>

using namespace parser_tests;
using Interface::Application;
using Interface::Range;

namespace {

struct Case {
    char const* text;
    // Must itself be in the normal form, since the test writes it to a second cell and expects it
    // back unchanged.
    char const* read_back;
};

// Written through Range::Formula into Sheet1!B2, read back in the normal form:
// brackets only where the grouping needs them, references without "$", names of
// sheets as the workbook spells them, quoted where needed.
Case const normal_form_cases[] = {
    {"=1+2", "=1+2"},
    {"=(1+2)*3", "=(1+2)*3"},
    {"=1+(2*3)", "=1+2*3"},
    {"=(1*2)+3", "=1*2+3"},
    {"=1+(2&3)", "=1+(2&3)"},
    {"=(1+2)&3", "=1+2&3"},
    {"=(2*3)&\"x\"", "=2*3&\"x\""},
    {"=1&(2+3)", "=1&2+3"},
    {"=(1&2)+3", "=(1&2)+3"},
    {"=1=(2=3)", "=1=(2=3)"},
    {"=(1=2)=3", "=1=2=3"},
    {"=(1&2)=12", "=1&2=12"},
    {"=(-2)^2", "=-2^2"},
    {"=-(2^2)", "=-(2^2)"},
    {"=2^(3^2)", "=2^(3^2)"},
    {"=(2^3)^2", "=2^3^2"},
    {"=2^(-1)", "=2^-1"},
    {"=1-(2-3)", "=1-(2-3)"},
    {"=(1-2)-3", "=1-2-3"},
    {"=1+(2+3)", "=1+(2+3)"},
    {"=(1+2)+3", "=1+2+3"},
    {"=(8/4)/2", "=8/4/2"},
    {"=8/(4/2)", "=8/(4/2)"},
    {"=2*(3/4)", "=2*(3/4)"},
    {"=(2*3)/4", "=2*3/4"},
    {"=(1-2)+3", "=1-2+3"},
    {"=1-(2+3)", "=1-(2+3)"},
    {"=(2^3)%", "=(2^3)%"},
    {"=2^(3%)", "=2^3%"},
    {"=(1+2)%", "=(1+2)%"},
    {"=(-50)%", "=-50%"},
    {"=-(50%)", "=-(50%)"},
    {"=1--2", "=1--2"},
    {"=+A1", "=+A1"},
    {"=$A$1+A$2*$A3", "=A1+A2*A3"},
    {"=a1", "=A1"},
    {"=AZ1+HW2+IV65536", "=AZ1+HW2+IV65536"},
    {"=Sheet2!A1", "=Sheet2!A1"},
    {"=sheet2!a1", "=Sheet2!A1"},
    {"=Sheet1!A1", "=A1"},
    {"='My Sheet'!A1", "='My Sheet'!A1"},
    {"='It''s'!A1:B2", "='It''s'!A1:B2"},
    {"=Sheet2!A1:Sheet2!B2", "=Sheet2!A1:B2"},
    {"=B2:A1", "=A1:B2"},
    {"=A:A", "=A1:A65536"},
    {"=$B:D", "=B1:D65536"},
    {"=2:3", "=A2:IV3"},
    {"=2^(A1:B2)", "=2^A1:B2"},
    {"=(A1:B2)^2", "=A1:B2^2"},
    {"=-(A1:B2)", "=-A1:B2"},
    {"=(-A1):B2", "=(-A1):B2"},
    {"=A1:B2 B1:C3", "=A1:B2 B1:C3"},
    {"=(A1 B1) C1", "=A1 B1 C1"},
    {"=A1 (B1 C1)", "=A1 (B1 C1)"},
    {"=(A1,B1) C1", "=(A1,B1) C1"},
    {"=A1,B1", "=(A1,B1)"},
    {"=A1,B1,C1", "=(A1,B1,C1)"},
    {"=A1,(B1,C1)", "=(A1,(B1,C1))"},
    {"=\"a\"\"b\"&\"\"", "=\"a\"\"b\"&\"\""},
    {"={1,2;3,4}", "={ 1, 2; 3, 4 }"},
    {"={\"a\"\"\",TRUE}", "={ \"a\"\"\", TRUE }"},
    {"=true", "=TRUE"},
    {"=1.50", "=1.5"},
    {"=1E+20", "=1e+020"},
    {"=.5E-3", "=0.0005"},
    {"=#N/A", "=#N/A"},
    {"=#DIV/0!*2", "=#DIV/0!*2"},
    {"= 1 + 2 ", "=1+2"},
    {"=A1 -2", "=A1-2"},
    {"=foo", "=foo"},
    {"=NOSUCH(1)", "=NOSUCH(1)"},
    {"=nosuch(A1,Sheet9!B2:C3)", "=nosuch(A1,Sheet9!B2:C3)"},
    {"=1+", "=1+"},
    {"=A70000", "=A70000"},
    {"5", "5"},
    {"-2.5", "-2.5"},
    {"abc", "abc"},
    {"true", "TRUE"},
    {"#N/A", "#N/A"},
    {"", ""},
};

// The member order matters: book is initialised from app, and ws from book.
struct Sheets {
    Application app;
    Interface::Workbook* book = app.Workbooks()->Add();
    Interface::Worksheet* ws = book->Worksheets()->Item(0);
    Sheets() {
        // One name holds a blank and the other an apostrophe, so both need quotes in a formula;
        // inside the quotes the apostrophe is doubled, as in 'It''s'!A1.
        book->Worksheets()->Item(2)->Name("My Sheet");
        book->Worksheets()->Add(-1, 2, 1);
        book->Worksheets()->Item(3)->Name("It's");
    }
};

class NormalForm : public ::testing::TestWithParam<Case> {};

TEST_P(NormalForm, ReadBack) {
    Sheets s;
    Range const r = s.ws->Range("B2");
    ::testing::internal::CaptureStderr();
    // Some cases, such as "=1+", do not parse and report to stderr; capturing keeps that out of
    // the test's output. Their text is still read back as written.
    r.Formula(GetParam().text);
    ::testing::internal::GetCapturedStderr();
    std::string const first = r.Formula();
    EXPECT_EQ(first, GetParam().read_back);
    // The text read back writes the same again.
    Range const other = s.ws->Range("C3");
    ::testing::internal::CaptureStderr();
    // Written to C3 instead of B2, the text must still name the same cells: A1 stays A1.
    other.Formula(first);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(other.Formula(), first);
}

INSTANTIATE_TEST_SUITE_P(RangeFormula, NormalForm, ::testing::ValuesIn(normal_form_cases),
                         Testing::named_by(&Case::text));

TEST(RangeFormula, ReadNeedsOneCellAndCreatesNone) {
    Sheets s;
    Kernel::Worksheet& k = s.ws->GetKernel();
    EXPECT_EQ(s.ws->Range("D4").Formula(), "");
    // Reading D4 gave an empty text without adding the cell to the sheet.
    EXPECT_EQ(k.CellCount(), 0u);
    try {
        s.ws->Range("A1:B1").Formula();
        // Reached when nothing was thrown; without it a read of two cells that succeeded would
        // pass unnoticed.
        FAIL();
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "Range: range must span exactly one cell");
    }
}

// The text is taken as it stands for each cell, not shifted as a fill would do: C2 also gets
// =A1*2, so the four cells show 3*2 = 6.
TEST(RangeFormula, WriteEveryCellWithItsOwnParse) {
    Sheets s;
    s.ws->Range("A1").Formula("3");
    Range const block = s.ws->Range("B1:C2");
    block.Formula("=A1*2");
    auto_range const v = block.Value();
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned r = 0; r < 2; ++r)
            EXPECT_EQ(Book::shown(v.get(c, r)), "6");
    EXPECT_EQ(s.ws->Range("C2").Formula(), "=A1*2");
    s.ws->Range("A1").Formula("4");
    // Column 1, row 1 of the block is C2, which follows the change of A1: 4*2 = 8.
    EXPECT_EQ(Book::shown(block.Value().get(1, 1)), "8");
}

TEST(RangeFormula, FailureGivesNaAndDiagnostic) {
    Sheets s;
    ::testing::internal::CaptureStderr();
    s.ws->Range("A1:A2").Formula("=1*/2");
    std::string const out = ::testing::internal::GetCapturedStderr();
    // The part of the report that both cells share; each is led by its own cell, so a block that
    // fails reports once per cell, in order.
    std::string const one = ": FormulaParser: error in formula, =1*/2\nnot a formula\n\n";
    EXPECT_EQ(out, "Sheet1!A1" + one + "Sheet1!A2" + one);
    EXPECT_EQ(Book::shown(s.ws->Range("A2").Value().get(0, 0)), "#N/A");
}

TEST(RangeFormula, ValueOverFormulaAndBack) {
    Sheets s;
    Range const a1 = s.ws->Range("A1");
    Range const b1 = s.ws->Range("B1");
    a1.Formula("2");
    b1.Formula("=A1+1");
    EXPECT_EQ(Book::shown(b1.Value().get(0, 0)), "3");
    b1.Formula("7");
    // B1 held =A1+1 until the 7 replaced it. Had its old dependence on A1 remained, this formula
    // would close a circle; instead A1 is 7*2 = 14.
    a1.Formula("=B1*2");
    EXPECT_EQ(Book::shown(a1.Value().get(0, 0)), "14");
    EXPECT_EQ(b1.Formula(), "7");
}

// ---- text, tree, text, tree -----------------------------------------------------------

// Random formulas over the operators, references, ranges and constants.
class Generator {
public:
    // A fixed seed repeats the same engine numbers, but how uniform_int_distribution maps them may
    // differ between standard libraries.
    explicit Generator(unsigned seed) : random_(seed) {}

    std::string formula(int depth) {
        // At depth 0 the pick is 0 to 4, the cases without recursion, so the nesting ends. Above
        // that, picks 9 to 11 all fall to the default, which makes a binary operator three times
        // in twelve.
        int const pick = below(depth > 0 ? 12 : 5);
        switch (pick) {
        case 0:
            return std::to_string(below(10));
        case 1:
            return reference();
        case 2:
            return below(2) ? "\"t\"" : (below(2) ? "TRUE" : "#N/A");
        case 3:
            return below(2) ? reference() + ":" + reference() : "Sheet2!" + reference();
        case 4:
            return std::to_string(below(100)) + "." + std::to_string(below(10));
        case 5:
            return "-" + formula(depth - 1);
        case 6:
            // The sign is added to the text, not to a tree: after "1+2" it gives "1+2%", where it
            // applies to the 2 alone.
            return formula(depth - 1) + "%";
        case 7:
            return "(" + formula(depth - 1) + ")";
        case 8:
            return reference() + ":" + reference() + " " + reference();
        default: {
            static char const* const ops[] = {"+", "-",  "*", "/",  "^", "&",
                                              "=", "<>", "<", "<=", ">", ">="};
            // No brackets are put round the operands, so the parser's precedence decides the
            // grouping. The 12 must match the number of entries in ops.
            return formula(depth - 1) + ops[below(12)] + formula(depth - 1);
        }
        }
    }

private:
    // Gives 0 to n - 1; the distribution includes both its bounds, and n must be at least 1.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    std::string reference() {
        // Stays within A1:D4, so ranges often overlap and their corners may come in either order.
        return std::string(1, static_cast<char>('A' + below(4))) + std::to_string(1 + below(4));
    }
    std::mt19937 random_;
};

TEST(RoundTrip, TextTreeTextTree) {
    Book b;
    // Both cells lie outside A1:D4, so no generated reference names the cell it is parsed for.
    Cell& c1 = b.cell(7, 19);
    Cell& c2 = b.cell(8, 19);
    Kernel::CellContext at1(c1), at2(c2);
    Generator g(20240611);
    int parsed = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string const text = "=" + g.formula(4);
        FormulaParser::FormulaParser p(&b.book);
        ::testing::internal::CaptureStderr();
        auto const first = p.ParseFormula(&c1, false, text);
        std::string const out = ::testing::internal::GetCapturedStderr();
        // Stops before the tree is used if the parser reported anything.
        ASSERT_EQ(out, "") << text;
        std::string const printed = first->std_string(at1);
        auto const second = p.ParseFormula(&c2, false, printed);
        // Equal texts alone would not do: if 1-(2-3) were printed as 1-2-3, that text would parse
        // and print unchanged, yet its tree groups the other way.
        ASSERT_EQ(shape(*first, at1), shape(*second, at2)) << text << "  printed " << printed;
        ASSERT_EQ(second->std_string(at2), printed) << text;
        ++parsed;
    }
    EXPECT_EQ(parsed, 3000);
}

} // namespace
