// LARGE, SMALL, PERCENTILE, QUARTILE, PERCENTRANK, RANK and TRIMMEAN. Each
// selects what it reads (linear on average) instead of sorting the whole list; a long
// cell range read again (filled down) is taken from its kept read in order.
#include "numeric.hpp"
#include "ordered.hpp"

#include <orvex/functions/statistical.hpp>

#include <algorithm>
#include <cmath>

namespace Orvex::Spreadsheet::Expression::Statistical {

namespace {

// The k-th smallest (from 0) of the list, which it reorders.
double select(std::vector<double>& x, std::size_t k) {
    std::nth_element(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(k), x.end());
    return x[k];
}

// The numbers of a data argument, by aggregate_numbers, in order: a long cell range's from its
// kept read, any other's collected and selected from. Written empty ("LARGE(,1)") it is the one
// number 0.
class data_order {
public:
    data_order(expression const& data, context& c) {
        if (written_empty(data))
            x_ = {0};
        else if (!(kept_ = kept_numbers(data, c)))
            x_ = aggregate_numbers(data, form_of(data), c);
    }
    std::size_t size() const { return kept_ ? kept_->size() : x_.size(); }
    // The k-th smallest, from 0.
    double nth(std::size_t k) { return kept_ ? kept_->nth(k) : select(x_, k); }
    // The (k+1)-th smallest, once nth(k) was asked.
    double after(std::size_t k) {
        if (kept_) return kept_->nth(k + 1);
        return *std::min_element(x_.begin() + static_cast<std::ptrdiff_t>(k) + 1, x_.end());
    }
    ordered_counts<double> const* kept() const { return kept_ ? &kept_->numbers() : nullptr; }
    std::vector<double> const& list() const { return x_; }

private:
    std::vector<double> x_;
    std::shared_ptr<ordered_numbers const> kept_;
};

// The value at the 1-based fractional position t of the sorted list.
double interpolated(data_order& x, double t) {
    double const whole = std::floor(t);
    double const fraction = t - whole;
    std::size_t const i = static_cast<std::size_t>(whole) - 1;
    double const low = x.nth(i);
    if (i + 1 >= x.size() || fraction == 0) return low;
    double const high = x.after(i);
    return low + fraction * (high - low);
}

double kth(data_order x, expression const& k, bool largest, function_traits const& of, int code) {
    double const position = std::floor(xpr<number>(k).c_double());
    double const n = static_cast<double>(x.size());
    if (!(position >= 1 && position <= n))
        throw invalid_arg(code, error::error_num, of, "k out of range");
    std::size_t const i = static_cast<std::size_t>(position) - 1;
    return x.nth(largest ? x.size() - 1 - i : i);
}

} // namespace

double large::compute(context& c, expression const& data, expression const& k) const {
    return kth(data_order(data, c), k, true, traits, 10017);
}

double smallx::compute(context& c, expression const& data, expression const& k) const {
    return kth(data_order(data, c), k, false, traits, 10032);
}

double percentile::compute(context& c, expression const& data, expression const& k) const {
    data_order x(data, c);
    double const p = xpr<number>(k).c_double();
    if (x.size() == 0 || x.size() > 8191)
        throw invalid_arg(10020, error::error_num, traits, "invalid argument");
    if (!(p >= 0 && p <= 1)) throw invalid_arg(10021, error::error_num, traits, "k out of range");
    return interpolated(x, p * static_cast<double>(x.size() - 1) + 1);
}

double quartile::compute(context& c, expression const& data, expression const& quart) const {
    data_order x(data, c);
    double const q = std::floor(xpr<number>(quart).c_double());
    if (x.size() == 0) throw invalid_arg(10027, error::error_num, traits, "invalid argument");
    if (!(q >= 0 && q <= 4))
        throw invalid_arg(10028, error::error_num, traits, "quart out of range");
    return interpolated(x, q * 0.25 * static_cast<double>(x.size() - 1) + 1);
}

double percentrank::compute(context& c, expression const& data, expression const& x,
                            expression const& significance) const {
    data_order a(data, c);
    double const v = xpr<number>(x).c_double();
    double const s =
        is<missing>(significance) ? 3 : std::floor(xpr<number>(significance).c_double());
    if (a.size() == 0) throw invalid_arg(10022, error::error_na, traits, "invalid argument");
    // How many lie below x and whether x is among them; else the neighbours of x.
    double less = 0, below = -HUGE_VAL, above = HUGE_VAL;
    bool present = false;
    double lowest, highest;
    // How many lie below the neighbour below.
    auto below_below = [&] {
        if (ordered_counts<double> const* kept = a.kept())
            return static_cast<double>(kept->below(below));
        double n = 0;
        for (double e : a.list())
            if (e < below) ++n;
        return n;
    };
    if (ordered_counts<double> const* kept = a.kept()) {
        std::size_t const n = kept->size(), under = kept->below(v), equal = kept->equal(v);
        lowest = kept->nth(0);
        highest = kept->nth(n - 1);
        less = static_cast<double>(under);
        present = equal > 0;
        if (under > 0) below = kept->nth(under - 1);
        if (under + equal < n) above = kept->nth(under + equal);
    } else {
        lowest = highest = a.list()[0];
        for (double e : a.list()) {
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
        double const under_below = below_below();
        m = (under_below + (v - below) / (above - below) * (less - under_below)) / (n - 1);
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
    data_order a(ref, c);
    bool const ascending = !is<missing>(order) && xpr<booleanx>(order).c_bool();
    if (a.size() == 0) throw invalid_arg(10029, error::error_na, traits, "invalid argument");
    double before = 0;
    bool found = false;
    if (ordered_counts<double> const* kept = a.kept()) {
        found = kept->equal(v) > 0;
        before = static_cast<double>(ascending ? kept->below(v) : kept->above(v));
    } else {
        for (double e : a.list()) {
            found = found || e == v;
            if (ascending ? e < v : e > v) ++before;
        }
    }
    if (!found) throw invalid_arg(10031, error::error_na, traits, "internal error");
    return before + 1;
}

double trimmean::compute(context& c, expression const& data, expression const& percent) const {
    std::vector<double> x =
        written_empty(data) ? std::vector<double>{0} : aggregate_numbers(data, form_of(data), c);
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
