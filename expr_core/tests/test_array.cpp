/*
 * Tests the array value: reading it from text, writing it back, element access, sharing between
 * copies, assignment, equality and conversion. Tables of cases pair a text with the expected
 * shape, elements and written forms, or with the expected failure. Two helpers turn results into
 * plain strings, one for the elements and one for the exception a call ends in, so that a whole
 * outcome is compared at once and a mismatch shows it in full.
 */
#include <orvex/expression/address.hpp>
#include <orvex/expression/array.hpp>
#include <orvex/expression/xpr.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace Orvex::Spreadsheet::Expression;

namespace {

// Arrays never consult the context: every member throws.
struct throwing_context : context {
    address2& get_current_address() override { throw std::logic_error("no cell"); }
    address2* get_address(unsigned, unsigned, std::string const&) override {
        throw std::logic_error("no cell");
    }
    expression* get_name(std::string const&) override { throw std::logic_error("no name"); }
};

// The elements in row order as "N:1 S:text B:TRUE E:#N/A".
std::string elements(array const& a) {
    std::string out;
    for (expression const& e : a) {
        if (!out.empty()) out += ' ';
        // The first letter of the type name tells the number 1 from the text "1", which would look
        // alike by their text alone.
        out += e.type().substr(0, 1) + ":" + dynamic_cast<value const&>(e).std_string();
    }
    return out;
}

// The failure of a call as "<kind>: <message>", or "ok".
std::string failure_of(std::function<void()> const& f) {
    // Only these three kinds are caught. A plain std::logic_error, such as throwing_context
    // raises, is neither an out_of_range nor a runtime_error, so it leaves the helper and fails
    // the test.
    try {
        f();
        return "ok";
    } catch (Orvex::Spreadsheet::Expression::bad_cast const& e) {
        return std::string("bad_cast: ") + e.what();
    } catch (std::out_of_range const& e) {
        return std::string("out_of_range: ") + e.what();
    } catch (std::runtime_error const& e) {
        return std::string("runtime_error: ") + e.what();
    }
}

// ---- reading and writing ----------------------------------------------------------

struct read_case {
    char const* text;
    unsigned width, height;
    char const* elements;
    // The form for display, with blanks inside the braces and after separators; xml_text is the
    // same content without them.
    char const* std_text;
    char const* xml_text;
};

// A blank between elements separates columns just as a comma does, and a run of separators counts
// once: {1,,2} is two columns wide, not three. Inside quotes, separators are plain text and a
// doubled quote stands for one. Numbers are written by value, not as typed, so 50% comes back as
// 0.5 and -1.5e3 as -1500.
read_case const reads[] = {
    {"{1,2;3,4}", 2, 2, "N:1 N:2 N:3 N:4", "{ 1, 2; 3, 4 }", "{1,2;3,4}"},
    {"{1 2 3}", 3, 1, "N:1 N:2 N:3", "{ 1, 2, 3 }", "{1,2,3}"},
    {"{1,,2}", 2, 1, "N:1 N:2", "{ 1, 2 }", "{1,2}"},
    {"  { 1 , 2 ; 3 , 4 }  ", 2, 2, "N:1 N:2 N:3 N:4", "{ 1, 2; 3, 4 }", "{1,2;3,4}"},
    {"{1;2;3}", 1, 3, "N:1 N:2 N:3", "{ 1; 2; 3 }", "{1;2;3}"},
    {"{\"a;b\",TRUE}", 2, 1, "S:a;b B:TRUE", "{ \"a;b\", TRUE }", "{\"a;b\",TRUE}"},
    {"{\"a b\"}", 1, 1, "S:a b", "{ \"a b\" }", "{\"a b\"}"},
    {"{\"a,b\"}", 1, 1, "S:a,b", "{ \"a,b\" }", "{\"a,b\"}"},
    {"{\"x\"\"y\"}", 1, 1, "S:x\"y", "{ \"x\"\"y\" }", "{\"x\"\"y\"}"},
    {"{\"\"\"\"}", 1, 1, "S:\"", "{ \"\"\"\" }", "{\"\"\"\"}"},
    {"{\"\",1}", 2, 1, "S: N:1", "{ \"\", 1 }", "{\"\",1}"},
    {"{50%,#N/A,FALSE}", 3, 1, "N:0.5 E:#N/A B:FALSE", "{ 0.5, #N/A, FALSE }", "{0.5,#N/A,FALSE}"},
    {"{-1.5e3,#DIV/0!;\"q\",TRUE}", 2, 2, "N:-1500 E:#DIV/0! S:q B:TRUE",
     "{ -1500, #DIV/0!; \"q\", TRUE }", "{-1500,#DIV/0!;\"q\",TRUE}"},
    {"{}", 0, 0, "", "{ }", "{}"},
    {"{ }", 0, 0, "", "{ }", "{}"},
};

TEST(Array, Read) {
    throwing_context ctx;
    for (auto const& c : reads) {
        SCOPED_TRACE(c.text);
        array const a(c.text);
        EXPECT_EQ(a.width(), c.width);
        EXPECT_EQ(a.height(), c.height);
        EXPECT_EQ(a.size(), c.width * c.height);
        EXPECT_EQ(elements(a), c.elements);
        EXPECT_EQ(a.std_string(), c.std_text);
        // The context throws when asked for anything, so this also shows that writing an array
        // needs no cell or name.
        EXPECT_EQ(a.std_string(ctx), c.std_text);
        EXPECT_EQ(a.xml_string(ctx), c.xml_text);
        // What is written reads back the same.
        EXPECT_EQ(elements(array(a.xml_string(ctx))), c.elements);
    }
}

TEST(Array, ElementPositions) {
    array const a("{1,2;3,4}");
    // The column comes before the row. A single index runs along the rows: get(3) in a width of 2
    // is column 1 of row 1, the 4.
    EXPECT_EQ(xpr<number>(a.get(1, 0)).c_double(), 2);
    EXPECT_EQ(xpr<number>(a.get(0, 1)).c_double(), 3);
    EXPECT_EQ(xpr<number>(a.get(3)).c_double(), 4);
    EXPECT_EQ(a(1, 0)->std_string(), "2");
    EXPECT_EQ(a.type(), "Array");
}

struct bad_read_case {
    char const* text;
    char const* failure;
};

char const invalid[] = "runtime_error: array: invalid syntax";
char const mismatch[] = "runtime_error: array: dimensions don't match with existing array";

// An empty row is a row of the wrong width, so {1;} and {1;;2} fail as a mismatch, while {} alone
// is a valid empty array. Constants must be written exactly: {true} in small letters is a syntax
// error. An unknown error name such as #FOO fails in the cast to an error value, hence the
// different exception.
bad_read_case const bad_reads[] = {
    {"{true}", invalid},    {"{#FOO}", "bad_cast: bad cast"},
    {"{1,{2}}", invalid},   {"{abc}", invalid},
    {"{1,\"abc}", invalid}, {"{\"}", invalid},
    {"{\"a\"b}", invalid},  {"", invalid},
    {"1,2", invalid},       {"{1,2", invalid},
    {"1,2}", invalid},      {"{1,2;3}", mismatch},
    {"{1;2,3}", mismatch},  {"{1;}", mismatch},
    {"{1;;2}", mismatch},   {"{;}", mismatch},
};

TEST(Array, ReadFailures) {
    for (auto const& c : bad_reads) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(failure_of([&] { array a(c.text); }), c.failure);
    }
}

// ---- assignment and sharing -----------------------------------------------------------

TEST(Array, AssignmentReplacesElementsSeenByCopies) {
    array a("{1,2}");
    array const copy(a);
    std::unique_ptr<array> const clone(a.clone());
    // Assignment writes into the storage that the copy and the clone share, so all three change.
    // An element may change its type, here from a number to a text, but the shape must stay the
    // same.
    a = std::string("{5,\"six\"}");
    EXPECT_EQ(elements(a), "N:5 S:six");
    EXPECT_EQ(elements(copy), "N:5 S:six");
    EXPECT_EQ(elements(*clone), "N:5 S:six");
}

// Each is wrong for an array of one row and two columns. {5;6} has the right number of elements
// but the wrong shape, and {5,x} goes wrong only after a good first element, which must not have
// been stored by then.
char const* const bad_assignments[] = {
    "{5,6,7}", "{5;6}", "{5,6;7}", "{5;6,7}", "{5,x}", "{5,#BAD}", "{}", "5,6",
};

TEST(Array, FailedAssignmentChangesNothing) {
    for (char const* text : bad_assignments) {
        SCOPED_TRACE(text);
        array a("{1,2}");
        // Held to compare the pointer afterwards: replacing the element by an equal one would
        // leave the text the same and go unnoticed.
        arrayable_ptr const first = a(0, 0);
        EXPECT_NE(failure_of([&] { a = std::string(text); }), "ok");
        EXPECT_EQ(a.std_string(), "{ 1, 2 }");
        EXPECT_EQ(a(0, 0), first);
    }
    array a("{1,2}");
    EXPECT_EQ(failure_of([&] { a = std::string("{5,6,7}"); }), mismatch);
}

// Two arrays read from the same text are unequal, since each made its own elements; copies and
// clones are equal because they share theirs.
TEST(Array, EqualityIsIdentityOfElements) {
    array const a("{1,2;3,4}");
    std::unique_ptr<array> const clone(a.clone());
    array const copy = a;
    EXPECT_TRUE(*clone == a);
    EXPECT_TRUE(copy == a);
    EXPECT_FALSE(array("{1,2;3,4}") == a);
    EXPECT_TRUE(array("{1,2;3,4}") != a);
    EXPECT_FALSE(array("{1,2}") == a);
}

// ---- access and the rest ----------------------------------------------------------------

TEST(Array, AccessOutOfRange) {
    array const a("{1,2;3,4}");
    char const column[] = "out_of_range: array: column index out of range";
    char const row[] = "out_of_range: array: row index out of range";
    EXPECT_EQ(failure_of([&] { a(2, 0); }), column);
    EXPECT_EQ(failure_of([&] { a(0, 2); }), row);
    // With both indexes out of range, the column is the one reported.
    EXPECT_EQ(failure_of([&] { a(2, 2); }), column);
    EXPECT_EQ(failure_of([&] { a.get(0, 2); }), row);
    // Index 4 in a width of 2 means column 0 of row 2, so it is the row that fails.
    EXPECT_EQ(failure_of([&] { a.get(4); }), row);
    // With a width of 0 there is no column to divide into, and the column is reported.
    EXPECT_EQ(failure_of([&] { array("{}").get(0); }), column);
}

TEST(Array, CreateIsNotSupported) {
    array const a("{1}");
    EXPECT_EQ(failure_of([&] { std::unique_ptr<array> p(a.create()); }),
              "runtime_error: array: virtual constructor not supported");
}

TEST(Array, ConvertsThroughItsFirstElement) {
    EXPECT_EQ(xpr<number>(array("{1,2;3,4}")).c_double(), 1);
    EXPECT_EQ(failure_of([] { xpr<number>(array("{}")); }), "bad_cast: bad cast");
    // The member reads the first element's error, but xpr<error> does not take arrays and so fails
    // on the next line.
    EXPECT_EQ(array("{#REF!,1}").xpr_error().get_error_type(), error::error_reference);
    EXPECT_EQ(failure_of([] { xpr<error>(array("{#REF!}")); }), "bad_cast: bad cast");
}

} // namespace
