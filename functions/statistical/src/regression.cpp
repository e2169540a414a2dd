// CORREL, COVAR, PEARSON, RSQ, SLOPE, INTERCEPT, FORECAST and STEYX. Two lists
// pair by position: a position where either side holds no number drops out.
// Sums of deviations from the means are taken in a second pass.
#include "numeric.hpp"

#include <orvex/functions/statistical.hpp>

#include <algorithm>
#include <cmath>

namespace Orvex::Spreadsheet::Expression::Statistical {

namespace {

// The means of the two sides a and b of the pairs, and the sums of products of
// their deviations.
struct moments {
    double n = 0, mean_a = 0, mean_b = 0, saa = 0, sbb = 0, sab = 0;
};

moments moments_of(number_pairs const& p) {
    moments m;
    m.n = static_cast<double>(p.numbers.size());
    accurate_sum sa, sb;
    for (auto const& [a, b] : p.numbers) {
        sa.add(a);
        sb.add(b);
    }
    m.mean_a = sa.value() / m.n;
    m.mean_b = sb.value() / m.n;
    accurate_sum aa, bb, ab;
    for (auto const& [a, b] : p.numbers) {
        double const da = a - m.mean_a, db = b - m.mean_b;
        aa.add(da * da);
        bb.add(db * db);
        ab.add(da * db);
    }
    m.saa = aa.value();
    m.sbb = bb.value();
    m.sab = ab.value();
    return m;
}

// The pairs of the two lists, the first read first; lists of different sizes,
// or without a pair, give #N/A.
moments paired(expression const& first, expression const& second, context& c) {
    number_pairs const p = pair_positions(first, second, c);
    if (p.sizes_differ || p.numbers.empty()) throw error_result(error::error_na);
    return moments_of(p);
}

double correlation(moments const& m, function_traits const& of, int code, char const* text) {
    double const product = m.saa * m.sbb;
    double const d =
        std::isfinite(product) ? std::sqrt(product) : std::sqrt(m.saa) * std::sqrt(m.sbb);
    if (d == 0) throw invalid_arg(code, error::error_divby0, of, text);
    return m.sab / d;
}

// The slope of the first side (y) over the second (x).
double slope_of(moments const& m, function_traits const& of, int code) {
    if (m.sbb == 0) throw invalid_arg(code, error::error_divby0, of, "division by zero");
    return m.sab / m.sbb;
}

// CORREL and COVAR report a list without numbers as #DIV/0!.
moments one_pass_group(expression const& array1, expression const& array2, context& c,
                       function_traits const& of, int empty_code, int size_code) {
    number_pairs const p = pair_positions(array1, array2, c);
    if (p.sizes_differ)
        throw invalid_arg(size_code, error::error_na, of,
                          "array1 and array2 must have the same dimension");
    if (p.numbers.empty())
        throw invalid_arg(empty_code, error::error_divby0, of, "invalid argument");
    return moments_of(p);
}

} // namespace

double correl::compute(context& c, expression const& array1, expression const& array2) const {
    moments const m = one_pass_group(array1, array2, c, traits, 10009, 10010);
    return correlation(m, traits, 10009, "invalid argument");
}

double covar::compute(context& c, expression const& array1, expression const& array2) const {
    moments const m = one_pass_group(array1, array2, c, traits, 10011, 10012);
    return m.sab / m.n;
}

double pearson::compute(context& c, expression const& array1, expression const& array2) const {
    return correlation(paired(array1, array2, c), traits, 10060, "division by zero");
}

double rsq::compute(context& c, expression const& array1, expression const& array2) const {
    double const r = correlation(paired(array1, array2, c), traits, 10067, "division by zero");
    return r * r;
}

double slope::compute(context& c, expression const& known_y, expression const& known_x) const {
    return slope_of(paired(known_y, known_x, c), traits, 10068);
}

double intercept::compute(context& c, expression const& known_y, expression const& known_x) const {
    moments const m = paired(known_y, known_x, c);
    return m.mean_a - slope_of(m, traits, 10057) * m.mean_b;
}

double forecast::compute(context& c, expression const& x, expression const& known_y,
                         expression const& known_x) const {
    double const at = number_argument(x);
    moments const m = paired(known_y, known_x, c);
    double const b = slope_of(m, traits, 10055);
    return m.mean_a + b * (at - m.mean_b);
}

double steyx::compute(context& c, expression const& known_y, expression const& known_x) const {
    moments const m = paired(known_y, known_x, c);
    if (m.n < 3) throw invalid_arg(10063, error::error_divby0, traits, "division by zero");
    double const b = slope_of(m, traits, 10064);
    // Rounding may leave the radicand a hair below zero.
    return std::sqrt(std::max(0.0, (m.saa - b * m.sab) / (m.n - 2)));
}

} // namespace Orvex::Spreadsheet::Expression::Statistical
