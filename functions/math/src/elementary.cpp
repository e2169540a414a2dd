// Absolute value, sign, powers, roots, logarithms, pi, angle conversions and the
// trigonometric and hyperbolic functions.
#include <orvex/functions/math.hpp>

#include <cmath>

namespace Orvex::Spreadsheet::Expression::Math {

namespace {

// Evaluates functions of one or two numbers. A compute that has a domain to guard tests it first
// and throws invalid_arg with a number of its own, the spreadsheet error, the class's traits and a
// message; the value then comes from <cmath> or a short formula. The methods are const and keep
// nothing between calls, so they can run in any order. Many classes bear the names of <cmath>
// functions, so the std:: prefix is what reaches the library; a bare sqrt(x) would name the class.
constexpr double pi_value = 3.141592653589793;
// Beyond 2^27 - 1 the periodic functions have lost their meaning.
constexpr double angle_limit = 134217727;

} // namespace

double abs::compute(double x) const {
    return std::fabs(x);
}

double acos::compute(double x) const {
    return std::acos(x);
}

double acosh::compute(double x) const {
    if (x < 1) throw invalid_arg(9000, error::error_num, traits, "number out of range");
    return std::acosh(x);
}

double asin::compute(double x) const {
    if (x > 1 || x < -1) throw invalid_arg(9001, error::error_num, traits, "number out of range");
    return std::asin(x);
}

double asinh::compute(double x) const {
    return std::asinh(x);
}

double atan::compute(double x) const {
    return std::atan(x);
}

// The formula passes x first while std::atan2 takes y first, hence the swap below: x_num 0 and
// y_num 1 give pi/2.
double atan2::compute(double x_num, double y_num) const {
    // std::atan2 does not fail at the origin on the usual platforms but returns an angle, so the
    // error has to be raised here.
    if (x_num == 0 && y_num == 0)
        throw invalid_arg(9002, error::error_divby0, traits, "x_num and y_num must not be 0");
    return std::atan2(y_num, x_num);
}

double atanh::compute(double x) const {
    // Both ends are excluded because the function goes to infinity at -1 and 1.
    if (x <= -1 || x >= 1) throw invalid_arg(9003, error::error_num, traits, "number out of range");
    return std::atanh(x);
}

double cos::compute(double x) const {
    if (x > angle_limit || x < -angle_limit)
        throw invalid_arg(9008, error::error_num, traits, "number out of range");
    return std::cos(x);
}

double cosh::compute(double x) const {
    return std::cosh(x);
}

double degrees::compute(double angle) const {
    return angle * 180 / pi_value;
}

double exp::compute(double x) const {
    return std::exp(x);
}

double ln::compute(double x) const {
    if (x <= 0)
        throw invalid_arg(9015, error::error_num, traits, "number must not be zero or negative");
    return std::log(x);
}

double log::compute(double x, defaults_to<10> base) const {
    if (x <= 0)
        throw invalid_arg(9016, error::error_num, traits, "number must not be 0 or negative");
    if (base <= 0)
        throw invalid_arg(9017, error::error_num, traits, "base must not be 0 or negative");
    // The logarithm of 1 is 0 and would be the divisor in the last line.
    if (base == 1) throw invalid_arg(9018, error::error_divby0, traits, "base must not be 1");
    // Exact for powers of ten.
    if (base == 10) return std::log10(x);
    // Change of base: x = 8 and base = 2 give ln 8 / ln 2 = 3, up to rounding.
    return std::log(x) / std::log(base);
}

double log10::compute(double x) const {
    if (x <= 0)
        throw invalid_arg(9019, error::error_num, traits, "number must not be 0 or negative");
    return std::log10(x);
}

double pi::compute() const {
    return pi_value;
}

double power::compute(double x, double exponent) const {
    if (x == 0 && exponent == 0)
        throw invalid_arg(9024, error::error_num, traits, "power must not be 0");
    if (x == 0 && exponent < 0)
        throw invalid_arg(9025, error::error_divby0, traits, "power must not be negative");
    // The exponent is above 0 here. std::pow would return -0.0 for an x of -0.0 and an odd
    // exponent; this gives a plain 0.
    if (x == 0) return 0;
    return std::pow(x, exponent);
}

double radians::compute(double angle) const {
    return angle / 180 * pi_value;
}

double sign::compute(double x) const {
    return x > 0 ? 1 : x < 0 ? -1 : 0;
}

double sin::compute(double x) const {
    if (x > angle_limit || x < -angle_limit)
        throw invalid_arg(9027, error::error_num, traits, "angle out of range");
    return std::sin(x);
}

double sinh::compute(double x) const {
    // sinh grows like e^x / 2 and leaves the range of double a little above 710, so the limit
    // stops just short of that.
    if (x > 709.7 || x < -709.7)
        throw invalid_arg(9028, error::error_num, traits, "number out of range");
    return std::sinh(x);
}

double sqrt::compute(double x) const {
    if (x < 0) throw invalid_arg(9029, error::error_num, traits, "number must not be negative");
    return std::sqrt(x);
}

double sqrtpi::compute(double x) const {
    if (x < 0) throw invalid_arg(9030, error::error_num, traits, "number must not be negative");
    // Pi is multiplied in under the root: an x of 1 gives about 1.7725.
    return std::sqrt(x * pi_value);
}

double tan::compute(double x) const {
    if (x > angle_limit || x < -angle_limit)
        throw invalid_arg(9032, error::error_num, traits, "number out of range");
    return std::tan(x);
}

double tanh::compute(double x) const {
    return std::tanh(x);
}

} // namespace Orvex::Spreadsheet::Expression::Math
