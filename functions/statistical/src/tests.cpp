// CHITEST, TTEST, PROB and PERMUT.
#include "numeric.hpp"
#include "special.hpp"

#include <orvex/functions/statistical.hpp>

#include <cmath>

namespace Orvex::Spreadsheet::Expression::Statistical {

namespace {

// Whole-number argument, as the floor of its value.
double whole(expression const& value) {
    return std::floor(xpr<number>(value).c_double());
}

// A sample of TTEST, by aggregate_numbers.
std::vector<double> sample(expression const& value, context& c) {
    return aggregate_numbers(value, form_of(value), c);
}

// The statistic |difference| / √(variance) with df degrees of freedom, as the
// probability of the tails; no spread is #DIV/0!.
double t_probability(double difference, double variance, double df, double tails) {
    if (!(variance > 0)) throw error_result(error::error_divby0);
    double const p = t_two_tailed(std::fabs(difference) / std::sqrt(variance), df);
    return tails == 1 ? p / 2 : p;
}

void check_tails(double tails) {
    if (tails != 1 && tails != 2)
        throw invalid_arg(10047, error::error_num, ttest::traits, "tails out of range");
}

// A sample of fewer than two values has no spread.
void check_sample_size(std::size_t n) {
    if (n < 2) throw error_result(error::error_divby0);
}

double t_test(context& c, expression const& array1, expression const& array2,
              expression const& tails_value, expression const& type_value) {
    double const type = whole(type_value);
    double const tails = whole(tails_value);
    if (type == 1) {
        // Paired: samples of different sizes fail before a cell is read; positions
        // where either side holds no number drop out.
        number_pairs const p = pair_positions(array1, array2, c, size_check::before_reading);
        check_tails(tails);
        if (p.sizes_differ)
            throw invalid_arg(10041, error::error_na, ttest::traits,
                              "array1 and array2 must have the same dimension");
        check_sample_size(p.numbers.size());
        std::vector<double> d;
        for (auto const& [x, y] : p.numbers)
            d.push_back(x - y);
        double const n = static_cast<double>(d.size());
        double const m = mean_of(d);
        return t_probability(m, squared_deviations(d, m) / (n - 1) / n, n - 1, tails);
    }
    std::vector<double> const x = sample(array1, c), y = sample(array2, c);
    if (type != 2 && type != 3)
        throw invalid_arg(10046, error::error_num, ttest::traits, "type out of range");
    check_tails(tails);
    check_sample_size(x.size());
    check_sample_size(y.size());
    double const nx = static_cast<double>(x.size()), ny = static_cast<double>(y.size());
    double const mx = mean_of(x), my = mean_of(y);
    double const ssx = squared_deviations(x, mx), ssy = squared_deviations(y, my);
    if (type == 2) {
        double const df = nx + ny - 2;
        return t_probability(mx - my, (ssx + ssy) / df * (1 / nx + 1 / ny), df, tails);
    }
    double const vx = ssx / (nx - 1) / nx, vy = ssy / (ny - 1) / ny;
    double const variance = vx + vy;
    double const e = variance > 0 ? vx / variance : 0;
    double const df = 1 / ((1 - e) * (1 - e) / (ny - 1) + e * e / (nx - 1));
    return t_probability(mx - my, variance, df, tails);
}

} // namespace

double chitest::compute(context& c, expression const& actual, expression const& expected) const {
    // Tables of different sizes fail before a cell is read. Positions where either
    // side holds no number drop out; the degrees of freedom come from the shape of
    // the observed table.
    number_pairs const p = pair_positions(actual, expected, c, size_check::before_reading);
    if (p.sizes_differ)
        throw invalid_arg(10006, error::error_na, traits,
                          "actual_range and expected_range must have the same dimension");
    if (p.numbers.empty())
        throw invalid_arg(10005, error::error_divby0, traits, "invalid argument");
    accurate_sum chi;
    for (auto const& [a, e] : p.numbers) {
        if (e == 0) throw invalid_arg(10007, error::error_divby0, traits, "internal error");
        double const d = a - e;
        chi.add(d * d / e);
    }
    double const rows = p.height, columns = p.width;
    double const df = rows == 1 || columns == 1 ? rows * columns - 1 : (rows - 1) * (columns - 1);
    if (df == 0) throw invalid_arg(10008, error::error_na, traits, "internal error");
    return incomplete_gamma(df / 2, chi.value() / 2).upper;
}

double ttest::compute(context& c, expression const& array1, expression const& array2,
                      expression const& tails, expression const& type) const {
    return t_test(c, array1, array2, tails, type);
}

double prob::compute(context& c, expression const& x_range, expression const& prob_range,
                     expression const& lower_limit, expression const& upper_limit) const {
    number_pairs const p = pair_positions(x_range, prob_range, c);
    if (p.sizes_differ || p.numbers.empty()) throw error_result(error::error_na);
    double const low = xpr<number>(lower_limit).c_double();
    double const high = is<missing>(upper_limit) ? low : xpr<number>(upper_limit).c_double();
    accurate_sum total, inside;
    for (auto const& [x, probability] : p.numbers) {
        if (!(probability >= 0 && probability <= 1))
            throw invalid_arg(10061, error::error_num, traits,
                              "probabilities must lie between 0 and 1");
        total.add(probability);
        if (!(x < low) && !(high < x)) inside.add(probability);
    }
    // Probabilities whose sum is 1 up to the rounding of each term.
    if (!(std::fabs(total.value() - 1) <= 1e-12 * static_cast<double>(p.numbers.size())))
        throw invalid_arg(10061, error::error_num, traits,
                          "sum of probability range must be equal to 1");
    return inside.value();
}

double permut::compute(double number, double number_chosen) const {
    double const n = std::floor(number), k = std::floor(number_chosen);
    if (n < 0) throw invalid_arg(10024, error::error_num, traits, "number must not be negative");
    if (k < 0)
        throw invalid_arg(10025, error::error_num, traits, "number_chosen must not be negative");
    if (n < k)
        throw invalid_arg(10026, error::error_num, traits,
                          "number must not be smaller than number_chosen");
    // Each factor is at least 1 and the product at least k!, so it overflows
    // within 171 factors.
    double product = 1;
    for (double i = 0; i < k && std::isfinite(product); ++i)
        product *= n - i;
    return product;
}

} // namespace Orvex::Spreadsheet::Expression::Statistical
