// The math functions as formula text through the parser and the kernel: for each
// family the main path, a wrong type, a coercion (a text "2", TRUE), an error
// passing through and the domain error. Expected numbers: mpmath at 40 digits,
// rounded to 17, or exact.
#include "formula_cases.hpp"

#include <orvex/functions/math.hpp>

#include <gtest/gtest.h>

namespace {

using function_testing::cell;
using function_testing::formula_case;

// Tolerance for rows whose expected value is rounded, about four and a half times the spacing of
// doubles just above 1. It is the fourth field of a row, so a row without cells still writes {}
// before it. MOD(0.35,0.1) asks for a looser 1e-12, since subtracting 0.3 from 0.35 cancels
// leading digits and magnifies the rounding error.
constexpr double t = 1e-15;

// A1:A4 1, 2, 3, 4 and B1:B4 10, 20, 30, 40, for the rows that read ranges.
std::vector<cell> const columns{{"A1", "1"},  {"A2", "2"},  {"A3", "3"},  {"A4", "4"},
                                {"B1", "10"}, {"B2", "20"}, {"B3", "30"}, {"B4", "40"}};

// The order of checks shows in several rows. ATAN2("x",#NULL!) gives the error and not #VALUE!, so
// an error in a later argument wins over an earlier text that does not convert. LOG(0,1) is #NUM!
// while LOG(8,1) is #DIV/0!, so the number is judged before the base, whose logarithm is 0. An
// argument written empty is 0, which makes POWER(2,) 1. ATAN2 takes x first, hence pi for (-1,0).
// Unlike the sums, these functions convert a text held in a cell: SQRT of a cell with the text 4
// is 2.
std::vector<formula_case> const elementary{
    {"ABS(-2.5)", "2.5"},
    {"ABS(\"-2\")", "2"},
    {"ABS(\" 24 \")", "24"},
    {"ABS(\"$1,234.50\")", "1234.5"},
    {"ABS(\"(5)\")", "5"},
    {"SQRT(\"1,600\")", "40"},
    {"ROUND(\"$1.55\",1)", "1.6"},
    {"ABS(\"1/25/2007\")", "39107"},
    {"ABS(\"2 4\")", "#VALUE!"},
    {"ABS(TRUE)", "1"},
    {"ABS({-2,3})", "2"},
    {"ABS(\"x\")", "#VALUE!"},
    {"ABS(A1)", "#N/A", {{"A1", "#N/A"}}},
    {"ABS(A1)", "0", {{"A1", ""}}},
    {"ABS(A1:A2)", "#VALUE!", {{"A1", "1"}, {"A2", "2"}}},
    // A one-row or one-column range gives the cell in the formula's column or row
    // (the formula is in Z100).
    {"ABS(Y5:AA5)", "3", {{"Z5", "-3"}}},
    {"ABS(Y99:Y101)", "4", {{"Y100", "-4"}}},
    {"ABS(Sheet2!Y99:Y101)", "7", {{"Sheet2!Y100", "-7"}}},
    {"ROUND(Y99:Y101,1)", "2.5", {{"Y100", "2.45"}}},
    {"ABS(Y99:Y101)", "0", {{"Y99", "-4"}}},
    {"ABS(X99:Y101)", "#VALUE!", {{"Y100", "-4"}}},
    {"ABS(Y5:AA5)", "#DIV/0!", {{"Z5", "=1/0"}}},
    {"ACOS(0.5)", "1.0471975511965977", {}, t},
    {"ACOS(2)", "#NUM!"},
    {"ACOSH(2)", "1.3169578969248167", {}, t},
    {"ACOSH(0.99)", "#NUM!"},
    {"ASIN(1)", "1.5707963267948966", {}, t},
    {"ASIN(-1.5)", "#NUM!"},
    {"ASINH(1)", "0.88137358701954303", {}, t},
    {"ATAN(1)", "0.78539816339744831", {}, t},
    {"ATAN2(-1,0)", "3.1415926535897932", {}, t},
    {"ATAN2(0,0)", "#DIV/0!"},
    {"ATAN2(\"x\",#NULL!)", "#NULL!"},
    {"ATANH(0.5)", "0.54930614433405485", {}, t},
    {"ATANH(1)", "#NUM!"},
    {"COS(1)", "0.54030230586813972", {}, t},
    {"COS(134217728)", "#NUM!"},
    {"COSH(1)", "1.5430806348152438", {}, t},
    {"COSH(1000)", "#NUM!"},
    {"DEGREES(PI())", "180"},
    {"DEGREES(\"1\")", "57.295779513082321", {}, t},
    {"EXP(1)", "2.7182818284590452", {}, t},
    {"EXP(A1)", "1", {{"A1", ""}}},
    {"EXP(1000)", "#NUM!"},
    {"LN(10)", "2.3025850929940457", {}, t},
    {"LN(0)", "#NUM!"},
    {"LOG(8,2)", "3"},
    {"LOG(1000)", "3"},
    {"LOG(8,1)", "#DIV/0!"},
    {"LOG(0,1)", "#NUM!"},
    {"LOG(#N/A)", "#N/A"},
    {"LOG10(1E-5)", "-5"},
    {"LOG10(0)", "#NUM!"},
    {"PI()", "3.141592653589793"},
    {"PI()*2", "6.283185307179586"},
    {"POWER(2,0.5)", "1.4142135623730950", {}, t},
    {"POWER(-8,3)", "-512"},
    {"POWER(0,-1)", "#DIV/0!"},
    {"POWER(0,0)", "#NUM!"},
    {"POWER(2,)", "1"},
    {"POWER(\"abc\",#DIV/0!)", "#DIV/0!"},
    {"RADIANS(180)", "3.141592653589793"},
    {"SIGN(-0.5)", "-1"},
    {"SIGN(A1)", "1", {{"A1", "TRUE"}}},
    {"SIN(-134217727)", "0.95599332877329941", {}, t},
    {"SIN(134217728)", "#NUM!"},
    {"SINH(1)", "1.1752011936438014", {}, t},
    {"SINH(709.71)", "#NUM!"},
    {"SQRT(\"4\")", "2"},
    {"SQRT(A1)", "2", {{"A1", "\"4\""}}},
    {"SQRT(\"four\")", "#VALUE!"},
    {"SQRT(-1)", "#NUM!"},
    {"SQRTPI(1)", "1.7724538509055160", {}, t},
    {"SQRTPI(-1)", "#NUM!"},
    {"TAN(1)", "1.5574077246549022", {}, t},
    {"TAN(-134217728)", "#NUM!"},
    {"TANH(0.5)", "0.46211715726000976", {}, t},
    {"TANH(A1:A2)", "#VALUE!", columns},
};

// Bad shapes give different errors: a determinant of a matrix that is not square is #VALUE!, a
// product whose inner sizes differ is #NUM!. The inverse of {4,7;2,6} has determinant 4*6-7*2 =
// 10, so its first entry is 6/10 = 0.6; dividing by pivots rounds, hence the 1e-14. {1,2;2,4} has
// determinant 0 and no inverse. In the product 17 is 1*5+2*6 and 39 is 3*5+4*6.
std::vector<formula_case> const matrices{
    {"MDETERM({1,2;3,4})", "-2"},
    {"MDETERM(A1:B2)", "-10", {{"A1", "1"}, {"B1", "2"}, {"A2", "3"}, {"B2", "-4"}}},
    {"MDETERM({1,2})", "#VALUE!"},
    {"MDETERM({1,\"a\";3,4})", "#VALUE!"},
    {"MINVERSE({4,7;2,6})", "{0.6,-0.7;-0.2,0.4}", {}, 1e-14},
    {"MINVERSE({1,2;2,4})", "#NUM!"},
    {"MINVERSE({1,2;3,4})", "{-2,1;1.5,-0.5}", {}, 1e-14},
    {"MMULT({1,2;3,4},{5;6})", "{17;39}"},
    {"MMULT(A1:A2,B1:B1)", "{10;20}", columns},
    {"MMULT({1,2},{1,2})", "#NUM!"},
    {"MMULT({1,2},#N/A)", "#N/A"},
};

// A significance of the other sign than the number is #NUM!, and a written 0 for FLOOR is #DIV/0!,
// unlike an empty one. INT(0.29*100) guards against plain truncation: the double product is
// 28.999999999999996, which would give 28. QUOTIENT(0.3,0.1) is the same case, with
// 2.9999999999999996. EVEN and ODD move away from zero, so -1 becomes -2. ODD(1E16) has no answer
// because doubles above 2^53 are all even. MROUND rejects an array that ABS would take the first
// element of.
std::vector<formula_case> const rounding{
    {"ROUND(2.5,0)", "3"},
    {"ROUND(-1.005,2)", "-1.01"},
    {"ROUND(1234.5678,-2)", "1200"},
    {"ROUND(\"2.5\",TRUE)", "2.5"},
    {"ROUND(2.5)", "3"},
    {"ROUND(#DIV/0!,#N/A)", "#DIV/0!"},
    {"ROUND(1,1E10)", "1"},
    {"ROUNDDOWN(-3.7,0)", "-3"},
    {"ROUNDDOWN(3.14159)", "3"},
    {"ROUNDUP(3.14159,2)", "3.15"},
    {"ROUNDUP(\"x\",2)", "#VALUE!"},
    {"TRUNC(-8.9)", "-8"},
    {"TRUNC(123.456,2)", "123.45"},
    {"TRUNC(#N/A)", "#N/A"},
    {"CEILING(4.2,0.5)", "4.5"},
    {"CEILING(2.5,-1)", "#NUM!"},
    {"FLOOR(0.35,0.1)", "0.3", {}, t},
    {"FLOOR(2.5,0)", "#DIV/0!"},
    {"FLOOR(-2.5,2)", "#NUM!"},
    {"FLOOR(A1,1)", "#N/A", {{"A1", "#N/A"}}},
    // A significance left out or written empty is 1 with the sign of the number, as in
    // Gnumeric (LibreOffice agrees for positive numbers).
    {"CEILING(2.5,)", "3"},
    {"CEILING(2.5)", "3"},
    {"CEILING(0.3,)", "1"},
    {"CEILING(TRUE,)", "1"},
    {"CEILING(-2.5,)", "-3"},
    {"CEILING(,)", "0"},
    {"FLOOR(2.5,)", "2"},
    {"FLOOR(2.5)", "2"},
    {"FLOOR(0.3,)", "0"},
    {"FLOOR(-2.5,)", "-2"},
    {"FLOOR(,)", "0"},
    {"MROUND(10,3)", "9"},
    {"MROUND(\"10\",TRUE)", "10"},
    {"MROUND(5,-2)", "#NUM!"},
    {"MROUND({5},2)", "#VALUE!"},
    {"EVEN(1.5)", "2"},
    {"EVEN(-1)", "-2"},
    {"ODD(2)", "3"},
    {"ODD(1E16)", "#NUM!"},
    {"INT(-8.9)", "-9"},
    // As 15 significant digits read the value.
    {"INT(0.29*100)", "29"},
    {"INT(0.1+0.2+0.7)", "1"},
    {"INT(-0.29*100)", "-29"},
    {"INT(-0.5)", "-1"},
    {"INT(1E300)", "1E300"},
    {"QUOTIENT(0.3,0.1)", "3"},
    {"QUOTIENT(-0.3,0.1)", "-3"},
    {"INT(\"8.9\")", "8"},
    {"INT(A1:A2)", "#VALUE!", columns},
};

// MOD takes the sign of the divisor: -10 - 3*floor(-10/3) = -10+12 = 2, whereas QUOTIENT cuts
// toward zero and gives -3. MOD(0.3,0.1) must be 0, though the exact remainder of the two doubles
// is just under 0.1. The big rows mark the integer range: 3*2^53 is still exact in a double, while
// 1E19 and 3*2^62, about 1.38E19, lie above 2^63 and are #NUM!. 2^53+2 is used because 2^53+1 is
// not a double. MULTINOMIAL(2,3,4) is 9!/(2!*3!*4!) = 362880/288 = 1260.
std::vector<formula_case> const integers{
    {"COMBIN(10,3)", "120"},
    {"COMBIN(\"10\",TRUE)", "10"},
    {"COMBIN(3,4)", "#NUM!"},
    {"COMBIN(#REF!,4)", "#REF!"},
    {"FACT(5.9)", "120"},
    {"FACT(171)", "#NUM!"},
    {"FACT(\"x\")", "#VALUE!"},
    {"FACTDOUBLE(7)", "105"},
    {"FACTDOUBLE(-1)", "#NUM!"},
    {"GCD(24,36)", "12"},
    {"GCD({12,18},8)", "2"},
    {"GCD(A1:A4)", "1", columns},
    {"GCD(-1,2)", "#NUM!"},
    {"GCD(\"x\")", "#VALUE!"},
    {"GCD(TRUE,2)", "1"},
    {"LCM(4,6)", "12"},
    {"LCM(A1:A4)", "12", columns},
    {"LCM(\"4\",6)", "12"},
    {"LCM(-4,6)", "#NUM!"},
    // Whole numbers beyond an int.
    {"GCD(2^40,6)", "2"},
    {"GCD(2^53+2,6)", "2"},
    {"GCD(1E19,6)", "#NUM!"},
    {"LCM(2^31,3)", "6442450944"},
    {"LCM(2^53,3)", "27021597764222976"},
    {"LCM(2^62,4,3)", "#NUM!"},
    {"LCM(4,#N/A)", "#N/A"},
    {"MOD(10,3)", "1"},
    {"MOD(0.3,0.1)", "0"},
    {"MOD(1.2,0.4)", "0"},
    {"MOD(-0.3,0.1)", "0"},
    {"MOD(0.35,0.1)", "0.04999999999999999", {}, 1e-12},
    {"MOD(-10,3)", "2"},
    {"MOD(10,0)", "#DIV/0!"},
    {"MOD(TRUE,\"2\")", "1"},
    // The divisor's 10 is for a divisor left out; written empty it is 0.
    {"MOD(7)", "7"},
    {"MOD(7,)", "#DIV/0!"},
    {"MOD(-7,)", "#DIV/0!"},
    {"MOD(,)", "#DIV/0!"},
    {"QUOTIENT(10,3)", "3"},
    {"QUOTIENT(-10,3)", "-3"},
    {"QUOTIENT(1,0)", "#DIV/0!"},
    {"MULTINOMIAL(2,3,4)", "1260"},
    {"MULTINOMIAL(\"3\",1)", "4"},
    {"MULTINOMIAL(-1,2)", "#NUM!"},
    {"MULTINOMIAL(\"x\")", "#VALUE!"},
};

// A random result has no fixed expected value, so these rows compare it with a bound or leave it
// one possible outcome. The lower and upper bounds are separate formulas and so test separate
// draws. MOD(RANDBETWEEN(-3,3),1) is 0 for whatever whole number is drawn. With 1.2 and 1.9 both
// bounds become 2, which leaves one outcome; 6 and 1 leave none, hence #NUM!. Texts are expected
// with their quotes. ROMAN(0) is an empty text and not an error, while 4000 and a form of 5 are
// #VALUE!.
std::vector<formula_case> const random_roman{
    {"RAND()>=0", "TRUE"},
    {"RAND()<1", "TRUE"},
    {"INT(RAND())", "0"},
    {"RANDBETWEEN(5,5)", "5"},
    {"RANDBETWEEN(\"1\",TRUE)", "1"},
    // Both bounds round up.
    {"RANDBETWEEN(A1,A1)", "4", {{"A1", "3.5"}}},
    {"RANDBETWEEN(1.2,1.9)", "2"},
    {"RANDBETWEEN(0.5,0.7)", "1"},
    {"RANDBETWEEN(6,1)", "#NUM!"},
    {"RANDBETWEEN(#N/A,1)", "#N/A"},
    {"randbetween(1,6)>=1", "TRUE"},
    {"RANDBETWEEN(1,6)<=6", "TRUE"},
    {"MOD(RANDBETWEEN(-3,3),1)", "0"},
    {"ROMAN(499)", "\"CDXCIX\""},
    {"ROMAN(SUM(400,99))&ROMAN(4)", "\"CDXCIXIV\""},
    {"1&roman(4)", "\"1IV\""},
    {"ROMAN(1999)", "\"MCMXCIX\""},
    {"ROMAN(3888,0)", "\"MMMDCCCLXXXVIII\""},
    {"ROMAN(A1)", "\"XIV\"", {{"A1", "14"}}},
    {"ROMAN(0)", "\"\""},
    {"ROMAN(4000)", "#VALUE!"},
    {"ROMAN(10,5)", "#VALUE!"},
    {"ROMAN(\"x\")", "#VALUE!"},
    {"ROMAN(#DIV/0!)", "#DIV/0!"},
};

// A text or truth value counts when written as an argument, so SUM("4",TRUE,1) is 6, but inside an
// array it is skipped, so {1,"a",TRUE,2} gives 3. SUMPRODUCT keeps the position and puts 0 there:
// 1*1+0*2+3*3 = 10. A1:B3 and A1:C2 both have six cells, so that row fails unless shapes and not
// just counts are compared. SERIESSUM(2,1,1,{1,2,3}) is 1*2+2*4+3*8 = 34; it converts the text "2"
// but refuses TRUE, and 0 to the power -1 is #NUM! here where POWER gives #DIV/0!.
std::vector<formula_case> const sums{
    {"SUM()", "0"},
    {"SUM(A1:A4,B1:B4)", "110", columns},
    {"SUM(\"4\",TRUE,1)", "6"},
    {"SUM({1,\"a\",TRUE,2})", "3"},
    {"SUM(A1:A3)", "2", {{"A1", "2"}, {"A2", ""}, {"A3", "x"}}},
    {"SUM(\"abc\")", "#VALUE!"},
    {"SUM(1,#NUM!,#N/A)", "#NUM!"},
    {"SUM(A1:A2)", "#DIV/0!", {{"A1", "1"}, {"A2", "=1/0"}}},
    {"SUM((A1:A2,B1:B2))", "33", columns},
    {"SUM(A:A)", "10", columns},
    {"SUM(1E308,1E308)", "#NUM!"},
    {"PRODUCT(2,3)", "6"},
    {"PRODUCT(A1:A3)", "3", {{"A1", "TRUE"}, {"A2", ""}, {"A3", "3"}}},
    {"PRODUCT(\"abc\",3)", "#VALUE!"},
    {"PRODUCT(A1,1)", "#N/A", {{"A1", "#N/A"}}},
    {"SUMSQ(3,4)", "25"},
    {"SUMSQ({1,\"a\",TRUE,2})", "5"},
    {"SUMSQ(\"x\")", "#VALUE!"},
    {"SUMSQ(#N/A)", "#N/A"},
    {"SUMPRODUCT(A1:A4,B1:B4)", "300", columns},
    {"SUMPRODUCT({1,2;3,4})", "10"},
    {"SUMPRODUCT(A1:B3,A1:C2)", "#VALUE!", columns},
    {"SUMPRODUCT({1,#DIV/0!})", "#DIV/0!"},
    // Texts inside count as 0.
    {"SUMPRODUCT({1,\"a\",3},{1,2,3})", "10"},
    {"SUMPRODUCT({1,\"4\"},{1,1})", "1"},
    {"SUMPRODUCT(A1:A3,B1:B3)",
     "7",
     {{"A1", "1"}, {"A2", "x"}, {"A3", "3"}, {"B1", "1"}, {"B2", "5"}, {"B3", "2"}}},
    {"SUMPRODUCT(\"a\")", "#VALUE!"},
    {"SUMX2MY2({2,3},{1,2})", "8"},
    {"SUMX2MY2(A1:A3,A1:A4)", "#VALUE!", columns},
    {"SUMX2PY2({2,3},{1,2})", "18"},
    {"SUMX2PY2({1,#N/A},{1,2})", "#N/A"},
    {"SUMXMY2({2,3},{1,2})", "2"},
    {"SUMXMY2(\"2\",3)", "1"},
    {"SUMXMY2(A1:A3,)", "#VALUE!", columns},
    {"SERIESSUM(2,1,1,{1,2,3})", "34"},
    {"SERIESSUM(\"2\",1,1,\"3\")", "6"},
    {"SERIESSUM(TRUE,1,1,1)", "#VALUE!"},
    {"SERIESSUM(#N/A,1,1,{1})", "#N/A"},
    {"SERIESSUM(0,-1,1,{1})", "#NUM!"},
};

// The criteria range picks positions and the optional third range supplies the numbers: >2 picks
// the third and fourth cells, so 3+4 = 7 or 30+40 = 70. A text criterion ignores case but must
// match the whole cell, so ABC and abc add 10+30 and abcd adds nothing. An error as the criterion
// is not passed on; it matches no cell and gives 0. SUMIF(1,1) is #VALUE! because the first
// argument has to be a range.
std::vector<formula_case> const sumif_subtotal{
    {"SUMIF(A1:A4,\">2\")", "7", columns},
    {"SUMIF(A1:A4,\">2\",B1:B4)", "70", columns},
    {"SUMIF(A1:A4,3,B1:B4)", "30", columns},
    {"SUMIF(A1:A3,\"abc\",B1:B3)",
     "40",
     {{"A1", "ABC"}, {"A2", "abc"}, {"A3", "abcd"}, {"B1", "10"}, {"B2", "30"}, {"B3", "5"}}},
    {"SUMIF(A1:A4,#N/A)", "0", columns},
    {"SUMIF(1,1)", "#VALUE!"},
    {"SUBTOTAL(6,A1:A4)", "24", columns},
    {"SUBTOTAL(\"106\",A1:A4)", "24", columns},
    {"SUBTOTAL(9,A1:A4)", "10", columns},
    {"SUBTOTAL(#N/A,1)", "#N/A"},
    {"SUBTOTAL(6,A1:A2)", "#DIV/0!", {{"A1", "2"}, {"A2", "=1/0"}}},
};

// What a sum reads from each kind of argument: numbers in ranges, unions, single
// cells and arrays; texts and truth values there skipped; an error there the
// result; only values written in the formula converted.
std::vector<formula_case> const what_sums_read{
    {"SUM(A1:A2,5)", "7", {{"A1", "2"}, {"A2", "TRUE"}}},
    {"SUM(A1,A2)", "1", {{"A1", "1"}, {"A2", "\"4\""}}},
    {"SUM(A1,\"4\")", "5", {{"A1", "1"}}},
    {"SUM(\"abc\",1)", "#VALUE!"},
    {"SUM(TRUE,\"2\")", "3"},
    {"SUM((A1:A2,A4))", "7", columns},
    {"SUM(A1:A2)", "#N/A", {{"A1", "#N/A"}, {"A2", "2"}}},
    {"SUM({1,#DIV/0!})", "#DIV/0!"},
    {"SUM(A1)", "#N/A", {{"A1", "#N/A"}}},
    {"PRODUCT(A1:A3)", "6", {{"A1", "2"}, {"A2", "\"5\""}, {"A3", "3"}}},
    {"PRODUCT(A1:A2)", "#REF!", {{"A1", "2"}, {"A2", "#REF!"}}},
    {"SUMSQ(A1:A3)", "4", {{"A1", "2"}, {"A2", "TRUE"}, {"A3", "x"}}},
    {"SUMSQ({1,#N/A})", "#N/A"},
    {"GCD(A1:A3)", "4", {{"A1", "8"}, {"A2", "x"}, {"A3", "12"}}},
    {"GCD(A1:A2)", "#NUM!", {{"A1", "8"}, {"A2", "#NUM!"}}},
    {"LCM({4,\"6\",TRUE})", "4"},
    {"MULTINOMIAL(A1:A3)", "3", {{"A1", "1"}, {"A2", "TRUE"}, {"A3", "2"}}},
    {"MDETERM(A1:B2)", "#N/A", {{"A1", "1"}, {"B1", "#N/A"}, {"A2", "3"}, {"B2", "4"}}},
    {"MMULT(A1:B1,{1;2})", "#DIV/0!", {{"A1", "1"}, {"B1", "=1/0"}}},
};

// A cell reference where a range is taken is a range of its one cell, written or
// given by a function, and its cell reads as a range's cells do (a text there is 0
// in SUMPRODUCT and no number elsewhere). A1 5, B1 6, A2 7, B2 8, F1 the text 5.
// Expected: Gnumeric and LibreOffice alike, but for a sum range of one cell beside a
// longer criteria range (LibreOffice; Gnumeric #VALUE!) and SUMXMY2 of a text
// (Gnumeric; LibreOffice 1).
std::vector<cell> const one_cell{
    {"A1", "5"}, {"B1", "6"}, {"A2", "7"}, {"B2", "8"}, {"F1", "\"5\""}};
// A sum range smaller than the criteria range grows from its first cell: with B1 beside A1:A2 the
// sum is B1+B2 = 6+8 = 14. D1 holds nothing and so matches the empty criterion, which adds A1, 5.
// SUMXMY2(F1,B1) has no pair of numbers left, whereas the text "2" written in the formula
// converts.
std::vector<formula_case> const one_cell_ranges{
    {"SUMIF(INDIRECT(\"A1\"),\">0\")", "5", one_cell},
    {"SUMIF(OFFSET(A1,0,0),\">0\",OFFSET(A1,0,1))", "6", one_cell},
    {"SUMIF(INDEX(A1:A2,2),7,INDEX(B1:B2,2))", "8", one_cell},
    {"SUMIF(A1:A2,\">0\",INDIRECT(\"B1\"))", "14", one_cell},
    {"SUMIF(INDIRECT(\"D1\"),\"\",A1)", "5", one_cell},
    {"SUMPRODUCT(F1)", "0", one_cell},
    {"SUMPRODUCT(INDIRECT(\"F1\"))", "0", one_cell},
    {"SUMPRODUCT(INDIRECT(\"A1\"),OFFSET(A1,0,1))", "30", one_cell},
    {"SUMXMY2(F1,B1)", "#VALUE!", one_cell},
    {"SUMX2MY2(INDIRECT(\"A1\"),INDIRECT(\"B1\"))", "-11", one_cell},
    {"MMULT(INDIRECT(\"A1\"),B1)", "30", one_cell},
    {"MDETERM(OFFSET(A1,0,0))", "5", one_cell},
};

// Spaces after an operator are ignored, but one before it makes the whole criterion a plain text,
// so " >3" matches nothing. The wildcard ? stands for one character and ~ makes the next one
// literal, so a~* finds just a*. The criterion = matches the cell with no content, 7, while an
// empty text also matches the formula giving "", 7+5 = 12. SUBTOTAL takes 1 to 11 and 101 to 111.
// The squared deviations of 1 to 4 sum to 5, so 7 and 10 divide by 3 and 8 and 11 by 4, giving for
// example 5/4 = 1.25.
std::vector<formula_case> const criteria_and_subtotals{
    {"SUMIF(A1:A4,\">=2\")", "9", columns},
    {"SUMIF(A1:A4,\"<=2\",B1:B4)", "30", columns},
    {"SUMIF(A1:A4,\"<>2\",B1:B4)", "80", columns},
    {"SUMIF(A1:A4,\"x.y\")", "0", columns},
    {"SUMIF(A1:A4,\">  3 \")", "4", columns},
    {"SUMIF(A1:A4,\" >3\")", "0", columns},
    {"SUMIF(A1,2,B1)", "10", {{"A1", "2"}, {"B1", "10"}}},
    {"SUMIF(A1:A3,\"ab?\",B1:B3)",
     "6",
     {{"A1", "ABC"}, {"A2", "abcd"}, {"A3", "Abc"}, {"B1", "2"}, {"B2", "3"}, {"B3", "4"}}},
    {"SUMIF(A1:A3,\"a~*\",B1:B3)",
     "3",
     {{"A1", "ab"}, {"A2", "a*"}, {"A3", "a?"}, {"B1", "2"}, {"B2", "3"}, {"B3", "4"}}},
    {"SUMIF(A1:A3,\"=\",B1:B3)",
     "7",
     {{"A1", "1"}, {"A3", "=\"\""}, {"B1", "2"}, {"B2", "7"}, {"B3", "5"}}},
    {"SUMIF(A1:A3,\"\",B1:B3)",
     "12",
     {{"A1", "1"}, {"A3", "=\"\""}, {"B1", "2"}, {"B2", "7"}, {"B3", "5"}}},
    {"SUMIF(A1:A3,TRUE,B1:B3)",
     "2",
     {{"A1", "TRUE"}, {"A2", "\"TRUE\""}, {"A3", "1"}, {"B1", "2"}, {"B2", "7"}, {"B3", "5"}}},
    {"SUMIF(A1:A3,\">=1\",B1:B3)",
     "5",
     {{"A1", "TRUE"}, {"A2", "\"1\""}, {"A3", "1"}, {"B1", "2"}, {"B2", "7"}, {"B3", "5"}}},
    {"SUMIF(A1:A2,\">0\",B1:B2)", "#N/A", {{"A1", "1"}, {"A2", "2"}, {"B1", "2"}, {"B2", "#N/A"}}},
    {"SUBTOTAL(1,A1:A4)", "2.5", columns},
    {"SUBTOTAL(2,A1:A4,\"x\")", "4", columns},
    {"SUBTOTAL(3,A1:A4,\"x\")", "5", columns},
    {"SUBTOTAL(4,A1:A4)", "4", columns},
    {"SUBTOTAL(5,A1:A4)", "1", columns},
    {"SUBTOTAL(7,A1:A4)", "1.2909944487358056", columns, t},
    {"SUBTOTAL(8,A1:A4)", "1.1180339887498949", columns, t},
    {"SUBTOTAL(9,A1:A4,B1:B4)", "110", columns},
    {"SUBTOTAL(10,A1:A4)", "1.6666666666666667", columns, t},
    {"SUBTOTAL(11,A1:A4)", "1.25", columns},
    {"SUBTOTAL(101,A1:A4)", "2.5", columns},
    {"SUBTOTAL(109,A1:A4)", "10", columns},
    {"SUBTOTAL(111,A1:A4)", "1.25", columns},
    {"SUBTOTAL(TRUE,A1:A4)", "2.5", columns},
    {"SUBTOTAL(12,A1:A4)", "#VALUE!", columns},
    {"SUBTOTAL(100,A1:A4)", "#VALUE!", columns},
    {"SUBTOTAL(112,A1:A4)", "#VALUE!", columns},
    {"SUBTOTAL(9,A1:A2)", "#N/A", {{"A1", "1"}, {"A2", "#N/A"}}},
};

// Rounding reads the number as its 15 significant digits; the digits argument
// is cut toward zero, omitted 0, and honoured from 10 on.
std::vector<formula_case> const rounding_by_digits{
    {"ROUND(1.005,2)", "1.01"},
    {"ROUND(2.675,2)", "2.68"},
    {"ROUND(-2.5,0)", "-3"},
    {"ROUND(0.285,2)", "0.29"},
    {"ROUND(123.456,1.9)", "123.5"},
    {"ROUND(123.456,-1.9)", "120"},
    {"ROUND(5.5,)", "6"},
    {"ROUND(,0)", "0"},
    {"ROUNDDOWN(1.5,)", "1"},
    {"ROUNDUP(1.2,)", "2"},
    {"TRUNC(1.5,)", "1"},
    {"ROUND(0.12345678901234,12)", "0.123456789012"},
    {"ROUND(1.23456789012,10)", "1.2345678901"},
    {"ROUND(1234567.891,-10)", "0"},
    {"ROUND(5E9,-10)", "10000000000"},
    {"ROUNDDOWN(1.99999999999,0)", "1"},
    {"ROUNDDOWN(-1.99999999999,0)", "-1"},
    {"ROUNDDOWN(0.3/0.1,0)", "3"},
    {"ROUNDDOWN(2.3456,-0.5)", "2"},
    {"ROUNDDOWN(1.23456789012,10)", "1.2345678901"},
    {"ROUNDUP(1.23400000001,3)", "1.235"},
    {"ROUNDUP(-1.23400000001,3)", "-1.235"},
    {"ROUNDUP(1.2340000000000001,3)", "1.234"},
    {"ROUNDUP(0.1+0.2,1)", "0.3"},
    {"ROUNDUP(1.23456789012,10)", "1.2345678902"},
    {"ROUNDUP(3.2)", "4"},
    {"ROUNDUP(0.001,-2)", "100"},
    {"ROUNDUP(999.1,0)", "1000"},
    {"TRUNC(2.9999999999,0)", "2"},
    {"TRUNC(-2.9999999999)", "-2"},
    {"TRUNC(8.97,1.9)", "8.9"},
    {"TRUNC(1E20,2)", "1E+20"},
    {"TRUNC(123456789012345.6)", "123456789012345"},
    {"ROMAN(1999,1)", "\"MLMVLIV\""},
    {"ROMAN(1999,2)", "\"MXMIX\""},
    {"ROMAN(1999,3)", "\"MVMIV\""},
    {"ROMAN(1999,4)", "\"MIM\""},
    {"ROMAN(499,0)", "\"CDXCIX\""},
    {"ROMAN(499,1)", "\"LDVLIV\""},
    {"ROMAN(499,2)", "\"XDIX\""},
    {"ROMAN(499,3)", "\"VDIV\""},
    {"ROMAN(499,4)", "\"ID\""},
    {"ROMAN(45,1)", "\"VL\""},
    {"ROMAN(4,4)", "\"IV\""},
    {"ROMAN(1999,4.9)", "\"MIM\""},
    {"ROMAN(1,-1)", "#VALUE!"},
};

// The tables whose rows count when EveryFunctionHasARow looks for gaps. They are held by address,
// so nothing is copied and a row added to one of them counts at once. A new table has to be
// entered here by hand; one_cell_ranges and criteria_match are run by their tests but do not count
// here.
std::vector<std::vector<formula_case> const*> const tables{
    &elementary,         &matrices,       &rounding,
    &integers,           &random_roman,   &sums,
    &sumif_subtotal,     &what_sums_read, &criteria_and_subtotals,
    &rounding_by_digits,
};

// Each table is run by one test of its own, so a new table needs a TEST as well, or its rows are
// never evaluated.
TEST(math_formulas, Elementary) {
    function_testing::check_all(elementary);
}
TEST(math_formulas, Matrices) {
    function_testing::check_all(matrices);
}
TEST(math_formulas, Rounding) {
    function_testing::check_all(rounding);
}
TEST(math_formulas, Integers) {
    function_testing::check_all(integers);
}
TEST(math_formulas, RandomAndRoman) {
    function_testing::check_all(random_roman);
}
TEST(math_formulas, Sums) {
    function_testing::check_all(sums);
}
TEST(math_formulas, SumifAndSubtotal) {
    function_testing::check_all(sumif_subtotal);
}

// The pair to keep in mind is SUM(A1,A2) with the text 4 in A2, which is 1, against SUM(A1,"4"),
// which is 5. MULTINOMIAL shows that a skipped cell leaves no trace: 1, TRUE, 2 gives 3!/(1!*2!) =
// 3, where counting TRUE as 1 would give 12.
TEST(math_formulas, WhatSumsRead) {
    function_testing::check_all(what_sums_read);
}
TEST(math_formulas, OneCellRanges) {
    function_testing::check_all(one_cell_ranges);
}
TEST(math_formulas, CriteriaAndSubtotals) {
    function_testing::check_all(criteria_and_subtotals);
}
// Criteria: unequal matches every other value, empty cells too; an equality that
// reads as a number matches the texts that read as that number; an ordering tests
// numbers only.
std::vector<formula_case> const criteria_match{
    {"SUMIF(A1:A3,\"<>x\")", "3", {{"A1", "1"}, {"A2", "2"}, {"A3", "x"}}},
    {"SUMIF(C1:C8,\"<>x\")",
     "10",
     {{"C1", "2"},
      {"C2", "x"},
      {"C3", "TRUE"},
      {"C5", "3"},
      {"C6", "\"4\""},
      {"C7", "FALSE"},
      {"C8", "5"}}},
    {"SUMIF(A1:A3,\"<>x\",B1:B3)",
     "10",
     {{"A1", "x"},
      {"A3", "X"},
      {"A4", "y"},
      {"B1", "1"},
      {"B2", "10"},
      {"B3", "100"},
      {"B4", "30"}}},
    {"SUMIF(A1:A4,\"<>y\",B1:B4)",
     "140",
     {{"A1", "x"},
      {"A3", "TRUE"},
      {"A4", "#N/A"},
      {"B1", "10"},
      {"B2", "20"},
      {"B3", "40"},
      {"B4", "70"}}},
    {"SUMIF(A1:A3,\"1\",B1:B3)",
     "7",
     {{"A1", "\"1\""}, {"A2", "1"}, {"A3", "\"1.0\""}, {"B1", "1"}, {"B2", "2"}, {"B3", "4"}}},
    {"SUMIF(A1:A3,1,B1:B3)",
     "7",
     {{"A1", "\" 1 \""}, {"A2", "1"}, {"A3", "\"100%\""}, {"B1", "1"}, {"B2", "2"}, {"B3", "4"}}},
    {"SUMIF(A1:A3,\">0\",B1:B3)",
     "2",
     {{"A1", "\"1\""}, {"A2", "1"}, {"A3", "TRUE"}, {"B1", "1"}, {"B2", "2"}, {"B3", "4"}}},
    {"SUMIF(A1:A3,\"<>1\",B1:B3)",
     "4",
     {{"A1", "\"1\""}, {"A2", "1"}, {"A3", "TRUE"}, {"B1", "1"}, {"B2", "2"}, {"B3", "4"}}},
    {"SUMIF(A1:A2,\"1/25/2007\",B1:B2)",
     "3",
     {{"A1", "39107"}, {"A2", "\"2007-01-25\""}, {"B1", "1"}, {"B2", "2"}}},
};

// Matching and adding are separate steps. In C1:C8 the text 4 and the truth values match <>x, but
// as the cells to add they are skipped, leaving 2+3+5 = 10. With <>y the #N/A cell matches as
// unequal and its error is not passed on, since the sum comes from B: 10+20+40+70 = 140. The
// criterion 1 also finds the texts " 1 " and "100%", so <>1 leaves TRUE alone, 4.
TEST(math_formulas, CriteriaMatch) {
    function_testing::check_all(criteria_match);
}

// Working on 15 digits separates noise from real digits: ROUNDUP(1.2340000000000001,3) stays
// 1.234, but ROUNDUP(1.23400000001,3) must reach 1.235. A digits argument of -0.5 is cut to 0, so
// 2.3456 becomes 2. The ROMAN forms shorten step by step: 499 is CD+XC+IX in form 0, LD+VL+IV =
// 450+45+4 in form 1 and ID in form 4, and a form of 4.9 is cut to 4.
TEST(math_formulas, RoundingByDigits) {
    function_testing::check_all(rounding_by_digits);
}

TEST(math_formulas, EveryFunctionHasARow) {
    // The list comes from the library itself, so a function added there needs a row in one of the
    // tables before this passes.
    function_testing::expect_a_row_for_every_function(
        Orvex::Spreadsheet::Expression::math_functions(), tables);
}

} // namespace
