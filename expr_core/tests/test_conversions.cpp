/*
 * Tests how values turn into one another and how numbers are written and read as text. A matrix
 * runs every sample source through six conversions and through xpr_text, with results and failures
 * alike rendered as short strings. Further tests set the direct constructors and assignments
 * against xpr<T>, whose rules differ in places. The rest checks number text in both directions,
 * from tables and against printf on many generated values, and the stricter reading and exact
 * writing used for formulas.
 */
#include <orvex/expression/array.hpp>
#include <orvex/expression/reference.hpp>
#include <orvex/expression/values.hpp>
#include <orvex/expression/xpr.hpp>
#include <orvex/expression/xpr_text.hpp>

#include <boost/lexical_cast/bad_lexical_cast.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>

using namespace Orvex::Spreadsheet::Expression;

namespace {

// ---- xpr<T> matrix ---------------------------------------------------------------

std::string render(number const& v) {
    return v.std_string();
}
std::string render(string const& v) {
    return v.std_string();
}
std::string render(booleanx const& v) {
    return v.std_string();
}
std::string render(error const& v) {
    return v.std_string();
}
std::string render(blank const&) {
    return "blank";
}
std::string render(datetime const& v) {
    // Given as the serial number because a datetime's own text holds only the date: 39156.5 would
    // show as 2007-03-15 and its half day would be lost.
    return number_text(v.c_double());
}

// The converted value as text, or "fail" / "nonum" for the two failures.
template <class T>
std::string convert_to(expression const& e) {
    try {
        // The type of the result picks the render overload, so a new target type needs one of its
        // own.
        return render(xpr<T>(e));
    } catch (boost::bad_lexical_cast const&) {
        return "nonum";
    } catch (Orvex::Spreadsheet::Expression::bad_cast const& x) {
        // Checked here once, so every "fail" in the matrix also stands for the right message.
        EXPECT_STREQ(x.what(), "bad cast");
        return "fail";
    }
}

// The same through xpr_text, which reads a value as xpr<string> does.
std::string read_as_text(expression const& e) {
    try {
        // No handler for bad_lexical_cast: reading as text never parses a number, so one thrown
        // here would leave the helper and fail the test.
        return xpr_text(e).str();
    } catch (Orvex::Spreadsheet::Expression::bad_cast const& x) {
        EXPECT_STREQ(x.what(), "bad cast");
        return "fail";
    }
}

// Copies v to the heap under exactly the type T. The exact type matters, since xpr<T> does not
// recognise derived classes.
template <class T>
expression_ptr make(T const& v) {
    return expression_ptr(new T(v));
}
expression_ptr num(double v) {
    return make(number(v));
}
expression_ptr str(char const* text) {
    return make(string(text));
}
expression_ptr boo(bool v) {
    return make(booleanx(v));
}
expression_ptr err(char const* text) {
    return make(error(std::string(text)));
}
expression_ptr dt(double serial) {
    return make(datetime(serial));
}
expression_ptr arr(char const* text) {
    return make(array(text));
}
// A computed range of one row holding e in every column.
expression_ptr ranged(expression_ptr e, unsigned width = 1) {
    // The columns share the one element e points to; it is not copied, which the test of texts
    // read in place relies on.
    return make(auto_range(width, 1, std::move(e)));
}

// One source and the expected outcome of each conversion, in the text form that convert_to
// returns.
struct conversion_case {
    expression_ptr source;
    char const* to_number;
    char const* to_string;
    char const* to_booleanx;
    char const* to_error;
    char const* to_datetime; // the serial number
    char const* to_blank;
};

// The value and its text, for the trace.
std::string describe(expression const& e) {
    // An expression that is not a value has no text of its own, so its type alone is shown.
    if (auto const* v = dynamic_cast<value const*>(&e)) return e.type() + " " + v->std_string();
    return e.type();
}

TEST(Xpr, ConversionMatrix) {
    // "fail" is the value model's bad_cast, "nonum" boost::bad_lexical_cast.
    // clang-format off
    conversion_case const cases[] = {
        // source               number       string        booleanx error      datetime   blank
        {num(2.5),              "2.5",       "2.5",        "TRUE",  "fail",    "2",       "fail"},
        {num(0),                "0",         "0",          "FALSE", "fail",    "0",       "fail"},
        {num(-0.5),             "-0.5",      "-0.5",       "TRUE",  "fail",    "0",       "fail"},
        {num(-1),               "-1",        "-1",         "TRUE",  "fail",    "fail",    "fail"},
        {num(2958465.9),        "2958465.9", "2958465.9",  "TRUE",  "fail",    "2958465", "fail"},
        {num(2958466),          "2958466",   "2958466",    "TRUE",  "fail",    "fail",    "fail"},
        {str("12"),             "12",        "12",         "FALSE", "fail",    "fail",    "fail"},
        {str("12%"),            "0.12",      "12%",        "FALSE", "fail",    "fail",    "fail"},
        {str(" 12 "),           "12",        " 12 ",       "FALSE", "fail",    "fail",    "fail"},
        {str("TRUE"),           "nonum",     "TRUE",       "TRUE",  "fail",    "fail",    "fail"},
        {str("1"),              "1",         "1",          "FALSE", "fail",    "fail",    "fail"},
        {str("2007-03-15"),     "39156",     "2007-03-15", "FALSE", "fail",    "39156",   "fail"},
        {str(""),               "nonum",     "",           "FALSE", "fail",    "fail",    "fail"},
        {boo(true),             "1",         "TRUE",       "TRUE",  "fail",    "1",       "fail"},
        {boo(false),            "0",         "FALSE",      "FALSE", "fail",    "0",       "fail"},
        {err("#DIV/0!"),        "fail",      "fail",       "fail",  "#DIV/0!", "fail",    "fail"},
        {dt(39156.5),           "39156.5",   "2007-03-15", "TRUE",  "fail",    "39156.5", "fail"},
        {dt(0.5),               "0.5",       "1900-01-00", "FALSE", "fail",    "0.5",     "fail"},
        {dt(60),                "60",        "1900-02-29", "TRUE",  "fail",    "60",      "fail"},
        {make(blank()),         "0",         "",           "FALSE", "fail",    "0",       "blank"},
        {make(missing()),       "fail",      "fail",       "fail",  "fail",    "fail",    "fail"},
        {arr("{1,2;3,4}"),      "1",         "1",          "TRUE",  "fail",    "fail",    "fail"},
        {arr("{\"7\",1}"),      "7",         "7",          "FALSE", "fail",    "fail",    "fail"},
        {arr("{#N/A}"),         "fail",      "fail",       "fail",  "fail",    "fail",    "fail"},
        {arr("{}"),             "fail",      "fail",       "fail",  "fail",    "fail",    "fail"},
        {ranged(num(3)),        "3",         "3",          "TRUE",  "fail",    "3",       "fail"},
        {ranged(str("x")),      "nonum",     "x",          "FALSE", "fail",    "fail",    "fail"},
        {ranged(err("#REF!")),  "fail",      "fail",       "fail",  "#REF!",   "fail",    "fail"},
        {ranged(make(blank())), "0",         "",           "FALSE", "fail",    "0",       "blank"},
        {ranged(dt(39156)),     "39156",     "2007-03-15", "TRUE",  "fail",    "39156",   "fail"},
        {ranged(boo(true), 2),  "1",         "TRUE",       "TRUE",  "fail",    "1",       "fail"},
        {make(auto_range()),    "fail",      "fail",       "fail",  "fail",    "fail",    "fail"},
    };
    // clang-format on
    for (auto const& c : cases) {
        expression const& e = *c.source;
        SCOPED_TRACE(describe(e));
        // Taken before the conversions and compared after them: sources are held by shared
        // pointers, so a conversion that altered one would alter it for every holder.
        std::string const before = describe(e);
        EXPECT_EQ(convert_to<number>(e), c.to_number);
        EXPECT_EQ(convert_to<string>(e), c.to_string);
        // Held against the same column as xpr<string>, so the two ways of reading a text cannot
        // drift apart, failures included.
        EXPECT_EQ(read_as_text(e), c.to_string);
        EXPECT_EQ(convert_to<booleanx>(e), c.to_booleanx);
        EXPECT_EQ(convert_to<error>(e), c.to_error);
        EXPECT_EQ(convert_to<datetime>(e), c.to_datetime);
        EXPECT_EQ(convert_to<blank>(e), c.to_blank);
        EXPECT_EQ(describe(e), before) << "the source is unchanged";
    }
}

// A text, alone, in an array or in a computed range, is read where it lies.
TEST(Xpr, TextIsReadWhereItLies) {
    expression_ptr const text = str("where it lies, not a copy of it");
    expression_ptr const constant = arr("{\"first\",2}");
    expression_ptr const computed = ranged(text, 2);
    // The address of the characters, not their content, is compared below: a copy would have equal
    // text at another address.
    char const* const own = as<string>(*text).text().data();
    EXPECT_EQ(xpr_text(*text).view().data(), own);
    // The range holds the same element as the pointer text, so its first column leads to the same
    // characters.
    EXPECT_EQ(xpr_text(*computed).view().data(), own);
    EXPECT_EQ(xpr_text(*constant).view().data(),
              as<string>(as<array>(*constant).get(0, 0)).text().data());
    // A number has no text to point to, so xpr_text makes one and owns it. The view stays valid
    // because the temporary lives until the comparison is done.
    EXPECT_EQ(xpr_text(*num(2.5)).view(), "2.5");
}

// A class derived from a value type is not that type.
struct derived_number : number {
    using number::number;
};

// The type tests compare the exact class, so a derived_number matches none of them and ends in the
// bad cast. A new class derived from a value type would need its own test in each conversion.
TEST(Xpr, DispatchIsByExactType) {
    derived_number const d(4);
    EXPECT_EQ(convert_to<number>(d), "fail");
    EXPECT_EQ(convert_to<number>(number(4)), "4");
}

// ---- direct constructors against xpr<T> ---------------------------------------------

TEST(Xpr, DirectConstructorsDiffer) {
    // The constructor from std::string takes "1" as true, while the one from the string value does
    // not; xpr<booleanx> agrees with the latter.
    EXPECT_TRUE(booleanx(std::string("1")).c_bool());
    EXPECT_FALSE(booleanx(string("1")).c_bool());
    EXPECT_FALSE(xpr<booleanx>(string("1")).c_bool());

    EXPECT_FALSE(booleanx(number(0.5)).c_bool()); // floor
    // The floor of -0.5 is -1, which is not zero, so the result is true, whereas 0.5 goes down to
    // 0 and is false. xpr<booleanx> takes no floor and finds 0.5 true.
    EXPECT_TRUE(booleanx(number(-0.5)).c_bool());
    EXPECT_TRUE(xpr<booleanx>(number(0.5)).c_bool());

    using boost::posix_time::hours;
    // The constructor keeps the fraction as a time of day, 0.75 of 24 hours being 18:00. The
    // conversion below cuts 1.75 to 1 and so lands on midnight of the same date.
    datetime const kept(number(1.75));
    EXPECT_EQ(kept.c_double(), 1.75);
    EXPECT_EQ(kept.boost_ptime().time_of_day(), hours(18));
    datetime const dropped = xpr<datetime>(number(1.75));
    EXPECT_EQ(dropped.c_double(), 1);
    EXPECT_EQ(dropped.boost_ptime().time_of_day(), hours(0));
    EXPECT_EQ(kept.boost_date(), dropped.boost_date());
}

TEST(Xpr, DirectConstructorsAndAssignments) {
    EXPECT_EQ(number(std::string("1e3")).c_double(), 1000);
    EXPECT_EQ(number(string("12%")).c_double(), 0.12);
    EXPECT_EQ(number(booleanx(true)).c_double(), 1);
    EXPECT_EQ(number(datetime(61.5)).c_double(), 61.5);
    EXPECT_EQ(number(string(" 1")).c_double(), 1);
    EXPECT_THROW(number(string("1 x")), boost::bad_lexical_cast);

    // Fifteen significant digits are written, so the text does not give back the exact third.
    EXPECT_EQ(string(number(1.0 / 3)).text(), "0.333333333333333");
    EXPECT_EQ(string(booleanx(false)).text(), "FALSE");
    EXPECT_EQ(string(datetime(39156.75)).text(), "2007-03-15");

    // The floor applies to serial numbers too: 0.9 goes down to 0.
    EXPECT_FALSE(booleanx(datetime(0.9)).c_bool());
    EXPECT_TRUE(booleanx(datetime(1.0)).c_bool());

    number n(1);
    n = string("2.5");
    EXPECT_EQ(n.c_double(), 2.5);
    EXPECT_THROW(n = string("x"), boost::bad_lexical_cast);
    // The text is converted before anything is stored, so a failed assignment leaves the old 2.5
    // in place.
    EXPECT_EQ(n.c_double(), 2.5);
    n = datetime(60);
    EXPECT_EQ(n.c_double(), 60);

    string s;
    s = number(1e16);
    EXPECT_EQ(s.text(), "1e+016");
    s = booleanx(true);
    EXPECT_EQ(s.text(), "TRUE");

    booleanx b;
    // Assignment follows the constructor and not xpr<booleanx>: -0.5 goes down to -1 and is true,
    // 0.99 goes down to 0 and is false.
    b = number(-0.5);
    EXPECT_TRUE(b.c_bool());
    b = number(0.99);
    EXPECT_FALSE(b.c_bool());
    b = string("TRUE");
    EXPECT_TRUE(b.c_bool());
}

// ---- number text, both ways ---------------------------------------------------------------

struct number_text_case {
    double value;
    char const* text;
};

// Texts carry at most fifteen significant digits, except that whole numbers below 1e16 are written
// in full, such as 1234567890123456. From 1e16 up, and below 0.0001, an exponent of at least three
// digits is used. Rounding may carry through every digit: 99999999999999.95 becomes
// 100000000000000. Negative zero loses its sign. The literal 9007199254740993 shows a final 2
// because no double lies at that odd number, and the compiler already rounds it to the even
// neighbour.
number_text_case const number_texts[] = {
    {0.1, "0.1"},
    {0.07, "0.07"},
    {1.0 / 3, "0.333333333333333"},
    {2.0 / 3, "0.666666666666667"},
    {0.1 + 0.2, "0.3"},
    {74.9 - 1e-14, "74.9"},
    {1e15, "1000000000000000"},
    {999999999999999.0, "999999999999999"},
    {99999999999999.94, "99999999999999.9"},
    {99999999999999.95, "100000000000000"},
    {-120.0, "-120"},
    {100000.0, "100000"},
    {1234567890123456.0, "1234567890123456"},
    {-9999999999999998.0, "-9999999999999998"},
    {1e16, "1e+016"},
    {9007199254740993.0, "9007199254740992"},
    {12345678901234568.0, "1.23456789012346e+016"},
    {0.00001, "1e-005"},
    {0.0001, "0.0001"},
    {0.00012345, "0.00012345"},
    {-2.5, "-2.5"},
    {0.0, "0"},
    {-0.0, "0"},
    {1.0, "1"},
    {123.456, "123.456"},
    {1.2345678901234567e17, "1.23456789012346e+017"},
    {123456789012345678.0, "1.23456789012346e+017"},
    {1e-7, "1e-007"},
    {-1e-10, "-1e-010"},
    {1e100, "1e+100"},
    {1.5e308, "1.5e+308"},
    {5e-324, "4.94065645841247e-324"},
    {0.12345678901234567, "0.123456789012346"},
};

TEST(NumberText, FromDouble) {
    for (auto const& c : number_texts) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(number_text(c.value), c.text);
        EXPECT_EQ(number(c.value).std_string(), c.text);
    }
}

// A decimal text's significant digits, without zeros at either end, and the power of ten of
// the first: "-0.0012" and "1.200000000000000e-03" both give {"12", -3}.
std::pair<std::string, int> decimal_of(std::string const& text) {
    std::string digits;
    // For "-0.0012" the digits gathered are "00012" with one before the point. Three leading zeros
    // are then cut, and the power is 0 + 1 - 1 - 3 = -3.
    int point = 0; // digits before the point
    bool before = true;
    std::size_t i = text[0] == '-' ? 1 : 0;
    for (; i < text.size() && text[i] != 'e'; ++i) {
        if (text[i] == '.') {
            before = false;
            continue;
        }
        digits += text[i];
        if (before) ++point;
    }
    // stoi takes the sign and leading zeros, so "e-03" from printf and "e-003" from number_text
    // give the same exponent.
    int exponent = i < text.size() ? std::stoi(text.substr(i + 1)) : 0;
    // A text of zeros only has no other digit to find; the minimum turns that "not found" into the
    // full length, and all digits are cut.
    std::size_t const lead = std::min(digits.find_first_not_of('0'), digits.size());
    digits.erase(0, lead);
    // If nothing is left, the search returns npos, and adding 1 wraps it to 0, so the erase stays
    // within the string.
    digits.erase(digits.find_last_not_of('0') + 1);
    return {digits, exponent + point - 1 - static_cast<int>(lead)};
}

// Numbers of up to sixteen digits and their neighbours, at every scale written without an
// exponent: the text is the number's fifteen digits, rounded to nearest, as printf has them.
TEST(NumberText, FifteenDigitsOfDecimals) {
    // The fixed seed makes every run test the same numbers, so a failure can be repeated.
    std::mt19937_64 random(20261216);
    auto const check = [](double v) {
        char reference[40];
        // One digit before the point and fourteen after it make the fifteen significant digits
        // expected of number_text.
        std::snprintf(reference, sizeof reference, "%.14e", v);
        std::string const text = number_text(v);
        // decimal_of cuts zeros at the end, so needless ones such as "2.50" would pass the
        // comparison below and have to be caught here.
        if (text.find('.') != std::string::npos && text.find('e') == std::string::npos) {
            ASSERT_NE(text.back(), '0') << text;
        }
        ASSERT_EQ(decimal_of(text), decimal_of(reference)) << text << " against " << reference;
        // Compared apart, because decimal_of skips the sign.
        ASSERT_EQ(text[0] == '-', v < 0) << text;
    };
    for (int i = 0; i < 100000; ++i) {
        // Between 1 and 16 digits are kept by dividing the rest away: with digits at 3, thirteen
        // divisions turn 1234567890123456 into 123. Five decimals then make it 0.00123.
        int const digits = 1 + static_cast<int>(random() % 16);
        long long const whole = static_cast<long long>(random() % 10000000000000000ull);
        long long mantissa = whole;
        for (int d = 16; d > digits; --d)
            mantissa /= 10;
        int const decimals = static_cast<int>(random() % 20);
        double const v = static_cast<double>(mantissa) / std::pow(10.0, decimals);
        // Keeps to the scales written without an exponent. A zero mantissa is dropped here too.
        if (!(v >= 1e-4 && v < 1e15)) continue;
        // The neighbours on both sides are the doubles closest to a short decimal, where a
        // shortcut in the rounding would first go wrong.
        for (double const near : {v, std::nextafter(v, 0.0), std::nextafter(v, 1e300), -v})
            check(near);
    }
    // Just below a power of ten.
    for (double p = 1e-3; p < 1e15; p *= 10)
        for (double const v : {std::nextafter(p, 0.0), std::nextafter(p, 0.0) * (1 - 1e-16),
                               p * (1 - 4e-16), p * 0.99999999999999995})
            check(v);
    // Beside a whole number that ends in zeros, within half a fifteenth digit.
    for (double const v : {0.1 + 0.2, 0.7 + 0.1, 1.1 * 1.1, 100 - 99.99, 0.3 - 0.1,
                           1e13 + 1.0 / 512, 12345678901200 + 1.0 / 512, 0.07, 1.0 / 3,
                           74.9 - 1e-14, 0.1 * 3, 1e14 + 0.05, 1e14 + 0.04})
        check(v);
}

struct convert_case {
    char const* text;
    bool ok;
    // Not looked at when ok is false; those rows just hold 0.
    double value;
};

// Commas must be followed by groups of exactly three digits, but the first group may be longer:
// "1234,567" reads, "12,34" does not. Only one mark of a negative is allowed, so "(5)" and "5-"
// are -5 while "(-5)" fails, and "$" does not go with "%". The sign of a mixed fraction covers
// both parts: "-1 3/4" is -1.75. The percent applies last, "-12.5e1%" being -125 / 100. Dates give
// serial numbers, with the time as a fraction: 14:30 adds 14.5 / 24. Values too big for a double
// fail.
convert_case const converts[] = {
    {"12", true, 12},
    {"12%", true, 0.12},
    {"50%", true, 0.5},
    {"1e3", true, 1000},
    {"1E-2", true, 0.01},
    {"1e+2", true, 100},
    {"+5", true, 5},
    {"-.5", true, -0.5},
    {"1.", true, 1},
    {".25", true, 0.25},
    {"-12.5e1%", true, -1.25},
    {"1234567890123456789", true, 1234567890123456789.0},
    {" 12", true, 12},
    {"12 ", true, 12},
    {" 24 ", true, 24},
    {" 50% ", true, 0.5},
    {"2007-01-25", true, 39107},
    {"1/25/2007", true, 39107},
    {"25-Jan-2007", true, 39107},
    {"25 January 2007", true, 39107},
    {"January 25, 2007", true, 39107},
    {"Jan 25 2007", true, 39107},
    {"1/25/2007 14:30", true, 39107 + 14.5 / 24},
    {"2:30 PM", true, 14.5 / 24},
    {"1,234", true, 1234},
    {"1 1/2", true, 1.5},
    {"-1 3/4", true, -1.75},
    {" 1  5/4 ", true, 2.25},
    {"1,234,567.5", true, 1234567.5},
    {"1234,567", true, 1234567},
    {"1,234.", true, 1234},
    {"1,234e3", true, 1234000},
    {"1,000%", true, 10},
    {"$1,234.50", true, 1234.5},
    {"$.5", true, 0.5},
    {"$ 5", true, 5},
    {"5$", true, 5},
    {"5 $", true, 5},
    {"-$5", true, -5},
    {"$-5", true, -5},
    {"$+5", true, 5},
    {"- $5", true, -5},
    {"-$ 5", true, -5},
    {"(5)", true, -5},
    {"( 5 )", true, -5},
    {"(1,234.50)", true, -1234.5},
    {"(1e3)", true, -1000},
    {"($5)", true, -5},
    {"$(5)", true, -5},
    {"(5$)", true, -5},
    {"5-", true, -5},
    {"1,234-", true, -1234},
    {"$5 -", true, -5},
    {"- 5", true, -5},
    {"12 %", true, 0.12},
    {"- 5%", true, -0.05},
    {"%", false, 0},
    {"1 2", false, 0},
    {"1 1/0", false, 0},
    {"1/2 1", false, 0},
    {"", false, 0},
    {"inf", false, 0},
    {"nan", false, 0},
    {"50%%", false, 0},
    {"50%x", false, 0},
    {"12,34", false, 0},
    {"1,23", false, 0},
    {",123", false, 0},
    {"1,,234", false, 0},
    {"123,", false, 0},
    {"1,234.5,6", false, 0},
    {"1,234,5678", false, 0},
    {"1, 234", false, 0},
    {"1 234", false, 0},
    {"-(5)", false, 0},
    {"(-5)", false, 0},
    {"+(5)", false, 0},
    {"($-5)", false, 0},
    {"(5)-", false, 0},
    {"-5-", false, 0},
    {"(5", false, 0},
    {"5)", false, 0},
    {"(5%)", false, 0},
    {"$5%", false, 0},
    {"5%$", false, 0},
    {"$$5", false, 0},
    {"(($5))", false, 0},
    {"$", false, 0},
    {"()", false, 0},
    {"$,123", false, 0},
    {"$1/2/2007", false, 0},
    {"12:00%", false, 0},
    {"1e", false, 0},
    {"1e+", false, 0},
    {"0x10", false, 0},
    {".", false, 0},
    {"-", false, 0},
    {"+-5", false, 0},
    {"abc", false, 0},
    {"1e400", false, 0},
    {"TRUE", false, 0},
};

TEST(NumberText, Convert) {
    for (auto const& c : converts) {
        SCOPED_TRACE(c.text);
        if (c.ok) {
            // Compared exactly and not within a tolerance, so "12%" has to give the very double
            // that 0.12 is.
            EXPECT_EQ(number::convert(c.text), c.value);
        } else {
            EXPECT_THROW(number::convert(c.text), boost::bad_lexical_cast);
        }
    }
}

// A formula's text keeps the number's exact value: the text above where it reads back,
// else the shortest that does.
TEST(NumberText, InFormulaText) {
    // 0.1 + 0.2 shows as "0.3" elsewhere, but that reads back as a different double, so here all
    // seventeen digits are needed. 0.07 reads back exactly and keeps its short text.
    struct {
        double value;
        char const* text;
    } const cases[] = {
        {0.07, "0.07"},
        {2.5, "2.5"},
        {1e16, "1e+016"},
        {100000, "100000"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3, "0.3333333333333333"},
        {1.2345678901234567e17, "123456789012345664"},
        {1e-300 / 3, "3.3333333333333334e-301"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formula_number_text(c.value), c.text);
        EXPECT_EQ(number::literal(c.text), c.value);
    }
    // Not a number has no digits to write, so the error's name takes its place.
    EXPECT_EQ(formula_number_text(std::nan("")), "#NUM!");
}

// Formulas and files write numbers without blanks, dates or times.
TEST(NumberText, Literal) {
    EXPECT_EQ(number::literal("12.5"), 12.5);
    EXPECT_EQ(number::literal("50%"), 0.5);
    // number::convert reads " 12" as 12 and "2007-01-25" as 39107; literal must refuse both.
    for (char const* text : {" 12", "12 ", "2007-01-25", "1/25/2007", "14:30", ""})
        EXPECT_THROW(number::literal(text), boost::bad_lexical_cast) << text;
}

TEST(NumberText, ConvertFailureIsABadCast) {
    try {
        number::convert("x");
        ADD_FAILURE() << "converted";
    } catch (std::bad_cast const& e) {
        // boost::bad_lexical_cast derives from std::bad_cast, so code that catches the standard
        // class sees unreadable numbers too. The cast shows that the thrown object is still
        // boost's own type.
        EXPECT_NE(dynamic_cast<boost::bad_lexical_cast const*>(&e), nullptr);
    }
}

// It is the text that survives the trip, not always the value: 0.1 + 0.2 is written "0.3", which
// reads back as the double 0.3 and is written "0.3" again.
TEST(NumberText, RoundTripsFifteenDigits) {
    for (auto const& c : number_texts) {
        SCOPED_TRACE(c.text);
        double const back = number::convert(c.text);
        EXPECT_EQ(number_text(back), c.text);
    }
}

} // namespace
