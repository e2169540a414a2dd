// ROUND, ROUNDDOWN, ROUNDUP, TRUNC, CEILING, FLOOR, MROUND, EVEN, ODD and INT.
// Expected values are decimal results, exact or within a relative 1e-15; the
// rows that test_formulas.cpp holds are not repeated here.
#include "formula_cases.hpp"

#include <gtest/gtest.h>

namespace {

using function_testing::check_all;

// Relative tolerance for the few rows whose result need not be the exact double; it is the fourth
// field, after the cells to set.
constexpr double t = 1e-15;

// The double nearest 4.35 lies slightly below it, yet the result must be 4.4, as for the decimal
// number. Digit counts are cut toward zero: 2.7 acts as 2, -1.5 as -1. With 400 or -400 digits the
// power of ten does not fit a double, and the result must still be the number itself or 0.
TEST(math_rounding, Digits) {
    check_all({
        {"ROUND(4.35,1)", "4.4"},
        {"ROUND(-4.35,1)", "-4.4"},
        {"ROUND(15,-1)", "20"},
        {"ROUND(2.4999999999999,0)", "2"},
        {"ROUND(1000.4999995,0)", "1000"},
        {"ROUND(3.14159,2.7)", "3.14"},
        {"ROUND(1234,-1.5)", "1230"},
        {"ROUND(1E300,10)", "1e300"},
        {"ROUND(1.5,-400)", "0"},
        {"ROUNDDOWN(3.7,0)", "3"},
        {"ROUNDDOWN(3.99999999995,0)", "3"},
        {"ROUNDDOWN(1234.5678,-2)", "1200"},
        {"ROUNDDOWN(-1234.5678,-2)", "-1200"},
        {"ROUNDDOWN(3,-0.5)", "3"},
        {"ROUNDDOWN(3,-1)", "0"},
        {"ROUNDDOWN(1E15+0.5,-2)", "1e15"},
        {"ROUNDDOWN(5E20,-3)", "5e20"},
        {"ROUNDDOWN(7.5,-400)", "0"},
        {"ROUNDUP(3.2,0)", "4"},
        {"ROUNDUP(-3.2,0)", "-4"},
        {"ROUNDUP(3,0)", "3"},
        {"ROUNDUP(-3.14159,2)", "-3.15"},
        {"ROUNDUP(1234,-2)", "1300"},
        {"ROUNDUP(1200,-2)", "1200"},
        {"ROUNDUP(0.5,-1)", "10"},
        {"ROUNDUP(5,-10)", "1e10"},
        {"ROUNDUP(0.00000001,2)", "0.01"},
        {"ROUNDUP(0.000000000000001,8)", "1e-8", {}, t},
        {"ROUNDUP(1.234,10)", "1.234"},
        {"ROUNDUP(1.0000001,7)", "1.0000001", {}, t},
        {"TRUNC(8.9)", "8"},
        {"TRUNC(-2.9999999999,0)", "-2"},
        {"TRUNC(123.456,1.5)", "123.4"},
        {"TRUNC(1.5,400)", "1.5"},
        {"TRUNC(1.5,-400)", "0"},
    });
}

// In doubles 0.3/0.1 is slightly below 3 and 0.07/0.01 slightly above 7, so a plain floor or
// ceiling of the quotient would give 0.2 and 0.08. Halves go away from zero in MROUND, and a step
// of 0 gives 0.
TEST(math_rounding, Multiples) {
    check_all({
        {"CEILING(2.5,1)", "3"},
        {"CEILING(-2.5,-1)", "-3"},
        {"CEILING(0.07,0.01)", "0.07"},
        {"CEILING(5,0)", "0"},
        {"CEILING(0,-1)", "0"},
        {"FLOOR(2.5,1)", "2"},
        {"FLOOR(-2.5,-1)", "-2"},
        {"FLOOR(0.3,0.1)", "0.3"},
        {"FLOOR(0,0)", "0"},
        {"MROUND(-10,-3)", "-9"},
        {"MROUND(1.5,1)", "2"},
        {"MROUND(-1.5,-1)", "-2"},
        {"MROUND(0.35,0.1)", "0.4"},
        {"MROUND(0.3,0.1)", "0.3"},
        {"MROUND(5,0)", "0"},
    });
}

// EVEN and ODD move away from zero, so -0.5 becomes -2 or -1. The rows around 1E10 need more than
// a 32-bit int.
TEST(math_rounding, WholeNumbers) {
    check_all({
        {"EVEN(3)", "4"},
        {"EVEN(2)", "2"},
        {"EVEN(0)", "0"},
        {"EVEN(-0.5)", "-2"},
        {"EVEN(1E10+1)", "10000000002"},
        {"ODD(1.5)", "3"},
        {"ODD(3)", "3"},
        {"ODD(0)", "1"},
        {"ODD(-0.5)", "-1"},
        {"ODD(-2)", "-3"},
        {"ODD(-1E10)", "-10000000001"},
        {"INT(8.9)", "8"},
    });
}

// An array counts by its first element, so {2.5,9} rounds to 3. The last row's third field puts
// #N/A into C4 before evaluating.
TEST(math_rounding, CoercionsAndErrors) {
    check_all({
        {"ROUND(\"2.5\",0)", "3"},
        {"ROUND(TRUE,0)", "1"},
        {"ROUND({2.5,9},0)", "3"},
        {"CEILING(\"x\",1)", "#VALUE!"},
        {"FLOOR(C4,1)", "#N/A", {{"C4", "#N/A"}}},
    });
}

} // namespace
