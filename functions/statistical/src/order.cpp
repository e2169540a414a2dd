// LARGE, SMALL, PERCENTILE, QUARTILE, PERCENTRANK, RANK and TRIMMEAN. Each
// selects what it reads (linear on average) instead of sorting the whole list.
#include "numeric.hpp"

#include <orvex/functions/statistical.hpp>

#include <algorithm>
#include <cmath>

namespace Orvex::Spreadsheet::Expression::Statistical {

namespace {

// The numbers of a data argument, by aggregate_numbers; written empty ("LARGE(,1)") it is the
// one number 0.
std::vector<double> data_numbers(expression const& data, context& c) {
    if (written_empty(data)) return {0};
    return aggregate_numbers(data, form_of(data), c);
}

// The k-th smallest (from 0) of the list, which it reorders.
double select(std::vector<double>& x, std::size_t k) {
    std::nth_element(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(k), x.end());
    return x[k];
}

// The value at the 1-based fractional position t of the sorted list.
double interpolated(std::vector<double>& x, double t) {
    double const whole = std::floor(t);
    double const fraction = t - whole;
    std::size_t const i = static_cast<std::size_t>(whole) - 1;
    double const low = select(x, i);
    if (i + 1 >= x.size() || fraction == 0) return low;
    double const high = *std::min_element(x.begin() + static_cast<std::ptrdiff_t>(i) + 1, x.end());
    return low + fraction * (high - low);
}

double kth(std::vector<double> x, expression const& k, bool largest, function_traits const& of,
           int code) {
    double const position = std::floor(xpr<number>(k).c_double());
    double const n = static_cast<double>(x.size());
    if (!(position >= 1 && position <= n))
        throw invalid_arg(code, error::error_num, of, "k out of range");
    std::size_t const i = static_cast<std::size_t>(position) - 1;
    return select(x, largest ? x.size() - 1 - i : i);
}

} // namespace

double large::compute(context& c, expression const& data, expression const& k) const {
    return kth(data_numbers(data, c), k, true, traits, 10017);
}

double smallx::compute(context& c, expression const& data, expression const& k) const {
    return kth(data_numbers(data, c), k, false, traits, 10032);
}

double percentile::compute(context& c, expression const& data, expression const& k) const {
    std::vector<double> x = data_numbers(data, c);
    double const p = xpr<number>(k).c_double();
    if (x.empty() || x.size() > 8191)
        throw invalid_arg(10020, error::error_num, traits, "invalid argument");
    if (!(p >= 0 && p <= 1)) throw invalid_arg(10021, error::error_num, traits, "k out of range");
    return interpolated(x, p * static_cast<double>(x.size() - 1) + 1);
}

double quartile::compute(context& c, expression const& data, expression const& quart) const {
    std::vector<double> x = data_numbers(data, c);
    double const q = std::floor(xpr<number>(quart).c_double());
    if (x.empty()) throw invalid_arg(10027, error::error_num, traits, "invalid argument");
    if (!(q >= 0 && q <= 4))
        throw invalid_arg(10028, error::error_num, traits, "quart out of range");
    return interpolated(x, q * 0.25 * static_cast<double>(x.size() - 1) + 1);
}

double percentrank::compute(context& c, expression const& data, expression const& x,
                            expression const& significance) const {
    std::vector<double> const a = data_numbers(data, c);
    double const v = xpr<number>(x).c_double();
    double const s =
        is<missing>(significance) ? 3 : std::floor(xpr<number>(significance).c_double());
    if (a.empty()) throw invalid_arg(10022, error::error_na, traits, "invalid argument");
    // How many lie below x and whether x is among them; else the neighbours of x.
    double less = 0, below = -HUGE_VAL, above = HUGE_VAL;
    bool present = false;
    double lowest = a[0], highest = a[0];
    for (double e : a) {
        lowest = std::min(lowest, e);
        highest = std::max(highest, e);
        if (e < v) {
            ++less;
            below = std::max(below, e);
        } else if (e > v) {
            above = std::min(above, e);
        } else {
            present = true;
        }
    }
    if (v < lowest || v > highest)
        throw invalid_arg(10023, error::error_na, traits, "internal error");
    double const n = static_cast<double>(a.size());
    // Equal values share the rank of the first of them: the count below over n - 1.
    double m;
    if (n == 1) {
        m = 1;
    } else if (present) {
        m = less / (n - 1);
    } else {
        // Between the ranks of the neighbours, in proportion.
        double below_below = 0;
        for (double e : a)
            if (e < below) ++below_below;
        m = (below_below + (v - below) / (above - below) * (less - below_below)) / (n - 1);
    }
    double const scale = std::pow(10, std::fabs(s));
    double const scaled = s >= 0 ? m * scale : m * (1 / scale);
    if (std::isinf(scaled)) return m;
    // A product that lies a rounding away from a whole number is that number.
    double const nearest = std::round(scaled);
    double const cut =
        std::fabs(scaled - nearest) <= 1e-12 * std::fabs(nearest) ? nearest : std::trunc(scaled);
    return s >= 0 ? cut / scale : cut / (1 / scale);
}

double rank::compute(context& c, expression const& value, expression const& ref,
                     expression const& order) const {
    double const v = xpr<number>(value).c_double();
    // A reference written empty is none.
    if (written_empty(ref)) throw_bad_cast();
    std::vector<double> const a = data_numbers(ref, c);
    bool const ascending = !is<missing>(order) && xpr<booleanx>(order).c_bool();
    if (a.empty()) throw invalid_arg(10029, error::error_na, traits, "invalid argument");
    double before = 0;
    bool found = false;
    for (double e : a) {
        found = found || e == v;
        if (ascending ? e < v : e > v) ++before;
    }
    if (!found) throw invalid_arg(10031, error::error_na, traits, "internal error");
    return before + 1;
}

double trimmean::compute(context& c, expression const& data, expression const& percent) const {
    std::vector<double> x = data_numbers(data, c);
    if (x.empty()) throw error_result(error::error_num);
    double const p = number_argument(percent);
    if (!(p >= 0 && p < 1))
        throw invalid_arg(10062, error::error_num, traits, "percent out of range");
    std::size_t drop = static_cast<std::size_t>(static_cast<double>(x.size()) * p);
    drop -= drop % 2;
    std::size_t const low = drop / 2, high = x.size() - drop / 2;
    // Only the middle values are summed: select both cut points.
    if (low > 0) {
        std::nth_element(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(low), x.end());
        std::nth_element(x.begin() + static_cast<std::ptrdiff_t>(low),
                         x.begin() + static_cast<std::ptrdiff_t>(high - 1), x.end());
    }
    accurate_sum s;
    for (std::size_t i = low; i < high; ++i)
        s.add(x[i]);
    return s.value() / static_cast<double>(high - low);
}

} // namespace Orvex::Spreadsheet::Expression::Statistical
