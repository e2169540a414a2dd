// ROUND, ROUNDDOWN, ROUNDUP, TRUNC, CEILING, FLOOR, MROUND, EVEN, ODD and INT.
#include <orvex/functions/math.hpp>

#include <cmath>
#include <limits>

namespace Orvex::Spreadsheet::Expression::Math {

namespace {

// A quotient within a relative 1e-12 of a whole number is that number, so that
// 0.3 / 0.1 counts as 3.
double snapped(double q) {
    double const n = std::round(q);
    return std::fabs(q - n) <= 1e-12 * std::fabs(q) ? n : q;
}

// x rounded to a multiple of s by the rounding of the snapped quotient; x itself
// when it already is one.
double to_multiple(double x, double s, double (*whole)(double)) {
    double const q = snapped(x / s);
    double const n = whole(q);
    return n == q ? x : n * s;
}

bool opposite_signs(double a, double b) {
    return (a < 0 && b > 0) || (a > 0 && b < 0);
}

// The significance of CEILING and FLOOR left out or written empty: 1 with the sign of x.
double unit_like(double x) {
    return x < 0 ? -1 : 1;
}

} // namespace

double round::compute(double x, defaults_to<0> digits) const {
    return round_decimal(x, digits, rounding::half_away);
}

double rounddown::compute(double x, defaults_to<0> digits) const {
    return round_decimal(x, digits, rounding::toward_zero);
}

double roundup::compute(double x, defaults_to<0> digits) const {
    return round_decimal(x, digits, rounding::away_from_zero);
}

double trunc::compute(double x, defaults_to<0> digits) const {
    return round_decimal(x, digits, rounding::toward_zero);
}

double ceiling::compute(double x, std::optional<double> given) const {
    double const significance = given.value_or(unit_like(x));
    if (x == 0 || significance == 0) return 0;
    if (opposite_signs(x, significance))
        throw invalid_arg(9004, error::error_num, traits, "invalid arguments");
    return to_multiple(x, significance, std::ceil);
}

double floor::compute(double x, std::optional<double> given) const {
    double const significance = given.value_or(unit_like(x));
    if (x == 0) return 0;
    if (significance == 0)
        throw invalid_arg(9013, error::error_divby0, traits, "significance must not be 0");
    if (opposite_signs(x, significance))
        throw invalid_arg(9014, error::error_num, traits, "invalid arguments");
    return to_multiple(x, significance, std::floor);
}

double mround::compute(double x, double multiple) const {
    if (opposite_signs(x, multiple))
        throw invalid_arg(9036, error::error_num, traits,
                          "sign of number and multiple must be the same");
    if (multiple == 0) return 0;
    double const q = snapped(x / multiple);
    if (q == std::floor(q)) return x;
    return std::floor(snapped(q + 0.5)) * multiple;
}

double even::compute(double x) const {
    // Beyond 2^53 every double is an even whole number.
    double k = x > 0 ? std::ceil(x) : std::floor(x);
    if (std::fmod(k, 2) != 0) k += x > 0 ? 1 : -1;
    return k;
}

double odd::compute(double x) const {
    if (std::fabs(x) > 9007199254740991.0)
        throw invalid_arg(9052, error::error_num, traits, "number out of range");
    double k = x >= 0 ? std::ceil(x) : std::floor(x);
    if (std::fmod(k, 2) == 0) k += x >= 0 ? 1 : -1;
    return k;
}

// As its 15 significant digits read it, as TRUNC and ROUNDDOWN do: 0.29*100 is 29.
double intx::compute(double x) const {
    return round_decimal(x, 0, x < 0 ? rounding::away_from_zero : rounding::toward_zero);
}

} // namespace Orvex::Spreadsheet::Expression::Math
