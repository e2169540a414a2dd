// The regularized incomplete gamma and beta functions, their inverses and the normal
// quantile come from Boost.Math; here they get the engine's arguments and its policy.
#include "special.hpp"

#include <boost/math/distributions/students_t.hpp>
#include <boost/math/special_functions/beta.hpp>
#include <boost/math/special_functions/erf.hpp>
#include <boost/math/special_functions/gamma.hpp>

#include <cmath>

namespace Orvex::Spreadsheet::Expression::Statistical {

namespace {

namespace policies = boost::math::policies;

// Out of its domain a function gives NaN, past the range of a double an infinity (never an
// exception, never errno); the engine shows either as #NUM!. Computed in double, not long
// double: within 1e-13 of the true values and several times faster.
using quiet = policies::policy<
    policies::domain_error<policies::ignore_error>, policies::pole_error<policies::ignore_error>,
    policies::overflow_error<policies::ignore_error>,
    policies::evaluation_error<policies::ignore_error>, policies::promote_double<false>>;

constexpr double sqrt_2 = 1.41421356237309504880168872420970;

} // namespace

tails incomplete_gamma(double a, double x) {
    if (x <= 0) return {0, 1};
    if (std::isinf(x)) return {1, 0};
    // Past one half the upper tail is asked for itself, so that it keeps its digits.
    double const lower = boost::math::gamma_p(a, x, quiet());
    if (lower <= 0.5) return {lower, 1 - lower};
    return {lower, boost::math::gamma_q(a, x, quiet())};
}

double gamma_density(double x, double a, double b) {
    return boost::math::gamma_p_derivative(a, x / b, quiet()) / b;
}

double incomplete_beta(double a, double b, double x, double y) {
    if (x <= 0) return 0;
    if (y <= 0) return 1;
    // The smaller of x and y is given, so that the other is its complement to full precision.
    return x <= y ? boost::math::ibeta(a, b, x, quiet()) : boost::math::ibetac(b, a, y, quiet());
}

double t_two_tailed(double t, double df) {
    boost::math::students_t_distribution<double, quiet> const student(df);
    return 2 * boost::math::cdf(boost::math::complement(student, t));
}

tails normal(double z) {
    double const u = z / sqrt_2;
    return {0.5 * std::erfc(-u), 0.5 * std::erfc(u)};
}

double normal_quantile(double p) {
    return -sqrt_2 * boost::math::erfc_inv(2 * p, quiet());
}

bool chi_square_quantile(double p, double df, double& x) {
    x = 2 * boost::math::gamma_q_inv(df / 2, p, quiet());
    return std::isfinite(x);
}

} // namespace Orvex::Spreadsheet::Expression::Statistical
