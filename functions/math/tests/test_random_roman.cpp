// RAND, RANDBETWEEN and ROMAN.
#include "harness.hpp"

#include <cmath>
#include <set>

namespace math_test {
namespace {

// EXPECT_EQ does not stop the test, so another kind of result must still yield a double. NAN
// serves because every ordering comparison with it is false, and the callers' range checks then
// fail as well. The cast is reached only after the exact type was checked.
double value_of(expression_ptr const& f) {
    expression const& v = (*f)(here());
    EXPECT_EQ(typeid(v), typeid(number)) << show(v);
    return typeid(v) == typeid(number) ? static_cast<number const&>(v).c_double() : NAN;
}

TEST(math_random, RandIsBelowOne) {
    // One tree is evaluated over and over, so a result kept from the first call would leave a
    // single value in the set.
    expression_ptr const f = make("RAND", {});
    std::set<double> seen;
    for (int i = 0; i < 2000; ++i) {
        double const r = value_of(f);
        EXPECT_TRUE(r >= 0 && r < 1) << r;
        seen.insert(r);
    }
    // Allows a few repeats among the 2000 draws but not a short cycle.
    EXPECT_GT(seen.size(), 1900u);
}

TEST(math_random, RandbetweenStaysWithinItsBounds) {
    struct bounds {
        std::string call;
        args arguments;
        double low, high;
    };
    // Fractional bounds are rounded up, not cut: 1.9 and 6.9 give 2 to 7. Text and truth values
    // convert, so "1" and TRUE are both 1.
    std::vector<bounds> const rows{
        {"RANDBETWEEN(1,6)", {n(1), n(6)}, 1, 6},
        {"RANDBETWEEN(1.9,6.9)", {n(1.9), n(6.9)}, 2, 7},
        {"RANDBETWEEN(-3,-1)", {n(-3), n(-1)}, -3, -1},
        {"RANDBETWEEN(5,5)", {n(5), n(5)}, 5, 5},
        {"RANDBETWEEN(\"1\",TRUE)", {s("1"), b(true)}, 1, 1},
    };
    for (bounds const& row : rows) {
        expression_ptr const f = make("RANDBETWEEN", row.arguments);
        std::set<double> seen;
        for (int i = 0; i < 500; ++i) {
            double const r = value_of(f);
            EXPECT_TRUE(r >= row.low && r <= row.high && r == std::floor(r)) << row.call << r;
            seen.insert(r);
        }
        // Every whole number in the range must have come up, for 2 to 7 that is 7 - 2 + 1 = 6
        // values. With 500 even draws the chance of missing one of six is below 1e-30.
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(row.high - row.low + 1)) << row.call;
    }
    check_all({
        {"RANDBETWEEN(#N/A,6)", "RANDBETWEEN", {e("#N/A"), n(6)}, "#N/A"},
        {"RANDBETWEEN(\"a\",6)", "RANDBETWEEN", {s("a"), n(6)}, "#VALUE!"},
        {"RANDBETWEEN(6,1)", "RANDBETWEEN", {n(6), n(1)}, "#NUM!"},
        {"RANDBETWEEN(1,1E10)", "RANDBETWEEN", {n(1), n(1e10)}, "#NUM!"},
    });
}

// 1999 is written digit by digit as M, CM, XC, IX, and 3999 is the largest number accepted.
// Fractions are cut in both arguments: 10.9 gives X, and a form of 0.5 counts as 0. Zero gives an
// empty text. 1E10 gives #VALUE! here, not the #NUM! that FACT gives. The inner quotes in the
// expected texts mark a text result.
TEST(math_roman, Numerals) {
    check_all({
        {"ROMAN(4)", "ROMAN", {n(4), none()}, "\"IV\""},
        {"ROMAN(14)", "ROMAN", {n(14), none()}, "\"XIV\""},
        {"ROMAN(40)", "ROMAN", {n(40), none()}, "\"XL\""},
        {"ROMAN(90)", "ROMAN", {n(90), none()}, "\"XC\""},
        {"ROMAN(400)", "ROMAN", {n(400), none()}, "\"CD\""},
        {"ROMAN(900)", "ROMAN", {n(900), none()}, "\"CM\""},
        {"ROMAN(1999)", "ROMAN", {n(1999), none()}, "\"MCMXCIX\""},
        {"ROMAN(3888)", "ROMAN", {n(3888), none()}, "\"MMMDCCCLXXXVIII\""},
        {"ROMAN(3999)", "ROMAN", {n(3999), none()}, "\"MMMCMXCIX\""},
        {"ROMAN(10.9)", "ROMAN", {n(10.9), none()}, "\"X\""},
        {"ROMAN(0)", "ROMAN", {n(0), none()}, "\"\""},
        {"ROMAN(1999,0.5)", "ROMAN", {n(1999), n(0.5)}, "\"MCMXCIX\""},
        {"ROMAN(\"14\")", "ROMAN", {s("14"), none()}, "\"XIV\""},
        {"ROMAN({14,1})", "ROMAN", {a("{14,1}"), none()}, "\"XIV\""},
        {"ROMAN(4000)", "ROMAN", {n(4000), none()}, "#VALUE!"},
        {"ROMAN(-1)", "ROMAN", {n(-1), none()}, "#VALUE!"},
        {"ROMAN(1E10)", "ROMAN", {n(1e10), none()}, "#VALUE!"},
        {"ROMAN(10,5)", "ROMAN", {n(10), n(5)}, "#VALUE!"},
        {"ROMAN(C4)", "ROMAN", {ref("C4"), none()}, "#N/A"},
    });
}

} // namespace
} // namespace math_test
