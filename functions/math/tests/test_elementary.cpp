// Elementary functions. Expected numbers: mpmath at 40 digits, rounded to 17.
#include "harness.hpp"

namespace math_test {
namespace {

// Transcendental results match within a relative 1e-15; exact ones exactly.
constexpr double t = 1e-15;

// Rows without a tolerance must match exactly, such as LOG(1000), where dividing natural
// logarithms gives slightly less than 3. Several arguments defeat the textbook formulas: squaring
// 1E200 overflows, and 1 + 1E-17 rounds to 1, which would turn ATANH into 0. ATAN2(0,1) being half
// of pi shows that x comes before y. Near 709.7 neighbouring doubles lie about 1.1e-13 apart and
// SINH changes by about that relative amount between them, hence the wider 1e-13 in that row.
TEST(math_elementary, MainPath) {
    check_all({
        {"ABS(-2.5)", "ABS", {n(-2.5)}, "2.5"},
        {"ACOS(0.5)", "ACOS", {n(0.5)}, "1.0471975511965977", t},
        {"ACOSH(1)", "ACOSH", {n(1)}, "0"},
        {"ACOSH(2)", "ACOSH", {n(2)}, "1.3169578969248167", t},
        {"ACOSH(1E200)", "ACOSH", {n(1e200)}, "461.21016577936908", t},
        {"ASIN(1)", "ASIN", {n(1)}, "1.5707963267948966", t},
        {"ASINH(1)", "ASINH", {n(1)}, "0.88137358701954303", t},
        {"ASINH(-1E10)", "ASINH", {n(-1e10)}, "-23.718998110500402", t},
        {"ASINH(1E-20)", "ASINH", {n(1e-20)}, "1e-20", t},
        {"ATAN(1)", "ATAN", {n(1)}, "0.78539816339744831", t},
        {"ATAN2(1,0)", "ATAN2", {n(1), n(0)}, "0"},
        {"ATAN2(0,1)", "ATAN2", {n(0), n(1)}, "1.5707963267948966", t},
        {"ATAN2(-1,0)", "ATAN2", {n(-1), n(0)}, "3.1415926535897932", t},
        {"ATANH(0.5)", "ATANH", {n(0.5)}, "0.54930614433405485", t},
        {"ATANH(1E-17)", "ATANH", {n(1e-17)}, "1e-17", t},
        {"COS(1)", "COS", {n(1)}, "0.54030230586813972", t},
        {"COS(134217727)", "COS", {n(134217727)}, "-0.29338840355567272", t},
        {"COSH(1)", "COSH", {n(1)}, "1.5430806348152438", t},
        {"DEGREES(1)", "DEGREES", {n(1)}, "57.295779513082321", t},
        {"DEGREES(PI())", "DEGREES", {make("PI", {})}, "180"},
        {"EXP(1)", "EXP", {n(1)}, "2.7182818284590452", t},
        {"LN(10)", "LN", {n(10)}, "2.3025850929940457", t},
        {"LOG(8,2)", "LOG", {n(8), n(2)}, "3"},
        {"LOG(100)", "LOG", {n(100), none()}, "2"},
        {"LOG(1000)", "LOG", {n(1000), none()}, "3"},
        {"LOG(1000,10)", "LOG", {n(1000), n(10)}, "3"},
        {"LOG10(1E-5)", "LOG10", {n(1e-5)}, "-5"},
        {"PI()", "PI", {}, "3.141592653589793"},
        {"POWER(0,2)", "POWER", {n(0), n(2)}, "0"},
        {"POWER(2,-1)", "POWER", {n(2), n(-1)}, "0.5"},
        {"POWER(2,0.5)", "POWER", {n(2), n(0.5)}, "1.4142135623730950", t},
        {"POWER(-8,3)", "POWER", {n(-8), n(3)}, "-512"},
        {"RADIANS(180)", "RADIANS", {n(180)}, "3.141592653589793"},
        {"SIGN(-0.5)", "SIGN", {n(-0.5)}, "-1"},
        {"SIGN(0)", "SIGN", {n(0)}, "0"},
        {"SIN(-134217727)", "SIN", {n(-134217727)}, "0.95599332877329941", t},
        {"SINH(709.7)", "SINH", {n(709.7)}, "8.2749201384009457e+307", 1e-13},
        {"SQRT(0)", "SQRT", {n(0)}, "0"},
        {"SQRTPI(1)", "SQRTPI", {n(1)}, "1.7724538509055160", t},
        {"SQRTPI(2)", "SQRTPI", {n(2)}, "2.5066282746310005", t},
        {"TAN(1)", "TAN", {n(1)}, "1.5574077246549022", t},
        {"TAN(134217727)", "TAN", {n(134217727)}, "3.2584564256367832", t},
        {"TANH(0.5)", "TANH", {n(0.5)}, "0.46211715726000976", t},
    });
}

// Several rows sit just past a limit that MainPath still accepts: 134217728 against 134217727 for
// the circular functions, and 709.71 against 709.7 for SINH, although the true value there would
// still fit a double. LOG(8,1) is #DIV/0! but LOG(0,1) is #NUM!, so a bad number takes precedence
// over a base of 1. The empty cell J1 counts as base 0, unlike an omitted base, which means 10.
// POWER separates 0^0, #NUM!, from 0^-1, #DIV/0!.
TEST(math_elementary, DomainErrors) {
    check_all({
        {"ACOS(2)", "ACOS", {n(2)}, "#NUM!"},
        {"ACOSH(0.99)", "ACOSH", {n(0.99)}, "#NUM!"},
        {"ASIN(1.5)", "ASIN", {n(1.5)}, "#NUM!"},
        {"ASIN(-1.5)", "ASIN", {n(-1.5)}, "#NUM!"},
        {"ATAN2(0,0)", "ATAN2", {n(0), n(0)}, "#DIV/0!"},
        {"ATANH(1)", "ATANH", {n(1)}, "#NUM!"},
        {"ATANH(-1)", "ATANH", {n(-1)}, "#NUM!"},
        {"COS(134217728)", "COS", {n(134217728)}, "#NUM!"},
        {"SIN(134217728)", "SIN", {n(134217728)}, "#NUM!"},
        {"TAN(-134217728)", "TAN", {n(-134217728)}, "#NUM!"},
        {"COSH(1000)", "COSH", {n(1000)}, "#NUM!"},
        {"EXP(1000)", "EXP", {n(1000)}, "#NUM!"},
        {"LN(0)", "LN", {n(0)}, "#NUM!"},
        {"LOG(8,1)", "LOG", {n(8), n(1)}, "#DIV/0!"},
        {"LOG(0,1)", "LOG", {n(0), n(1)}, "#NUM!"},
        {"LOG(8,0)", "LOG", {n(8), n(0)}, "#NUM!"},
        {"LOG(8,J1)", "LOG", {n(8), ref("J1")}, "#NUM!"},
        {"LOG10(0)", "LOG10", {n(0)}, "#NUM!"},
        {"POWER(0,0)", "POWER", {n(0), n(0)}, "#NUM!"},
        {"POWER(0,-1)", "POWER", {n(0), n(-1)}, "#DIV/0!"},
        {"POWER(-8,1/3)", "POWER", {n(-8), n(1.0 / 3)}, "#NUM!"},
        {"POWER(10,400)", "POWER", {n(10), n(400)}, "#NUM!"},
        {"SINH(709.71)", "SINH", {n(709.71)}, "#NUM!"},
        {"SQRT(-1)", "SQRT", {n(-1)}, "#NUM!"},
        {"SQRTPI(-1)", "SQRTPI", {n(-1)}, "#NUM!"},
    });
}

// Numeric text converts both as a constant and from cell C5, TRUE counts as 1, the empty C3 as 0,
// so EXP gives 1, and an array supplies its first element, so {4,9} gives 2. The POWER row expects
// the first of two errors. In the ATAN2 row the error value wins although the unusable text stands
// before it, so errors must be looked for before texts are converted. A1:A2 gives #VALUE! in the
// evaluating cell IV60000, which shares no row or column with it.
TEST(math_elementary, CoercionsAndErrors) {
    check_all({
        {"SQRT(\"4\")", "SQRT", {s("4")}, "2"},
        {"SQRT(C5)", "SQRT", {ref("C5")}, "2"},
        {"SQRT(\"four\")", "SQRT", {s("four")}, "#VALUE!"},
        {"ABS(TRUE)", "ABS", {b(true)}, "1"},
        {"EXP(C3)", "EXP", {ref("C3")}, "1"},
        {"SQRT({4,9})", "SQRT", {a("{4,9}")}, "2"},
        {"ABS(C4)", "ABS", {ref("C4")}, "#N/A"},
        {"POWER(#DIV/0!,#N/A)", "POWER", {e("#DIV/0!"), e("#N/A")}, "#DIV/0!"},
        {"ATAN2(\"x\",#NULL!)", "ATAN2", {s("x"), e("#NULL!")}, "#NULL!"},
        {"LOG(#N/A)", "LOG", {e("#N/A"), none()}, "#N/A"},
        {"SIGN(A1:A2)", "SIGN", {rng("A1:A2")}, "#VALUE!"},
    });
}

} // namespace
} // namespace math_test
