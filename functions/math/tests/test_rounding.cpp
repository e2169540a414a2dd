// ROUND, ROUNDDOWN, ROUNDUP, TRUNC, CEILING, FLOOR, MROUND, EVEN, ODD and INT.
// Expected values are decimal results, exact or within a relative 1e-15.
#include "harness.hpp"

namespace math_test {
namespace {

constexpr double t = 1e-15;

TEST(math_rounding, Digits) {
    check_all({
        {"ROUND(2.5,0)", "ROUND", {n(2.5), n(0)}, "3"},
        {"ROUND(-2.5,0)", "ROUND", {n(-2.5), n(0)}, "-3"},
        {"ROUND(0.285,2)", "ROUND", {n(0.285), n(2)}, "0.29"},
        {"ROUND(1.005,2)", "ROUND", {n(1.005), n(2)}, "1.01"},
        {"ROUND(-1.005,2)", "ROUND", {n(-1.005), n(2)}, "-1.01"},
        {"ROUND(4.35,1)", "ROUND", {n(4.35), n(1)}, "4.4"},
        {"ROUND(-4.35,1)", "ROUND", {n(-4.35), n(1)}, "-4.4"},
        {"ROUND(1234.5678,-2)", "ROUND", {n(1234.5678), n(-2)}, "1200"},
        {"ROUND(15,-1)", "ROUND", {n(15), n(-1)}, "20"},
        {"ROUND(2.4999999999999,0)", "ROUND", {n(2.4999999999999), n(0)}, "2"},
        {"ROUND(1000.4999995,0)", "ROUND", {n(1000.4999995), n(0)}, "1000"},
        {"ROUND(3.14159,2.7)", "ROUND", {n(3.14159), n(2.7)}, "3.14"},
        {"ROUND(1234,-1.5)", "ROUND", {n(1234), n(-1.5)}, "1230"},
        {"ROUND(1E300,10)", "ROUND", {n(1e300), n(10)}, "1e300"},
        {"ROUND(1.5,-400)", "ROUND", {n(1.5), n(-400)}, "0"},
        {"ROUND(2.5)", "ROUND", {n(2.5), none()}, "3"},
        {"ROUNDDOWN(3.7,0)", "ROUNDDOWN", {n(3.7), n(0)}, "3"},
        {"ROUNDDOWN(-3.7,0)", "ROUNDDOWN", {n(-3.7), n(0)}, "-3"},
        {"ROUNDDOWN(3.14159)", "ROUNDDOWN", {n(3.14159), none()}, "3"},
        {"ROUNDDOWN(3.99999999995,0)", "ROUNDDOWN", {n(3.99999999995), n(0)}, "3"},
        {"ROUNDDOWN(1234.5678,-2)", "ROUNDDOWN", {n(1234.5678), n(-2)}, "1200"},
        {"ROUNDDOWN(-1234.5678,-2)", "ROUNDDOWN", {n(-1234.5678), n(-2)}, "-1200"},
        {"ROUNDDOWN(3,-0.5)", "ROUNDDOWN", {n(3), n(-0.5)}, "3"},
        {"ROUNDDOWN(3,-1)", "ROUNDDOWN", {n(3), n(-1)}, "0"},
        {"ROUNDDOWN(1E15+0.5,-2)", "ROUNDDOWN", {n(1e15 + 0.5), n(-2)}, "1e15"},
        {"ROUNDDOWN(5E20,-3)", "ROUNDDOWN", {n(5e20), n(-3)}, "5e20"},
        {"ROUNDDOWN(7.5,-400)", "ROUNDDOWN", {n(7.5), n(-400)}, "0"},
        {"ROUNDUP(3.2,0)", "ROUNDUP", {n(3.2), n(0)}, "4"},
        {"ROUNDUP(-3.2,0)", "ROUNDUP", {n(-3.2), n(0)}, "-4"},
        {"ROUNDUP(3,0)", "ROUNDUP", {n(3), n(0)}, "3"},
        {"ROUNDUP(3.14159,2)", "ROUNDUP", {n(3.14159), n(2)}, "3.15"},
        {"ROUNDUP(-3.14159,2)", "ROUNDUP", {n(-3.14159), n(2)}, "-3.15"},
        {"ROUNDUP(1234,-2)", "ROUNDUP", {n(1234), n(-2)}, "1300"},
        {"ROUNDUP(1200,-2)", "ROUNDUP", {n(1200), n(-2)}, "1200"},
        {"ROUNDUP(0.5,-1)", "ROUNDUP", {n(0.5), n(-1)}, "10"},
        {"ROUNDUP(5,-10)", "ROUNDUP", {n(5), n(-10)}, "1e10"},
        {"ROUNDUP(0.00000001,2)", "ROUNDUP", {n(0.00000001), n(2)}, "0.01"},
        {"ROUNDUP(0.000000000000001,8)", "ROUNDUP", {n(1e-15), n(8)}, "1e-8", t},
        {"ROUNDUP(1.234,10)", "ROUNDUP", {n(1.234), n(10)}, "1.234"},
        {"ROUNDUP(1.0000001,7)", "ROUNDUP", {n(1.0000001), n(7)}, "1.0000001", t},
        {"TRUNC(8.9)", "TRUNC", {n(8.9), none()}, "8"},
        {"TRUNC(-8.9)", "TRUNC", {n(-8.9), none()}, "-8"},
        {"TRUNC(123.456,2)", "TRUNC", {n(123.456), n(2)}, "123.45"},
        {"TRUNC(2.9999999999,0)", "TRUNC", {n(2.9999999999), n(0)}, "2"},
        {"TRUNC(-2.9999999999,0)", "TRUNC", {n(-2.9999999999), n(0)}, "-2"},
        {"TRUNC(123.456,1.5)", "TRUNC", {n(123.456), n(1.5)}, "123.4"},
        {"TRUNC(1.5,400)", "TRUNC", {n(1.5), n(400)}, "1.5"},
        {"TRUNC(1.5,-400)", "TRUNC", {n(1.5), n(-400)}, "0"},
    });
}

TEST(math_rounding, Multiples) {
    check_all({
        {"CEILING(2.5,1)", "CEILING", {n(2.5), n(1)}, "3"},
        {"CEILING(4.2,0.5)", "CEILING", {n(4.2), n(0.5)}, "4.5"},
        {"CEILING(-2.5,-1)", "CEILING", {n(-2.5), n(-1)}, "-3"},
        {"CEILING(0.07,0.01)", "CEILING", {n(0.07), n(0.01)}, "0.07"},
        {"CEILING(2.5,-1)", "CEILING", {n(2.5), n(-1)}, "#NUM!"},
        {"CEILING(5,0)", "CEILING", {n(5), n(0)}, "0"},
        {"CEILING(0,-1)", "CEILING", {n(0), n(-1)}, "0"},
        {"FLOOR(2.5,1)", "FLOOR", {n(2.5), n(1)}, "2"},
        {"FLOOR(-2.5,-1)", "FLOOR", {n(-2.5), n(-1)}, "-2"},
        {"FLOOR(0.3,0.1)", "FLOOR", {n(0.3), n(0.1)}, "0.3"},
        {"FLOOR(0.35,0.1)", "FLOOR", {n(0.35), n(0.1)}, "0.3", t},
        {"FLOOR(2.5,0)", "FLOOR", {n(2.5), n(0)}, "#DIV/0!"},
        {"FLOOR(0,0)", "FLOOR", {n(0), n(0)}, "0"},
        {"FLOOR(-2.5,2)", "FLOOR", {n(-2.5), n(2)}, "#NUM!"},
        {"MROUND(10,3)", "MROUND", {n(10), n(3)}, "9"},
        {"MROUND(-10,-3)", "MROUND", {n(-10), n(-3)}, "-9"},
        {"MROUND(1.5,1)", "MROUND", {n(1.5), n(1)}, "2"},
        {"MROUND(-1.5,-1)", "MROUND", {n(-1.5), n(-1)}, "-2"},
        {"MROUND(0.35,0.1)", "MROUND", {n(0.35), n(0.1)}, "0.4"},
        {"MROUND(0.3,0.1)", "MROUND", {n(0.3), n(0.1)}, "0.3"},
        {"MROUND(5,0)", "MROUND", {n(5), n(0)}, "0"},
        {"MROUND(5,-2)", "MROUND", {n(5), n(-2)}, "#NUM!"},
        {"MROUND({5},2)", "MROUND", {a("{5}"), n(2)}, "#VALUE!"},
    });
}

TEST(math_rounding, WholeNumbers) {
    check_all({
        {"EVEN(1.5)", "EVEN", {n(1.5)}, "2"},
        {"EVEN(3)", "EVEN", {n(3)}, "4"},
        {"EVEN(2)", "EVEN", {n(2)}, "2"},
        {"EVEN(0)", "EVEN", {n(0)}, "0"},
        {"EVEN(-0.5)", "EVEN", {n(-0.5)}, "-2"},
        {"EVEN(-1)", "EVEN", {n(-1)}, "-2"},
        {"EVEN(1E10+1)", "EVEN", {n(1e10 + 1)}, "10000000002"},
        {"ODD(1.5)", "ODD", {n(1.5)}, "3"},
        {"ODD(3)", "ODD", {n(3)}, "3"},
        {"ODD(2)", "ODD", {n(2)}, "3"},
        {"ODD(0)", "ODD", {n(0)}, "1"},
        {"ODD(-0.5)", "ODD", {n(-0.5)}, "-1"},
        {"ODD(-2)", "ODD", {n(-2)}, "-3"},
        {"ODD(-1E10)", "ODD", {n(-1e10)}, "-10000000001"},
        {"ODD(1E16)", "ODD", {n(1e16)}, "#NUM!"},
        {"INT(8.9)", "INT", {n(8.9)}, "8"},
        {"INT(-8.9)", "INT", {n(-8.9)}, "-9"},
    });
}

TEST(math_rounding, CoercionsAndErrors) {
    check_all({
        {"ROUND(\"2.5\",0)", "ROUND", {s("2.5"), n(0)}, "3"},
        {"ROUND(TRUE,0)", "ROUND", {b(true), n(0)}, "1"},
        {"ROUND({2.5,9},0)", "ROUND", {a("{2.5,9}"), n(0)}, "3"},
        {"CEILING(\"x\",1)", "CEILING", {s("x"), n(1)}, "#VALUE!"},
        {"FLOOR(C4,1)", "FLOOR", {ref("C4"), n(1)}, "#N/A"},
        {"ROUND(#DIV/0!,#N/A)", "ROUND", {e("#DIV/0!"), e("#N/A")}, "#DIV/0!"},
        {"TRUNC(#N/A)", "TRUNC", {e("#N/A"), none()}, "#N/A"},
        {"INT(A1:A2)", "INT", {rng("A1:A2")}, "#VALUE!"},
    });
}

} // namespace
} // namespace math_test
