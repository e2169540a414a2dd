/*
 * Checks the arithmetic operators by their results, and the behaviour common to all operators by
 * their text, object counts and clones. One table lists operands, operator and expected result,
 * and a single test evaluates it row by row; a second table gives each operator its expected texts
 * and its class's object counter, and several tests loop over it. Operators are built mostly
 * through the fixture's make and evaluated through its eval, which returns a result as text, so
 * that values, errors and exceptions can all be compared as strings.
 */
#include "operator_fixture.hpp"

#include <memory>

using namespace operator_tests;

namespace {

using arithmetic_operators = OperatorTest;
using operator_frame = OperatorTest;

// Each row is left operand, operator, right operand and expected text; u+ and u- take their
// operand on the right, % on the left. An expected text result keeps its quotes, which shows that
// unary plus passes "3" through as text while unary minus turns it into the number -3. An array
// counts by its first element, so {1,2;3,4}+1 is 2. "2:30 PM" is 14.5/24 of a day, hence 14.5 when
// multiplied by 24. A product too small for a double is 0, whereas one too large is #NUM!.
row const arithmetic[] = {
    // Every kind of value as the left operand of +.
    {"1", "+", "\"2\"", "3"},
    {"\"abc\"", "+", "1", "#VALUE!"},
    {"\" 12\"", "+", "0", "12"},
    {"\"1e3\"", "+", "0", "1000"},
    {"TRUE", "+", "TRUE", "2"},
    {"C1", "+", "1", "1"},
    {"C2", "+", "1", "1"},
    {"#N/A", "+", "1", "#N/A"},
    {"DATE", "+", "1", "3.5"},
    {"{1,2;3,4}", "+", "1", "2"},
    {"{}", "+", "1", "#VALUE!"},
    {"{#N/A}", "+", "1", "#VALUE!"},
    {"", "+", "1", "#VALUE!"},
    {"A1", "+", "1", "3"},
    {"A2", "+", "1", "4"},
    {"A3", "+", "1", "#VALUE!"},
    {"A4", "+", "1", "2"},
    {"A5", "+", "1", "#DIV/0!"},
    {"A6", "+", "0", "2.5"},
    {"A7", "+", "1", "4"},
    {"Sheet2!A1", "+", "1", "6"},
    {"NameA1", "+", "1", "3"},
    {"X", "+", "X", "6"},
    {"B1:B2", "+", "1", "#VALUE!"},
    {"NameB1B2", "+", "1", "#VALUE!"},
    {"(A1,B1)", "+", "1", "#VALUE!"},
    {"AUTO", "+", "1", "8"},
    {"AUTO0", "+", "1", "#VALUE!"},
    {"GONE!A1", "+", "1", "#REF!"},
    {"GONE!A1:B2", "+", "1", "#REF!"},
    // ... and as the right operand.
    {"1", "+", "\"abc\"", "#VALUE!"},
    {"1", "+", "FALSE", "1"},
    {"1", "+", "C1", "1"},
    {"1", "+", "", "#VALUE!"},
    {"1", "+", "B1:B2", "#VALUE!"},
    {"1", "+", "(A1,B1)", "#VALUE!"},
    // The first error value wins, left first, also beside a text that is no number.
    {"#N/A", "+", "#DIV/0!", "#N/A"},
    {"1", "+", "#DIV/0!", "#DIV/0!"},
    {"\"abc\"", "+", "#N/A", "#N/A"},
    {"#NUM!", "+", "\"abc\"", "#NUM!"},
    // A range the formula cell does not cross is #VALUE!, the left operand's error; one it
    // crosses is its cell.
    {"B1:B2", "+", "#N/A", "#VALUE!"},
    {"A19:A21", "+", "1", "1"},
    {"", "+", "A5", "#DIV/0!"},
    // A text converts to the number, the date or the time it shows, blanks around it.
    {"\" 3 \"", "*", "2", "6"},
    {"\"1/25/2007\"", "+", "0", "39107"},
    {"\"2007-01-25\"", "-", "\"1/1/2007\"", "24"},
    {"\"2:30 PM\"", "*", "24", "14.5"},
    {"\"25-Jan-2007 12:00\"", "+", "0", "39107.5"},
    {"\"13/25\"", "+", "0", "#VALUE!"},
    {"\"1 1/2\"", "+", "0", "1.5"},
    {"\"1 2\"", "+", "0", "#VALUE!"},
    {"", "u-", "\" 5% \"", "-0.05"},
    // ... and as number formats write numbers.
    {"\"1,234\"", "+", "0", "1234"},
    {"\"$1,234.50\"", "*", "1", "1234.5"},
    {"\"(5)\"", "+", "0", "-5"},
    {"\"5-\"", "+", "0", "-5"},
    {"\"12,34\"", "+", "0", "#VALUE!"},
    {"\"50%%\"", "+", "0", "#VALUE!"},
    // The other operators.
    {"5", "-", "\"3\"", "2"},
    {"A6", "-", "DATE", "0"},
    {"TRUE", "-", "#N/A", "#N/A"},
    {"\"50%\"", "*", "2", "1"},
    {"C1", "*", "5", "0"},
    {"7", "/", "2", "3.5"},
    {"1", "/", "3", "0.333333333333333"},
    {"5", "/", "0", "#DIV/0!"},
    {"0", "/", "0", "#DIV/0!"},
    {"1", "/", "C1", "#DIV/0!"},
    {"1", "/", "FALSE", "#DIV/0!"},
    {"#N/A", "/", "0", "#N/A"},
    {"\"abc\"", "/", "0", "#VALUE!"},
    {"0", "^", "0", "1"},
    {"2", "^", "\"3\"", "8"},
    {"2", "^", "-1", "0.5"},
    // A result that is not finite is #NUM!.
    {"-8", "^", "0.3333333333333333", "#NUM!"},
    {"10", "^", "400", "#NUM!"},
    {"-10", "^", "401", "#NUM!"},
    {"1E308", "*", "10", "#NUM!"},
    {"1E308", "+", "1E308", "#NUM!"},
    {"-1E308", "-", "1E308", "#NUM!"},
    {"1E308", "/", "1E-10", "#NUM!"},
    {"1E-300", "*", "1E-300", "0"},
    {"#N/A", "^", "0", "#N/A"},
    {"50", "%", "", "0.5"},
    {"\"50%\"", "%", "", "0.005"},
    {"C1", "%", "", "0"},
    {"\"abc\"", "%", "", "#VALUE!"},
    {"#REF!", "%", "", "#REF!"},
    {"", "%", "", "#VALUE!"},
    {"", "u+", "\"abc\"", "\"abc\""},
    {"", "u+", "\"3\"", "\"3\""},
    {"", "u+", "A3", "\"abc\""},
    {"", "u+", "C1", "0"},
    {"", "u+", "TRUE", "1"},
    {"", "u+", "DATE", "2.5"},
    {"", "u+", "#N/A", "#N/A"},
    {"", "u+", "", "#VALUE!"},
    {"", "u+", "B1:B2", "#VALUE!"},
    {"", "u-", "\"3\"", "-3"},
    {"", "u-", "\"abc\"", "#VALUE!"},
    {"", "u-", "TRUE", "-1"},
    {"", "u-", "C1", "0"},
    {"", "u-", "{5,6}", "-5"},
    {"", "u-", "#DIV/0!", "#DIV/0!"},
    // A failure other than a conversion leaves as the operator's own.
    {"AUTOX", "+", "1", "throws add: unexpected error"},
    {"1", "-", "AUTOX", "throws subtract: unexpected error"},
    {"AUTOX", "*", "1", "throws multiply: unexpected error"},
    {"1", "/", "AUTOX", "throws divide: unexpected error"},
    {"AUTOX", "^", "1", "throws power: unexpected error"},
    {"AUTOX", "%", "", "throws percent: unexpected error"},
    {"", "u+", "AUTOX", "throws plus: unexpected error"},
    {"", "u-", "AUTOX", "throws minus: unexpected error"},
    // A failure while an operand is evaluated passes through, before any conversion.
    {"THROW", "+", "1", "throws sum: unexpected error"},
    {"\"abc\"", "+", "THROW", "throws sum: unexpected error"},
    {"AUTOX", "/", "THROW", "throws sum: unexpected error"},
    {"THROW", "%", "", "throws sum: unexpected error"},
    {"", "u-", "THROW", "throws sum: unexpected error"},
    {"", "u+", "THROW", "throws sum: unexpected error"},
};

// EXPECT_EQ does not stop the loop, so one run reports every row that fails, each with its
// formula.
TEST_F(arithmetic_operators, Table) {
    for (row const& r : arithmetic)
        EXPECT_EQ(eval(r.left, r.op, r.right), r.expected) << formula_text(r);
}

// The operator holds a reference to A1, not the 2 found there at first, so the same object must
// give 3, then 41, then the error. A result remembered from the first evaluation would fail the
// second check.
TEST_F(arithmetic_operators, ComputeAnewAtEveryEvaluation) {
    expression_ptr const sum = make("A1", "+", "1");
    EXPECT_EQ(eval(*sum), "3");
    s1.at(0, 0).set_value(num(40));
    EXPECT_EQ(eval(*sum), "41");
    s1.at(0, 0).set_value(expression_ptr(new error(error::error_na)));
    EXPECT_EQ(eval(*sum), "#N/A");
}

// Operands here are operators themselves: (1+2)*3 is 9, and the #DIV/0! of the inner division
// comes out of the unary minus unchanged.
TEST_F(arithmetic_operators, TakeTheResultsOfNestedOperators) {
    expression_ptr const inner = make("1", "+", "2");
    EXPECT_EQ(eval(ops::multiply(inner, num(3))), "9");
    EXPECT_EQ(eval(ops::minus(expression_ptr(new ops::divide(num(1), num(0))))), "#DIV/0!");
    // An intersection of one cell yields a reference, which yields the cell's value.
    expression_ptr const b2 = make("B1:B2", " ", "B2:C2");
    // B1:B2 and B2:C2 share only B2, which holds 20, so the sum is 21.
    EXPECT_EQ(eval(ops::add(b2, num(1))), "21");
}

// The frame shared by all operators: text forms, class pools, clones.
struct frame_row {
    // The operator's code as make takes it, which is not always its printed sign: "u-" prints as
    // "-".
    char const* op;
    char const* a1;
    char const* r1c1;
    // A plain function pointer, so that rows for different classes fit in one table.
    std::size_t (*live)();
};

// Wraps the class's static counter in a free function, one instance per class, whose address can
// stand in the table.
template <class T>
std::size_t live() {
    return T::live_objects();
}

// The texts are those of the operator applied to A1 and B2; % uses only A1 and the two signs only
// B2. Of these operators only the comma writes its own parentheses. A new operator needs a row
// here for the loops below to cover it.
frame_row const frame[] = {
    {"+", "A1+B2", "R1C1+R2C2", live<ops::add>},
    {"-", "A1-B2", "R1C1-R2C2", live<ops::subtract>},
    {"*", "A1*B2", "R1C1*R2C2", live<ops::multiply>},
    {"/", "A1/B2", "R1C1/R2C2", live<ops::divide>},
    {"^", "A1^B2", "R1C1^R2C2", live<ops::power>},
    {"%", "A1%", "R1C1%", live<ops::percent>},
    {"u+", "+B2", "+R2C2", live<ops::plus>},
    {"u-", "-B2", "-R2C2", live<ops::minus>},
    {"&", "A1&B2", "R1C1&R2C2", live<ops::ampersand>},
    {"=", "A1=B2", "R1C1=R2C2", live<ops::equal>},
    {"<>", "A1<>B2", "R1C1<>R2C2", live<ops::not_equal>},
    {"<", "A1<B2", "R1C1<R2C2", live<ops::less>},
    {"<=", "A1<=B2", "R1C1<=R2C2", live<ops::less_equal>},
    {">", "A1>B2", "R1C1>R2C2", live<ops::greater>},
    {">=", "A1>=B2", "R1C1>=R2C2", live<ops::greater_equal>},
    {":", "A1:B2", "R1C1:R2C2", live<ops::colon>},
    {",", "(A1,B2)", "(R1C1,R2C2)", live<ops::comma>},
    {" ", "A1 B2", "R1C1 R2C2", live<ops::space>},
};

// Each operator is written three ways: A1 style, R1C1 style, and R1C1 style appended to a string.
// The string starts as "=" so that an append which overwrote its target would show.
TEST_F(operator_frame, TextForms) {
    for (frame_row const& r : frame) {
        expression_ptr const x = make("A1", r.op, "B2");
        EXPECT_EQ(x->std_string(here), r.a1);
        EXPECT_EQ(x->xml_string(here), r.r1c1);
        EXPECT_EQ(x->type(), "formula") << r.a1;
        std::string appended = "=";
        x->append_xml_string(appended, here);
        EXPECT_EQ(appended, std::string("=") + r.r1c1);
    }
}

// An operand that writes no text (a missing value) still shows its place.
TEST_F(operator_frame, OperandWithoutTextKeepsItsPlace) {
    expression_ptr const none(new missing);
    ops::minus const negated(none);
    EXPECT_EQ(negated.xml_string(here), "-()");
    ops::add const sum(none, num(1));
    EXPECT_EQ(sum.std_string(here), "()+1");
    std::string appended = "=";
    // Appending must write the same placeholder as the methods that return a string.
    sum.append_xml_string(appended, here);
    EXPECT_EQ(appended, "=()+1");
}

// A nested operator is put in parentheses, because the text must keep the order of computing:
// without them (1+2)*3 would read as 1+2*3, which is 7, and (1+2)% as 1+2%, which is 1.02.
TEST_F(operator_frame, TextOfNestedOperatorsAndOtherSheets) {
    expression_ptr const sum = make("1", "+", "2");
    ops::multiply const product(sum, num(3));
    EXPECT_EQ(product.std_string(here), "(1+2)*3");
    EXPECT_EQ(product.xml_string(here), "(1+2)*3");
    ops::minus const negated(sum);
    EXPECT_EQ(negated.std_string(here), "-(1+2)");
    EXPECT_EQ(negated.xml_string(here), "-(1+2)");
    ops::percent const share(sum);
    EXPECT_EQ(share.std_string(here), "(1+2)%");
    EXPECT_EQ(share.xml_string(here), "(1+2)%");

    expression_ptr const other = make("Sheet2!A1", "+", "\"a\"");
    // The sheet name appears because the reference is seen from a cell of another sheet; the text
    // operand keeps its quotes.
    EXPECT_EQ(other->std_string(here), "Sheet2!A1+\"a\"");
    EXPECT_EQ(other->xml_string(here), "Sheet2!R1C1+\"a\"");
    // Seen from Sheet2, the same reference needs no sheet name.
    EXPECT_EQ(other->std_string(s2.at(5, 5)), "A1+\"a\"");
}

// Counts are compared with the count before, so objects alive elsewhere do not matter. The
// original adds one, the clone another, and both must be gone for the count to return.
TEST_F(operator_frame, EveryOperatorHasItsOwnPool) {
    for (frame_row const& r : frame) {
        std::size_t const before = r.live();
        expression_ptr x = make("A1", r.op, "B2");
        EXPECT_EQ(r.live(), before + 1) << r.a1;
        std::unique_ptr<expression> copy(x->clone());
        EXPECT_EQ(r.live(), before + 2) << r.a1;
        copy.reset();
        // The pointer is not const, unlike in the other loops, so that the original can be
        // released before the last count.
        x.reset();
        EXPECT_EQ(r.live(), before) << r.a1;
    }
}

TEST_F(operator_frame, CloneIsOfTheSameClassAndSharesOperands) {
    for (frame_row const& r : frame) {
        expression_ptr const x = make("A1", r.op, "B2");
        std::unique_ptr<expression> const copy(x->clone());
        // Through these references typeid gives the class of the object itself, not the declared
        // class expression.
        expression const &copied = *copy, &original = *x;
        EXPECT_EQ(typeid(copied), typeid(original)) << r.a1;
        // The argument lists hold pointers, so equality means that both operators share the very
        // same operands, not that the operands look alike. The cast relies on every operator in
        // the table being a formula.
        EXPECT_EQ(static_cast<formula const&>(*copy).args(), static_cast<formula const&>(*x).args())
            << r.a1;
        EXPECT_EQ(eval(*copy), eval(*x)) << r.a1;
    }
}

TEST_F(operator_frame, CloneSharesOperandsAndHoldsResultsInPlace) {
    expression_ptr sum = make("1", "+", "2");
    // Taken after the sum is made, so 1 and 2 are already in the count; that is why the last check
    // expects two fewer.
    std::size_t const numbers = number::live_objects();
    // Evaluated twice, so that a number object made by either evaluation and kept would show in
    // the next count.
    EXPECT_EQ(eval(*sum), "3");
    EXPECT_EQ(eval(*sum), "3");
    EXPECT_EQ(number::live_objects(), numbers) << "a number result is no pooled object";
    std::unique_ptr<expression> copy(sum->clone());
    EXPECT_EQ(number::live_objects(), numbers) << "a clone copies no operand";
    // From here the clone is the only owner. Had it merely borrowed the operands, the count would
    // drop now and the next evaluation would read destroyed objects.
    sum.reset();
    EXPECT_EQ(number::live_objects(), numbers) << "the clone holds the operands";
    EXPECT_EQ(eval(*copy), "3");
    copy.reset();
    EXPECT_EQ(number::live_objects(), numbers - 2) << "1 and 2 go with the clone";
}

// The outer check wants the exception's type, the inner catch its exact message.
TEST_F(operator_frame, CreateIsNotSupported) {
    ops::add const sum(num(1), num(2));
    EXPECT_THROW(
        {
            try {
                // The delete matters only if create returns after all: the object is then freed,
                // and EXPECT_THROW fails because nothing was thrown.
                delete sum.create();
            } catch (std::runtime_error const& e) {
                // The message is compared first, then the exception is thrown again, since
                // EXPECT_THROW sees only what leaves the block.
                EXPECT_STREQ(e.what(), "formula: virtual constructor not supported");
                throw;
            }
        },
        std::runtime_error);
}

} // namespace
