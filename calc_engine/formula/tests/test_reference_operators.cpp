/*
 * Checks the operators that join texts and build references: &, the colon, the comma and the
 * blank. A table pairs two operands and an operator with the text of the outcome, and one loop
 * evaluates its rows. The other tests cover what a row cannot show: the length bound of a joined
 * text, that building ranges adds no cells, that a built reference reads its cells when evaluated,
 * and that operators nest.
 */
#include "operator_fixture.hpp"

using namespace operator_tests;

namespace {

using reference_operators = OperatorTest;

// The last column is the outcome as text: a value, an error, a reference, or a message after
// "throws". With & and the colon, two errors give the left one, but the comma answers #VALUE! to
// an operand that is no reference, even an error. An intersection of one cell reads as "cell B2",
// while A1:A1 built by the colon stays a range.
row const reference_rows[] = {
    // & joins the texts of values; a range gives the cell the formula cell's row or column
    // crosses (#VALUE! where none does), a union #VALUE!.
    {"\"ab\"", "&", "1", "\"ab1\""},
    {"1.5", "&", "\"\"", "\"1.5\""},
    {"1e16", "&", "\"\"", "\"1e+016\""},
    {"\"x\"", "&", "0.07", "\"x0.07\""},
    {"\"x\"", "&", "0.33333333333333331", "\"x0.333333333333333\""},
    {"\"x\"", "&", "0.30000000000000004", "\"x0.3\""},
    {"0.1", "&", "0.2", "\"0.10.2\""},
    {"TRUE", "&", "C1", "\"TRUE\""},
    {"", "&", "\"a\"", "\"a\""},
    {"DATE", "&", "\"\"", "\"1900-01-02\""},
    {"{1,\"x\";3,4}", "&", "\"\"", "\"{ 1, \"\"x\"\"; 3, 4 }\""},
    {"A1", "&", "A2", "\"23\""},
    {"A3", "&", "A4", "\"abcTRUE\""},
    {"NameA1", "&", "Sheet2!A1", "\"25\""},
    {"\"x\"", "&", "B1:B2", "#VALUE!"},
    {"\"x\"", "&", "Sheet2!A1:B2", "#VALUE!"},
    {"\"x\"", "&", "(A1,B1:B2)", "#VALUE!"},
    {"\"x\"", "&", "NameB1B2", "#VALUE!"},
    {"\"x\"", "&", "A1:A30", "\"x\""},
    {"E1:J1", "&", "A6:A1", "#VALUE!"},
    {"A1:A30", "&", "Sheet2!H1:H30", "\"\""},
    {"X", "&", "X", "\"33\""},
    {"Box", "&", "Box", "#VALUE!"},
    {"#N/A", "&", "#REF!", "#N/A"},
    {"\"x\"", "&", "A5", "#DIV/0!"},
    {"\"x\"", "&", "GONE!A1", "#REF!"},
    {"AUTO", "&", "#N/A", "#N/A"},
    {"\"x\"", "&", "AUTO", "throws auto_range: std_string not supported"},
    {"THROW", "&", "1", "throws sum: unexpected error"},
    // : spans two references of one worksheet, cells or ranges.
    {"A1", ":", "B3", "range A1:B3"},
    {"B3", ":", "A1", "range A1:B3"},
    {"A3", ":", "B1", "range A1:B3"},
    {"A1", ":", "A1", "range A1:A1"},
    {"Sheet2!A1", ":", "Sheet2!B2", "range Sheet2!A1:B2"},
    {"NameA1", ":", "B2", "range A1:B2"},
    {"A1", ":", "Sheet2!B2", "#VALUE!"},
    {"A1:B2", ":", "C3", "range A1:C3"},
    {"A1", ":", "NameB1B2", "range A1:B2"},
    {"Sheet2!A1:B2", ":", "Sheet2!C4:C5", "range Sheet2!A1:C5"},
    {"A1:B2", ":", "Sheet2!C3", "#VALUE!"},
    {"(A1,B1)", ":", "C1", "#VALUE!"},
    {"AUTO", ":", "C1", "#VALUE!"},
    {"1", ":", "A1", "#VALUE!"},
    {"", ":", "A1", "#VALUE!"},
    {"#REF!", ":", "A1", "#REF!"},
    {"A1", ":", "#N/A", "#N/A"},
    {"#N/A", ":", "#REF!", "#N/A"},
    {"A1:B2", ":", "#NUM!", "#NUM!"},
    {"GONE!A1", ":", "A1", "#REF!"},
    {"A1", ":", "GONE!A1", "#REF!"},
    {"THROW", ":", "A1", "throws sum: unexpected error"},
    {"BAD!A1", ":", "BAD!C3", "throws colon: unexpected error"},
    // , lists references in the order written.
    {"A1", ",", "B2:C3", "union A1,B2:C3"},
    {"B2:C3", ",", "A1", "union B2:C3,A1"},
    {"Sheet2!A1", ",", "A1", "union Sheet2!A1,A1"},
    {"(A1,B1)", ",", "C1:C2", "union A1,B1,C1:C2"},
    {"C1", ",", "(A1,B1)", "union C1,A1,B1"},
    {"NameB1B2", ",", "NameA1", "union B1:B2,A1"},
    {"Box", ",", "Box", "union A1:C3,A1:C3"},
    {"A1", ",", "5", "#VALUE!"},
    {"A1", ",", "#N/A", "#VALUE!"},
    {"#N/A", ",", "A1", "#VALUE!"},
    {"AUTO", ",", "A1", "#VALUE!"},
    {"GONE!A1", ",", "A1", "#VALUE!"},
    {"THROW", ",", "A1", "throws sum: unexpected error"},
    // A blank intersects.
    {"A1:C3", " ", "B2:D4", "range B2:C3"},
    {"A1:C3", " ", "B2:B2", "cell B2"},
    {"A1:A3", " ", "C1:C3", "#NULL!"},
    {"A1", " ", "A1", "cell A1"},
    {"A1", " ", "B1", "#NULL!"},
    {"B2", " ", "A1:C3", "cell B2"},
    {"A1:C3", " ", "C3", "cell C3"},
    {"A1:C3", " ", "D4", "#NULL!"},
    {"(A1:C3,B1:B5)", " ", "B2:E2", "union B2:C2,B2"},
    {"B2:E2", " ", "(A1:C3,B1:B5,Sheet2!B2)", "union B2:C2,B2"},
    {"Sheet2!A1:C3", " ", "Sheet2!B2:D4", "range Sheet2!B2:C3"},
    {"A1:B2", " ", "Sheet2!A1:B2", "#NULL!"},
    {"A1", " ", "Sheet2!A1", "#NULL!"},
    {"NameB1B2", " ", "B2:C2", "cell B2"},
    {"Box", " ", "Box", "range A1:C3"},
    {"AUTO", " ", "A1", "#NULL!"},
    {"1", " ", "A1", "#VALUE!"},
    {"A1", " ", "", "#VALUE!"},
    {"#N/A", " ", "A1", "#N/A"},
    {"A1", " ", "#REF!", "#REF!"},
    {"\"x\"", " ", "#DIV/0!", "#DIV/0!"},
    {"GONE!A1:B2", " ", "A1", "#REF!"},
    {"A1", " ", "GONE!A1", "#REF!"},
    {"THROW", " ", "A1", "throws sum: unexpected error"},
    {"BAD!A1:C3", " ", "BAD!B2:D4", "throws space: unexpected error"},
};

TEST_F(reference_operators, Table) {
    // EXPECT lets later rows run after a mismatch, and the formula's text tells which row it was.
    for (row const& r : reference_rows)
        EXPECT_EQ(eval(r.left, r.op, r.right), r.expected) << formula_text(r);
}

// The bound is on the joined text, whichever operand is the long one; passing it gives #VALUE!,
// not a shortened text.
TEST_F(reference_operators, JoinedTextsStayWithinTheLongestText) {
    std::string const longest(max_text_length, 'x');
    // Column 3, row 0 is D1; substr(1) drops one character, which leaves D1 at max_text_length -
    // 1.
    s1.at(3, 0).set_value(expression_ptr(new string(longest.substr(1))));
    // One byte short of the bound, then the bound itself, then one beyond.
    EXPECT_EQ(eval("D1", "&", "\"\""), quoted(longest.substr(1)));
    EXPECT_EQ(eval("D1", "&", "\"y\""), quoted(longest.substr(1) + "y"));
    EXPECT_EQ(eval("D1", "&", "\"yz\""), "#VALUE!");
    // 12 joins as two characters, so this is also one past the bound, with the long text on the
    // right.
    EXPECT_EQ(eval("12", "&", "D1"), "#VALUE!");
    // An error operand still wins.
    EXPECT_EQ(eval("D1", "&", "#N/A"), "#N/A");
}

TEST_F(reference_operators, CreateNoCells) {
    // Counted before the operators run, so a cell made while building or evaluating the ranges
    // shows in the last check.
    std::size_t const cells = s1.cell_count();
    expression_ptr const range = make("D5", ":", "F9");
    EXPECT_EQ(eval(*range), "range D5:F9");
    // Columns E to F and rows 6 to 7 are common to both ranges.
    EXPECT_EQ(eval(*make("D5:F9", " ", "E6:G7")), "range E6:F7");
    EXPECT_EQ(s1.cell_count(), cells);
}

TEST_F(reference_operators, ResultsReachTheirCells) {
    // SUM over the range and the intersection that the operators built.
    std::vector<expression_ptr> const args = {make("B2", ":", "A1"), make("A1:B2", " ", "B1:C2")};
    // B2:A1 spans A1:B2 and the intersection is B1:B2, so the 62 counts B1 and B2 twice.
    EXPECT_EQ(eval(sum_of(args)), "62");
    // A range built over empty cells takes in the cells written later.
    expression_ptr const later = make("D1", ":", "D3");
    EXPECT_EQ(eval(sum_of({later})), "0");
    // This is D2, inside D1:D3. The same expression is then summed again, so a range that had
    // fixed its contents at the first evaluation would still give 0.
    s1.at(3, 1).set_value(num(7));
    EXPECT_EQ(eval(sum_of({later})), "7");
}

// A5 holds #DIV/0!, as its row in the table shows; an operator that evaluated its operands would
// give an error here instead of a reference.
TEST_F(reference_operators, UseCellReferencesWithoutEvaluatingThem) {
    // A cell reference to an error cell is a reference, not the error.
    EXPECT_EQ(eval("A5", ":", "B6"), "range A5:B6");
    EXPECT_EQ(eval("A5", ",", "B6"), "union A5,B6");
    EXPECT_EQ(eval("A5", " ", "A1:A9"), "cell A5");
    // A nested operator's result is taken as it is.
    expression_ptr const box = make("A1", ":", "C3");
    EXPECT_EQ(eval(ops::space(box, make("B2", ":", "D4"))), "range B2:C3");
    // The union lists A1 again although the box already holds it: overlaps are kept.
    EXPECT_EQ(eval(ops::comma(box, make("A1", " ", "A1"))), "union A1:C3,A1");
}

} // namespace
