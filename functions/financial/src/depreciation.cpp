// Depreciation: straight line (SLN), sum of years' digits (SYD), fixed and double
// declining balance (DB, DDB, VDB), and the prorated French schedules (AMORDEGRC,
// AMORLINC).
#include "calendar.hpp"

#include <algorithm>
#include <climits>

namespace Orvex::Spreadsheet::Expression::Financial {

namespace {

// The declining-balance depreciation of one period; the book value never goes
// below the salvage.
double declining_balance_period(double cost, double salvage, double life, double period,
                                double factor) {
    // The rate is the share of the book value that a period takes. With cost 1000, salvage 100,
    // life 5 and factor 2 it is 0.4: period 2 starts at 600 and takes 240, while period 5 starts
    // at 129.6, would end at 77.76 and so takes just the 29.6 that leads down to the salvage.
    double rate = factor / life, before = 0;
    // A rate above 1 would make 1 - rate negative, which has no real power for a fractional
    // period. Held at 1, period 1 takes the cost less the salvage and later periods start from 0.
    if (rate >= 1) {
        rate = 1;
        before = period == 1 ? cost : 0;
    } else {
        before = std::pow(1 - rate, period - 1) * cost;
    }
    double const after = std::pow(1 - rate, period) * cost;
    // Above the salvage the period takes its rate of the book value, without the
    // cancellation of before - after.
    double const d = after >= salvage ? before * rate : before - salvage;
    // Once the starting value is itself below the salvage the difference is negative, and the
    // period gives 0.
    return std::max(d, 0.0);
}

// The depreciation from the start of the life up to end_point, switching to straight
// line over straight_life once that gives more.
double switched_depreciation_sum(double cost, double salvage, double life, double straight_life,
                                 double end_point, double factor) {
    double const ceiling = std::ceil(end_point);
    // An end_point of 0, as vdb passes for a schedule that starts at 0, has nothing to sum.
    if (ceiling < 1) return 0;
    check_period_count(ceiling);
    long long const count = static_cast<long long>(ceiling);
    // remaining is what is still to be depreciated and is kept up to date only until the switch;
    // after it, straight keeps the amount found in the switching period and is repeated unchanged.
    double remaining = cost - salvage, sum = 0, straight = 0;
    bool switched = false;
    for (long long i = 1; i <= count; ++i) {
        double amount = straight;
        if (!switched) {
            double const p = static_cast<double>(i);
            double const t = declining_balance_period(cost, salvage, life, p, factor);
            // What remains is spread over the periods left, this one included. With cost 1000,
            // salvage 0, life 5 and factor 2 the periods take 400, 240 and 144; in period 4 the
            // remaining 216 over 2 periods gives 108, more than the declining 86.4, so periods 4
            // and 5 take 108 each. The divisor stays above 0 as long as end_point does not exceed
            // straight_life, which vdb sees to.
            straight = remaining / ((straight_life - p) + 1);
            if (straight > t) {
                switched = true;
                amount = straight;
            } else {
                amount = t;
                remaining -= t;
            }
        }
        // The last period counts by the part of it that lies before end_point: 2.5 gives a count
        // of 3 and a weight of 0.5, a whole end_point a weight of 1.
        if (i == count) amount *= end_point + 1 - static_cast<double>(count);
        sum += amount;
    }
    return sum;
}

// x + 0.5 cut toward zero, as a whole number that an int holds.
int rounded(double x) {
    double const t = std::trunc(x + 0.5);
    // Written as a negated range test so that NaN fails it too; converting NaN or a value out of
    // range to int is undefined.
    if (!(t >= INT_MIN && t <= INT_MAX)) throw error_result(error::error_num);
    return static_cast<int>(t);
}

// The fraction of a year from the purchase to the end of the first period.
double first_fraction(date purchased, date first, int basis) {
    switch (basis) {
    case 0:
        return us_30_count(purchased, first) / 360.0;
    case 1: {
        double length = actual_year_length(purchased, first);
        // Years apart: the mean year length cut to a whole number of days.
        if (first.year() != purchased.year() + 1) length = std::trunc(length);
        return days_between(purchased, first) / length;
    }
    case 3:
        return days_between(purchased, first) / 365.0;
    default:
        return european_30_count(purchased, first) / 360.0;
    }
}

// Bases 0, 1, 3 and 4 pass and 2 is refused, so the default branch of first_fraction stands for
// basis 4 alone. The caller gives the error code and traits of its own function.
int amortisation_basis(double basis, int code, function_traits const& of) {
    int const b = whole_number(basis);
    if (b < 0 || b > 4 || b == 2)
        throw invalid_arg(code, error::error_num, of, "basis out of range");
    return b;
}

} // namespace

double sln::compute(double cost, double salvage, double life) const {
    // Only a life of 0 is refused, since it is the divisor.
    if (life == 0) throw invalid_arg(5181, error::error_divby0, traits, "life must not be 0");
    return (cost - salvage) / life;
}

double syd::compute(double cost, double salvage, double life, double per) const {
    if (salvage < 0)
        throw invalid_arg(5126, error::error_num, traits, "salvage must not be negative");
    if (life <= 0)
        throw invalid_arg(5127, error::error_num, traits, "life must not be 0 or negative");
    if (per <= 0)
        throw invalid_arg(5128, error::error_num, traits, "per must not be 0 or negative");
    // With per at most life the weight life - per + 1 is at least 1. For a life of 5 and 9000 to
    // depreciate, the weights 5 to 1 over their sum 15 give 3000, 2400, 1800, 1200 and 600.
    if (per > life)
        throw invalid_arg(5129, error::error_num, traits, "per must not be greater than life");
    return ((life - per + 1) * (cost - salvage) * 2) / (life * (life + 1));
}

double db::compute(double cost, double salvage, double life, double period,
                   defaults_to<12> month) const {
    if (cost < 0) throw invalid_arg(5052, error::error_num, traits, "cost must not be negative");
    if (salvage < 0)
        throw invalid_arg(5053, error::error_num, traits, "salvage must not be negative");
    if (life <= 0)
        throw invalid_arg(5054, error::error_num, traits, "life must not be negative or 0");
    if (period <= 0)
        throw invalid_arg(5055, error::error_num, traits, "period must not be negative or 0");
    // A period between 0 and 1 counts as the first and does not go through whole_number.
    long long const p = period < 1 ? 1 : whole_number(period);
    int const m = whole_number(month);
    if (m < 1 || m > 12) throw invalid_arg(5056, error::error_num, traits, "month out of range");
    // A first year of fewer than 12 months leaves the rest of a year over at the end, so one more
    // period than the life is allowed in that case.
    if ((m == 12 && p > life) || (m < 12 && p > life + 1))
        throw invalid_arg(5057, error::error_num, traits, "period out of range");
    // Must come before the rate, which divides by cost.
    if (cost == 0) return 0;
    // The rate is rounded to three decimals by adding 0.0005 and cutting. Cost 1000, salvage 100
    // and life 5 give 0.36904, hence 0.369; with month 6 the first period takes 184.5 and the
    // second 0.369 of the remaining 815.5, about 300.92.
    double const rate = std::trunc((1 - std::pow(salvage / cost, 1 / life) + 0.0005) * 1000) / 1000;
    double const first = ((rate * cost) * m) / 12;
    if (p == 1) return first;
    // The loop covers the full years only, up to the period asked for or the whole part of the
    // life; a period beyond the life is worked out after it from the total reached.
    double const n = life > static_cast<double>(p) ? static_cast<double>(p) : std::trunc(life);
    check_period_count(n);
    double total = first, d = first;
    for (long long k = 2; k <= static_cast<long long>(n); ++k) {
        d = (cost - total) * rate;
        total += d;
    }
    // The partial year after the end of the life.
    if (life < static_cast<double>(p)) return ((rate * (cost - total)) * (12 - m)) / 12;
    return d;
}

double ddb::compute(double cost, double salvage, double life, double period,
                    defaults_to<2> factor) const {
    if (cost < 0) throw invalid_arg(5058, error::error_num, traits, "cost must not be negative");
    if (salvage < 0)
        throw invalid_arg(5059, error::error_num, traits, "salvage must not be negative");
    if (life <= 0)
        throw invalid_arg(5060, error::error_num, traits, "life must not be negative or 0");
    if (period <= 0)
        throw invalid_arg(5061, error::error_num, traits, "period must not be negative or 0");
    // Raised before the comparison with life, so a period of 0.4 is checked and computed as period
    // 1. Other fractional periods are kept and reach the powers as they are.
    if (period < 1) period = 1;
    if (period > life)
        throw invalid_arg(5062, error::error_num, traits, "period must not be greater than life");
    if (factor <= 0)
        throw invalid_arg(5063, error::error_num, traits, "factor must not be negative or 0");
    return declining_balance_period(cost, salvage, life, period, factor);
}

double vdb::compute(double cost, double salvage, double life, double start_period,
                    double end_period, defaults_to<2> factor, defaults_to_false no_switch) const {
    if (cost < 0) throw invalid_arg(5139, error::error_num, traits, "cost must not be negative");
    if (salvage < 0)
        throw invalid_arg(5140, error::error_num, traits, "salvage must not be negative");
    if (life < 0) throw invalid_arg(5141, error::error_num, traits, "life must not be negative");
    if (start_period < 0)
        throw invalid_arg(5142, error::error_num, traits, "start_period must not be 0 or negative");
    if (start_period > life)
        throw invalid_arg(5143, error::error_num, traits,
                          "start_period must not be larger than life");
    if (end_period < start_period)
        throw invalid_arg(5182, error::error_num, traits,
                          "end_period must not be smaller than start_period");
    if (end_period > life)
        throw invalid_arg(5144, error::error_num, traits,
                          "end_period must not be larger than life");
    if (factor <= 0)
        throw invalid_arg(5145, error::error_num, traits, "factor must not be 0 or negative");
    // A life of 0 forces both periods to 0 through the checks above, so it ends here with #DIV/0!
    // before factor / life is formed. A cost of 0 gives the same error only for this empty stretch
    // at the end of the life.
    if (start_period == end_period && end_period == life) {
        if (cost == 0 || life == 0)
            throw invalid_arg(5146, error::error_divby0, traits, "internal error");
    } else if (life == 0) {
        throw invalid_arg(5147, error::error_num, traits, "life must not be 0");
    }
    if (no_switch.value) {
        // Each period from the one holding the start to the one holding the end, in
        // the part of it that lies between them.
        double const first = std::floor(start_period) + 1, last = std::ceil(end_period);
        // Happens when both periods are the same whole number: 2 and 2 give first 3 and last 2.
        if (first > last) return 0;
        check_period_count(last - first + 1);
        long long const count = static_cast<long long>(last - first) + 1;
        double sum = 0;
        for (long long k = 0; k < count; ++k) {
            double const i = first + static_cast<double>(k);
            // The overlap of period i, which runs from i - 1 to i, with the stretch asked for.
            // From 0.5 to 2.25 the parts are 0.5, 1 and 0.25.
            double const part = std::min(i, end_period) - std::max(i - 1, start_period);
            sum += declining_balance_period(cost, salvage, life, i, factor) * part;
        }
        return sum;
    }
    double s = start_period, e = end_period, straight_life = life;
    // A fractional start in the second half of the life moves the stretch back to begin at half
    // the life, its length unchanged: with life 10, 6.5 to 8 becomes 5 to 6.5. The end is moved
    // first because it needs the old start.
    if (s != std::floor(s) && factor > 1 && s >= life * 0.5) {
        e -= s - life * 0.5;
        s = life * 0.5;
        straight_life = life + 1;
    }
    // The first sum gives what is gone before the start; the second begins again from the book
    // value left, with the periods left for the straight line but the full life for the declining
    // rate. Cost 1000, salvage 0, life 5 and factor 2 from 1 to 3 give 400 before, then 240 + 144
    // = 384.
    double const before = switched_depreciation_sum(cost, salvage, life, straight_life, s, factor);
    return switched_depreciation_sum(cost - before, salvage, life, life - s, e - s, factor);
}

double amordegrc::compute(double cost, date_value date_purchased, date_value first_period,
                          double salvage, double period, double rate, double basis) const {
    if (first_period.value < date_purchased.value)
        throw invalid_arg(5009, error::error_num, traits,
                          "date_purchased must be earlier than first_period");
    if (salvage > cost)
        throw invalid_arg(5010, error::error_num, traits, "salvage must be smaller than cost");
    int const p = whole_number(period);
    if (p < 0) throw invalid_arg(5011, error::error_num, traits, "period must not be negative");
    // A rate below 0.5 means a life above 2, which keeps w below at 1 or more.
    if (rate <= 0 || rate >= 0.5)
        throw invalid_arg(5012, error::error_num, traits, "rate out of range");
    int const b = amortisation_basis(basis, 5013, traits);
    double const life = 1 / rate;
    double const coefficient = life <= 4 ? 1.5 : life <= 6 ? 2.0 : 2.5;
    double const fraction =
        first_fraction(date_purchased.value.boost_date(), first_period.value.boost_date(), b);
    double const first = (fraction * (rate * cost)) * coefficient;
    // The salvage acts only here, as a cap on the first amount; the later periods work from the
    // cost.
    double amount = std::min(first, cost - salvage);
    if (p == 0) return rounded(amount);
    // Period w takes half of what is left and later ones give 0. With cost 1000, salvage 100, rate
    // 0.2, coefficient 2 and half a first year, w is 3 and periods 0 to 4 give 200, 320, 192, 144
    // and 0.
    double const w = std::ceil(life) - 2;
    // The loop returns at index w at the latest, so a large period costs no more than w + 1
    // rounds.
    check_period_count(std::min(static_cast<double>(p), w + 1));
    double d = 0;
    for (long long i = 0; i < p; ++i) {
        double const k = static_cast<double>(i);
        if (k == w) return 0;
        // The total taken so far is rounded for the base alone; amount itself goes on unrounded.
        double const base = cost - rounded(amount);
        d = k == w - 1 ? base * 0.5 : (base * rate) * coefficient;
        amount += d;
    }
    return rounded(d);
}

double amorlinc::compute(double cost, date_value date_purchased, date_value first_period,
                         double salvage, double period, double rate, double basis) const {
    if (first_period.value < date_purchased.value)
        throw invalid_arg(5014, error::error_num, traits,
                          "date_purchased must be earlier than first_period");
    if (salvage > cost)
        throw invalid_arg(5015, error::error_num, traits, "salvage must be smaller than cost");
    if (salvage < 0)
        throw invalid_arg(5016, error::error_num, traits, "salvage must not be negative");
    int const p = whole_number(period);
    if (p < 0) throw invalid_arg(5017, error::error_num, traits, "period must not be negative");
    if (rate <= 0) throw invalid_arg(5018, error::error_num, traits, "rate must not be negative");
    int const b = amortisation_basis(basis, 5019, traits);
    // Never negative, since the checks leave cost at or above a salvage of at least 0. It is 0 for
    // a cost of 0.
    double const full = rate * cost;
    double const depreciable = cost - salvage;
    double const fraction =
        first_fraction(date_purchased.value.boost_date(), first_period.value.boost_date(), b);
    double const first = std::min(fraction * full, depreciable);
    if (p == 0) return first;
    // One full amount a period; once the rest is used up every later period gives 0,
    // and without a full amount every period gives the same.
    double const needed =
        full > 0 ? std::min<double>(p, std::ceil((depreciable - first) / full) + 2) : 1;
    // The bound reaches past the round that returns 0, so cutting a large period down to it does
    // not change the result.
    check_period_count(needed);
    double used = first;
    for (long long i = 0; i < static_cast<long long>(needed); ++i) {
        used += full;
        // Adding full back gives what was left before this period; nothing left means the schedule
        // ended earlier.
        if (depreciable - used + full <= 0) return 0;
    }
    if (depreciable - used > 0) return full;
    // The last paying period takes just the rest. Cost 1000, salvage 100, rate 0.3 and half a
    // first year give 150, 300, 300, 150 and then 0, together the 900 to depreciate.
    return full + (depreciable - used);
}

} // namespace Orvex::Spreadsheet::Expression::Financial
