// BETADIST, CHIDIST, CHIINV, CONFIDENCE, EXPONDIST, FISHER, FISHERINV,
// GAMMADIST, NORMDIST, NORMSDIST, STANDARDIZE and TDIST.
#include "special.hpp"

#include <orvex/functions/statistical.hpp>

#include <cmath>

namespace Orvex::Spreadsheet::Expression::Statistical {

namespace {

// The square root of two pi, the divisor of the normal density in normdist.
constexpr double sqrt_2pi = 2.5066282746310005024157652848110;

} // namespace

// I_w(alpha, beta) at w = (x - A) / (B - A).
double betadist::compute(double x, double alpha, double beta, defaults_to<0> a,
                         defaults_to<1> b) const {
    double const low = a, high = b;
    // The conditions are written positively and then negated, so a NaN, which fails each
    // comparison, is refused too. The checks below use the same form.
    if (!(alpha > 0 && beta > 0 && low <= x && x <= high && low != high))
        throw invalid_arg(10000, error::error_num, traits, "invalid arguments");
    double const width = high - low;
    // The complement is computed from high - x and not as 1 - w, which keeps its digits when x
    // lies close to high.
    return incomplete_beta(alpha, beta, (x - low) / width, (high - x) / width);
}

double chidist::compute(double x, double degrees_freedom) const {
    double const df = std::floor(degrees_freedom);
    if (!(x >= 0 && df >= 1 && df <= 1e10))
        throw invalid_arg(10001, error::error_num, traits, "invalid argument");
    // A chi-square variable with df degrees is a gamma variable with shape df / 2 and scale 2. For
    // x = 2 and df = 2 the upper part is exp(-1), about 0.368.
    return incomplete_gamma(df / 2, x / 2).upper;
}

double chiinv::compute(double probability, double degrees_freedom) const {
    // Zero is refused because no finite x has an upper tail of 0; 1 is allowed and belongs to x =
    // 0.
    if (!(probability > 0 && probability <= 1))
        throw invalid_arg(10002, error::error_num, traits, "probability out of range");
    double const df = std::floor(degrees_freedom);
    if (!(df >= 1))
        throw invalid_arg(10003, error::error_num, traits, "degrees_freedom out of range");
    double x = 0;
    // x is filled in by the call, and a false result means it must not be used, so the function
    // ends in #N/A.
    if (!chi_square_quantile(probability, df, x))
        throw invalid_arg(10004, error::error_na, traits, "chiinv does not converge");
    return x;
}

double confidence::compute(double alpha, double standard_dev, double size) const {
    if (!(alpha > 0 && alpha < 1))
        throw invalid_arg(10052, error::error_num, traits, "alpha out of range");
    if (!(standard_dev > 0))
        throw invalid_arg(10053, error::error_num, traits, "standard deviation must be positive");
    double const n = std::floor(size);
    if (!(n >= 1))
        throw invalid_arg(10054, error::error_num, traits, "size must be greater or equal then 1");
    // alpha / 2 lies below one half, so the quantile is negative and the minus sign makes the
    // result positive.
    return -normal_quantile(alpha / 2) * standard_dev / std::sqrt(n);
}

double expondist::compute(double x, double lambda, bool cumulative) const {
    if (!(x >= 0 && lambda > 0))
        throw invalid_arg(10013, error::error_num, traits,
                          "x must not be negative and lambda must be positive");
    // expm1 keeps small results: for lambda * x = 1e-20, 1 - exp(-1e-20) would round to 0, while
    // this gives 1e-20.
    return cumulative ? -std::expm1(-lambda * x) : lambda * std::exp(-lambda * x);
}

double fisher::compute(double x) const {
    // The ends are excluded because atanh is infinite at 1 and -1.
    if (!(std::fabs(x) < 1)) throw invalid_arg(10014, error::error_num, traits, "x out of range");
    return std::atanh(x);
}

double fisherinv::compute(double y) const {
    return std::tanh(y);
}

double gammadist::compute(double x, double alpha, double beta, bool cumulative) const {
    if (!(x >= 0 && alpha > 0 && beta > 0))
        throw invalid_arg(10015, error::error_num, traits, "invalid argument");
    // The cumulative branch divides x by the scale beta first; the density gets beta itself, since
    // it depends on the scale beyond that ratio.
    return cumulative ? incomplete_gamma(alpha, x / beta).lower : gamma_density(x, alpha, beta);
}

double normdist::compute(context&, expression const& x, expression const& mean,
                         expression const& standard_dev, expression const& cumulative) const {
    double v, m, s;
    bool cumulative_value;
    try {
        // A failed conversion only leads to the handler, which inspects the arguments again, so
        // the order of these four lines does not decide which error is reported.
        v = xpr<number>(x).c_double();
        m = xpr<number>(mean).c_double();
        s = xpr<number>(standard_dev).c_double();
        cumulative_value = xpr<booleanx>(cumulative).c_bool();
    } catch (std::bad_cast const&) {
        // The first error among x, mean and standard_dev; an omitted or empty
        // standard_dev is out of its domain; then an error in cumulative.
        for (expression const* e : {&x, &mean, &standard_dev})
            if (is<error>(*e)) throw error_result(as<error>(*e).get_error_type());
        // Comes before the look at cumulative, so an omitted standard_dev gives #NUM! even when
        // cumulative holds an error.
        if (is<missing>(standard_dev) || is<blank>(standard_dev))
            throw error_result(error::error_num);
        throw error_result(is<error>(cumulative) ? as<error>(cumulative).get_error_type()
                                                 : error::error_value);
    }
    if (!(s > 0))
        throw invalid_arg(10018, error::error_num, traits,
                          "standard_dev must not be 0 or negative");
    double const z = (v - m) / s;
    if (cumulative_value) return normal(z).lower;
    // The extra division by s turns the density at z into one over x: v = 5, m = 3, s = 2 gives z
    // = 1 and about 0.121.
    return std::exp(-0.5 * z * z) / (sqrt_2pi * s);
}

double normsdist::compute(double z) const {
    return normal(z).lower;
}

double standardize::compute(double x, double mean, double standard_dev) const {
    if (!(standard_dev > 0))
        throw invalid_arg(10033, error::error_num, traits, "standard_def must not be negative");
    return (x - mean) / standard_dev;
}

double tdist::compute(double x, double degrees_freedom, double tails) const {
    if (!(x >= 0)) throw invalid_arg(10038, error::error_num, traits, "x must not be negative");
    double const df = std::floor(degrees_freedom);
    if (!(df >= 1))
        throw invalid_arg(10039, error::error_num, traits,
                          "degrees_freedom must not be smaller than 1");
    double const t = std::floor(tails);
    if (t != 1 && t != 2) throw invalid_arg(10040, error::error_num, traits, "tails out of range");
    double const p = t_two_tailed(x, df);
    // The distribution is symmetric and x is not negative, so one tail is exactly half of both.
    return t == 1 ? p / 2 : p;
}

} // namespace Orvex::Spreadsheet::Expression::Statistical
