/*
 * Checks the expression values and the formula base against tables of expected results. A table
 * row holds a factory; the test takes ownership of what it returns, then compares its kind, texts,
 * clone and evaluation with the rest of the row. Later tests cover conversions, comparisons,
 * failed assignments and the texts of errors. The formula and name tests build small trees over
 * shared argument objects and change an argument in place, to show what is shared and what is
 * computed anew. Evaluation takes a context that throws on use, so a result cannot come from a
 * cell or a defined name.
 */
#include <orvex/expression/address.hpp>
#include <orvex/expression/array.hpp>
#include <orvex/expression/formula.hpp>
#include <orvex/expression/reference.hpp>
#include <orvex/expression/values.hpp>
#include <orvex/expression/xpr.hpp>

#include <boost/lexical_cast/bad_lexical_cast.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

using namespace Orvex::Spreadsheet::Expression;

namespace {

// Values never consult the context: every member throws.
struct null_context : context {
    address2& get_current_address() override { throw std::logic_error("no cell"); }
    // Returning null here could pass for a cell that does not exist; the exception escapes the
    // test body instead, and GoogleTest reports it as a failure.
    address2* get_address(unsigned, unsigned, std::string const&) override {
        throw std::logic_error("no cell");
    }
    expression* get_name(std::string const&) override { throw std::logic_error("no name"); }
};

// The caller owns the returned object. The lambdas in the tables return number*, string* and so
// on; std::function converts these to expression*, which a plain function pointer type would not
// accept.
typedef std::function<expression*()> factory;

// The std_string() without a context belongs to value, so the expression is cast first. An
// expression that is no value makes the reference cast throw std::bad_cast, which fails the test.
std::string text_of(expression const& e) {
    return dynamic_cast<value const&>(e).std_string();
}

// ---- type, create, clone, evaluation -------------------------------------------

struct class_case {
    char const* type;
    factory make;
    char const* text;         // std_string() of the made value
    // For classes that hold data this differs from text, so a create() that copied the original
    // would be noticed: number 2.5 must give "0", not "2.5".
    char const* created_text; // std_string() of create()
    // The enum keyword names the type explicitly, since the member bears the same name.
    enum kind kind;
};

// Day 39156 is 15 March 2007, counting 1 January 2007 as 39083 and adding 73 days. A default
// datetime prints as day 0 of January 1900, and a default error is #N/A.
class_case const class_cases[] = {
    {"Number", [] { return new number(2.5); }, "2.5", "0", kind::number},
    {"String", [] { return new string("abc"); }, "abc", "", kind::string},
    {"Boolean", [] { return new booleanx(true); }, "TRUE", "FALSE", kind::booleanx},
    {"Blank", [] { return new blank; }, "", "", kind::blank},
    {"Missing", [] { return new missing; }, "", "", kind::missing},
    {"Error", [] { return new error(error::error_divby0); }, "#DIV/0!", "#N/A", kind::error},
    {"DateTime", [] { return new datetime(39156.0); }, "2007-03-15", "1900-01-00", kind::datetime},
};

TEST(Values, TypeCreateCloneAndEvaluation) {
    null_context ctx;
    for (auto const& c : class_cases) {
        SCOPED_TRACE(c.type);
        std::unique_ptr<expression> const v(c.make());
        EXPECT_EQ(v->type(), c.type);
        EXPECT_EQ(text_of(*v), c.text);
        // A value evaluates to itself, not to a copy: the result has no owner of its own and lives
        // just as long as the value.
        EXPECT_EQ(&(*v)(ctx), v.get());

        // Applied to a reference to a polymorphic class, typeid gives the class of the object
        // itself; applied to the pointers it would give their declared type and prove nothing.
        expression const& original = *v;
        std::unique_ptr<expression> const created(v->create());
        expression const& made = *created;
        EXPECT_EQ(typeid(made), typeid(original));
        EXPECT_EQ(text_of(*created), c.created_text);
        EXPECT_EQ(made.tag(), c.kind);

        std::unique_ptr<expression> const copy(v->clone());
        // The clone must be a separate object, because both unique_ptrs delete what they hold.
        EXPECT_NE(copy.get(), v.get());
        expression const& copied = *copy;
        EXPECT_EQ(typeid(copied), typeid(original));
        EXPECT_EQ(text_of(*copy), c.text);
        EXPECT_EQ(original.tag(), c.kind);
        EXPECT_EQ(copied.tag(), c.kind);
    }
}

// The kind comes from the class, not from a member: a value is no larger for it than
// its pointers to virtual tables and its data.
static_assert(sizeof(blank) == sizeof(void*));
// With 8-byte pointers a number takes 2 * 8 + 8 = 24 bytes. A stored kind, or one more base with
// its own virtual table pointer, would stop the build here.
static_assert(sizeof(number) == 2 * sizeof(void*) + sizeof(double));
static_assert(sizeof(string) == 2 * sizeof(void*) + sizeof(std::string));

// Whichever constructor made it, a value reports its class's kind, which is<T> reads:
// true for T alone.
struct kind_case {
    char const* made;
    factory make;
    enum kind kind;
};

// Unqualified string is the expression class and std::string the standard one, so the rows
// "number(text)" and "number(string)" reach different constructors. A new constructor is covered
// only once it has a row here.
kind_case const kind_cases[] = {
    {"number()", [] { return new number; }, kind::number},
    {"number(int)", [] { return new number(3); }, kind::number},
    {"number(text)", [] { return new number(std::string("4")); }, kind::number},
    {"number(string)", [] { return new number(string("5")); }, kind::number},
    {"number(booleanx)", [] { return new number(booleanx(true)); }, kind::number},
    {"number(datetime)", [] { return new number(datetime(2.0)); }, kind::number},
    {"string()", [] { return new string; }, kind::string},
    {"string(char const*)", [] { return new string("x"); }, kind::string},
    {"string(number)", [] { return new string(number(1)); }, kind::string},
    {"string(booleanx)", [] { return new string(booleanx(false)); }, kind::string},
    {"string(datetime)", [] { return new string(datetime(2.0)); }, kind::string},
    {"booleanx()", [] { return new booleanx; }, kind::booleanx},
    {"booleanx(text)", [] { return new booleanx(std::string("TRUE")); }, kind::booleanx},
    {"booleanx(number)", [] { return new booleanx(number(1)); }, kind::booleanx},
    {"booleanx(string)", [] { return new booleanx(string("TRUE")); }, kind::booleanx},
    {"booleanx(datetime)", [] { return new booleanx(datetime(1.0)); }, kind::booleanx},
    {"blank()", [] { return new blank; }, kind::blank},
    {"missing()", [] { return new missing; }, kind::missing},
    {"missing(written)", [] { return new missing(true); }, kind::missing},
    {"error()", [] { return new error; }, kind::error},
    {"error(code)", [] { return new error(error::error_na); }, kind::error},
    {"error(text)", [] { return new error(std::string("#NUM!")); }, kind::error},
    {"datetime()", [] { return new datetime; }, kind::datetime},
    {"datetime(int)", [] { return new datetime(3); }, kind::datetime},
    {"datetime(number)", [] { return new datetime(number(3)); }, kind::datetime},
    {"datetime(text)", [] { return new datetime(std::string("2007-03-15")); }, kind::datetime},
    {"datetime(string)", [] { return new datetime(string("2007-03-15")); }, kind::datetime},
    {"datetime(booleanx)", [] { return new datetime(booleanx(true)); }, kind::datetime},
    {"array()", [] { return new array; }, kind::array},
    {"array(2, 1)", [] { return new array(2, 1); }, kind::array},
    {"array(text)", [] { return new array(std::string("{1,2}")); }, kind::array},
    {"auto_range()", [] { return new auto_range; }, kind::auto_range},
    {"auto_range(2, 2)", [] { return new auto_range(2, 2); }, kind::auto_range},
    {"auto_range(e)", [] { return new auto_range(expression_ptr(new number(1))); },
     kind::auto_range},
    {"ranges()", [] { return new ranges; }, kind::ranges},
    {"name", [] { return new name("N", new number(1)); }, kind::name},
};

TEST(Values, EveryClassReportsItsKind) {
    for (auto const& c : kind_cases) {
        SCOPED_TRACE(c.made);
        std::unique_ptr<expression> const v(c.make());
        EXPECT_EQ(v->tag(), c.kind);
        std::unique_ptr<expression> const copy(v->clone());
        EXPECT_EQ(copy->tag(), c.kind);
        // Comparing with the row's kind tests both answers: is<number> must be true for the number
        // rows and false for the others, an array and a blank among them.
        EXPECT_EQ(is<number>(*v), c.kind == kind::number);
        EXPECT_EQ(is<datetime>(*v), c.kind == kind::datetime);
        EXPECT_EQ(is<auto_range>(*v), c.kind == kind::auto_range);
    }
}

// A formula of no class of its own is of no value's or reference's kind.
TEST(Values, OtherClassesAreOfKindOther) {
    struct plain_formula : formula {
        expression const& operator()(context&) const override { return *this; }
        expression* clone() const override { return new plain_formula(*this); }
        std::string std_string(context&) const override { return "F()"; }
    } const f;
    EXPECT_EQ(f.tag(), kind::other);
    EXPECT_FALSE(is<number>(f));
}

// A class derived from a value's class reports that class's kind, and is no such value.
TEST(Values, DerivedClassReportsItsBaseKind) {
    struct special_number : number {
        using number::number;
    } const n(1.5);
    EXPECT_EQ(n.tag(), kind::number);
    // So is<T> asks for more than an equal tag: here the tag is number and is<number> is still
    // false. Code that branches on tag() can therefore take another path than code that asks
    // is<T>.
    EXPECT_FALSE(is<number>(n));
}

// ---- text forms -------------------------------------------------------------------

struct text_case {
    char const* name;
    factory make;
    char const* plain;  // std_string()
    char const* in_ctx; // std_string(context&)
    char const* xml;    // xml_string(context&)
};

// In a context a string is written as a quoted literal with its inner quotes doubled. The text
// ""x" becomes one opening quote, four for the first two, x, two for the last and one closing:
// five quotes, x, three quotes. An empty string thus gives a pair of quotes, where blank and
// missing give nothing. The half day in 39156.5 does not show in the date.
text_case const text_cases[] = {
    {"number", [] { return new number(-0.125); }, "-0.125", "-0.125", "-0.125"},
    {"string", [] { return new string("say \"hi\""); }, "say \"hi\"", "\"say \"\"hi\"\"\"",
     "\"say \"\"hi\"\"\""},
    {"empty string", [] { return new string; }, "", "\"\"", "\"\""},
    {"quotes at the ends", [] { return new string("\"\"x\""); }, "\"\"x\"", "\"\"\"\"\"x\"\"\"",
     "\"\"\"\"\"x\"\"\""},
    {"booleanx", [] { return new booleanx(false); }, "FALSE", "FALSE", "FALSE"},
    {"error", [] { return new error(error::error_reference); }, "#REF!", "#REF!", "#REF!"},
    {"blank", [] { return new blank; }, "", "", ""},
    {"missing", [] { return new missing; }, "", "", ""},
    {"datetime", [] { return new datetime(39156.5); }, "2007-03-15", "2007-03-15", "2007-03-15"},
};

TEST(Values, TextForms) {
    null_context ctx;
    for (auto const& c : text_cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<expression> const v(c.make());
        EXPECT_EQ(text_of(*v), c.plain);
        EXPECT_EQ(v->std_string(ctx), c.in_ctx);
        EXPECT_EQ(v->xml_string(ctx), c.xml);
        // Starting from a text that is not empty shows that the method adds to the string and
        // keeps what was there.
        std::string appended = "=";
        v->append_xml_string(appended, ctx);
        EXPECT_EQ(appended, std::string("=") + c.xml);
    }
}

TEST(Values, ArrayableInterfaceGivesTheSameTexts) {
    null_context ctx;
    string s("a\"b");
    arrayable const& a = s;
    EXPECT_EQ(a.std_string(), "a\"b");
    EXPECT_EQ(a.xml_string(ctx), "\"a\"\"b\"");
    // The arrayable part of a string may lie at another address than its expression part. The cast
    // turns &s into the expression pointer, so that like is compared with like.
    EXPECT_EQ(&a.as_expression(), static_cast<expression const*>(&s));
    EXPECT_EQ(a.type(), "String");
}

// ---- number::c_int ------------------------------------------------------------------

struct c_int_case {
    double value;
    int expected;
};

double const inf = std::numeric_limits<double>::infinity();
int const int_min = std::numeric_limits<int>::min();
int const int_max = std::numeric_limits<int>::max();

// Rounding goes down, not towards zero: -0.5 gives -1. The rows around the limits show where
// clamping starts to matter: 2147483647.5 still floors to int_max, while -2147483648.5 floors to
// one below int_min and is held at int_min. Infinities clamp in the same way.
c_int_case const c_int_cases[] = {
    {2.9, 2},
    {-0.5, -1},
    {-2.0, -2},
    {0.0, 0},
    {2147483646.5, 2147483646},
    {2147483647.5, int_max},
    {1e10, int_max},
    {inf, int_max},
    {-2147483648.0, int_min},
    {-2147483648.5, int_min},
    {-1e10, int_min},
    {-inf, int_min},
};

TEST(Number, CIntFloorsAndSaturates) {
    for (auto const& c : c_int_cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(number(c.value).c_int(), c.expected);
    }
}

// NaN has neither a floor nor a nearer limit to clamp to, so it is refused.
TEST(Number, CIntOfNanIsBadCast) {
    number const n(std::nan(""));
    EXPECT_THROW(n.c_int(), Orvex::Spreadsheet::Expression::bad_cast);
    try {
        n.c_int();
    } catch (std::bad_cast const& e) {
        EXPECT_STREQ(e.what(), "bad cast");
    }
}

TEST(Number, TextAssignmentFailureKeepsValue) {
    number n(5);
    n = std::string("12%");
    // The percent sign divides by 100. The comparison is exact, so the result must be the very
    // double that the literal 0.12 denotes.
    EXPECT_EQ(n.c_double(), 0.12);
    // The text has to be read in full before the number is touched: after the exception n still
    // holds the 0.12 of the assignment before.
    EXPECT_THROW(n = std::string("abc"), boost::bad_lexical_cast);
    EXPECT_EQ(n.c_double(), 0.12);
}

// ---- comparisons --------------------------------------------------------------------

TEST(Values, Comparisons) {
    EXPECT_LT(number(1), number(2));
    EXPECT_EQ(number(2), number(2.0));
    EXPECT_GE(number(2), number(-3));
    EXPECT_FALSE(number(std::nan("")) == number(std::nan("")));

    // In bytes B is 0x42 and a is 0x61, so capitals sort before small letters.
    EXPECT_LT(string("B"), string("a")); // byte order, case-sensitive
    EXPECT_NE(string("a"), string("A"));
    EXPECT_EQ(string("abc"), string(std::string("abc")));

    EXPECT_LT(booleanx(false), booleanx(true));
    EXPECT_FALSE(booleanx(true) < booleanx(true));
    EXPECT_NE(booleanx(true), booleanx(false));

    // Two blanks are equal and neither is less, which keeps the order consistent when blanks are
    // sorted; the same holds for missing.
    EXPECT_EQ(blank(), blank());
    EXPECT_FALSE(blank() < blank());
    EXPECT_EQ(missing(), missing());
    EXPECT_FALSE(missing() < missing());
}

TEST(Values, BooleanxTextIsCaseSensitive) {
    booleanx b;
    b = std::string("TRUE");
    EXPECT_TRUE(b.c_bool());
    // The value was true before, so this shows that unrecognised text sets it to false and does
    // not leave it as it was.
    b = std::string("true");
    EXPECT_FALSE(b.c_bool());
    b = std::string("1");
    EXPECT_FALSE(b.c_bool());
    // The constructor accepts "1" as true, while assignment of the same text gives false. The two
    // ways of reading text are not interchangeable.
    EXPECT_TRUE(booleanx(std::string("1")).c_bool());
    EXPECT_FALSE(booleanx(std::string("True")).c_bool());
}

TEST(Values, BlankAndMissingIgnoreTextAssignment) {
    blank b;
    missing m;
    EXPECT_EQ(&(b = std::string("x")), &b);
    EXPECT_EQ(&(m = std::string("x")), &m);
    EXPECT_EQ(b.std_string(), "");
    EXPECT_EQ(m.std_string(), "");
}

// ---- errors ---------------------------------------------------------------------------

struct error_text_case {
    error::errors code;
    char const* text;
};

error_text_case const error_texts[] = {
    {error::error_null, "#NULL!"},   {error::error_divby0, "#DIV/0!"},
    {error::error_value, "#VALUE!"}, {error::error_reference, "#REF!"},
    {error::error_name, "#NAME?"},   {error::error_num, "#NUM!"},
    {error::error_na, "#N/A"},
};

TEST(Error, TextsAndCodes) {
    null_context ctx;
    for (auto const& c : error_texts) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(error(std::string(c.text)).get_error_type(), c.code);
        error e(error::error_null);
        e = std::string(c.text);
        EXPECT_EQ(e.get_error_type(), c.code);
        EXPECT_EQ(error(c.code).std_string(), c.text);
        EXPECT_EQ(error(c.code).xml_string(ctx), c.text);
        EXPECT_EQ(error::instance(c.code).get_error_type(), c.code);
    }
    EXPECT_EQ(error().get_error_type(), error::error_na);
}

TEST(Error, OrderedByCode) {
    // Six neighbouring pairs, 0 with 1 up to 5 with 6, cover the seven codes that have a text.
    for (int code = 0; code < 6; ++code) {
        SCOPED_TRACE(code);
        EXPECT_LT(error(static_cast<error::errors>(code)),
                  error(static_cast<error::errors>(code + 1)));
    }
    EXPECT_EQ(error(std::string("#NUM!")), error(error::error_num));
}

// Matching is exact: another case, a space at either end, or a missing # or ! is enough to refuse
// the text.
char const* const bad_error_texts[] = {"#n/a", " #N/A", "#N/A ",  "",
                                       "#FOO", "N/A",   "#DIV/0", "#Value!"};

TEST(Error, UnknownTextIsBadCast) {
    for (char const* text : bad_error_texts) {
        SCOPED_TRACE(text);
        EXPECT_THROW(error{std::string(text)}, Orvex::Spreadsheet::Expression::bad_cast);
        error e(error::error_num);
        try {
            e = std::string(text);
            // Without this line an assignment that threw nothing would pass unnoticed, since the
            // check in the handler would not run.
            ADD_FAILURE() << "accepted";
        } catch (std::bad_cast const& x) {
            EXPECT_STREQ(x.what(), "bad cast");
        }
        // A refused text leaves the old code in place.
        EXPECT_EQ(e.get_error_type(), error::error_num);
    }
}

TEST(Error, CodeWithoutTextIsBadCast) {
    // The highest named code is 6, which needs three bits, so the enumeration can hold 0 to 7 and
    // this cast is well defined. Building the error succeeds; asking for its text is what throws.
    error const e(static_cast<error::errors>(7)); // the only valid code without a text
    EXPECT_THROW(e.std_string(), Orvex::Spreadsheet::Expression::bad_cast);
}

TEST(InvalidArg, MessageAndCode) {
    invalid_arg const a("sqrt: negative argument", 1203);
    EXPECT_STREQ(a.what(), "sqrt: negative argument");
    EXPECT_EQ(a.code(), 1203);

    invalid_arg copy(7);
    EXPECT_STREQ(copy.what(), "");
    EXPECT_EQ(copy.code(), 7);
    // Assignment carries over both the message and the code, replacing the empty message and the
    // 7.
    copy = a;
    EXPECT_STREQ(copy.what(), "sqrt: negative argument");
    EXPECT_EQ(copy.code(), 1203);

    try {
        throw invalid_arg("f: bad", 42);
    } catch (std::invalid_argument const& e) {
        EXPECT_STREQ(e.what(), "f: bad");
        // The standard base has no code, so the handler casts back to invalid_arg. This works
        // because the exception was caught by reference and keeps its full type.
        EXPECT_EQ(dynamic_cast<invalid_arg const&>(e).code(), 42);
    }
}

// ---- formula base -----------------------------------------------------------------------

// Stores the error whose code its first argument gives; other codes give the code
// as a number.
class code_node : public formula {
public:
    using formula::formula;
    expression const& operator()(context& c) const override {
        // The argument is evaluated first and its result then read as a number. A node without
        // arguments can be built, but evaluating it throws std::out_of_range from at().
        int const code = xpr<number>((*args().at(0))(c)).c_int();
        // The range is checked before the cast, so that only codes with a text become errors.
        if (code >= 0 && code <= 6) return set_error(static_cast<error::errors>(code));
        return set_expression(new number(-1));
    }
    code_node* clone() const override { return new code_node(*this); }
    std::string std_string(context&) const override { return "CODE()"; }
    // Makes the result kept by the base readable, so a test can compare its address with what
    // evaluation returned.
    expression& last() const { return get_expression(); }
};

formula::arguments args_of(std::initializer_list<double> values) {
    formula::arguments a;
    for (double v : values)
        a.push_back(expression_ptr(new number(v)));
    return a;
}

TEST(Formula, ErrorSetters) {
    null_context ctx;
    for (auto const& c : error_texts) {
        SCOPED_TRACE(c.text);
        formula::arguments const a = args_of({static_cast<double>(c.code)});
        code_node const node(a.begin(), a.end());
        expression const& r = node(ctx);
        // Evaluation returns a reference to the object that the node keeps, not a copy, so the
        // reference must not outlive the node.
        EXPECT_EQ(&r, &node.last());
        EXPECT_EQ(xpr<error>(r).get_error_type(), c.code);
        EXPECT_EQ(text_of(r), c.text);
    }
}

TEST(Formula, ArgumentsAndCopies) {
    null_context ctx;
    formula::arguments const none;
    code_node const empty(none.begin(), none.end());
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.type(), "formula");
    EXPECT_THROW(std::unique_ptr<expression>(empty.create()), std::runtime_error);

    formula::arguments const a = args_of({3, 8});
    code_node const node(a.begin(), a.end());
    ASSERT_EQ(node.size(), 2u);
    EXPECT_FALSE(node.empty());
    EXPECT_EQ(node.begin()->get(), a[0].get());
    EXPECT_EQ(node.rbegin()->get(), a[1].get());

    // The copy shares the argument objects: a change to one is seen by both.
    code_node const copy(node);
    EXPECT_EQ(copy.args()[0].get(), node.args()[0].get());
    EXPECT_EQ(copy.args()[1].get(), node.args()[1].get());
    // The cast is valid because args_of() fills the list with numbers alone. The write goes
    // through the test's own list, yet both nodes then give code 5, #NUM!, where the old 3 would
    // have given #REF!.
    static_cast<number&>(*a[0]) = 5;
    EXPECT_EQ(xpr<error>(copy(ctx)).get_error_type(), error::error_num);
    EXPECT_EQ(xpr<error>(node(ctx)).get_error_type(), error::error_num);
}

TEST(Formula, CreateIsNotSupported) {
    code_node const node;
    try {
        std::unique_ptr<expression> const p(node.create());
        ADD_FAILURE() << "created";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "formula: virtual constructor not supported");
    }
}

// ---- name ---------------------------------------------------------------------------------

TEST(Name, NumberTargetEvaluatesToIt) {
    null_context ctx;
    name const n("ANSWER", new number(42));
    expression const& r = n(ctx);
    EXPECT_EQ(&r, n.target().get());
    EXPECT_EQ(xpr<number>(r).c_double(), 42);
    EXPECT_EQ(n.std_string(ctx), "ANSWER");
    EXPECT_EQ(n.xml_string(ctx), "ANSWER");
    EXPECT_EQ(n.type(), "name");

    std::unique_ptr<name> const copy(n.clone());
    // Like a formula's arguments, the target is shared by a copy and not cloned with it.
    EXPECT_EQ(copy->target().get(), n.target().get());
    EXPECT_EQ(copy->text(), "ANSWER");
    EXPECT_THROW(std::unique_ptr<expression>(n.create()), std::runtime_error);
}

TEST(Name, FormulaTargetIsComputedAtEachEvaluation) {
    null_context ctx;
    formula::arguments const a = args_of({1});
    name const n("CODE", expression_ptr(new code_node(a.begin(), a.end())));
    EXPECT_EQ(text_of(n(ctx)), "#DIV/0!");
    // Code 1 gave #DIV/0! and code 4 must now give #NAME?. A name that kept its first result would
    // still answer #DIV/0!.
    static_cast<number&>(*a[0]) = 4;
    EXPECT_EQ(text_of(n(ctx)), "#NAME?");
}

} // namespace
