// The numerical core of the distributions and tests: the regularized incomplete
// gamma function with both tails to full precision, the incomplete beta function,
// the normal distribution and its inverse, and the chi-square inverse.
#pragma once

namespace Orvex::Spreadsheet::Expression::Statistical {

// A distribution function's value and its complement, each to full precision.
struct tails {
    double lower;
    double upper;
};

// P(a, x) and Q(a, x) for a > 0, x >= 0.
tails incomplete_gamma(double a, double x);
// The density of the gamma distribution with shape a and scale b at x >= 0.
double gamma_density(double x, double a, double b);
// I_x(a, b) for a, b > 0, with y = 1 - x given as accurately as x.
double incomplete_beta(double a, double b, double x, double y);
// The two-tailed probability of Student's t distribution at |t| with df degrees
// of freedom (df > 0).
double t_two_tailed(double t, double df);

// Φ(z) and 1 - Φ(z).
tails normal(double z);
// The z with Φ(z) = p, 0 < p < 1; accurate in both tails.
double normal_quantile(double p);
// The x whose chi-square upper tail with df degrees of freedom is p, 0 < p <= 1;
// false when the inverse has no finite value.
bool chi_square_quantile(double p, double df, double& x);

} // namespace Orvex::Spreadsheet::Expression::Statistical
