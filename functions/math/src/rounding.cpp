// ROUND, ROUNDDOWN, ROUNDUP, TRUNC, CEILING, FLOOR, MROUND, EVEN, ODD and INT.
#include <orvex/functions/math.hpp>

#include <cmath>
#include <limits>

namespace Orvex::Spreadsheet::Expression::Math {

namespace {

// 10 to a whole power by repeated squaring: exact up to 10^22.
double pow10(long long exponent) {
    unsigned long long m = exponent < 0 ? -exponent : exponent;
    if (m > 400) return exponent < 0 ? 0 : std::numeric_limits<double>::infinity();
    double power = 1, square = 10;
    for (; m; m >>= 1, square *= square)
        if (m & 1) power *= square;
    return exponent < 0 ? 1 / power : power;
}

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

} // namespace

double round::compute(double x, double digits) const {
    return round_half_away(x, whole_number(digits));
}

double rounddown::compute(double x, defaults_to<1> digits) const {
    if (x == std::floor(x) && digits > -1) return x;
    int const n = whole_number(digits);
    if (n < 0) {
        double const p = pow10(-static_cast<long long>(n));
        return std::isfinite(p) ? std::trunc(x / p) * p : 0;
    }
    double const p = pow10(n);
    double const y = x * p;
    if (!std::isfinite(y)) return x;
    double r;
    if (x > 0) {
        r = std::floor(y);
        if (y - r > 0.999999999) r = std::floor(y + 1);
    } else {
        r = std::ceil(y);
        if (std::fabs(y - r) > 0.999999999) r = std::ceil(y - 1);
    }
    return r / p;
}

double roundup::compute(double x, double digits) const {
    if (x == 0) return 0;
    int const n = whole_number(digits);
    // Ten digits and more: the tolerance below would round nothing up.
    if (n >= 10) return x;
    double w0 = 0;
    double const f0 = std::modf(x, &w0);
    if (n == 0) return f0 > 0 ? w0 + 1 : f0 < 0 ? w0 - 1 : w0;
    bool const tiny = f0 != 0 && std::fabs(f0) < 0.000001 && n < 6;
    double const p = pow10(n);
    double const y = p * x;
    if (!std::isfinite(y)) return x;
    double w = 0;
    double f = std::modf(y, &w);
    if (std::fabs(f) > 0.000001 || tiny) f = std::modf(y > 0 ? y + 1 : y - 1, &w);
    // A nonzero number never rounds up to 0.
    if (w == 0) w = f < 0 ? -1 : 1;
    return w / p;
}

double trunc::compute(double x, defaults_to<0> digits) const {
    if (x == 0) return 0;
    double const p = std::pow(10.0, digits);
    double const y = p * x;
    if (!std::isfinite(y)) return x;
    if (p == 0) return 0;
    double w;
    if (y > 0)
        w = y - std::floor(y) > 0.999999999 ? std::floor(y + 1) : std::trunc(y);
    else
        w = std::fabs(y - std::ceil(y)) > 0.999999999 ? std::ceil(y - 1) : std::trunc(y);
    return w / p;
}

double ceiling::compute(double x, double significance) const {
    if (x == 0 || significance == 0) return 0;
    if (opposite_signs(x, significance))
        throw invalid_arg(9004, error::error_num, "ceiling: invalid arguments");
    return to_multiple(x, significance, std::ceil);
}

double floor::compute(double x, double significance) const {
    if (x == 0) return 0;
    if (significance == 0)
        throw invalid_arg(9013, error::error_divby0, "floor: significance must not be 0");
    if (opposite_signs(x, significance))
        throw invalid_arg(9014, error::error_num, "floor: invalid arguments");
    return to_multiple(x, significance, std::floor);
}

double mround::compute(double x, double multiple) const {
    if (opposite_signs(x, multiple))
        throw invalid_arg(9036, error::error_num,
                          "mround: sign of number and multiple must be the same");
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
        throw invalid_arg(9052, error::error_num, "odd: number out of range");
    double k = x >= 0 ? std::ceil(x) : std::floor(x);
    if (std::fmod(k, 2) == 0) k += x >= 0 ? 1 : -1;
    return k;
}

double intx::compute(double x) const {
    return std::floor(x);
}

} // namespace Orvex::Spreadsheet::Expression::Math
