// The regularized incomplete gamma and beta functions, by series and continued
// fractions (modified Lentz) converged to the precision of a double, with the
// power terms in front computed from Stirling's remainder and the deviance so
// that large arguments lose no digits; the normal distribution from erfc; the
// inverses by safeguarded Newton steps on the accurate tails.
#include "special.hpp"

#include <orvex/expression/expression.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Orvex::Spreadsheet::Expression::Statistical {

namespace {

constexpr double eps = std::numeric_limits<double>::epsilon();
constexpr double tiny = 1e-300;
constexpr double ln_sqrt_2pi = 0.91893853320467274178032973640562;
constexpr double sqrt_2pi = 2.5066282746310005024157652848110;
constexpr double pi = 3.14159265358979323846264338327950;
// Series and fractions converge long before this; it bounds a call's time.
constexpr int most_terms = 200000;

// ln(1 + x) - x, without cancellation for small x.
double log1pmx(double x) {
    if (std::fabs(x) > 0.5) return std::log1p(x) - x;
    double const r = x / (2 + x), r2 = r * r;
    double power = r, sum = 0;
    for (int k = 3; k < 100; k += 2) {
        power *= r2;
        double const next = sum + power / k;
        if (next == sum) break;
        sum = next;
    }
    return 2 * sum - r * x;
}

// ln Γ(z) - ((z - 1/2) ln z - z + ln √(2π)): what Stirling's formula leaves.
double stirling_remainder(double z) {
    if (z >= 10) {
        double const w = 1 / (z * z);
        return (1.0 / 12 -
                w * (1.0 / 360 -
                     w * (1.0 / 1260 -
                          w * (1.0 / 1680 - w * (1.0 / 1188 - w * (691.0 / 360360 - w / 156)))))) /
               z;
    }
    return std::lgamma(z) - (z - 0.5) * std::log(z) + z - ln_sqrt_2pi;
}

// x ln(x / m) + m - x, without cancellation where x is near m.
double deviance(double x, double m) {
    if (x == 0) return m;
    double const d = (m - x) / x;
    if (std::fabs(d) <= 0.5) return -x * log1pmx(d);
    return x * std::log(x / m) + m - x;
}

// x^a y^b / B(a, b), with y = 1 - x.
double beta_prefix(double a, double b, double x, double y) {
    if (x == 0 || y == 0) return 0;
    if (a >= 10 && b >= 10) {
        double const c = a + b, x0 = a / c, y0 = b / c;
        double const d = x <= y ? x - x0 : y0 - y;
        double const e = a * log1pmx(d / x0) + b * log1pmx(-d / y0) + stirling_remainder(c) -
                         stirling_remainder(a) - stirling_remainder(b);
        return std::sqrt(a * b / (2 * pi * c)) * std::exp(e);
    }
    double const lx = x <= 0.5 ? std::log(x) : std::log1p(-y);
    double const ly = y <= 0.5 ? std::log(y) : std::log1p(-x);
    return std::exp(a * lx + b * ly - log_beta(a, b));
}

// A denominator of a continued fraction kept away from zero.
double nonzero(double d) {
    return std::fabs(d) < tiny ? tiny : d;
}

// I_x(a, b) by its continued fraction, for x below (a + 1) / (a + b + 2).
double beta_fraction(double a, double b, double x, double y) {
    double const qab = a + b, qap = a + 1, qam = a - 1;
    // Near x = 1 the first term is taken from y, which holds the digits.
    double c = 1, d = 1 / nonzero(x <= 0.5 ? 1 - qab * x / qap : (1 - b + qab * y) / qap);
    double h = d;
    for (int m = 1; m < most_terms; ++m) {
        int const m2 = 2 * m;
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
        d = 1 / nonzero(1 + aa * d);
        c = nonzero(1 + aa / c);
        h *= d * c;
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        d = 1 / nonzero(1 + aa * d);
        c = nonzero(1 + aa / c);
        double const step = d * c;
        h *= step;
        if (std::fabs(step - 1) < eps) break;
    }
    return beta_prefix(a, b, x, y) * h / a;
}

} // namespace

double log_gamma(double z) {
    return std::lgamma(z);
}

double log_beta(double a, double b) {
    double const p = std::min(a, b), q = std::max(a, b), c = p + q;
    if (p >= 10) {
        double const corr = stirling_remainder(p) + stirling_remainder(q) - stirling_remainder(c);
        return -0.5 * std::log(q) + ln_sqrt_2pi + corr + (p - 0.5) * std::log(p / c) +
               q * std::log1p(-p / c);
    }
    if (q >= 10) {
        double const corr = stirling_remainder(q) - stirling_remainder(c);
        return std::lgamma(p) + corr + p - p * std::log(c) + (q - 0.5) * std::log1p(-p / c);
    }
    return std::lgamma(p) + std::lgamma(q) - std::lgamma(c);
}

double poisson_term(double x, double m) {
    if (m == 0) return x == 0 ? 1 : 0;
    if (x == 0) return std::exp(-m);
    if (x < 1) return std::exp(x * std::log(m) - m - std::lgamma(x + 1));
    return std::exp(-stirling_remainder(x) - deviance(x, m)) / std::sqrt(2 * pi * x);
}

tails incomplete_gamma(double a, double x) {
    if (x <= 0) return {0, 1};
    if (std::isinf(x)) return {1, 0};
    if (x < a + 1) {
        // The series of P.
        double sum = 1, term = 1;
        for (int n = 1; n < most_terms; ++n) {
            term *= x / (a + n);
            sum += term;
            if (term < sum * eps) break;
        }
        double const p = poisson_term(a, x) * sum;
        return {p, 1 - p};
    }
    // The continued fraction of Q.
    double b = x + 1 - a, c = 1 / tiny, d = 1 / b, h = d;
    for (int i = 1; i < most_terms; ++i) {
        double const an = -i * (i - a);
        b += 2;
        d = 1 / nonzero(an * d + b);
        c = nonzero(b + an / c);
        double const step = d * c;
        h *= step;
        if (std::fabs(step - 1) < eps) break;
    }
    double const q = a * poisson_term(a, x) * h;
    return {1 - q, q};
}

double gamma_density(double x, double a, double b) {
    if (x == 0) return a < 1 ? HUGE_VAL : a == 1 ? 1 / b : 0;
    if (a < 1) return poisson_term(a, x / b) * a / x;
    return poisson_term(a - 1, x / b) / b;
}

tails incomplete_beta(double a, double b, double x, double y) {
    if (x <= 0) return {0, 1};
    if (y <= 0) return {1, 0};
    if (x < (a + 1) / (a + b + 2)) {
        double const lower = beta_fraction(a, b, x, y);
        return {lower, 1 - lower};
    }
    double const upper = beta_fraction(b, a, y, x);
    return {1 - upper, upper};
}

double incomplete_beta(number const& x, number const& alpha, number const& beta, number const& A,
                       number const& B) {
    double const v = x.c_double(), a = alpha.c_double(), b = beta.c_double();
    double const low = A.c_double(), high = B.c_double();
    if (!(a > 0 && b > 0 && low <= v && v <= high && low != high))
        throw invalid_arg(10000, error::error_num, "betadist: invalid arguments");
    double const width = high - low;
    return incomplete_beta(a, b, (v - low) / width, (high - v) / width).lower;
}

double t_two_tailed(double t, double df) {
    // x = df / (df + t²) and its complement, without overflow for large t.
    double x, y;
    if (t >= 1) {
        double const r = df / t / t;
        x = r / (1 + r);
        y = 1 / (1 + r);
    } else {
        double const t2 = t * t;
        x = df / (df + t2);
        y = t2 / (df + t2);
    }
    return incomplete_beta(df / 2, 0.5, x, y).lower;
}

tails normal(double z) {
    double const u = z * 0.70710678118654752440084436210485;
    return {0.5 * std::erfc(-u), 0.5 * std::erfc(u)};
}

double normal_quantile(double p) {
    if (p > 0.5) return -normal_quantile(1 - p);
    // A start good to about 1e-9 (Acklam's rational approximations), then Halley
    // steps on the accurate lower tail.
    static double const a[] = {-3.969683028665376e+01, 2.209460984245205e+02,
                               -2.759285104469687e+02, 1.383577518672690e+02,
                               -3.066479806614716e+01, 2.506628277459239e+00};
    static double const b[] = {-5.447609879822406e+01, 1.615858368580409e+02,
                               -1.556989798598866e+02, 6.680131188771972e+01,
                               -1.328068155288572e+01};
    static double const c[] = {-7.784894002430293e-03, -3.223964580411365e-01,
                               -2.400758277161838e+00, -2.549732539343734e+00,
                               4.374664141464968e+00,  2.938163982698783e+00};
    static double const d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                               3.754408661907416e+00};
    double x;
    if (p < 0.02425) {
        double const q = std::sqrt(-2 * std::log(p));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    } else {
        double const q = p - 0.5, r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
    }
    for (int i = 0; i < 8; ++i) {
        double const u = (normal(x).lower - p) * sqrt_2pi * std::exp(0.5 * x * x);
        if (!std::isfinite(u)) break;
        double const step = u / (1 + 0.5 * x * u);
        x -= step;
        if (std::fabs(step) <= 2 * eps * std::fabs(x)) break;
    }
    return x;
}

bool chi_square_quantile(double p, double df, double& x) {
    if (p >= 1) {
        x = 0;
        return true;
    }
    double const a = df / 2;
    // The smaller tail is solved in logarithms: g(u) = ln(tail(e^u)) - ln p for the
    // upper one, ln q - ln(lower(e^u)) for the lower; both fall as u = ln(x / 2) grows.
    bool const upper = p <= 0.5;
    double const target = std::log(upper ? p : 1 - p);
    auto g = [&](double y, double& slope) {
        tails const t = incomplete_gamma(a, y);
        double const tail = upper ? t.upper : t.lower;
        slope = -a * poisson_term(a, y) / tail;
        return upper ? std::log(tail) - target : target - std::log(tail);
    };
    // Start from the Wilson-Hilferty approximation, or from the left tail's power law.
    double const z = upper ? -normal_quantile(p) : normal_quantile(1 - p);
    double const h = 2 / (9 * df);
    double start = df * std::pow(1 - h + z * std::sqrt(h), 3);
    if (!(start > 0)) start = 2 * std::exp((std::log(1 - p) + std::lgamma(a + 1)) / a);
    if (!(start > 0)) start = tiny;
    double u = std::log(start / 2);
    double low = -HUGE_VAL, high = HUGE_VAL;
    for (int i = 0; i < 200; ++i) {
        double slope;
        double const v = g(std::exp(u), slope);
        if (v == 0) break;
        if (v > 0)
            low = u;
        else
            high = u;
        double next = u - v / slope;
        if (!std::isfinite(next) || next <= low || next >= high) {
            if (std::isfinite(low) && std::isfinite(high))
                next = 0.5 * (low + high);
            else
                next = std::isfinite(low) ? low + 1 : high - 1;
        }
        double const step = next - u;
        u = next;
        if (std::fabs(step) <= 1e-15 || high - low <= 1e-15) break;
        if (i == 199) return false;
    }
    x = 2 * std::exp(u);
    return true;
}

} // namespace Orvex::Spreadsheet::Expression::Statistical
