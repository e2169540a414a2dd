// The helpers behind DOLLAR, FIXED and TEXT, called directly.
#include <orvex/expression/collectors.hpp>
#include <orvex/functions/textdata.hpp>

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <string>

namespace {

using namespace Orvex::Spreadsheet::Expression;
using namespace Orvex::Spreadsheet::Expression::TextData;

// The error value a call ends with, or "none".
template <class F>
std::string failure_of(F call) {
    try {
        call();
    } catch (error_result const& e) {
        return error(e.code()).std_string();
    }
    return "none";
}

TEST(textdata_round_format, HalvesAwayFromZeroWithinTheTolerance) {
    struct row {
        double x;
        int decimals;
        char const* expected;
    } const rows[] = {
        {1.005, 2, "1.01"},
        {-1.005, 2, "-1.01"},
        {0.285, 2, "0.29"},
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {0.5, 0, "1"},
        {0, 2, "0"},
        {1234.567, -1, "1230"},
        {100.4999999, 0, "100"},
        {1000.4999995, 0, "1001"},
        {0.00499999999999999, 2, "0.01"},
        {0.0049999999, 2, "0"},
        {123456789012345678.0, 2, "1.234567890123457e+017"},
        {1e-300, 300, "1e-300"},
        {5e-324, 300, "0"},
        {1e308, -300, "1e+308"},
        {std::numeric_limits<double>::max(), 300, "1.797693134862316e+308"},
    };
    for (row const& r : rows)
        EXPECT_EQ(round_format(r.x, r.decimals), r.expected) << r.x << " to " << r.decimals;
}

TEST(textdata_round_format, AFewHundredDecimalsAtMost) {
    EXPECT_EQ(round_format(1.5, 300), "1.5");
    EXPECT_EQ(round_format(1.5, -300), "0");
    EXPECT_EQ(failure_of([] { round_format(1.5, 301); }), "#VALUE!");
    EXPECT_EQ(failure_of([] { round_format(1.5, -301); }), "#VALUE!");
    EXPECT_EQ(failure_of([] { round_format(1.5, std::numeric_limits<int>::min()); }), "#VALUE!");
    EXPECT_EQ(failure_of([] { round_format(std::numeric_limits<double>::max(), -299); }), "#NUM!");
}

TEST(textdata_format_number, PatternsAndFills) {
    struct row {
        double x;
        char const* format;
        char const* expected;
    } const rows[] = {
        {3.14159, "0.00", "3.14"},
        {5, "000", "005"},
        {-5, "000", "-05"},
        {5, "#,##0", "  5."},
        {1234.5, "$#,##0.00", "$1234.50"},
        {0.5, "0.00 USD", "0.50 USD"},
        {5, "0%", "5%"},
        {2.5, "0", "3"},
        {-0.4, "0", "-0"},
        {0.125, "0.00", "0.13"},
        {1.005, "0.00", "1.00"},
        {999.999, "0.00", "1000.00"},
        {5e-324, "0.0", "0.0"},
        {0, "#.##", "0.00"},
        {0.5, "#", "1."},
        {1, "", ""},
        {39448, "mm/dd/yyyy", "01/01/2008"},
        {0, "mm/dd/yyyy", "12/31/1899"},
        {60.5, "mm/dd/yyyy", "02/29/1900"},
    };
    for (row const& r : rows)
        EXPECT_EQ(format_number(r.x, r.format), r.expected) << r.x << " as " << r.format;
}

TEST(textdata_format_number, UnreadableFormatsAreValueErrors) {
    for (char const* format : {"General", "@", "yyyy-mm-dd", ".00", ",0", "MM/DD/YYYY", "abc"})
        EXPECT_EQ(failure_of([format] { format_number(1, format); }), "#VALUE!") << format;
}

TEST(textdata_count_in_set, CountsBytesOfTheSet) {
    EXPECT_EQ(count_in_set("#,##0.00", "0#"), 6u);
    EXPECT_EQ(count_in_set("", "0#"), 0u);
    EXPECT_EQ(count_in_set("abc", ""), 0u);
    EXPECT_EQ(count_in_set("aab", "a"), 2u);
}

// A C locale with a decimal comma, where the machine has one: numbers are still
// written with a point.
TEST(textdata_c_locale, NumbersKeepTheirPoint) {
    std::string const previous = std::setlocale(LC_ALL, nullptr);
    char const* found = nullptr;
    for (char const* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE"})
        if ((found = std::setlocale(LC_ALL, name))) break;
    if (!found) GTEST_SKIP() << "no locale with a decimal comma on this machine";
    std::string const fixed = round_format(1234.5678, 2);
    std::string const text = format_number(1234.5, "0.00");
    std::string const general = number_text(0.125);
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(fixed, "1234.57");
    EXPECT_EQ(text, "1234.50");
    EXPECT_EQ(general, "0.125");
}

} // namespace
