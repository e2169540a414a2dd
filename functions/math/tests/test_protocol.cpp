// The function class protocol, once per arity form: argument values, the array
// step, the failure handlers, texts, clone and pools; and
// the shared collectors and criteria.
#include "harness.hpp"

#include <orvex/conventions/criteria.hpp>

#include <map>
#include <stdexcept>

namespace math_test {
namespace {

namespace Math = Orvex::Spreadsheet::Expression::Math;

// Fails when evaluated, and counts how often it was.
class thrower : public formula {
public:
    // The count goes up before the throw, so it records a failed evaluation too. It is mutable
    // because evaluation is const.
    expression const& operator()(context&) const override {
        ++evaluations;
        throw std::runtime_error("boom");
    }
    expression* clone() const override { return new thrower(*this); }
    std::string std_string(context&) const override { return "BOOM()"; }
    mutable int evaluations = 0;
};

// A failure of no exception class, as a host's callback may throw.
struct foreign_failure {};

// Fails so when evaluated.
class foreigner : public formula {
public:
    // The thrown type has no base class, so a handler for std::exception cannot match it; only its
    // own type or catch (...) does.
    expression const& operator()(context&) const override { throw foreign_failure(); }
    expression* clone() const override { return new foreigner(*this); }
    std::string std_string(context&) const override { return "FOREIGN()"; }
};

// A function with a catch-all: 1 fails unexpectedly, 2 is an invalid argument, 4 leaves
// as a failure of no exception class.
class probe : public number_function<probe, 1> {
public:
    using number_function::number_function;
    // With catching_all() and no text, an unexpected std exception leaves as "probe: unexpected
    // error", the name in lower case.
    static constexpr function_traits traits = function_traits("PROBE").catching_all();
    // The argument picks the way out: 1 goes to the catch-all, 2 carries #N/A, 3 names no error
    // value, and 4 is no std::exception. Other numbers come back unchanged.
    double compute(double x) const {
        if (x == 1) throw std::logic_error("unexpected");
        if (x == 2) throw invalid_arg(1, error::error_na, "probe: two");
        if (x == 3) throw invalid_arg("probe: three", 3);
        if (x == 4) throw foreign_failure();
        return x;
    }
};

// A catch-all with a complaint of its own.
class grumbler : public value_function<grumbler, 1> {
public:
    using value_function::value_function;
    // The text given here takes the place of "unexpected error", so the message becomes "grumbler:
    // grr".
    static constexpr function_traits traits = function_traits("GRUMBLER").catching_all("grr");
    // The text "inner" must not reach the caller; the class's own complaint replaces it.
    double compute(context&, expression const&) const { throw std::runtime_error("inner"); }
};

// The result is a reference to an object the function may hold, so it is turned into text at once,
// while f is alive.
std::string evaluate(expression_ptr const& f) {
    return show((*f)(here()));
}

// Catches std exceptions only; a foreign_failure would pass through to the test. A normal return
// gives a text that matches no expected message, so a missing throw shows up in the comparison.
std::string message_of(expression_ptr const& f) {
    try {
        (*f)(here());
    } catch (std::exception const& x) {
        return x.what();
    }
    return "no exception";
}

// An error value outranks a failed conversion: in POWER("abc",#DIV/0!) the text fails first, yet
// the result is #DIV/0!. An empty array does not wait for later arguments: POWER({},#N/A) is
// #VALUE!. SUMIF takes an error value as its criterion, so it gives 0 here and not #N/A.
TEST(math_protocol, ConversionFailuresByArityForm) {
    expression_ptr const empty(new array);
    check_all({
        // One argument: the array step, then the first error or #VALUE!.
        {"ABS({-2,3})", "ABS", {a("{-2,3}")}, "2"},
        {"ABS({#N/A,1})", "ABS", {a("{#N/A,1}")}, "#N/A"},
        {"ABS({})", "ABS", {empty}, "#VALUE!"},
        {"ABS(G2:G3)", "ABS", {rng("G2:G3")}, "#VALUE!"},
        {"ABS()", "ABS", {none()}, "#VALUE!"},
        // Two: every argument value is examined, in order.
        {"POWER(\"abc\",#DIV/0!)", "POWER", {s("abc"), e("#DIV/0!")}, "#DIV/0!"},
        {"POWER({},#N/A)", "POWER", {empty, e("#N/A")}, "#VALUE!"},
        {"POWER(2,)", "POWER", {n(2), none()}, "#VALUE!"},
        // Three and four.
        {"SUMIF(A1:A4,#N/A)", "SUMIF", {rng("A1:A4"), e("#N/A"), none()}, "0"},
        {"SUMIF(C4,\"x\")", "SUMIF", {ref("C4"), s("x"), none()}, "0"},
        {"SERIESSUM(#N/A,1,1,{1})", "SERIESSUM", {e("#N/A"), n(1), n(1), a("{1}")}, "#N/A"},
        {"SERIESSUM(2,\"x\",1,#DIV/0!)",
         "SERIESSUM",
         {n(2), s("x"), n(1), e("#DIV/0!")},
         "#DIV/0!"},
        // A list: the first failing argument decides.
        {"SUM(1,#NUM!,#N/A)", "SUM", {n(1), e("#NUM!"), e("#N/A")}, "#NUM!"},
        {"SUM(1,\"x\")", "SUM", {n(1), s("x")}, "#VALUE!"},
        // One, then a list.
        {"SUBTOTAL(#N/A,1)", "SUBTOTAL", {e("#N/A"), n(1)}, "#N/A"},
        {"SUBTOTAL({},1)", "SUBTOTAL", {empty, n(1)}, "#VALUE!"},
    });
}

// 1E308 fits a double but twice that does not, and 1E200 times 1E200 would be 1E400. In MMULT the
// error stands in the element, and the result remains an array. SERIESSUM fails because 0 to the
// power -1 is infinite.
TEST(math_protocol, NonFiniteResultsAreNum) {
    check_all({
        {"EXP(1000)", "EXP", {n(1000)}, "#NUM!"},
        {"SUM(1E308,1E308)", "SUM", {n(1e308), n(1e308)}, "#NUM!"},
        {"MMULT({1E200},{1E200})", "MMULT", {a("{1E200}"), a("{1E200}")}, "{#NUM!}"},
        {"SERIESSUM(0,-1,1,{1})", "SERIESSUM", {n(0), n(-1), n(1), a("{1}")}, "#NUM!"},
    });
}

// 1E10 is beyond a 32-bit int, whose largest value is 2147483647. ROUND is the exception among the
// rows: more digits than the number has change nothing, so the result is 1 and not #NUM!.
TEST(math_protocol, WholeNumbersOutsideIntAreNum) {
    check_all({
        {"FACT(1E10)", "FACT", {n(1e10)}, "#NUM!"},
        {"ROUND(1,1E10)", "ROUND", {n(1), n(1e10)}, "1"},
        {"GCD(1E20)", "GCD", {n(1e20)}, "#NUM!"},
        {"SUBTOTAL(-1E10)", "SUBTOTAL", {n(-1e10)}, "#NUM!"},
    });
}

TEST(math_protocol, InvalidArgumentGivesTheErrorOfItsThrow) {
    // The exception does not leave the evaluation; the error value it carries becomes the result.
    EXPECT_EQ(evaluate(expression_ptr(new probe(n(2)))), "#N/A");
    // A throw that names no error value gives #NUM!.
    EXPECT_EQ(evaluate(expression_ptr(new probe(n(3)))), "#NUM!");
}

TEST(math_protocol, CatchAllNamesTheFunction) {
    expression_ptr const f(new probe(n(1)));
    EXPECT_EQ(message_of(f), "probe: unexpected error");
    // The probe throws a std::logic_error, which is no std::runtime_error, so this passes only if
    // the catch-all replaced the exception before it left through ABS.
    EXPECT_THROW((*make("ABS", {expression_ptr(new probe(n(1)))}))(here()), std::runtime_error);
    EXPECT_EQ(message_of(expression_ptr(new grumbler(n(1)))), "grumbler: grr");
}

// A failure of no exception class passes every handler as it came, thrown in the
// computation of a class that makes every other failure its own, or while an argument of a
// fixed count or of a list is evaluated.
TEST(math_protocol, FailuresOfNoExceptionClassPassEveryHandler) {
    expression_ptr const cut(new foreigner);
    // The first two cases throw inside the probe's own computation, alone and then as an argument
    // of ABS. The others throw from an argument, at the front or at the end of the argument list.
    expression_ptr const cases[] = {
        expression_ptr(new probe(n(4))),
        make("ABS", {expression_ptr(new probe(n(4)))}),
        make("ABS", {cut}),
        make("TRUNC", {cut, none()}),
        make("SERIESSUM", {n(1), n(1), n(1), cut}),
        make("SUM", {n(1), cut}),
        make("SUBTOTAL", {n(9), cut}),
        make("SUMPRODUCT", {cut}),
        make("SUMIF", {cut, n(1), none()}),
    };
    for (expression_ptr const& f : cases) {
        // Stays false both when the evaluation returns normally and when the failure arrives as
        // another type. The empty catch (...) swallows that other type, so the loop still reports
        // the case and goes on to the next.
        bool passed = false;
        try {
            (*f)(here());
        } catch (foreign_failure const&) {
            passed = true;
        } catch (...) {
        }
        EXPECT_TRUE(passed) << f->std_string(here());
    }
}

TEST(math_protocol, ArgumentFailuresPassUnchanged) {
    // Fixed arity, also through a catch-all class, and a list.
    EXPECT_EQ(message_of(make("ABS", {expression_ptr(new thrower)})), "boom");
    // The message must be the thrower's own "boom"; a handler around the argument's evaluation
    // would put the function's name in front of it.
    EXPECT_EQ(message_of(make("TRUNC", {expression_ptr(new thrower), none()})), "boom");
    EXPECT_EQ(message_of(make("SERIESSUM", {n(1), n(1), n(1), expression_ptr(new thrower)})),
              "boom");
    EXPECT_EQ(message_of(make("SUM", {n(1), expression_ptr(new thrower)})), "boom");
    EXPECT_EQ(message_of(make("SUBTOTAL", {n(6), expression_ptr(new thrower)})), "boom");
}

TEST(math_protocol, ArgumentsAfterAFailingOneAreNotEvaluated) {
    // Held by its concrete type so that the counter can be read afterwards; the calls below share
    // this same object.
    boost::shared_ptr<thrower> const later(new thrower);
    EXPECT_EQ(evaluate(make("SUM", {n(1), e("#NUM!"), later})), "#NUM!");
    // 12 is no function SUBTOTAL accepts, and that is decided before the list is looked at.
    EXPECT_EQ(evaluate(make("SUBTOTAL", {n(12), later})), "#VALUE!");
    // One check for both calls above: a single evaluation in either would make the count 1.
    EXPECT_EQ(later->evaluations, 0);
}

TEST(math_protocol, Texts) {
    Cell& c = here();
    // The expected text is the key, so two rows with the same text would collapse into one.
    // Arguments left out at the end leave no trailing comma, as in LOG(8). The reference built
    // from column 1 and row 2 counts from zero and reads Sheet2!B3.
    std::map<std::string, expression_ptr> const texts{
        {"POWER(A1,2)", make("POWER", {ref("A1"), n(2)})},
        {"LOG(8)", make("LOG", {n(8)})},
        {"SUM()", make("SUM", {})},
        {"SUM(1,2)", make("SUM", {n(1), n(2)})},
        {"PI()", make("PI", {})},
        {"RAND()", make("RAND", {})},
        {"INT(2.5)", make("INT", {n(2.5)})},
        {"SQRT(\"4\")", make("SQRT", {s("4")})},
        {"SUBTOTAL(6)", make("SUBTOTAL", {n(6)})},
        {"SUBTOTAL(6,A1:A2,Sheet2!B3)",
         make("SUBTOTAL",
              {n(6), rng("A1:A2"), expression_ptr(new single_reference2(other_sheet(), 1, 2))})},
        {"SUMIF(A1:A4,\">2\")", make("SUMIF", {rng("A1:A4"), s(">2")})},
    };
    for (auto const& [text, f] : texts)
        EXPECT_EQ(f->std_string(c), text);
    // The XML text writes references by row and column number, so A1 becomes R1C1.
    EXPECT_EQ(make("POWER", {ref("A1"), n(2)})->xml_string(c), "POWER(R1C1,2)");
    EXPECT_EQ(make("PI", {})->xml_string(c), "PI()");
}

TEST(math_protocol, ConstructorsAndClone) {
    Cell& c = here();
    // The same call built from raw pointers and from shared ones must give the same result, 2 to
    // the power 3 = 8. The list forms follow: 1 + 2 = 3, and SUBTOTAL's function 6 multiplies, 2 *
    // 3 = 6.
    Math::power const raw(new number(2), new number(3));
    Math::power const shared(n(2), n(3));
    Math::sum const list_raw(std::vector<expression*>{new number(1), new number(2)});
    Math::subtotal const first_and_list(n(6), args{n(2), n(3)});
    EXPECT_EQ(show(raw(c)), "8");
    EXPECT_EQ(show(shared(c)), "8");
    EXPECT_EQ(show(list_raw(c)), "3");
    EXPECT_EQ(show(first_and_list(c)), "6");

    // clone() returns a plain pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<expression> const copy(shared.clone());
    // The cast to a reference throws std::bad_cast if the clone is no formula, so the test cannot
    // go on with a wrong type.
    auto const& f = dynamic_cast<formula const&>(*copy);
    EXPECT_EQ(f.args(), shared.args()); // the same argument objects
    EXPECT_EQ(show((*copy)(c)), "8");
}

// A number, or the #NUM! of one that does not fit, lives in the function's result
// slot: evaluating again makes no value object and leaves the result where it was.
TEST(math_protocol, NumberResultsAreHeldInPlace) {
    // One function of fixed arity, one over a list, and one whose result is an error value, since
    // 1000 is too large for EXP.
    for (expression_ptr const& f :
         {make("SQRT", {n(4)}), make("SUM", {n(1), n(2)}), make("EXP", {n(1000)})}) {
        expression const& first = (*f)(here());
        // Counted after the first evaluation, so whatever that one created belongs to the baseline
        // and only the second is measured.
        std::size_t const numbers = number::live_objects(), errors = error::live_objects();
        expression const& again = (*f)(here());
        // Compares addresses, not values: an equal number in another object would fail.
        EXPECT_EQ(&again, &first) << f->std_string(here());
        EXPECT_EQ(number::live_objects(), numbers) << f->std_string(here());
        EXPECT_EQ(error::live_objects(), errors) << f->std_string(here());
    }
}

TEST(math_protocol, ObjectsComeFromTheirClassPool) {
    // Later counts are compared with this one and not with zero, since other objects of the class
    // may be alive.
    std::size_t const before = Math::sqrt::live_objects();
    {
        expression_ptr const f = make("SQRT", {n(4)});
        EXPECT_EQ(Math::sqrt::live_objects(), before + 1);
        std::unique_ptr<expression> const copy(f->clone());
        EXPECT_EQ(Math::sqrt::live_objects(), before + 2);
    }
    // The block has ended, so both the function and its clone must have left the count.
    EXPECT_EQ(Math::sqrt::live_objects(), before);
}

// ---- the shared collectors --------------------------------------------------------

std::vector<double> by_kind(expression_ptr const& v, predicate accept) {
    // The value goes through the argument step first, as for a function's argument; accept then
    // picks the kinds that count.
    return collect_numbers_by_kind(argument_value(*v, here()), here(), accept, is_error_value);
}

TEST(math_collectors, ByKind) {
    EXPECT_EQ(by_kind(a("{1,\"a\",TRUE}"), is_neither_string_nor_booleanx), std::vector<double>{1});
    // The string is passed over, but the error value ends the collection with an exception.
    EXPECT_THROW(by_kind(a("{1,\"a\",#N/A}"), is_neither_string_nor_booleanx), std::bad_cast);
    EXPECT_EQ(by_kind(rng("D1:D3"), is_neither_string_nor_booleanx), (std::vector<double>{2, 0}));
    EXPECT_EQ(by_kind(rng("E1:E3"), is_neither_string_nor_booleanx), std::vector<double>{2});
    EXPECT_EQ(by_kind(rng("F1:F3"), is_neither_string_nor_blank), (std::vector<double>{1, 3}));
    // A union gives its areas in order: the range's numbers, then the cell's value.
    EXPECT_EQ(by_kind(both(rng("H1:H2"), ref("A4")), is_neither_string_nor_booleanx),
              (std::vector<double>{2, 3, 4}));
}

TEST(math_collectors, CheckedAndLenient) {
    Cell& c = here();
    // Unlike the collection by kind, the checked one throws on a string that the predicate turns
    // down.
    EXPECT_THROW(collect_numbers_checked(*a("{4,\"a\"}"), c, is_neither_string_nor_booleanx),
                 std::bad_cast);
    EXPECT_EQ(collect_numbers_checked(*n(4), c, is_neither_string_nor_booleanx),
              std::vector<double>{4});
    // The predicate accepts the text, but it does not read as a number, so the lenient collector
    // drops it without a failure.
    EXPECT_TRUE(collect_numbers(*s("x"), c, accept_any).empty());
    // Of five cells only three give numbers; the error values among them are passed over.
    EXPECT_EQ(collect_numbers(*rng("G1:G5"), c, accept_any), (std::vector<double>{1, 3, 5}));
}

TEST(math_collectors, FirstError) {
    Cell& c = here();
    EXPECT_EQ(first_error_in(*rng("G1:G5"), c), error::error_divby0);
    // A1:A4 holds only numbers, so #VALUE! is also the answer when there is no error value to
    // find.
    EXPECT_EQ(first_error_in(*rng("A1:A4"), c), error::error_value);
    // The first area holds no error value, so the search must go on into the second.
    EXPECT_EQ(first_error_in(*both(rng("A1:A2"), rng("G3:G4")), c), error::error_na);
    EXPECT_THROW(xpr<static_range2>(*n(1)), std::bad_cast);
}

TEST(math_collectors, ReadingARangeCreatesNoCell) {
    std::size_t const cells = sheet().cell_count();
    // The rectangle runs from column 30, row 0 to column 30, the last row, both ends included: a
    // whole column.
    expression_ptr const column = rng(rectangle{30, 0, 30, max_rows - 1});
    number_matrix const m = to_matrix(*column, here());
    // Cells that do not exist still take their place in the matrix, one for each row.
    EXPECT_EQ(m.size(), static_cast<std::size_t>(max_rows));
    EXPECT_EQ(read_positions(*column, here()).count, max_rows);
    // Fails if reading a missing cell adds it to the sheet.
    EXPECT_EQ(sheet().cell_count(), cells);
}

// ---- criteria ---------------------------------------------------------------------

TEST(math_criteria, OperatorsKindsAndWildcards) {
    struct row {
        std::string criterion;
        expression_ptr value;
        bool meets;
    };
    expression_ptr const empty(new blank);
    // "=" and "" differ on an empty text: "=" matches empty cells only, "" both. A blank does not
    // count as 0, so "0" turns it down. "1/25/2007" reads as the day number 39107, which is why
    // the text "2007-01-25" matches as well. The tilde in "a~*" makes the star an ordinary
    // character.
    std::vector<row> const rows{
        // A number after an optional operator, blanks around it allowed: equal matches the
        // texts that read as the number too, unequal every other value, an ordering
        // numbers only.
        {"3", n(3), true},
        {"=3", s("3"), true},
        {"=3", s(" 3.0 "), true},
        {">2", s("3"), false},
        {"3", s("x"), false},
        {" 3 ", n(3), true},
        {"> 3", n(4), true},
        {">2", n(2.5), true},
        {">2", n(2), false},
        {">=2", n(2), true},
        {"<=2", n(2.5), false},
        {"<>3", n(4), true},
        {"<>3", n(3), false},
        {"<>3", s("x"), true},
        {"<>3", s("3"), false},
        {"<>3", b(true), true},
        {"<>3", empty, true},
        {"<>x", n(1), true},
        {"<>x", empty, true},
        {"<>x", e("#N/A"), true},
        {"<>x", s("X"), false},
        {"<>true", b(true), false},
        {"<>true", s("x"), true},
        {"1/25/2007", n(39107), true},
        {"1/25/2007", s("2007-01-25"), true},
        {"<3", b(true), false},
        {">=1", b(true), false},
        {"3", e("#N/A"), false},
        {"1E+20", n(1e20), true},
        {"50%", n(0.5), true},
        // Texts: case folded, whole, with wildcards for equal and unequal.
        {"abc", s("ABC"), true},
        {"abc", s("abcd"), false},
        {"a*", s("abc"), true},
        {"a*", n(1), false},
        {"ab?", s("Abc"), true},
        {"ab?", s("abcd"), false},
        {"a~*", s("a*"), true},
        {"a~*", s("ab"), false},
        {"<>a*", s("bcd"), true},
        {"<>a*", s("ABC"), false},
        {"<b", s("a"), true},
        {"<b", s("B"), false},
        {">=b", s("C"), true},
        {"x.y", n(1), false},
        {"x.y", s("X.Y"), true},
        // Truth values.
        {"TRUE", b(true), true},
        {"true", n(1), false},
        {"<>false", b(true), true},
        // Empty cells.
        {"=", empty, true},
        {"=", s(""), false},
        {"=", n(0), false},
        {"", empty, true},
        {"", s(""), true},
        {"", n(0), false},
        {"<>", n(0), true},
        {"<>", s(""), true},
        {"<>", empty, false},
        {"0", empty, false},
    };
    for (row const& r : rows)
        EXPECT_EQ(criterion(r.criterion)(*r.value), r.meets)
            << r.criterion << " " << r.value->type();
    // These answers must agree with what the criterion says of a blank value: "=" and "" accept it
    // above, "<>" and "0" do not.
    EXPECT_TRUE(criterion("=").matches_empty());
    EXPECT_TRUE(criterion("").matches_empty());
    EXPECT_FALSE(criterion("<>").matches_empty());
    EXPECT_FALSE(criterion("0").matches_empty());
    EXPECT_TRUE(criterion("<>0").matches_empty());
    EXPECT_TRUE(criterion("<>x").matches_empty());
    EXPECT_FALSE(criterion(">x").matches_empty());
}

TEST(math_criteria, FromValues) {
    expression_ptr const empty(new blank);
    EXPECT_TRUE(criterion(*n(2))(*n(2)));
    EXPECT_TRUE(criterion(*n(2))(*s("2")));
    // "2x" does not read as a number as a whole, so its leading 2 does not count.
    EXPECT_FALSE(criterion(*n(2))(*s("2x")));
    EXPECT_TRUE(criterion(*b(true))(*b(true)));
    // TRUE as a criterion matches the truth value only, not the number 1.
    EXPECT_FALSE(criterion(*b(true))(*n(1)));
    EXPECT_TRUE(criterion(*e("#N/A"))(*e("#N/A")));
    EXPECT_FALSE(criterion(*e("#N/A"))(*e("#DIV/0!")));
    // A blank criteria value is the number 0.
    EXPECT_TRUE(criterion(*empty)(*n(0)));
    // The criterion becomes 0, but a blank cell still does not equal 0, so a blank does not match
    // itself.
    EXPECT_FALSE(criterion(*empty)(*empty));
    // A text value is parsed for an operator, just as a criterion given directly as text is.
    EXPECT_TRUE(criterion(*s(">=2"))(*n(2)));
}

} // namespace
} // namespace math_test
