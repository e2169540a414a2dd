// What the financial functions share: the checks of frequency, basis and period
// counts, the calendar of coupon dates and the day counts of the bases, and the
// bracketing search of the solvers.
#pragma once

#include <orvex/calendar/day_count.hpp>
#include <orvex/functions/financial.hpp>

#include <boost/date_time/gregorian/gregorian_types.hpp>

#include <cmath>
#include <string>

namespace Orvex::Spreadsheet::Expression::Financial {

typedef boost::gregorian::date date;

// ---- Checks ----------------------------------------------------------------------

// The coupon frequency, rounded down: 1, 2 or 4, else "name: frequency out of range" of
// the function of the traits.
int checked_frequency(double frequency, int code, function_traits const& of);
// The day-count basis, rounded down: 0 to 4, else "name: basis out of range".
int checked_basis(double basis, int code, function_traits const& of);

// Loops that count periods stop at a million: beyond, the result is #NUM!.
constexpr double period_limit = 1000000;
void check_period_count(double count);

// Payments fall due at the beginning of each period: type rounded down is not 0.
inline bool due_at_beginning(double type) {
    return type < 0 || type >= 1;
}

// (1 + rate)^n - 1 and (1 + rate)^n, exact for small rates.
double growth_minus_one(double rate, double n);
double growth(double rate, double n);

// ---- Calendar --------------------------------------------------------------------

int days_between(date d1, date d2);
// The date `months` months away from `base` on base's day of month, cut to the
// month's length, or on the month's last day when base is a month end; #NUM!
// outside the calendar's years.
date shift_months(date base, long months);
// The date's serial day number in the 1900 date system (negative before 1900).
int serial_day(date d);

// 30-day counts from s to e (s on or before e), US and European rules.
inline int us_30_count(date s, date e) {
    return thirty_360_us_days(s, e);
}
inline int european_30_count(date s, date e) {
    return thirty_360_european_days(s, e);
}

// The coupon dates around the settlement: the latest on or before it, the next one
// after that, and how many lie after the settlement up to the maturity.
struct coupon_dates {
    date previous;
    date next;
    int count;
};
coupon_dates find_coupons(date settlement, date maturity, int frequency);

// The coupon day counts of the schedule.
double coupon_days_before(coupon_dates const& c, date settlement, int basis);
double coupon_days_to_next(coupon_dates const& c, date settlement, int basis, int frequency);

// ---- Solvers -----------------------------------------------------------------------

// The bracketing search: `direction` of a trial rate is above 0 when the rate is too
// low, below 0 when too high, 0 at the root.
struct search_rules {
    double tolerance;
    int trials;
    // The bisection tests compare absolute values.
    bool absolute_tests;
    // A direction that is no number counts as a rate too high; otherwise it ends the
    // search without a root.
    bool nan_lowers;
};

// The root found from `start`, or NaN when the search ends without one. A root on
// the pole at -1 is none. The root is refined where the direction shrinks.
template <class F>
double bracket_search(double start, search_rules const& rules, F direction) {
    double g = start, low = start, high = start;
    bool low_seen = false, high_seen = false;
    auto within = [&](double bound, double limit) {
        return rules.absolute_tests ? std::fabs(bound) <= std::fabs(limit) : bound <= limit;
    };
    auto beyond = [&](double bound, double limit) {
        return rules.absolute_tests ? std::fabs(bound) >= std::fabs(limit) : bound >= limit;
    };
    for (int trial = 0; trial < rules.trials; ++trial) {
        double const m = direction(g);
        if (m == 0) return g;
        if (m > 0) {
            low_seen = true;
            if (high_seen && within(high, 2 * g)) {
                low = g;
                g += (high - g) * 0.5;
            } else {
                g *= 2;
                high = g;
            }
        } else if (m < 0 || rules.nan_lowers) {
            high_seen = true;
            if (low_seen && beyond(low, g * 0.5)) {
                high = g;
                g -= (g - low) * 0.5;
            } else {
                g *= 0.5;
                low = g;
            }
        } else {
            return std::nan("");
        }
        if (std::fabs(g - high) < rules.tolerance && std::fabs(g - low) < rules.tolerance) {
            if (std::fabs(g + 1) < 1e-6) return std::nan("");
            // Secant steps inside the final bracket bring the root to full precision.
            double a = low == g ? high : low, fa = direction(a), fg = direction(g);
            for (int step = 0;
                 step < 8 && fg != 0 && std::isfinite(fa) && std::isfinite(fg) && fa != fg;
                 ++step) {
                double const next = g - fg * (g - a) / (fg - fa);
                double const fn = direction(next);
                if (!(std::fabs(next - g) < 2 * rules.tolerance) ||
                    !(std::fabs(fn) < std::fabs(fg)))
                    break;
                a = g;
                fa = fg;
                g = next;
                fg = fn;
            }
            return g;
        }
    }
    return std::nan("");
}

// Whether an equation holds at a root: its value within a ten-millionth of the
// size of its terms there. A search may end on a point that is none.
inline bool holds(double value, double size) {
    return std::isfinite(value) && std::fabs(value) <= 1e-7 * size;
}

// A root of f over the rates above -1 where f changes sign: the bracket of a grid of
// rates nearest to `guess`, refined by bisection; NaN when f changes sign nowhere.
template <class F>
double root_by_scan(double guess, F f) {
    static double const grid[] = {
        -0.999999, -0.99999, -0.9999, -0.999, -0.99, -0.95, -0.9,  -0.8,  -0.7,  -0.6,  -0.5,
        -0.4,      -0.3,     -0.2,    -0.1,   -0.05, -0.02, -0.01, -1e-3, -1e-4, -1e-6, 0,
        1e-6,      1e-4,     1e-3,    0.01,   0.02,  0.05,  0.1,   0.2,   0.3,   0.5,   0.7,
        1,         1.5,      2,       3,      5,     10,    20,    50,    100,   1000,  1e4};
    double best_low = 0, best_high = 0, best_distance = HUGE_VAL;
    double low = grid[0], f_low = f(low);
    for (double high : grid) {
        double const f_high = f(high);
        if (std::isfinite(f_low) && std::isfinite(f_high) && (f_low < 0) != (f_high < 0)) {
            double const distance = std::fabs((low + high) / 2 - guess);
            if (distance < best_distance) {
                best_distance = distance;
                best_low = low;
                best_high = high;
            }
        }
        low = high;
        f_low = f_high;
    }
    if (best_distance == HUGE_VAL) return std::nan("");
    double a = best_low, b = best_high;
    bool const rising = f(a) < 0;
    for (int step = 0; step < 200; ++step) {
        double const m = a + (b - a) / 2;
        if (m <= a || m >= b) break;
        double const fm = f(m);
        if (fm == 0) return m;
        if ((fm < 0) == rising)
            a = m;
        else
            b = m;
    }
    return std::fabs(f(a)) <= std::fabs(f(b)) ? a : b;
}

} // namespace Orvex::Spreadsheet::Expression::Financial
