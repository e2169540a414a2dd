/*
 * Sends formula text through the parser and checks the result at each depth: computed values, the
 * node types and areas of references, who owns a reference, how changes and deletions travel,
 * defined names, messages on stderr and the function table. Tables of cases drive the
 * parameterized suites, while single tests follow a workbook through several steps. Tests that
 * need a workbook build their own Book, so nothing carries over between them. Formulas go into
 * Sheet1!H20 unless a test gives another place, and the results for relative references and for
 * ranges read as one value depend on that cell.
 */
#include "case_names.hpp"
#include "parser_fixture.hpp"

#include <orvex/array/operators.hpp>
#include <orvex/language/function_table.hpp>

#include <cstring>
#include <set>
#include <string>

using namespace parser_tests;
using FormulaParser::ArityTable;

namespace {

struct Case {
    char const* text;
    // The value as Book shows it. Text keeps its quotes, so 3 is a number and "33" in quotes is a
    // string.
    char const* expected;
};

// Sheet1: A1 2, A2 3, B1 10, B2 "x", C1 TRUE; Sheet2: A1 5, B2 7; My Sheet A1 11;
// It's A1 13. Formulas in Sheet1!H20.
struct Values : ::testing::TestWithParam<Case> {
    Book b;
    Values() {
        // Column comes before row and both count from zero: 0, 1 is A2 and 1, 0 is B1.
        b.put(b.s1, 0, 0, expression_ptr(new number(2)));
        b.put(b.s1, 0, 1, expression_ptr(new number(3)));
        b.put(b.s1, 1, 0, expression_ptr(new number(10)));
        b.put(b.s1, 1, 1, expression_ptr(new Expression::string("x")));
        b.put(b.s1, 2, 0, expression_ptr(new booleanx(true)));
        b.put(b.s2, 0, 0, expression_ptr(new number(5)));
        b.put(b.s2, 1, 1, expression_ptr(new number(7)));
        b.put(b.spaced, 0, 0, expression_ptr(new number(11)));
        b.put(b.apostrophe, 0, 0, expression_ptr(new number(13)));
    }
};

// Grouping shows in the results: =-2^2 is 4 because the sign binds before the power, =2^3^2 is 64
// because powers group from the left (8^2), and =1&2=12 is FALSE because the text 12 is not the
// number 12. For ranges the formula's place H20 decides: I1:I30 is crossed in row 20 at the empty
// I20, A20:F20 ends before column H, and A20:Z20 and 19:21 contain H20 itself, which makes a
// circle and gives #REF!.
Case const value_cases[] = {
    // constants
    {"=1+2", "3"},
    {"=1.5E+3", "1500"},
    {"=2E-1*10", "2"},
    {"=.5", "0.5"},
    {"=\"\"", "\"\""},
    {"=\"a\"\"b\"", "\"a\"\"b\""},
    {"=TRUE", "TRUE"},
    {"=true", "TRUE"},
    {"=False", "FALSE"},
    {"=foo", "#NAME?"},
    {"=1E999", "#VALUE!"},
    // error literals
    {"=#N/A", "#N/A"},
    {"=#DIV/0!", "#DIV/0!"},
    {"=#NULL!", "#NULL!"},
    {"=#NAME?", "#NAME?"},
    {"=#NUM!", "#NUM!"},
    {"=#REF!", "#REF!"},
    {"=#VALUE!", "#VALUE!"},
    {"=#REF!+1", "#REF!"},
    // array constants: the first element
    {"={1,2;3,4}", "1"},
    {"={\"a\",2}", "\"a\""},
    {"={TRUE}", "TRUE"},
    // operators and grouping
    {"=-2^2", "4"},
    {"=2^-1", "0.5"},
    {"=1-2-3", "-4"},
    {"=8/4/2", "1"},
    {"=1+2&3", "\"33\""},
    {"=2*3&\"x\"", "\"6x\""},
    {"=2+3*4&\"\"", "\"14\""},
    {"=1=1=TRUE", "TRUE"},
    {"=5>3=TRUE", "TRUE"},
    {"=10-2-3", "5"},
    {"=2^3^2", "64"},
    {"=1&2+3", "\"15\""},
    {"=1&2=12", "FALSE"},
    {"=50%*2", "1"},
    {"=FALSE=1=2", "FALSE"},
    {"=2^3%", "1.02101212570719"},
    {"=(1+2)*3", "9"},
    {"=1/0", "#DIV/0!"},
    // A1 references
    {"=A1", "2"},
    {"=$A$1", "2"},
    {"=A$1+$A1", "4"},
    {"=a1*b1", "20"},
    {"=A1+A2", "5"},
    {"=A1+A2&\" units\"", "\"5 units\""},
    {"=B2", "\"x\""},
    {"=B2&A1", "\"x2\""},
    {"=Z99", "0"},
    {"=Z99&\"\"", "\"\""},
    {"=Sheet2!A1", "5"},
    {"=sheet2!A1", "5"},
    {"=Sheet2!A1+Sheet2!B2", "12"},
    {"='My Sheet'!A1", "11"},
    {"='It''s'!A1", "13"},
    {"=Nosuch!A1", "#REF!"},
    {"=Sheet2!1", "#N/A"}, // no reference after the sheet: text that cannot be parsed
    // ranges: the cell the formula's row or column crosses
    {"=A1:A2", "#VALUE!"},
    {"=I1:I30", ""},
    {"=A20:F20", "#VALUE!"},
    {"=A20:Z20", "#REF!"},
    {"=B2:A1", "#VALUE!"},
    {"=A:A", ""},
    {"=1:1", ""},
    {"=1:2", "#VALUE!"},
    {"=19:21", "#REF!"},
    {"=Sheet2!A1:B2", "#VALUE!"},
    {"=Sheet2!A1:Sheet2!B2", "#VALUE!"},
    {"=A1:B2 B1:C3", "#VALUE!"},
    {"=A1:B2 B1", "10"},
    {"=A1 B1", "#NULL!"},
    {"=(A1,B1)", "#VALUE!"},
    {"=A1,B1", "#VALUE!"},
    {"=(1,2)", "#VALUE!"},
    {"=()", "0"},
    // functions: unknown names
    {"=NOSUCH(1)", "#NAME?"},
    {"=SUM@@(1)", "#NAME?"},
};

TEST_P(Values, Computes) {
    EXPECT_EQ(b.value(GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Parser, Values, ::testing::ValuesIn(value_cases),
                         Testing::named_by(&Case::text));

// ---- references -----------------------------------------------------------------------

struct Ref {
    char const* text;
    bool r1c1;
    char const* sheet; // "" for a #REF! error
    // First column, first row, last column, last row, all from zero and inclusive. B:D is 1, 0, 3,
    // 65535 on a sheet of 256 columns and 65536 rows.
    rectangle area;
    bool single;
};

// Corners given in reverse come back in order: B2:A1 has the area of A1:B2. Letters count in base
// 26, so HW is 8*26+23 = 231, index 230. Relative R1C1 parts start from H20 (column 7, row 19), so
// R[-1]C[2] is column 9, row 18. R2 or C3 alone is a whole row or column.
Ref const reference_cases[] = {
    {"=A1", false, "Sheet1", {0, 0, 0, 0}, true},
    {"=$B$3", false, "Sheet1", {1, 2, 1, 2}, true},
    {"=IV65536", false, "Sheet1", {255, 65535, 255, 65535}, true},
    {"=AZ1", false, "Sheet1", {51, 0, 51, 0}, true},
    {"=HW2", false, "Sheet1", {230, 1, 230, 1}, true},
    {"=B2:A1", false, "Sheet1", {0, 0, 1, 1}, false},
    {"=$A$1:$B$2", false, "Sheet1", {0, 0, 1, 1}, false},
    {"=Sheet2!A1:B2", false, "Sheet2", {0, 0, 1, 1}, false},
    {"='My Sheet'!C3", false, "My Sheet", {2, 2, 2, 2}, true},
    {"=B:D", false, "Sheet1", {1, 0, 3, 65535}, false},
    {"=$C:$C", false, "Sheet1", {2, 0, 2, 65535}, false},
    {"=2:4", false, "Sheet1", {0, 1, 255, 3}, false},
    {"=Sheet2!3:3", false, "Sheet2", {0, 2, 255, 2}, false},
    {"=RC", true, "Sheet1", {7, 19, 7, 19}, true},
    {"=R1C1", true, "Sheet1", {0, 0, 0, 0}, true},
    {"=R[-1]C[2]", true, "Sheet1", {9, 18, 9, 18}, true},
    {"=R2", true, "Sheet1", {0, 1, 255, 1}, false},
    {"=C3", true, "Sheet1", {2, 0, 2, 65535}, false},
    {"=C2:C4", true, "Sheet1", {1, 0, 3, 65535}, false},
    {"=R1C1:R2C3", true, "Sheet1", {0, 0, 2, 1}, false},
    {"='It''s'!R1C1", true, "It's", {0, 0, 0, 0}, true},
    {"=Sheet2!A1:Sheet3!B2", false, "", {}, false},
};

// The plain tests below use the same suite name. They do not clash, because the parameterized
// cases are registered with the prefix Parser.
class References : public ::testing::TestWithParam<Ref> {};

TEST_P(References, Resolve) {
    Book b;
    Cell& cell = b.cell();
    FormulaParser::FormulaParser p(&b.book);
    auto const a = p.ParseFormula(&cell, GetParam().r1c1, GetParam().text);
    // f refers to an expression reached through a, so a must stay in scope as long as f is read.
    expression const& f = a->get_formula();
    std::string const sheet = GetParam().sheet;
    // An empty sheet name marks text that must not become a reference, such as a range whose
    // corners lie on two sheets. Only the kind of node is checked here.
    if (sheet.empty()) {
        EXPECT_NE(typeid(f), typeid(single_reference2));
        EXPECT_NE(typeid(f), typeid(static_range2));
        return;
    }
    if (GetParam().single) {
        // typeid compares the exact class, so a class derived from the expected one would fail
        // too. The ASSERT ends the test before the cast below could run on a node of another type.
        ASSERT_EQ(typeid(f), typeid(single_reference2));
        auto const& r = static_cast<single_reference2 const&>(f);
        EXPECT_EQ(r.get_worksheet_name(), sheet);
        EXPECT_EQ(r.get_column_index(), GetParam().area.column1);
        EXPECT_EQ(r.get_row_index(), GetParam().area.row1);
        EXPECT_EQ(r.registry(), &b.book);
    } else {
        ASSERT_EQ(typeid(f), typeid(static_range2));
        auto const& r = static_cast<static_range2 const&>(f);
        EXPECT_EQ(r.get_worksheet_name(), sheet);
        EXPECT_TRUE(r.area() == GetParam().area);
        EXPECT_EQ(r.registry(), &b.book);
    }
}

INSTANTIATE_TEST_SUITE_P(Parser, References, ::testing::ValuesIn(reference_cases),
                         Testing::named_by([](Ref const& r) {
                             // The notation leads the name because it changes the meaning: C3 is
                             // one cell in A1 notation and a whole column in R1C1.
                             return std::string(r.r1c1 ? "R1C1 " : "A1 ") + r.text;
                         }));

// An offset that falls before the sheet comes back in from the far end: from A1, row 0-1 becomes
// 65535 of 65536 rows and column 0-1 becomes 255 of 256 columns.
TEST(References, WrapOnceBeforeTheFirstRowOrColumn) {
    Book b;
    FormulaParser::FormulaParser p(&b.book);
    Cell* const a1 = b.s1->GetCell(0, 0);
    auto const above = p.ParseFormula(a1, true, "=R[-1]C");
    auto const& r = static_cast<single_reference2 const&>(above->get_formula());
    EXPECT_EQ(r.get_row_index(), 65535u);
    auto const left = p.ParseFormula(a1, true, "=C[-1]");
    EXPECT_TRUE(static_cast<static_range2 const&>(left->get_formula()).area() ==
                (rectangle{255, 0, 255, 65535}));
}

// A formula shares the workbook's registered reference and owns it once written.
TEST(References, RegisteredAndOwned) {
    Book b;
    Cell& c = b.write("=A1+A1*Sheet2!B2");
    // Asking the workbook for Sheet1!A1 must hand back the very reference the parser used,
    // otherwise it would have no owner here. Holding r also lets the test look at it after the
    // formula is gone.
    auto const r = b.book.reg(*b.s1, 0, 0);
    // A1 stands twice in the formula, yet the cell counts as one owner.
    EXPECT_EQ(r->owner_count(), 1u);
    EXPECT_EQ(r->owners().front(), &c);
    b.write("=1");
    EXPECT_EQ(r->owner_count(), 0u) << "a new formula leaves the old references";
}

// Ranges see cells created after the formula; reading created no cell.
TEST(References, RangesFollowNewCells) {
    Book b;
    Cell& c = b.write("=B1:B3 B2");
    // FindCell gives null where no cell exists, so writing the formula has not made B2.
    EXPECT_EQ(b.s1->FindCell(1, 1), nullptr);
    EXPECT_EQ(Book::shown(c.get_value()), "0");
    // B2 is the whole intersection. Its arrival has to make the formula compute again although no
    // such cell existed when the 0 was read.
    b.put(b.s1, 1, 1, expression_ptr(new number(4)));
    EXPECT_EQ(Book::shown(c.get_value()), "4");
}

TEST(References, FollowInsertedCells) {
    Book b;
    b.put(b.s1, 0, 0, expression_ptr(new number(2)));
    Cell& c = b.write("=A1*3");
    b.s1->InsertCells(0, 0, 0, 0, 0); // A1 moves to B1
    EXPECT_EQ(Book::shown(c.get_value()), "6");
    EXPECT_EQ(b.formula(c), "=B1*3");
    // The last four arguments are first column, first row, last column and last row, so this
    // removes B1, where the 2 now stands. The formula keeps its other parts, and the lost
    // reference turns into the error literal in its text.
    b.s1->DeleteCells(0, 1, 0, 1, 0);
    EXPECT_EQ(Book::shown(c.get_value()), "#REF!");
    EXPECT_EQ(b.formula(c), "=#REF!*3");
}

// A formula that loses a reference computes again, and so do the cells that read it.
TEST(References, DeletionReachesDependents) {
    Book b;
    b.put(b.s1, 2, 0, expression_ptr(new number(5)));
    b.write("=C1", 0, 0);
    // B1 has no reference into column C itself; the deletion can reach it only through A1. Reading
    // it once before the deletion matters, since a value kept from that read would show up as a
    // stale 6.
    Cell& reader = b.write("=A1+1", 1, 0);
    EXPECT_EQ(Book::shown(reader.get_value()), "6");
    b.s1->DeleteCells(0, 2, 0, 2, 65535); // column C
    EXPECT_EQ(Book::shown(reader.get_value()), "#REF!");
}

// The formula holds only the name, and the reference to Sheet2!A1 belongs to the name's target.
// Deleting the cell must therefore travel from the target to the formula, turning 10 into #REF!.
TEST(References, DeletionThroughANameReachesTheFormula) {
    Book b;
    b.put(b.s2, 0, 0, expression_ptr(new number(5)));
    b.book.AddDefinedName(
        "Five", FormulaParser::FormulaParser(&b.book).ParseDefinedName(false, "=Sheet2!A1"));
    Cell& c = b.write("=Five*2");
    EXPECT_EQ(Book::shown(c.get_value()), "10");
    b.s2->DeleteCells(1, 0, 0, 255, 0); // row 1 of Sheet2
    EXPECT_EQ(Book::shown(c.get_value()), "#REF!");
}

// ---- dependencies ---------------------------------------------------------------------

TEST(Dependencies, ChangesReachTheFormula) {
    Book b;
    b.put(b.s1, 0, 0, expression_ptr(new number(1)));
    Cell& c = b.write("=A1+1");
    // I20 reads H20, which reads A1, so a change has two steps to go: (1+1)*2 = 4 at first, then
    // (10+1)*2 = 22.
    Cell& d = b.write("=H20*2", 8, 19);
    EXPECT_EQ(Book::shown(d.get_value()), "4");
    b.put(b.s1, 0, 0, expression_ptr(new number(10)));
    // Asked before d is read, because that read needs the value of c and so computes it.
    EXPECT_TRUE(c.IsDirty());
    EXPECT_EQ(Book::shown(d.get_value()), "22");
}

// Each cell needs the other's value. The computation has to notice that it has come back to a cell
// still in progress and end with #REF! in both, whichever is read first.
TEST(Dependencies, CircleIsRef) {
    Book b;
    Cell& x = b.write("=B1+1", 0, 0);
    Cell& y = b.write("=A1+1", 1, 0);
    EXPECT_EQ(Book::shown(x.get_value()), "#REF!");
    EXPECT_EQ(Book::shown(y.get_value()), "#REF!");
}

// ---- defined names --------------------------------------------------------------------

TEST(DefinedNames, NameOverRegisteredCell) {
    Book b;
    b.put(b.s1, 0, 0, expression_ptr(new number(5)));
    FormulaParser::FormulaParser p(&b.book);
    expression_ptr const target = p.ParseDefinedName(false, "=Sheet1!A1");
    ASSERT_TRUE(is<single_reference2>(*target));
    // The target is tied to the workbook already when parsed, before AddDefinedName gives it a
    // name.
    EXPECT_EQ(static_cast<single_reference2&>(*target).registry(), &b.book);
    b.book.AddDefinedName("Total", target);

    Cell& c = b.write("=Total*2+Total");
    EXPECT_EQ(Book::shown(c.get_value()), "15");
    EXPECT_EQ(b.formula(c), "=Total*2+Total");
    // The name is used twice, but the target again counts the cell as a single owner.
    EXPECT_EQ(static_cast<single_reference2&>(*target).owner_count(), 1u);
    // The tree is (Total*2)+Total: the first argument of the sum is the product, whose first
    // argument is one name node, and the second argument of the sum is the other.
    auto const& f =
        static_cast<formula const&>(static_cast<Extension::adapter&>(**c.c_ptr()).get_formula());
    auto const* first = dynamic_cast<Expression::name const*>(
        static_cast<formula const&>(*f.args()[0]).args()[0].get());
    auto const* second = dynamic_cast<Expression::name const*>(f.args()[1].get());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second) << "one name node per occurrence";

    b.put(b.s1, 0, 0, expression_ptr(new number(1)));
    EXPECT_EQ(Book::shown(c.get_value()), "3");
}

TEST(DefinedNames, NamedRangeSeesNewCells) {
    Book b;
    FormulaParser::FormulaParser p(&b.book);
    b.book.AddDefinedName("Col", p.ParseDefinedName(false, "=Sheet1!B1:B40"));
    Cell& c = b.write("=Col");
    EXPECT_EQ(Book::shown(c.get_value()), "");
    // Row index 19 is B20, the cell of B1:B40 in the row of the formula at H20, so this is the one
    // the formula takes.
    b.put(b.s1, 1, 19, expression_ptr(new number(8)));
    EXPECT_EQ(Book::shown(c.get_value()), "8");
}

struct NameCase {
    char const* text;
    bool r1c1;
    char const* expected; // the target's type, or a value
};

// A name has no cell to start from and must state the sheet: =Sheet1!R1C1 becomes a reference,
// while =R1C1 and =A1 become #REF!. Text that does not parse, or lacks the leading equals sign,
// also gives #REF! here, whereas a cell's formula would give #N/A.
NameCase const name_cases[] = {
    {"=Sheet1!R1C1", true, "single reference"},
    {"=Sheet2!A1:B2", false, "static_range"},
    {"=R[1]C1", true, "#REF!"},
    {"=R1C1", true, "#REF!"},
    {"=A1", false, "#REF!"},
    {"=1+2", false, "formula"},
    {"=(", false, "#REF!"},
    {"=1*", false, "#REF!"},
    {"1", false, "#REF!"},
};

class NameTargets : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameTargets, Parse) {
    Book b;
    FormulaParser::FormulaParser p(&b.book);
    ::testing::internal::CaptureStderr();
    // Failing texts may write a message. It is captured and dropped, since only the target is of
    // interest here.
    expression_ptr const e = p.ParseDefinedName(GetParam().r1c1, GetParam().text);
    ::testing::internal::GetCapturedStderr();
    std::string const got = is<error>(*e) ? Book::shown(*e) : e->type();
    EXPECT_EQ(got, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(DefinedNames, NameTargets, ::testing::ValuesIn(name_cases),
                         Testing::named_by([](NameCase const& n) {
                             return std::string(n.r1c1 ? "R1C1 " : "A1 ") + n.text;
                         }));

TEST(DefinedNames, UnknownOrMiscasedName) {
    Book b;
    b.book.AddDefinedName("MyName", expression_ptr(new number(4)));
    EXPECT_EQ(b.value("=MyName*2"), "8");
    // The name is found whatever its case, but the formula's text stays as typed, as the next
    // check shows. An unknown name keeps its text as well and computes to #NAME?.
    EXPECT_EQ(b.value("=myName"), "4");
    EXPECT_EQ(b.formula(b.cell()), "=myName");
    EXPECT_EQ(b.value("=Unknown*2"), "#NAME?");
    EXPECT_EQ(b.formula(b.cell()), "=Unknown*2");
    // A parser finds names added after it was made.
    FormulaParser::FormulaParser p(&b.book);
    b.book.AddDefinedName("Later", expression_ptr(new number(1)));
    // The formula is parsed but not computed, so the name node itself is shown and not its value
    // 1.
    EXPECT_EQ(Book::shown(p.ParseFormula(&b.cell(), false, "=Later")->get_formula()), "name");
}

// ---- diagnostics ----------------------------------------------------------------------

struct Diagnostic {
    char const* text;
    char const* output;
};

// The line after the formula gives the reason: general syntax, rows of unequal length in an array
// constant, something other than a constant in one, or a row off the sheet. Text without a leading
// equals sign, the empty text included, fails silently.
Diagnostic const diagnostic_cases[] = {
    {"=1*/2", "FormulaParser: error in formula, =1*/2\nnot a formula\n\n"},
    {"=1,-", "FormulaParser: error in formula, =1,-\nnot a formula\n\n"},
    {"=SUM(1", "FormulaParser: error in formula, =SUM(1\nnot a formula\n\n"},
    {"=", "FormulaParser: error in formula, =\nnot a formula\n\n"},
    {"=\"open", "FormulaParser: error in formula, =\"open\nnot a formula\n\n"},
    {"={1,2;3}", "FormulaParser: error in formula, ={1,2;3}\n"
                 "array: dimensions don't match with existing array\n\n"},
    {"={1,x}", "FormulaParser: error in formula, ={1,x}\narray: invalid syntax\n\n"},
    {"=A99999999999", "FormulaParser: error in formula, =A99999999999\n"
                      "Worksheet: row index out of range\n\n"},
    {"A1+1", ""},
    {"", ""},
};

class Diagnostics : public ::testing::TestWithParam<Diagnostic> {};

// Every case ends in #N/A, including those with no message. The value is taken while stderr is
// captured because writing the formula is what prints.
TEST_P(Diagnostics, NaAndMessage) {
    Book b;
    ::testing::internal::CaptureStderr();
    std::string const v = b.value(GetParam().text);
    // Led by the cell the formula went into.
    std::string const output = GetParam().output;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              output.empty() ? "" : "Sheet1!H20: " + output);
    EXPECT_EQ(v, "#N/A");
}

INSTANTIATE_TEST_SUITE_P(Parser, Diagnostics, ::testing::ValuesIn(diagnostic_cases),
                         Testing::named_by(&Diagnostic::text));

TEST(Diagnostics, TooLongText) {
    Book b;
    std::size_t const limit = FormulaParser::FormulaParser::max_length;
    // The equals sign and both quotes count towards the limit, so limit-3 letters make a text of
    // exactly the permitted length. The shown value has the letters and two quotes, limit-1 in
    // all. One letter more, below, is over the limit.
    std::string const longest = "=\"" + std::string(limit - 3, 'x') + "\"";
    EXPECT_EQ(b.value(longest).size(), limit - 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(b.value("=\"" + std::string(limit - 2, 'x') + "\""), "#N/A");
    std::string const out = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("\nformula text too long (over 8,192 characters)\n\n"), std::string::npos);
}

// A reference off the sheet fails like any text that cannot be parsed: the text
// stays, its cell shows #N/A.
TEST(Diagnostics, OffTheSheet) {
    // Both ends are covered: A0 and 0:3 lie before the first row, and A65537 is the first row past
    // the last, 65536.
    for (std::string const text : {"=A0", "=A65537", "=A70000", "=0:3"}) {
        Book b;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(b.value(text), "#N/A");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "Sheet1!H20: FormulaParser: error in formula, " + text +
                      "\nWorksheet: row index out of range\n\n");
        EXPECT_EQ(b.formula(b.cell()), text);
    }
}

// The last argument asks for an array formula. The array adapter wraps the result whether or not
// the text parses, so the caller gets the same kind of object either way.
TEST(Diagnostics, ArrayFormulaFlag) {
    Book b;
    FormulaParser::FormulaParser p(&b.book);
    auto const a = p.ParseFormula(&b.cell(), false, "=1+2", true);
    EXPECT_TRUE(is<Extension::array_adapter>(*a));
    EXPECT_TRUE(is<Operators::add>(a->get_formula()));
    ::testing::internal::CaptureStderr();
    auto const bad = p.ParseFormula(&b.cell(), false, "=1+", true);
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(is<Extension::array_adapter>(*bad));
}

// ---- the function table ---------------------------------------------------------------

TEST(FunctionTable, HashName) {
    // The values fit a sum, modulo 2^32, of each upper-cased character's code less 64, times 33 to
    // the power of its position: S, U, M give 19 + 21*33 + 13*1089 = 14869.
    EXPECT_EQ(FormulaParser::HashName("SUM"), 14869u);
    EXPECT_EQ(FormulaParser::HashName("sum"), 14869u);
    EXPECT_EQ(FormulaParser::HashName("Sum"), 14869u);
    // The code of @ less 64 is zero, so trailing @ signs add nothing and a different text gets the
    // hash of SUM. A lookup by hash alone would therefore confuse the two.
    EXPECT_EQ(FormulaParser::HashName("SUM@@"), 14869u);
    // Characters below @ count negatively: + is 43-64 = -21, which wraps to 4294967275. With S
    // after it the sum is -21 + 19*33 = 606.
    EXPECT_EQ(FormulaParser::HashName("+"), 4294967275u);
    EXPECT_EQ(FormulaParser::HashName("+S"), 606u);
    EXPECT_EQ(static_cast<std::int32_t>(FormulaParser::HashName("LOG10")), -19505661);
    EXPECT_EQ(FormulaParser::HashName(""), 0u);
}

struct Arity {
    char const* name;
    // The argument places of the class, optional ones included, not the number a call must give:
    // LOG has 2 and SUM 30.
    int slots;
    bool binary_only;
};

// Names with the slots of their class, matched ignoring case, the binary-only
// ones marked.
Arity const arity_cases[] = {
    {"+", 2, false},          {"-S", 1, false},         {"%", 1, false},
    {" ", 2, false},          {":", 2, false},          {"SUM", 30, false},
    {"sum", 30, false},       {"PI", 0, false},         {"ABS", 1, false},
    {"ROUND", 2, false},      {"SUMIF", 3, false},      {"SERIESSUM", 4, false},
    {"SUBTOTAL", 30, false},  {"RAND", 0, false},       {"LOG", 2, false},
    {"NOW", 0, false},        {"today", 0, false},      {"VLOOKUP", 4, false},
    {"offset", 5, false},     {"CHOOSE", 30, false},    {"rate", 6, false},
    {"YIELDMAT", 6, false},   {"NETWORKDAYS", 3, true}, {"DATEDIF", 3, true},
    {"yearfrac", 3, true},    {"WorkDay", 3, true},     {"ROMAN", 2, true},
    {"RANDBETWEEN", 2, true},
};
class Arities : public ::testing::TestWithParam<Arity> {};

TEST_P(Arities, Slots) {
    auto const* e = ArityTable::Get().Find(GetParam().name);
    ASSERT_NE(e, nullptr) << GetParam().name;
    EXPECT_EQ(e->slots, GetParam().slots);
    EXPECT_EQ(e->binary_only, GetParam().binary_only);
}

INSTANTIATE_TEST_SUITE_P(FunctionTable, Arities, ::testing::ValuesIn(arity_cases),
                         Testing::named_by(&Arity::name));

TEST(FunctionTable, NamesMatchByText) {
    auto const& t = ArityTable::Get();
    EXPECT_EQ(t.Find("SUM@@"), nullptr) << "same hash, other text";
    EXPECT_EQ(t.Find("SUMX"), nullptr);
    EXPECT_EQ(t.Find("!"), nullptr);
    EXPECT_EQ(t.Find(","), nullptr);
    // 17 operators, the functions and their aliases (ERROR.TYPE).
    std::size_t aliases = 0;
    // A row with an alias makes two entries in the table, hence the extra count.
    for (function_entry const& row : FormulaParser::FunctionWords())
        aliases += row.alias != nullptr;
    EXPECT_EQ(t.Entries().size(), 17u + FormulaParser::FunctionWords().size() + aliases);
    std::set<std::string> const volatile_names{"RAND", "RANDBETWEEN", "OFFSET", "INDIRECT",
                                               "CELL", "INFO",        "NOW",    "TODAY"};
    // Goes over the whole table, so a function wrongly marked volatile fails just as one whose
    // mark is absent.
    for (auto const& e : t.Entries())
        EXPECT_EQ(e.is_volatile, volatile_names.count(e.name) == 1) << e.name;
    EXPECT_TRUE(t.Find("rand")->is_volatile);
    EXPECT_TRUE(t.Find("randBetween")->is_volatile);
}

// A call computes whatever the case of its name.
TEST(FunctionTable, CallsIgnoreCase) {
    Book b;
    EXPECT_EQ(b.value("=SUM(1,2)"), "3");
    EXPECT_EQ(b.value("=sum(1)+Sum(2)"), "3");
    // A half rounds up here; rounding to the even neighbour would give 2.
    EXPECT_EQ(b.value("=round(2.5,0)"), "3");
}

TEST(FunctionTable, OperatorsAndPadding) {
    Book b;
    FormulaParser::FormulaParser p(&b.book);
    // The sign and the subtraction have separate names, -S and -. The number of arguments does not
    // choose between them: - with one argument, below, is still a subtraction, with a missing node
    // in its second place.
    std::unique_ptr<expression> neg(p.CreateFunction("-S", {expression_ptr(new number(2))}));
    EXPECT_TRUE(is<Operators::minus>(*neg));
    std::unique_ptr<expression> sub(p.CreateFunction("-", {expression_ptr(new number(2))}));
    ASSERT_TRUE(is<Operators::subtract>(*sub));
    EXPECT_TRUE(is<missing>(*static_cast<formula&>(*sub).args()[1]));
    // An unknown function still becomes a node. It keeps its name and arguments, so the text can
    // be written back, and only computing it gives #NAME?.
    std::unique_ptr<expression> unknown(p.CreateFunction("FOO", {expression_ptr(new number(1))}));
    Kernel::CellContext at(b.cell());
    EXPECT_EQ(Book::shown((*unknown)(at)), "#NAME?");
    EXPECT_EQ(unknown->std_string(at), "FOO(1)");
    std::unique_ptr<expression> date(p.CreateFunction("DATE", {expression_ptr(new number(2007))}));
    // DATE has three places; the two that were not given are filled with missing nodes.
    ASSERT_EQ(static_cast<formula&>(*date).args().size(), 3u);
    EXPECT_TRUE(is<missing>(*static_cast<formula&>(*date).args()[2]));
}

// A call of NOW puts its cell on the volatile list; a failed parse does not; a
// new formula takes the cell off it.
TEST(FunctionTable, VolatileList) {
    Book b;
    Cell& c = b.write("=NOW()");
    EXPECT_TRUE(b.book.IsVolatile(&c));
    ::testing::internal::CaptureStderr();
    // The failed text replaces =NOW(), so the cell leaves the list, and the NOW inside the failed
    // text must not put it back.
    b.write("=NOW()+");
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(b.book.IsVolatile(&c));
    // Put on the list by hand, since the cell is already off it; without this the last check would
    // pass even if writing a formula removed nothing.
    b.book.AddVolatileCell(&c);
    b.write("=1");
    EXPECT_FALSE(b.book.IsVolatile(&c));
}

} // namespace
