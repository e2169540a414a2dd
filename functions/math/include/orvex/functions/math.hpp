// The math and trigonometry worksheet functions, one class each.
#pragma once

#include <orvex/expression/function.hpp>

namespace Orvex::Spreadsheet::Expression {

// The library's table, for the formula language and the binary workbook reader.
function_library const& math_functions();

namespace Math {

// ---- Elementary functions --------------------------------------------------------

class abs : public number_function<abs, 1> {
public:
    using number_function::number_function;
    // Being static and constexpr, the traits can be read from the class by the template it names
    // itself to, with no object at hand. The string is the name in formulas and is kept apart from
    // the class name: intx below is INT.
    static constexpr function_traits traits = function_traits("ABS");
    // Class names in this namespace hide the C library functions of the same name. A body that
    // wants the library function has to write std::abs(x), since a bare abs(x) names this class.
    double compute(double x) const;
};

class acos : public number_function<acos, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("ACOS");
    // An arc cosine exists for x from -1 to 1; std::acos gives NaN for anything outside.
    double compute(double x) const;
};

class acosh : public number_function<acosh, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("ACOSH");
    // Real results begin at x = 1, where the value is 0; std::acosh gives NaN below that.
    double compute(double x) const;
};

class asin : public number_function<asin, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("ASIN");
    double compute(double x) const;
};

class asinh : public number_function<asinh, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("ASINH");
    double compute(double x) const;
};

class atan : public number_function<atan, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("ATAN");
    double compute(double x) const;
};

class atan2 : public number_function<atan2, 2> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("ATAN2");
    // The x coordinate comes first, the reverse of std::atan2(y, x). For the point (1, 0) the
    // angle is 0; handing the arguments on in the order given would yield pi/2.
    double compute(double x_num, double y_num) const;
};

class atanh : public number_function<atanh, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("ATANH");
    // Both ends are excluded: the result grows without bound as x nears -1 or 1, so 0.999 has a
    // value and 1 has no finite one.
    double compute(double x) const;
};

class cos : public number_function<cos, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("COS");
    double compute(double x) const;
};

class cosh : public number_function<cosh, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("COSH");
    double compute(double x) const;
};

class degrees : public number_function<degrees, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("DEGREES");
    // The inverse of radians: multiplies by 180/pi, so pi/2 becomes 90.
    double compute(double angle) const;
};

class exp : public number_function<exp, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("EXP");
    double compute(double x) const;
};

class ln : public number_function<ln, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("LN");
    // Natural logarithm, the counterpart of std::log. The class log below takes a base instead, so
    // the similar names must not be swapped.
    double compute(double x) const;
};

class log : public number_function<log, 2> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("LOG");
    // The parameter type carries the default, base 10, so LOG(100) is 2 while LOG(8,2) is 3.
    double compute(double x, defaults_to<10> base) const;
};

class log10 : public number_function<log10, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("LOG10");
    double compute(double x) const;
};

// With no arguments to store there are no constructors to inherit; the implicit default
// constructor is enough, which is why the using line of the neighbouring classes is absent. The
// same holds for rand.
class pi : public number_function<pi, 0> {
public:
    static constexpr function_traits traits = function_traits("PI");
    double compute() const;
};

class power : public number_function<power, 2> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("POWER");
    // A negative x with a fractional exponent has no real result, and std::pow answers NaN: -8 to
    // the power 0.5 is such a case, -8 to the power 3 is -512.
    double compute(double x, double exponent) const;
};

class radians : public number_function<radians, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("RADIANS");
    double compute(double angle) const;
};

class sign : public number_function<sign, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("SIGN");
    double compute(double x) const;
};

class sin : public number_function<sin, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("SIN");
    double compute(double x) const;
};

class sinh : public number_function<sinh, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("SINH");
    double compute(double x) const;
};

class sqrt : public number_function<sqrt, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("SQRT");
    double compute(double x) const;
};

class sqrtpi : public number_function<sqrtpi, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("SQRTPI");
    // The root covers the product x * pi, not x alone: for 4 it is the root of 12.566, about
    // 3.545, and not 2 * pi.
    double compute(double x) const;
};

class tan : public number_function<tan, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("TAN");
    double compute(double x) const;
};

class tanh : public number_function<tanh, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("TANH");
    double compute(double x) const;
};

// ---- Matrix functions ------------------------------------------------------------

// The determinant of a square matrix, by elimination with partial pivoting.
double matrix_determinant(number_matrix const& m);
// The inverse of a square matrix; false when the matrix is singular.
bool matrix_inverse(number_matrix const& m, number_matrix& inverse);
// The product of a height1 x width1 and a width1 x width2 matrix.
number_matrix matrix_product(number_matrix const& a, number_matrix const& b);

class mdeterm : public value_function<mdeterm, 1> {
public:
    using value_function::value_function;
    // The argument is taken as a whole array because a determinant needs the full matrix at once;
    // working element by element would give one answer per cell.
    static constexpr function_traits traits = function_traits("MDETERM").taking(whole_array);
    // The matrix arrives as an expression, so its shape is known only at run time.
    // matrix_determinant is defined for square input, which makes squareness a condition to settle
    // before calling it.
    double compute(context& c, expression const& matrix) const;
};

class minverse : public value_function<minverse, 1> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("MINVERSE").taking(whole_array);
    // Returns an expression rather than a double because the result is itself a matrix. A singular
    // one, such as 1,2 over 2,4 with determinant 0, has no inverse, the case matrix_inverse
    // reports with false.
    expression* compute(context& c, expression const& matrix) const;
};

class mmult : public value_function<mmult, 2> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("MMULT").taking(whole_array);
    // The width of array1 must equal the height of array2: 2 x 3 times 3 x 4 gives 2 x 4. The
    // order matters, since swapping the two changes the result or makes the sizes unfit.
    expression* compute(context& c, expression const& array1, expression const& array2) const;
};

// ---- Rounding functions ----------------------------------------------------------

class round : public number_function<round, 2> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("ROUND");
    // Digits may be negative and then count places left of the decimal point: 1234 with -2 becomes
    // 1200. Left at its default of 0, the result is a whole number.
    double compute(double x, defaults_to<0> digits) const;
};

class rounddown : public number_function<rounddown, 2> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("ROUNDDOWN");
    // Rounds toward zero, so -2.7 becomes -2, where INT gives -3.
    double compute(double x, defaults_to<0> digits) const;
};

class roundup : public number_function<roundup, 2> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("ROUNDUP");
    // Rounds away from zero: 2.1 becomes 3 and -2.1 becomes -3.
    double compute(double x, defaults_to<0> digits) const;
};

class trunc : public number_function<trunc, 2> {
public:
    using number_function::number_function;
    // Sets catching_all, which the other rounding functions here do not, so TRUNC cannot simply
    // share the traits of ROUNDDOWN although both cut toward zero.
    static constexpr function_traits traits = function_traits("TRUNC").catching_all();
    double compute(double x, defaults_to<0> digits) const;
};

class ceiling : public number_function<ceiling, 2> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("CEILING");
    // An optional keeps a missing significance apart from a significance of 0; a plain double with
    // a default would merge the two cases.
    double compute(double x, std::optional<double> significance) const;
};

class floor : public number_function<floor, 2> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("FLOOR");
    double compute(double x, std::optional<double> significance) const;
};

class mround : public number_function<mround, 2> {
public:
    using number_function::number_function;
    // The one class in this header that narrows its arguments with accepting; the condition is
    // is_not_array, set together with arrays_whole.
    static constexpr function_traits traits =
        function_traits("MROUND").arrays_whole().accepting(is_not_array);
    double compute(double x, double multiple) const;
};

class even : public number_function<even, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("EVEN");
    // Moves away from zero to the next even integer: 3 becomes 4 and -1 becomes -2, while 2 stays.
    double compute(double x) const;
};

class odd : public number_function<odd, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("ODD");
    // Zero is not odd and moves up to 1; other values go away from zero, so 2 becomes 3 and -2
    // becomes -3.
    double compute(double x) const;
};

class intx : public number_function<intx, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("INT");
    // Rounds down, not toward zero: -3.5 becomes -4. The class has its odd name because int is a
    // C++ keyword.
    double compute(double x) const;
};

// ---- Integer and combinatorial functions -----------------------------------------

class combin : public number_function<combin, 2> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("COMBIN");
    // Order does not count, so 5 and 2 give 10, not the 20 ordered pairs.
    double compute(double number, double number_chosen) const;
};

class fact : public number_function<fact, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("FACT");
    // 170 is the largest argument whose factorial fits a double; 171! is beyond its range.
    double compute(double x) const;
};

class factdouble : public number_function<factdouble, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("FACTDOUBLE");
    // Multiplies every second number down, 7 * 5 * 3 * 1 = 105; it is not the factorial taken
    // twice.
    double compute(double x) const;
};

class gcd : public list_function<gcd> {
public:
    using list_function::list_function;
    static constexpr function_traits traits = function_traits("GCD");
    // A list has no fixed length, so compute receives just the context and has to reach the
    // arguments through the list_function base.
    double compute(context& c) const;
};

class lcm : public list_function<lcm> {
public:
    using list_function::list_function;
    static constexpr function_traits traits = function_traits("LCM");
    // The result can outgrow its inputs quickly, and a double holds every integer exactly only up
    // to 2^53.
    double compute(context& c) const;
};

class mod : public number_function<mod, 2> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("MOD");
    // The result takes the divisor's sign: -3 and 2 give 1, where std::fmod gives -1. The default
    // uses a different wrapper type from the defaults_to of LOG and ROUND, so the two are not
    // interchangeable.
    double compute(double x, defaults_when_left_out<10> divisor) const;
};

class quotient : public number_function<quotient, 2> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("QUOTIENT");
    // Drops the fraction toward zero: -7 by 2 gives -3, whereas INT(-7/2) gives -4.
    double compute(double numerator, double denominator) const;
};

class multinomial : public list_function<multinomial> {
public:
    using list_function::list_function;
    static constexpr function_traits traits = function_traits("MULTINOMIAL");
    // The factorial of the sum over the product of the factorials: 2, 3 and 4 give 9!/(2! * 3! *
    // 4!) = 1260.
    double compute(context& c) const;
};

// ---- Random numbers and Roman numerals -------------------------------------------

class rand : public number_function<rand, 0> {
public:
    static constexpr function_traits traits = function_traits("RAND");
    double compute() const;
};

class randbetween : public number_function<randbetween, 2> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("RANDBETWEEN").arrays_whole();
    // Both bounds can be drawn, so 1 and 6 behave like a die.
    double compute(double bottom, double top) const;
};

class roman : public number_function<roman, 2> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("ROMAN").arrays_whole();
    // Takes numbers like its neighbours but returns text, so the result type of a number_function
    // need not be double.
    std::string compute(double x, defaults_to<0> form) const;
};

// ---- SUMIF -------------------------------------------------------------------------

class sumif : public value_function<sumif, 3> {
public:
    using value_function::value_function;
    // One mode per parameter, in the order of compute: the two ranges stay whole, while the
    // criteria is reduced to one value. Reordering the parameters means reordering these too.
    static constexpr function_traits traits =
        function_traits("SUMIF").taking(whole, one_value, whole);
    // A reference cannot be null, so a sum_range left out of the formula still has to arrive as
    // some expression that compute can tell from a range.
    double compute(context& c, expression const& range, expression const& criteria,
                   expression const& sum_range) const;
};

// ---- Sums and products over lists --------------------------------------------------

class sum : public list_function<sum> {
public:
    using list_function::list_function;
    static constexpr function_traits traits = function_traits("SUM");
    double compute(context& c) const;
};

class product : public list_function<product> {
public:
    using list_function::list_function;
    static constexpr function_traits traits = function_traits("PRODUCT");
    double compute(context& c) const;
};

class sumsq : public list_function<sumsq> {
public:
    using list_function::list_function;
    static constexpr function_traits traits = function_traits("SUMSQ");
    double compute(context& c) const;
};

class sumproduct : public list_function<sumproduct> {
public:
    using list_function::list_function;
    static constexpr function_traits traits = function_traits("SUMPRODUCT").taking(whole_array);
    // Multiplies matching elements and adds the products: 1,2 with 3,4 gives 3 + 8 = 11. The
    // pairing by position is why the arrays are taken whole.
    double compute(context& c) const;
};

class sumx2my2 : public value_function<sumx2my2, 2> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("SUMX2MY2").taking(whole_array);
    // Adds x² - y² over the pairs; a single pair 3 and 2 gives 9 - 4 = 5.
    double compute(context& c, expression const& array_x, expression const& array_y) const;
};

class sumx2py2 : public value_function<sumx2py2, 2> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("SUMX2PY2").taking(whole_array);
    // Same pairing with a plus: 3 and 2 give 9 + 4 = 13.
    double compute(context& c, expression const& array_x, expression const& array_y) const;
};

class sumxmy2 : public value_function<sumxmy2, 2> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("SUMXMY2").taking(whole_array);
    // Squares the difference, not the difference of squares: 3 and 2 give 1, where SUMX2MY2 gives
    // 5.
    double compute(context& c, expression const& array_x, expression const& array_y) const;
};

class seriessum : public value_function<seriessum, 4> {
public:
    using value_function::value_function;
    static constexpr function_traits traits =
        function_traits("SERIESSUM").catching_all().taking(one_value, one_value, one_value, whole);
    // The exponent starts at n and grows by m with each coefficient. For x = 2, n = 1, m = 2 and
    // coefficients 3 and 4 the sum is 3 * 2 + 4 * 8 = 38, so the order of the coefficients
    // matters.
    double compute(context& c, expression const& x, expression const& n, expression const& m,
                   expression const& coefficients) const;
};

// ---- SUBTOTAL ------------------------------------------------------------------------

class subtotal : public list_function<subtotal, first_and_list_form> {
public:
    using list_function::list_function;
    // The first argument, which selects the kind of total, is a single value; the list after it
    // stays whole. This matches first_and_list_form in the base, and the two must agree.
    static constexpr function_traits traits = function_traits("SUBTOTAL").taking(one_value, whole);
    double compute(context& c) const;
};

} // namespace Math
} // namespace Orvex::Spreadsheet::Expression
