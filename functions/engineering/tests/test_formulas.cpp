// The engineering functions as formula text through the parser and the kernel.
// Expected numbers: mpmath at 40 digits rounded to 17, or exact. Complex results
// are compared by their parts.
#include "formula_cases.hpp"

#include <orvex/functions/engineering.hpp>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <locale>

namespace {

using function_testing::formula_case;
using namespace Orvex::Spreadsheet::Expression;

// The tolerance given to rows whose expected value is a rounded irrational number. Rows for
// differences far from 0, such as ERF(3,4), use the wider 1e-13, and exact results carry none.
constexpr double t = 1e-15;

// Many rows sit on the edge of a range or on the order of checks. Ten binary ones are 1023, less
// 1024 gives -1. BIN2HEX(1111111111,0) fails because places must be 1 to 10 even for a negative
// number, while places of 3 pass and are then ignored, all ten digits being written. A truth value
// gives #VALUE! from BIN2HEX but #NUM! from DEC2BIN, whose compute runs inside refusing_with_num.
std::vector<formula_case> const conversions{
    {"BIN2DEC(1111111111)", "-1"},
    {"BIN2DEC(1000000000)", "-512"},
    {"BIN2DEC(111111111)", "511"},
    {"BIN2DEC(10000000000)", "#NUM!"},
    {"BIN2DEC(12)", "#NUM!"},
    {"BIN2DEC(-1)", "#NUM!"},
    {"BIN2DEC(101.9)", "5"},
    {"BIN2DEC(\"101\")", "5"},
    {"BIN2DEC(A1)", "0", {{"A1", ""}}},
    {"BIN2DEC(TRUE)", "#VALUE!"},
    {"BIN2DEC(1E300)", "#NUM!"},
    {"BIN2HEX(1111)", "\"F\""},
    {"BIN2HEX(1111,4)", "\"000F\""},
    {"BIN2HEX(11111,1)", "#NUM!"},
    {"BIN2HEX(1111111111,0)", "#NUM!"},
    {"BIN2HEX(1111111111,3)", "\"FFFFFFFFFF\""},
    {"BIN2HEX(TRUE)", "#VALUE!"},
    {"BIN2HEX(1,TRUE)", "#VALUE!"},
    {"BIN2HEX(#N/A,2)", "#N/A"},
    {"BIN2OCT(1000000000)", "\"7777777000\""},
    {"DEC2BIN(-512)", "\"1000000000\""},
    {"DEC2BIN(511)", "\"111111111\""},
    {"DEC2BIN(512)", "#NUM!"},
    {"DEC2BIN(512,10)", "#NUM!"},
    {"DEC2BIN(0,4)", "\"0000\""},
    {"DEC2BIN(5,3.9)", "\"101\""},
    {"DEC2BIN(5,2)", "#NUM!"},
    {"DEC2BIN(5,11)", "#NUM!"},
    {"DEC2BIN(TRUE)", "#NUM!"},
    {"DEC2BIN(1,#DIV/0!)", "#DIV/0!"},
    {"DEC2BIN(,2)", "#VALUE!"}, // written empty: refused, as both programs refuse it
    {"DEC2HEX(,4)", "#VALUE!"},
    {"DEC2HEX(-1)", "\"FFFFFFFFFF\""},
    {"DEC2HEX(2147483647)", "\"7FFFFFFF\""},
    {"DEC2HEX(2147483648)", "\"80000000\""},
    {"DEC2HEX(549755813887)", "\"7FFFFFFFFF\""},
    {"DEC2HEX(549755813888)", "#NUM!"},
    {"DEC2HEX(-549755813888)", "\"8000000000\""},
    {"DEC2HEX(-549755813889)", "#NUM!"},
    {"DEC2HEX(1E300)", "#NUM!"},
    {"DEC2HEX(255,4)", "\"00FF\""},
    {"DEC2HEX(255,1E10)", "#NUM!"},
    {"DEC2OCT(-1)", "\"7777777777\""},
    {"DEC2OCT(-536870912)", "\"4000000000\""},
    {"DEC2OCT(-536870913)", "#NUM!"},
    {"DEC2OCT(-134217729)", "\"6777777777\""},
    {"HEX2DEC(\"FFFFFFFFFF\")", "-1"},
    {"HEX2DEC(\"8000000000\")", "-549755813888"},
    {"HEX2DEC(\"7fffffffff\")", "549755813887"},
    {"HEX2DEC(\"10000000000\")", "#NUM!"},
    {"HEX2DEC(\"FFFFFFFFFFFFFFFFFFFFFFFF\")", "#NUM!"},
    {"HEX2DEC(\"\")", "0"},
    {"BIN2DEC(\"\")", "0"},
    {"BIN2HEX(\"\")", "\"0\""},
    {"BIN2OCT(\"\",3)", "\"000\""},
    {"HEX2DEC(\" 1\")", "#NUM!"},
    {"HEX2DEC(\"-1\")", "#NUM!"},
    {"HEX2DEC(10)", "16"},
    {"HEX2DEC(TRUE)", "#VALUE!"},
    {"HEX2BIN(\"FFFFFFFE00\")", "\"1000000000\""},
    {"HEX2BIN(\"200\")", "#NUM!"},
    {"HEX2BIN(1,TRUE)", "#NUM!"},
    {"HEX2BIN(\"G\")", "#NUM!"},
    {"HEX2OCT(\"FFE0000000\")", "\"4000000000\""},
    {"HEX2OCT(\"FFF7FFFFFF\")", "\"6777777777\""},
    {"HEX2OCT(\"20000000\")", "#NUM!"},
    {"OCT2DEC(7777777777)", "-1"},
    {"OCT2DEC(4000000000)", "-536870912"},
    {"OCT2DEC(3777777777)", "536870911"},
    {"OCT2DEC(8)", "#NUM!"},
    {"OCT2DEC(\"10000000000\")", "#NUM!"},
    {"OCT2HEX(7777777777)", "\"FFFFFFFFFF\""},
    {"OCT2HEX(4000000000)", "\"FFE0000000\""},
    {"OCT2HEX(17,4)", "\"000F\""},
    {"OCT2BIN(7777777000)", "\"1000000000\""},
    {"OCT2BIN(1000)", "#NUM!"},
    {"OCT2BIN(TRUE)", "#NUM!"},
};

// Negative arguments and limits: erf is odd, erfc(-x) = 2 - erfc(x).
std::vector<formula_case> const error_function_negative{
    {"ERF(-1)", "-0.84270079294971487", {}, t},
    {"ERF(-0.5)", "-0.52049987781304654", {}, t},
    {"ERF(-3)", "-0.99997790950300141", {}, t},
    {"ERF(1,-1)", "-1.6854015858994297", {}, t},
    {"ERF(-0.3,0.4)", "0.75701911450579588", {}, t},
    {"ERF(-7,-6)", "2.1519694874242835E-17", {}, 1e-13},
    {"ERF(A1,-1)", "-0.84270079294971487", {{"A1", ""}}, t},
    {"ERFC(-1)", "1.8427007929497148", {}, t},
    {"ERFC(-0.1)", "1.1124629160182849", {}, t},
    {"ERFC(-6)", "2"},
    {"ERFC(-30)", "2"},
    {"ERFC(30)", "0"},
    {"ERFC(\"-1\")", "1.8427007929497148", {}, t},
    {"ERFC(-#N/A)", "#N/A"},
};

// The two-argument rows cover the branches of erf_between. For ERF(6,7) both values of erf lie so
// close to 1 that subtracting them would lose the result, about 2E-17, so it has to come from the
// complements. ERF(0.5,1) takes the plain difference, since the bound 0.5 is itself excluded.
// DELTA(0.1+0.2,0.3) is 0 because doubles are compared exactly, without a tolerance.
std::vector<formula_case> const error_function{
    {"ERF(0)", "0"},
    {"ERF(0.5)", "0.52049987781304654", {}, t},
    {"ERF(0.8)", "0.74210096470766049", {}, t},
    {"ERF(0.05)", "0.056371977797016624", {}, t},
    {"ERF(1.55)", "0.97162273326201254", {}, t},
    {"ERF(5.75)", "0.99999999999999958", {}, t},
    {"ERF(7)", "1"},
    {"ERF(0.5,1)", "0.32220091513666833", {}, t},
    {"ERF(1,0.5)", "-0.32220091513666833", {}, t},
    {"ERF(3,4)", "2.2075079740685161E-5", {}, 1e-13},
    {"ERF(6,7)", "2.1519694874242835E-17", {}, 1e-13},
    {"ERF(TRUE)", "0.84270079294971487"},
    {"ERFC(0.5)", "0.47950012218695346", {}, t},
    {"ERFC(6)", "2.1519736712498913E-17", {}, t},
    {"DELTA(5,5)", "1"},
    {"DELTA(5,4)", "0"},
    {"DELTA(0)", "1"},
    {"DELTA(0.1+0.2,0.3)", "0"},
    {"DELTA(TRUE)", "0"},
    {"DELTA(TRUE,1)", "1"},
    {"GESTEP(TRUE)", "1"},
    {"DELTA(1,#N/A)", "#N/A"},
    {"GESTEP(0)", "1"},
    {"GESTEP(-0.0001)", "0"},
    {"GESTEP(5,5)", "1"},
    {"GESTEP(4,5)", "0"},
    {"GESTEP(A1)", "1", {{"A1", ""}}},
    {"GESTEP(\"x\")", "#VALUE!"},
};

// Numbers of more than ten digits, written or computed, are none; neither is
// a complex text with a blank anywhere.
std::vector<formula_case> const ten_digits_and_blanks{
    {"DEC2HEX(1099511627776)", "#NUM!"},
    {"DEC2HEX(-1099511627776)", "#NUM!"},
    {"DEC2OCT(536870911)", "\"3777777777\""},
    {"DEC2OCT(536870912)", "#NUM!"},
    {"DEC2OCT(1073741824)", "#NUM!"},
    {"DEC2OCT(2147483647)", "#NUM!"},
    {"DEC2BIN(-513)", "#NUM!"},
    {"HEX2DEC(\"000000000001F\")", "#NUM!"},
    {"HEX2DEC(\"00000000FF\")", "255"},
    {"HEX2DEC(\"0000000001\")", "1"},
    {"HEX2BIN(\"0000000000F\")", "#NUM!"},
    {"HEX2OCT(\"0000000000F\")", "#NUM!"},
    {"OCT2DEC(\"00000000017\")", "#NUM!"},
    {"OCT2HEX(\"0000000017\")", "\"F\""},
    {"OCT2BIN(\"00000000017\")", "#NUM!"},
    {"BIN2DEC(\"00000000001\")", "#NUM!"},
    {"BIN2DEC(\"0000000001\")", "1"},
    {"BIN2HEX(\"00000000001\")", "#NUM!"},
    {"BIN2OCT(\"00000000001\")", "#NUM!"},
    {"BIN2DEC(A1)", "#NUM!", {{"A1", "\"00000000001\""}}},
    // Blanks may lead, nowhere else.
    {"IMREAL(\" 3+4i\")", "3"},
    {"IMAGINARY(\" -1i\")", "-1"},
    {"IMAGINARY(\"  -i\")", "-1"},
    {"IMAGINARY(\" j\")", "1"},
    {"IMCONJUGATE(\" 3+4i\")", "\"3-4i\""},
    {"IMREAL(\" \")", "0"},
    {"IMREAL(\"3+4i \")", "#NUM!"},
    {"IMREAL(\"3 +4i\")", "#NUM!"},
    {"IMREAL(\"3+ 4i\")", "#NUM!"},
    {"IMAGINARY(\"3 4i\")", "#NUM!"},
    {"IMABS(\" 3\")", "3"},
    {"IMSUM(\"1+i\",\"2 -i\")", "#NUM!"},
    {"IMREAL(\"3\tD\")", "#NUM!"},
    {"IMREAL(A1)", "#NUM!", {{"A1", "\"1 \""}}},
};

// Rows whose results are errors, numbers or exact texts.
std::vector<formula_case> const complex_exact{
    {"COMPLEX(3,4)", "\"3+4i\""},
    {"COMPLEX(3,4,\"j\")", "\"3+4j\""},
    {"COMPLEX(3,1)", "\"3+i\""},
    {"COMPLEX(0,1)", "\"i\""},
    {"COMPLEX(0,5)", "\"5i\""},
    {"COMPLEX(0,0.5,\"j\")", "\"0.5j\""},
    {"COMPLEX(-1,-1)", "\"-1-i\""},
    {"COMPLEX(0,2/3)", "\"0.666666666666667i\""},
    {"COMPLEX(0,-1)", "\"-i\""},
    {"COMPLEX(3,-1)", "\"3-i\""},
    {"COMPLEX(0,0)", "\"0\""},
    {"COMPLEX(-2.5,0)", "\"-2.5\""},
    {"COMPLEX(1.23456789,0)", "\"1.23456789\""},
    {"COMPLEX(3,4,\"I\")", "#VALUE!"},
    {"COMPLEX(3,4,\"\")", "#VALUE!"},
    {"COMPLEX(3,4,1)", "#VALUE!"},
    {"COMPLEX(3,4,A1)", "#VALUE!", {{"A1", ""}}},
    {"COMPLEX(3,4,#N/A)", "#N/A"},
    {"COMPLEX(TRUE,4)", "\"1+4i\""},
    {"COMPLEX(\"5\",0)", "\"5\""},
    {"COMPLEX(#DIV/0!,4)", "#DIV/0!"},
    {"IMREAL(\"3+4i\")", "3"},
    {"IMAGINARY(\"3+4j\")", "4"},
    {"IMABS(\"3+4i\")", "5"},
    {"IMARGUMENT(\"3+4i\")", "0.92729521800161223", {}, t},
    {"IMARGUMENT(\"-1\")", "3.1415926535897932", {}, t},
    {"IMARGUMENT(\"-i\")", "-1.5707963267948966", {}, t},
    {"IMARGUMENT(\"0\")", "#DIV/0!"},
    {"IMARGUMENT(\"-0\")", "#DIV/0!"},
    {"IMARGUMENT(\"0i\")", "#DIV/0!"},
    {"IMARGUMENT(A1)", "#DIV/0!", {{"A1", ""}}},
    {"IMREAL(\"\")", "0"},
    {"IMABS(A1)", "0", {{"A1", ""}}},
    // The reader: each accepted form and each refused one.
    {"IMAGINARY(\"i\")", "1"},
    {"IMAGINARY(\"+i\")", "1"},
    {"IMAGINARY(\"-j\")", "-1"},
    {"IMAGINARY(\"4i\")", "4"},
    {"IMAGINARY(\"3+i\")", "1"},
    {"IMAGINARY(\"3-4j\")", "-4"},
    {"IMAGINARY(\"1e3i\")", "1000"},
    {"IMREAL(\"1.5e-2+2e1j\")", "0.015"},
    {"IMAGINARY(\"1.5e-2+2e1j\")", "20"},
    {"IMREAL(\"5.\")", "5"},
    {"IMREAL(\".5\")", "0.5"},
    {"IMREAL(\"1e-999\")", "0"},
    {"IMREAL(\"1e999\")", "#NUM!"},
    {"IMREAL(\"inf\")", "#NUM!"},
    {"IMREAL(\"nan\")", "#NUM!"},
    {"IMREAL(\"0x10\")", "#NUM!"},
    {"IMREAL(\"4ix\")", "#NUM!"},
    {"IMREAL(\"ii\")", "#NUM!"},
    {"IMREAL(\"+i2\")", "#NUM!"},
    {"IMREAL(\" i\")", "0"},
    {"IMREAL(\"abc\")", "#NUM!"},
    {"IMREAL(\"3+4i \")", "#NUM!"},
    {"IMREAL(\"3+ix\")", "#NUM!"},
    {"IMREAL(\"3+4\")", "#NUM!"},
    {"IMREAL(\"3+4I\")", "#NUM!"},
    {"IMREAL(\"4I\")", "#NUM!"},
    {"IMREAL(\"3+\")", "#NUM!"},
    {"IMREAL(TRUE)", "1"},
    {"IMABS(FALSE)", "0"},
    {"IMSQRT(TRUE)", "\"1\""},
    {"IMREAL({\"1\"})", "#VALUE!"},
    {"IMREAL(#N/A)", "#N/A"},
    // Texts the writer gives, and the functions' own failures.
    {"IMCONJUGATE(\"3+4i\")", "\"3-4i\""},
    {"IMCONJUGATE(\"i\")", "\"-i\""},
    {"IMCONJUGATE(5)", "\"5\""},
    {"IMCONJUGATE(\"3+4j\")", "\"3-4j\""},
    {"IMEXP(0)", "\"1\""},
    {"IMLN(\"-1\")", "\"3.14159265358979i\""},
    {"IMLN(0)", "#NUM!"},
    {"IMLN(1)", "\"0\""},
    {"IMSQRT(-4)", "\"2i\""},
    {"IMSQRT(\"2i\")", "\"1+i\""},
    {"IMLOG10(100)", "\"2\""},
    {"IMLOG10(0)", "#NUM!"},
    {"IMLOG2(8)", "\"3\""},
    {"IMLOG2(\"0i\")", "#NUM!"},
    {"IMPOWER(4,0.5)", "\"2\""},
    {"IMPOWER(\"2\",TRUE)", "\"2\""},
    {"IMPOWER(TRUE,2)", "\"1\""},
    {"IMPOWER(\"1e200i\",2)", "#NUM!"},
    {"IMEXP(1000)", "#NUM!"},
    {"IMSUM(\"3+4i\",\"1-2i\")", "\"4+2i\""},
    {"IMSUB(\"3+4i\",\"1-2i\")", "\"2+6i\""},
    {"IMPRODUCT(\"3+4i\",\"1-2i\")", "\"11-2i\""},
    {"IMDIV(\"3+4i\",\"1-2i\")", "\"-1+2i\""},
    {"IMSUM(\"3+4j\",\"1+j\")", "\"4+5j\""},
    {"IMSUM(\"3+4i\",\"1+j\")", "#NUM!"},
    {"IMSUB(5,\"2i\")", "\"5-2i\""},
    {"IMDIV(4,\"2j\")", "\"-2j\""},
    {"IMPRODUCT(\"2j\",3)", "\"6j\""},
    {"IMSUM(1,2)", "\"3\""},
    {"IMDIV(1,4)", "\"0.25\""},
    {"IMSUB(\"3+4i\",\"3+4i\")", "\"0\""},
    {"IMPRODUCT(\"i\",\"i\")", "\"-1\""},
    {"IMDIV(1,\"i\")", "\"-i\""},
    {"IMDIV(1,0)", "#NUM!"},
    {"IMDIV(\"1+i\",A1)", "#NUM!", {{"A1", ""}}},
    {"IMSUM(\"1.23456789\",\"1\")", "\"2.23456789\""},
    {"IMSUM(#N/A,#DIV/0!)", "#N/A"},
    {"IMSUM(TRUE,1)", "\"2\""},
    {"IMSUM(TRUE)", "\"1\""},
    {"IMSUM(TRUE,\"1+i\")", "\"2+i\""},
    {"IMSUB(\"3+i\",TRUE)", "\"2+i\""},
    {"IMDIV(1,TRUE)", "\"1\""},
    {"IMPRODUCT({TRUE,2})", "\"2\""},
    {"IMPRODUCT(FALSE,2)", "\"0\""},
    {"IMSUM(\"3+4\",\"x\")", "#NUM!"},
    // IMSUM and IMPRODUCT take a list: texts, numbers, and those in ranges and arrays.
    {"IMSUM(\"1+i\",\"2\",\"3\")", "\"6+i\""},
    {"IMPRODUCT(\"1+i\",\"1-i\",\"2\")", "\"4\""},
    {"IMSUM(\"i\")", "\"i\""},
    {"IMPRODUCT(\"2j\")", "\"2j\""},
    {"IMSUM(A1:A3,\"i\")", "\"3+2i\"", {{"A1", "\"1+i\""}, {"A2", "2"}, {"A3", ""}}},
    {"IMPRODUCT(A1:A3)", "\"2+2i\"", {{"A1", "\"1+i\""}, {"A2", ""}, {"A3", "2"}}},
    {"IMPRODUCT(A2,3)", "\"3\"", {{"A2", ""}}},
    {"IMSUM(A2)", "\"0\"", {{"A2", ""}}},
    {"IMSUM({\"1+i\",2;3,\"i\"})", "\"6+2i\""},
    {"IMPRODUCT(\"j\",{2,3},\"j\")", "\"-6\""},
    {"IMSUM(\"1+i\",\"1+j\",\"1\")", "#NUM!"},
    {"IMPRODUCT(A1:A2,\"j\")", "#NUM!", {{"A1", "\"i\""}, {"A2", "2"}}},
    {"IMSUM(\"x\",#N/A)", "#N/A"},
    {"IMSUM(TRUE,A1:A2)", "#DIV/0!", {{"A1", "1"}, {"A2", "#DIV/0!"}}},
    {"IMPRODUCT(\"1+i\",TRUE)", "\"1+i\""},
    {"IMPRODUCT(\"1+i\",,2)", "\"2+2i\""}, // written empty: passed over, as a blank is
    {"IMSUM(\"1+i\",)", "\"1+i\""},
    {"IMSUM()", "#VALUE!"},
};

// One row compared by its parts instead of by its text. The expected suffix counts only when the
// computed imaginary part is not zero, since a text without that part shows no unit.
struct complex_case {
    char const* formula;
    double real, imaginary;
    char suffix;
};

// Results of the standard complex functions, compared by parts within 1e-14.
std::vector<complex_case> const complex_parts{
    {"IMEXP(\"i\")", 0.5403023058681398, 0.8414709848078965, 'i'},
    {"IMCOS(\"1+j\")", 0.8337300251311491, -0.9888977057628651, 'j'},
    {"IMSIN(\"1+i\")", 1.2984575814159773, 0.6349639147847361, 'i'},
    {"IMSQRT(\"-4j\")", 1.4142135623730951, -1.4142135623730951, 'j'},
    {"IMLOG10(-10)", 1, 1.3643763538418412, 'i'},
    {"IMLOG2(\"-8\")", 3, 4.532360141827194, 'i'},
    {"IMPOWER(\"i\",2)", -1, 0, 'i'},
    {"IMPOWER(\"1+i\",3)", -2, 2, 'i'},
};

// Covers the twelve base conversions, including both signs at the limits and the kinds of argument
// they refuse.
TEST(EngineeringFormulas, Conversions) {
    function_testing::check_all(conversions);
}

// The second table holds negative arguments, where erf_between mirrors the bounds: ERF(-7,-6) must
// match ERF(6,7).
TEST(EngineeringFormulas, ErrorFunctionAndSteps) {
    function_testing::check_all(error_function);
    function_testing::check_all(error_function_negative);
}

// These limits lie in a table of their own, which EveryFunctionHasARow does not consult; the
// functions in it need a row elsewhere as well.
TEST(EngineeringFormulas, TenDigitsAndBlanks) {
    function_testing::check_all(ten_digits_and_blanks);
}

// Compares whole texts, so a change in the digits, the sign or the suffix that put_complex writes
// shows up here, as does a change in which error wins.
TEST(EngineeringFormulas, ComplexNumbers) {
    function_testing::check_all(complex_exact);
}

// Standard functions may leave a tiny remainder where the exact part is 0, as for IMPOWER("i",2),
// so comparing the whole text would depend on the library. Reading the text back and comparing its
// parts allows for that.
TEST(EngineeringFormulas, ComplexResultsByParts) {
    for (complex_case const& row : complex_parts) {
        // The row has no cells and no expected text, so the second member stays empty and the
        // result is judged below.
        std::string const text = function_testing::compute({row.formula, ""});
        // Has to be an ASSERT: with a shorter text the size minus 2 below would wrap around, and
        // an empty one would make substr throw.
        ASSERT_GE(text.size(), 2u) << row.formula;
        // The result comes as a formula literal in quotes, so the first and last characters are
        // cut off: "\"1+i\"" leaves 1+i. An error value would leave something like NUM, which
        // get_complex refuses by throwing, and the test fails.
        Engineering::complex_text const got =
            Engineering::get_complex(text.substr(1, text.size() - 2));
        EXPECT_NEAR(got.z.real(), row.real, 1e-14) << row.formula << " gave " << text;
        EXPECT_NEAR(got.z.imag(), row.imaginary, 1e-14) << row.formula << " gave " << text;
        // With an imaginary part of 0 the writer leaves out the unit and the reader reports a
        // suffix of 0, so comparing it with 'i' would fail a correct result.
        if (got.z.imag() != 0) {
            EXPECT_EQ(got.suffix, row.suffix) << row.formula;
        }
    }
}

// Every text the writer gives reads back to the same parts.
TEST(EngineeringFormulas, WrittenComplexTextReadsBack) {
    // Nine values paired with each other make 81 texts. Zero and plus or minus 1 reach the special
    // cases of the writer, 1.0 / 3 needs rounding to 15 digits, and 1e20 and -1e-20 are written
    // with exponents whose signs the reader must not take for the start of the imaginary part.
    double const parts[] = {0, 1, -1, 0.1, -2.5, 1.0 / 3, 1e20, -1e-20, 123456789012345.0};
    for (double x : parts)
        for (double y : parts) {
            std::string const text = Engineering::put_complex('j', {x, y});
            Engineering::complex_text const back = Engineering::get_complex(text);
            // The tolerance scales with the value, because rounding to 15 significant digits moves
            // it by at most 5e-15 of its size. For 0 the tolerance is 0 too, so a zero part has to
            // come back exactly.
            EXPECT_NEAR(back.z.real(), x, std::fabs(x) * 1e-14) << text;
            EXPECT_NEAR(back.z.imag(), y, std::fabs(y) * 1e-14) << text;
        }
}

// A facet with a comma as the decimal point, so the C++ half of the test does not depend on which
// locales the machine has installed.
struct decimal_comma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

// Reading and writing never follow the process's locales (C and C++).
TEST(EngineeringFormulas, ComplexTextIgnoresTheLocale) {
    // Called with a null pointer, setlocale only reports the current setting. The result is copied
    // because a later call may overwrite the storage it points to.
    std::string const old_c = std::setlocale(LC_ALL, nullptr);
    // Stops at the first name the system knows. Where none is installed the C locale stays as it
    // was, and only the C++ locale puts the code to the test.
    for (char const* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE"})
        if (std::setlocale(LC_ALL, name)) break;
    // The locale takes ownership of the facet and deletes it, so the bare new needs no delete
    // here. locale::global returns the previous global locale, which is kept for restoring.
    std::locale const old =
        std::locale::global(std::locale(std::locale::classic(), new decimal_comma));
    // 1.5 and -0.25 are exact in binary, so both directions can be compared for equality. A writer
    // that followed the locale would give "1,5-0,25i", and a reader that did would stop at the
    // point.
    EXPECT_EQ(Engineering::put_complex('i', {1.5, -0.25}), "1.5-0.25i");
    EXPECT_EQ(Engineering::get_complex("1.5-0.25i").z, std::complex<double>(1.5, -0.25));
    // Repeats the check through the parser and the kernel, where the locale could also affect the
    // conversion of arguments and results.
    function_testing::check_all({{"IMSUM(\"1.5\",\"0.25j\")", "\"1.5+0.25j\""}});
    // The order matters: setting a named global C++ locale also sets the C locale, so the saved C
    // setting is put back last. The checks above are EXPECTs, which do not leave the function on
    // failure, so a failed comparison still reaches these two lines and later tests run under the
    // old locales.
    std::locale::global(old);
    std::setlocale(LC_ALL, old_c.c_str());
}

TEST(EngineeringFormulas, EveryFunctionHasARow) {
    // The rows of complex_parts have another type, so their formulas are copied into formula_case
    // with an empty expected text. They cannot be left out: IMSIN and IMCOS have rows only there.
    std::vector<formula_case> parts;
    for (complex_case const& row : complex_parts)
        parts.push_back({row.formula, ""});
    // The functions come from the library's own entries, so a newly registered one fails here
    // until one of these four tables has a row for it.
    function_testing::expect_a_row_for_every_function(
        engineering_functions(), {&conversions, &error_function, &complex_exact, &parts});
}

} // namespace
