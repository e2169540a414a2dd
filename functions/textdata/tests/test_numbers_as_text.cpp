// The helper behind DOLLAR and FIXED, called directly.
#include <orvex/conventions/number_format.hpp>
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
    // Only error_result is turned into text; an exception of another type passes through and fails
    // the calling test.
    try {
        call();
    } catch (error_result const& e) {
        return error(e.code()).std_string();
    }
    return "none";
}

// Each row rounds the number as its first 15 significant digits read, not its exact binary value.
// The double nearest 1.005 lies just below it, so exact rounding would give 1.00 where 1.01 is
// expected. 100000000000000.5 has 16 digits: the fifteenth is rounded up first, and the one
// decimal is then a zero. A negative that rounds to zero loses its minus or its parentheses.
TEST(textdata_round_format, HalvesAwayFromZeroAsFifteenDigitsRead) {
    struct row {
        double x;
        int decimals;
        bool grouped;
        bool currency;
        char const* expected;
    } const rows[] = {
        {1.005, 2, false, false, "1.01"},
        {-1.005, 2, false, false, "-1.01"},
        {0.285, 2, false, false, "0.29"},
        {2.5, 0, false, false, "3"},
        {-2.5, 0, false, false, "-3"},
        {-0.4, 0, false, false, "0"},
        {0, 2, false, false, "0.00"},
        {1234.567, -1, false, false, "1230"},
        {100.4999999, 0, false, false, "100"},
        {1000.4999995, 0, false, false, "1000"},
        {0.0049999999, 2, false, false, "0.00"},
        {123456789012345678.0, 2, false, false, "123456789012346000.00"},
        {100000000000000.5, 1, false, false, "100000000000001.0"},
        {1234567890123.125, 2, false, false, "1234567890123.13"},
        {9876.5, 2, true, false, "9,876.50"},
        {-1234567.891, 1, true, false, "-1,234,567.9"},
        {999.995, 2, true, false, "1,000.00"},
        {1234.5, 2, true, true, "$1,234.50"},
        {-1234.5, 2, true, true, "($1,234.50)"},
        {-0.004, 2, true, true, "$0.00"},
        {1234.567, -2, true, true, "$1,200"},
    };
    for (row const& r : rows)
        EXPECT_EQ(round_format(r.x, r.decimals, r.grouped, r.currency), r.expected)
            << r.x << " to " << r.decimals;
}

TEST(textdata_round_format, AFewHundredDecimalsAtMost) {
    EXPECT_EQ(round_format(1.5, 300, false, false), "1.5" + std::string(299, '0'));
    // Rounding to a multiple of 10^300 leaves nothing of 1.5.
    EXPECT_EQ(round_format(1.5, -300, false, false), "0");
    EXPECT_EQ(failure_of([] { round_format(1.5, 301, false, false); }), "#VALUE!");
    EXPECT_EQ(failure_of([] { round_format(1.5, -301, true, true); }), "#VALUE!");
    // The smallest int has no positive counterpart, so a range check that negated it would
    // overflow.
    EXPECT_EQ(failure_of([] { round_format(1.5, std::numeric_limits<int>::min(), false, false); }),
              "#VALUE!");
    // The decimals are in range here, but the result is not: the largest double, about
    // 1.79769313486e308, rounds up at 10^299 to 1.797693135e308, which no double holds.
    EXPECT_EQ(
        failure_of([] { round_format(std::numeric_limits<double>::max(), -299, false, false); }),
        "#NUM!");
}

// A C locale with a decimal comma, where the machine has one: numbers are still
// written with a point.
TEST(textdata_c_locale, NumbersKeepTheirPoint) {
    // Copied, because later setlocale calls may overwrite the string returned here.
    std::string const previous = std::setlocale(LC_ALL, nullptr);
    char const* found = nullptr;
    // A refused name returns null and leaves the locale unchanged, so the skip below has nothing
    // to restore.
    for (char const* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE"})
        if ((found = std::setlocale(LC_ALL, name))) break;
    if (!found) GTEST_SKIP() << "no locale with a decimal comma on this machine";
    std::string const fixed = round_format(1234.5678, 2, true, false);
    std::string const text = format_number(1234.5, "#,##0.00");
    std::string const general = number_text(0.125);
    // The locale belongs to the whole process, so it is put back before the results are checked.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(fixed, "1,234.57");
    EXPECT_EQ(text, "1,234.50");
    EXPECT_EQ(general, "0.125");
}

} // namespace
