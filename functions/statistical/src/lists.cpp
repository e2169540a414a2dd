// The functions computed from the numbers of their arguments: means and
// moments, MEDIAN and MODE, the variances and deviations, MAX and MIN. A mean of
// no numbers is #DIV/0!; the statistics that need a value to start from are
// #NUM!.
#include "numeric.hpp"
#include "ordered.hpp"

#include <orvex/functions/statistical.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace Orvex::Spreadsheet::Expression::Statistical {

namespace {

// The numbers' compensated sum and count, taken in order as mean_of takes them.
struct mean_fold {
    static constexpr char const* name = "mean";
    accurate_sum sum;
    double n = 0;
    void add(double x) {
        sum.add(x);
        ++n;
    }
};

// The numbers' count, mean and sum of squared deviations from it, updated a number at a time
// (Welford), the sum carried with the rounding error of each addition.
struct moments_fold {
    static constexpr char const* name = "moments";
    double n = 0;
    double mean = 0;
    accurate_sum squares;
    void add(double x) {
        ++n;
        double const delta = x - mean;
        mean += delta / n;
        squares.add(delta * (x - mean));
    }
    double deviations() const { return std::max(0.0, squares.value()); }
};

// The variance of the numbers of f's arguments, of a sample or of a population: fewer
// numbers than that needs is the function's invalid argument.
template <class F>
double variance(F const& f, aggregate_reading reading, bool sample, int code, context& c) {
    moments_fold m;
    f.fold_arguments(c, reading, m);
    if (m.n < (sample ? 2 : 1))
        throw invalid_arg(code, error::error_divby0, F::traits, "invalid arg");
    return m.deviations() / (sample ? m.n - 1 : m.n);
}

// The first of the largest (or smallest) numbers, as std::max_element (min_element) finds it.
template <bool largest>
struct extreme_fold {
    static constexpr char const* name = largest ? "max" : "min";
    double best = 0;
    double any = 0;
    void add(double x) {
        if (any == 0 || (largest ? best < x : x < best)) best = x;
        any = 1;
    }
};

template <class F>
double mean(F const& f, aggregate_reading reading, context& c) {
    mean_fold m;
    f.fold_arguments(c, reading, m);
    if (m.n == 0) throw error_result(error::error_divby0);
    return m.sum.value() / m.n;
}

template <bool largest, class F>
double extreme(F const& f, aggregate_reading reading, context& c) {
    extreme_fold<largest> e;
    f.fold_arguments(c, reading, e);
    return e.best;
}

} // namespace

double average::compute(context& c) const {
    return mean(*this, aggregate_reading::numbers, c);
}

double averagea::compute(context& c) const {
    return mean(*this, aggregate_reading::a_form, c);
}

double avedev::of(std::vector<double>& x) const {
    if (x.empty()) throw error_result(error::error_num);
    double const m = mean_of(x);
    return sum_over(x, [m](double v) { return std::fabs(v - m); }) / static_cast<double>(x.size());
}

double devsq::compute(context& c) const {
    moments_fold m;
    fold_arguments(c, aggregate_reading::numbers, m);
    return m.deviations();
}

double geomean::of(std::vector<double>& x) const {
    if (x.empty()) throw error_result(error::error_num);
    // The product kept as a fraction and a power of two, so it neither
    // overflows nor loses digits.
    double fraction = 1;
    long long exponent = 0;
    for (double v : x) {
        if (!(v > 0)) throw invalid_arg(10016, error::error_num, traits, "invalid argument");
        int e = 0;
        fraction = std::frexp(fraction * v, &e);
        exponent += e;
    }
    long long const n = static_cast<long long>(x.size());
    long long const whole = exponent >= 0 ? exponent / n : -((-exponent + n - 1) / n);
    long long const rest = exponent - whole * n;
    double const root = 1 / static_cast<double>(n);
    double const scaled =
        rest <= 1000 ? std::pow(std::ldexp(fraction, static_cast<int>(rest)), root)
                     : std::pow(fraction, root) * std::exp2(static_cast<double>(rest) * root);
    return std::ldexp(scaled, static_cast<int>(whole));
}

double harmean::of(std::vector<double>& x) const {
    if (x.empty()) throw error_result(error::error_num);
    accurate_sum r;
    for (double v : x) {
        if (!(v > 0)) throw invalid_arg(10056, error::error_num, traits, "invalid argument");
        r.add(1 / v);
    }
    return static_cast<double>(x.size()) / r.value();
}

double kurt::of(std::vector<double>& x) const {
    if (x.size() <= 3) throw invalid_arg(10058, error::error_divby0, traits, "invalid argument");
    double const m = mean_of(x);
    double const d2 = squared_deviations(x, m);
    if (d2 == 0) throw invalid_arg(10059, error::error_divby0, traits, "invalid argument");
    double const s4 = sum_over(x, [m](double v) {
        double const d = (v - m) * (v - m);
        return d * d;
    });
    double const n = static_cast<double>(x.size());
    return ((s4 / (d2 * d2)) * (n * (n + 1)) - (3 * n - 3)) * (n - 1) / ((n - 3) * (n - 2));
}

double skew::of(std::vector<double>& x) const {
    if (x.size() <= 2) throw invalid_arg(10065, error::error_divby0, traits, "invalid argument");
    double const n = static_cast<double>(x.size());
    double const m = mean_of(x);
    double const s = std::sqrt(squared_deviations(x, m) / (n - 1));
    if (s == 0) throw invalid_arg(10066, error::error_divby0, traits, "invalid argument");
    double const t = sum_over(x, [m, s](double v) {
        double const z = (v - m) / s;
        return z * z * z;
    });
    return n * t / ((n - 2) * (n - 1));
}

namespace {

// The statistic of a long cell range's numbers in order from their kept read, else of the
// arguments' numbers.
template <class F>
double ordered_statistic(F const& f, context& c) {
    std::vector<double> x;
    if (std::shared_ptr<ordered_numbers const> const kept = kept_or_listed(f, c, x))
        return f.of(*kept);
    return f.of(x);
}

} // namespace

double median::compute(context& c) const {
    return ordered_statistic(*this, c);
}

double median::of(ordered_numbers const& x) const {
    std::size_t const n = x.size();
    if (n == 0) throw error_result(error::error_num);
    double const upper = x.nth(n / 2);
    if (n % 2) return upper;
    double const lower = x.nth(n / 2 - 1);
    double const sum = lower + upper;
    return std::isfinite(sum) ? sum / 2 : lower / 2 + upper / 2;
}

double median::of(std::vector<double>& x) const {
    if (x.empty()) throw error_result(error::error_num);
    std::size_t const half = x.size() / 2;
    std::nth_element(x.begin(), x.begin() + half, x.end());
    double const upper = x[half];
    if (x.size() % 2) return upper;
    double const lower = *std::max_element(x.begin(), x.begin() + half);
    double const sum = lower + upper;
    return std::isfinite(sum) ? sum / 2 : lower / 2 + upper / 2;
}

double mode::compute(context& c) const {
    return ordered_statistic(*this, c);
}

double mode::of(ordered_numbers const& x) const {
    double best = 0;
    if (!x.mode(best)) throw error_result(error::error_na);
    return best;
}

double mode::of(std::vector<double>& x) const {
    // Each value with the place it first occurs, sorted: equal values form runs.
    std::vector<std::pair<double, std::size_t>> v;
    v.reserve(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        v.emplace_back(x[i], i);
    std::sort(v.begin(), v.end());
    // The longest run; of equally long ones, the value that occurs first.
    std::size_t best_count = 1, best_first = 0;
    double best = 0;
    for (std::size_t i = 0; i < v.size();) {
        std::size_t j = i;
        while (j < v.size() && v[j].first == v[i].first)
            ++j;
        if (j - i > best_count ||
            (j - i == best_count && best_count > 1 && v[i].second < best_first)) {
            best = v[i].first;
            best_count = j - i;
            best_first = v[i].second;
        }
        i = j;
    }
    if (best_count < 2) throw error_result(error::error_na);
    return best;
}

double var::compute(context& c) const {
    return variance(*this, aggregate_reading::numbers, true, 10048, c);
}
double vara::compute(context& c) const {
    return variance(*this, aggregate_reading::a_form, true, 10049, c);
}
double varp::compute(context& c) const {
    return variance(*this, aggregate_reading::numbers, false, 10050, c);
}
double varpa::compute(context& c) const {
    return variance(*this, aggregate_reading::a_form, false, 10051, c);
}
double stdev::compute(context& c) const {
    return std::sqrt(variance(*this, aggregate_reading::numbers, true, 10034, c));
}
double stdeva::compute(context& c) const {
    return std::sqrt(variance(*this, aggregate_reading::a_form, true, 10035, c));
}
double stdevp::compute(context& c) const {
    return std::sqrt(variance(*this, aggregate_reading::numbers, false, 10036, c));
}
double stdevpa::compute(context& c) const {
    return std::sqrt(variance(*this, aggregate_reading::a_form, false, 10037, c));
}

double maxx::compute(context& c) const {
    return extreme<true>(*this, aggregate_reading::numbers, c);
}
double minx::compute(context& c) const {
    return extreme<false>(*this, aggregate_reading::numbers, c);
}
double maxa::compute(context& c) const {
    return extreme<true>(*this, aggregate_reading::a_form, c);
}
double mina::compute(context& c) const {
    return extreme<false>(*this, aggregate_reading::a_form, c);
}

} // namespace Orvex::Spreadsheet::Expression::Statistical
