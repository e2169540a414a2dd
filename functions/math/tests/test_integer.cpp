// COMBIN, FACT, FACTDOUBLE, GCD, LCM, MOD, QUOTIENT and MULTINOMIAL. Large
// expected values: exact integers (mpmath), matched within a relative 1e-13.
#include "harness.hpp"

namespace math_test {
namespace {

// Looser than rounding alone would need, since a large factorial or binomial gathers an error from
// each multiplication. Rows without it have results small enough to be exact.
constexpr double t = 1e-13;

// In a row the first string is a label and the call is built from the name and the arguments after
// it, so a changed case needs both edited. Arguments are cut to whole numbers: COMBIN(4.9,2.9) is
// COMBIN(4,2) = 6, and MULTINOMIAL(2.9,3.9) is 5!/(2!*3!) = 10. The sign is judged before the cut,
// or FACT(-0.5) would be 1. COMBIN(1000,500) and MULTINOMIAL(1E9) have results that fit although
// the factorials in their definitions overflow a double, so dividing factorials cannot pass.
TEST(math_integer, Combinatorics) {
    check_all({
        {"COMBIN(10,3)", "COMBIN", {n(10), n(3)}, "120"},
        {"COMBIN(5,0)", "COMBIN", {n(5), n(0)}, "1"},
        {"COMBIN(5,5)", "COMBIN", {n(5), n(5)}, "1"},
        {"COMBIN(4.9,2.9)", "COMBIN", {n(4.9), n(2.9)}, "6"},
        {"COMBIN(30,15)", "COMBIN", {n(30), n(15)}, "155117520"},
        {"COMBIN(60,30)", "COMBIN", {n(60), n(30)}, "118264581564861424", t},
        {"COMBIN(1000,500)", "COMBIN", {n(1000), n(500)}, "2.7028824094543657e299", t},
        {"COMBIN(1E9,1E9-1)", "COMBIN", {n(1e9), n(1e9 - 1)}, "1e9"},
        {"COMBIN(2E9,1E9)", "COMBIN", {n(2e9), n(1e9)}, "#NUM!"},
        {"COMBIN(1E300,2)", "COMBIN", {n(1e300), n(2)}, "#NUM!"},
        {"COMBIN(3,4)", "COMBIN", {n(3), n(4)}, "#NUM!"},
        {"COMBIN(-1,0)", "COMBIN", {n(-1), n(0)}, "#NUM!"},
        {"COMBIN(5,-1)", "COMBIN", {n(5), n(-1)}, "#NUM!"},
        {"FACT(0)", "FACT", {n(0)}, "1"},
        {"FACT(5.9)", "FACT", {n(5.9)}, "120"},
        {"FACT(13)", "FACT", {n(13)}, "6227020800"},
        {"FACT(170)", "FACT", {n(170)}, "7.2574156153079990e306", t},
        {"FACT(171)", "FACT", {n(171)}, "#NUM!"},
        {"FACT(-1)", "FACT", {n(-1)}, "#NUM!"},
        {"FACT(-0.5)", "FACT", {n(-0.5)}, "#NUM!"},
        {"FACTDOUBLE(0)", "FACTDOUBLE", {n(0)}, "1"},
        {"FACTDOUBLE(6)", "FACTDOUBLE", {n(6)}, "48"},
        {"FACTDOUBLE(7)", "FACTDOUBLE", {n(7)}, "105"},
        {"FACTDOUBLE(300)", "FACTDOUBLE", {n(300)}, "8.1544140693805943e307", t},
        {"FACTDOUBLE(301)", "FACTDOUBLE", {n(301)}, "#NUM!"},
        {"FACTDOUBLE(-1)", "FACTDOUBLE", {n(-1)}, "#NUM!"},
        {"MULTINOMIAL(2,3,4)", "MULTINOMIAL", {n(2), n(3), n(4)}, "1260"},
        {"MULTINOMIAL(1,1)", "MULTINOMIAL", {n(1), n(1)}, "2"},
        {"MULTINOMIAL(2.9,3.9)", "MULTINOMIAL", {n(2.9), n(3.9)}, "10"},
        {"MULTINOMIAL(0)", "MULTINOMIAL", {n(0)}, "1"},
        {"MULTINOMIAL()", "MULTINOMIAL", {}, "1"},
        {"MULTINOMIAL(\"3\",1)", "MULTINOMIAL", {s("3"), n(1)}, "4"},
        {"MULTINOMIAL(TRUE,1)", "MULTINOMIAL", {b(true), n(1)}, "2"},
        {"MULTINOMIAL(I1:I3)", "MULTINOMIAL", {rng("I1:I3")}, "1"},
        {"MULTINOMIAL(1E9)", "MULTINOMIAL", {n(1e9)}, "1"},
        {"MULTINOMIAL(1000,1000)", "MULTINOMIAL", {n(1000), n(1000)}, "#NUM!"},
        {"MULTINOMIAL(-1,2)", "MULTINOMIAL", {n(-1), n(2)}, "#NUM!"},
        {"MULTINOMIAL(G1:G5)", "MULTINOMIAL", {rng("G1:G5")}, "#DIV/0!"},
        {"MULTINOMIAL(\"x\")", "MULTINOMIAL", {s("x")}, "#VALUE!"},
    });
}

// Arguments are taken in order. LCM(3,0,-1) is 0 because the zero settles it before -1 is judged,
// while LCM(-1,0) meets the negative first and is #NUM!. GCD has no such early end: {1,"a",#N/A}
// still reports the error after reaching 1. 65536 and 59049 share no factor, so their product
// 3869835264 is the answer, past a signed 32-bit integer.
TEST(math_integer, Divisors) {
    check_all({
        {"GCD(24,36)", "GCD", {n(24), n(36)}, "12"},
        {"GCD(0,5)", "GCD", {n(0), n(5)}, "5"},
        {"GCD(0,0)", "GCD", {n(0), n(0)}, "0"},
        {"GCD(5.9,10)", "GCD", {n(5.9), n(10)}, "5"},
        {"GCD({12,18},8)", "GCD", {a("{12,18}"), n(8)}, "2"},
        {"GCD(-4,8)", "GCD", {n(-4), n(8)}, "#NUM!"},
        {"GCD(\"4\",8)", "GCD", {s("4"), n(8)}, "4"},
        {"GCD(J1)", "GCD", {ref("J1")}, "#VALUE!"},
        {"GCD(G1:G5)", "GCD", {rng("G1:G5")}, "#DIV/0!"},
        {"GCD({1,\"a\",#N/A})", "GCD", {a("{1,\"a\",#N/A}")}, "#N/A"},
        {"GCD((A1:A2,B1:B2))", "GCD", {both(rng("A1:A2"), rng("B1:B2"))}, "1"},
        {"GCD(C4)", "GCD", {ref("C4")}, "#N/A"},
        {"LCM(4,6)", "LCM", {n(4), n(6)}, "12"},
        {"LCM(5)", "LCM", {n(5)}, "5"},
        {"LCM(2.9,3)", "LCM", {n(2.9), n(3)}, "6"},
        {"LCM(3,0,-1)", "LCM", {n(3), n(0), n(-1)}, "0"},
        {"LCM(-1,0)", "LCM", {n(-1), n(0)}, "#NUM!"},
        {"LCM(J1:J3)", "LCM", {rng("J1:J3")}, "#VALUE!"},
        {"LCM(J1)", "LCM", {ref("J1")}, "#VALUE!"},
        {"LCM(65536,59049)", "LCM", {n(65536), n(59049)}, "3869835264"},
        {"LCM(2147483647,2147483646,2147483645)",
         "LCM",
         {n(2147483647), n(2147483646), n(2147483645)},
         "#NUM!"},
        {"LCM(TRUE)", "LCM", {b(true)}, "1"},
    });
}

// The four sign pairs fix the rule n - d*floor(n/d): for 3 and -2 it is 3 - (-2)*(-2) = -1. For
// 1E20 the quotient has more digits than a double holds, so applying that formula directly would
// lose the remainder 1. The divisor left out is passed as none() and reads as 10. An error in the
// number comes before the check for a zero divisor.
TEST(math_integer, Remainders) {
    check_all({
        {"MOD(3,2)", "MOD", {n(3), n(2)}, "1"},
        {"MOD(-3,2)", "MOD", {n(-3), n(2)}, "1"},
        {"MOD(3,-2)", "MOD", {n(3), n(-2)}, "-1"},
        {"MOD(-3,-2)", "MOD", {n(-3), n(-2)}, "-1"},
        {"MOD(5.5,2)", "MOD", {n(5.5), n(2)}, "1.5"},
        {"MOD(5)", "MOD", {n(5), none()}, "5"},
        {"MOD(1E20,3)", "MOD", {n(1e20), n(3)}, "1"},
        {"MOD(5,0)", "MOD", {n(5), n(0)}, "#DIV/0!"},
        {"MOD(\"7\",TRUE)", "MOD", {s("7"), b(true)}, "0"},
        {"MOD(#N/A,0)", "MOD", {e("#N/A"), n(0)}, "#N/A"},
        {"QUOTIENT(7,2)", "QUOTIENT", {n(7), n(2)}, "3"},
        {"QUOTIENT(-7,2)", "QUOTIENT", {n(-7), n(2)}, "-3"},
        {"QUOTIENT(7,0)", "QUOTIENT", {n(7), n(0)}, "#DIV/0!"},
        {"QUOTIENT(\"x\",2)", "QUOTIENT", {s("x"), n(2)}, "#VALUE!"},
    });
}

} // namespace
} // namespace math_test
