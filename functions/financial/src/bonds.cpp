// Coupon dates (COUPDAYBS, COUPDAYS, COUPDAYSNC, COUPNCD, COUPNUM, COUPPCD) and
// coupon bonds (ACCRINT, PRICE, YIELD, DURATION, MDURATION).
#include "calendar.hpp"

#include <algorithm>

namespace Orvex::Spreadsheet::Expression::Financial {

namespace {

// The arguments of a coupon function, checked in order: settlement before
// maturity, frequency, basis; the codes follow one another from `code`.
struct coupon_arguments {
    date settlement;
    date maturity;
    int frequency;
    int basis;
};

coupon_arguments checked_coupon_arguments(date_value settlement, date_value maturity,
                                          double frequency, double basis, int code,
                                          function_traits const& of) {
    if (!(settlement.value < maturity.value))
        throw invalid_arg(code, error::error_num, of,
                          "settlement date must be earlier than maturity date");
    int const f = checked_frequency(frequency, code + 1, of);
    int const b = checked_basis(basis, code + 2, of);
    return {settlement.value.boost_date(), maturity.value.boost_date(), f, b};
}

// What a bond's price takes from its schedule, the same for every yield: the days
// from the previous coupon, the days to the next, the coupons left and the days of
// a period, all by the counts of the basis.
struct bond_schedule {
    double days_before;
    double days_to_next;
    double coupons;
    double period_days;
};

bond_schedule schedule_of(date settlement, date maturity, int frequency, int basis) {
    coupon_dates const c = find_coupons(settlement, maturity, frequency);
    double const period_days = basis == 1   ? days_between(c.previous, c.next)
                               : basis == 3 ? 365.0 / frequency
                                            : 360.0 / frequency;
    return {coupon_days_before(c, settlement, basis),
            coupon_days_to_next(c, settlement, basis, frequency), static_cast<double>(c.count),
            period_days};
}

// The clean price per 100 of face value; the coupons discounted as one geometric sum,
// the last one alone at simple interest.
double price_at(bond_schedule const& s, double rate, double yld, double redemption, int frequency) {
    double const coupon = 100 * rate / frequency;
    double const accrued = coupon * s.days_before / s.period_days;
    double const x = s.days_to_next / s.period_days;
    if (s.coupons == 1) return (redemption + coupon) / (1 + x * yld / frequency) - accrued;
    double const l = std::log1p(yld / frequency);
    double const n = s.coupons;
    double const sum =
        l == 0 ? coupon * n : coupon * std::exp(-x * l) * std::expm1(-n * l) / std::expm1(-l);
    return redemption * std::exp(-(n - 1 + x) * l) + sum - accrued;
}

// The Macaulay duration in years: the mean time to the flows of the bond, each
// weighted by its value discounted at the yield. The next flow lies what the
// period leaves after the days before away: a whole period from a coupon date,
// whatever the basis.
double macaulay_duration(bond_schedule const& s, double coupon, double yld, int frequency) {
    double const c = 100 * coupon / frequency;
    double const l = std::log1p(yld / frequency);
    double const x = 1 - s.days_before / s.period_days;
    double weighted = 0, value = 0;
    check_period_count(s.coupons);
    for (double k = 1; k <= s.coupons; ++k) {
        double const t = k - 1 + x;
        double const flow = (k == s.coupons ? c + 100 : c) * std::exp(-t * l);
        weighted += t * flow;
        value += flow;
    }
    return weighted / value / frequency;
}

} // namespace

// ---- Coupon dates ------------------------------------------------------------------

double coupdaybs::compute(date_value settlement, date_value maturity, double frequency,
                          defaults_to<0> basis) const {
    coupon_arguments const a =
        checked_coupon_arguments(settlement, maturity, frequency, basis, 5020, traits);
    return coupon_days_before(find_coupons(a.settlement, a.maturity, a.frequency), a.settlement,
                              a.basis);
}

double coupdays::compute(date_value settlement, date_value maturity, double frequency,
                         defaults_to<0> basis) const {
    coupon_arguments const a =
        checked_coupon_arguments(settlement, maturity, frequency, basis, 5023, traits);
    if (a.basis == 1) {
        coupon_dates const c = find_coupons(a.settlement, a.maturity, a.frequency);
        return days_between(c.previous, c.next);
    }
    return (a.basis == 3 ? 365.0 : 360.0) / a.frequency;
}

double coupdaysnc::compute(date_value settlement, date_value maturity, double frequency,
                           defaults_to<0> basis) const {
    coupon_arguments const a =
        checked_coupon_arguments(settlement, maturity, frequency, basis, 5026, traits);
    return coupon_days_to_next(find_coupons(a.settlement, a.maturity, a.frequency), a.settlement,
                               a.basis, a.frequency);
}

double coupncd::compute(date_value settlement, date_value maturity, double frequency,
                        defaults_to<0> basis) const {
    coupon_arguments const a =
        checked_coupon_arguments(settlement, maturity, frequency, basis, 5029, traits);
    return serial_day(find_coupons(a.settlement, a.maturity, a.frequency).next);
}

double coupnum::compute(date_value settlement, date_value maturity, double frequency,
                        defaults_to<0> basis) const {
    coupon_arguments const a =
        checked_coupon_arguments(settlement, maturity, frequency, basis, 5032, traits);
    return find_coupons(a.settlement, a.maturity, a.frequency).count;
}

double couppcd::compute(date_value settlement, date_value maturity, double frequency,
                        defaults_to<0> basis) const {
    coupon_arguments const a =
        checked_coupon_arguments(settlement, maturity, frequency, basis, 5035, traits);
    return serial_day(find_coupons(a.settlement, a.maturity, a.frequency).previous);
}

// ---- Coupon bonds ------------------------------------------------------------------

// The first interest date does not move the count: what accrues from the issue to
// the settlement is the same whenever the coupons fall.
double accrint::compute(date_value issue, date_value, date_value settlement, double rate,
                        defaults_to<1000> par, double frequency, defaults_to<0> basis) const {
    if (!(issue.value.c_int() < settlement.value.c_int()))
        throw invalid_arg(5000, error::error_num, traits,
                          "issue date must be earlier than settlement date");
    if (rate <= 0)
        throw invalid_arg(5001, error::error_num, traits, "rate must not be 0 or negative");
    if (par <= 0)
        throw invalid_arg(5002, error::error_num, traits, "par must not be 0 or negative");
    checked_frequency(frequency, 5003, traits);
    int const b = checked_basis(basis, 5004, traits);
    // From the issue to the settlement, as ACCRINTM counts to the maturity.
    date const i = issue.value.boost_date(), s = settlement.value.boost_date();
    return par * rate * monthly_basis_days(i, s, b) / annual_basis_days(i, b);
}

double price::compute(date_value settlement, date_value maturity, double rate, double yld,
                      double redemption, double frequency, defaults_to<0> basis) const {
    if (!(settlement.value < maturity.value))
        throw invalid_arg(5104, error::error_num, traits,
                          "settlement must not be equal or greater than maturity");
    if (rate < 0) throw invalid_arg(5105, error::error_num, traits, "rate must not be negative");
    if (yld < 0) throw invalid_arg(5106, error::error_num, traits, "yld must not be negative");
    if (redemption <= 0)
        throw invalid_arg(5107, error::error_num, traits, "redemption must not be 0 or negative");
    int const f = checked_frequency(frequency, 5108, traits);
    int const b = checked_basis(basis, 5109, traits);
    bond_schedule const s =
        schedule_of(settlement.value.boost_date(), maturity.value.boost_date(), f, b);
    return price_at(s, rate, yld, redemption, f);
}

double yield::compute(date_value settlement, date_value maturity, double rate, double pr,
                      double redemption, double frequency, defaults_to<0> basis) const {
    if (!(settlement.value < maturity.value))
        throw invalid_arg(5156, error::error_num, traits,
                          "settlement must not be equal or greater than maturity");
    if (rate < 0) throw invalid_arg(5157, error::error_num, traits, "rate must not be negative");
    if (pr <= 0) throw invalid_arg(5158, error::error_num, traits, "pr must not be 0 or negative");
    if (redemption <= 0)
        throw invalid_arg(5159, error::error_num, traits, "redemption must not be 0 or negative");
    int const f = checked_frequency(frequency, 5160, traits);
    int const b = checked_basis(basis, 5161, traits);
    date const s = settlement.value.boost_date(), m = maturity.value.boost_date();
    bond_schedule const schedule = schedule_of(s, m, f, b);
    if (schedule.coupons <= 1) {
        // One coupon left: the closed form.
        double const period_days = schedule.period_days;
        double const j = (schedule.days_before / period_days) * rate / f;
        return ((redemption / 100 + rate / f) - pr / 100 - j) / (pr / 100 + j) * f * period_days /
               schedule.days_to_next;
    }
    auto difference = [&](double g) { return price_at(schedule, rate, g, redemption, f) - pr; };
    double const start = rate == 0 ? 0.1 : rate;
    double y = bracket_search(start, {1e-10, 1000, true, false}, difference);
    // Where the search misses, a yield below 0 included: the yield where the price
    // crosses pr nearest the start, over the yields above -frequency.
    if (!(y > -f) || !holds(difference(y), pr))
        y = f * root_by_scan(start / f, [&](double r) { return difference(f * r); });
    if (!(y > -f) || !holds(difference(y), pr))
        throw invalid_arg(5162, error::error_num, traits, "YIELD does not converge");
    return y;
}

double duration::compute(date_value settlement, date_value maturity, double coupon, double yld,
                         double frequency, defaults_to<0> basis) const {
    if (!(settlement.value < maturity.value))
        throw invalid_arg(5072, error::error_num, traits,
                          "settlement must be earlier than maturity");
    if (coupon < 0)
        throw invalid_arg(5073, error::error_num, traits, "coupon must not be negative");
    if (yld < 0) throw invalid_arg(5074, error::error_num, traits, "yld must not be negative");
    int const f = checked_frequency(frequency, 5075, traits);
    int const b = checked_basis(basis, 5076, traits);
    bond_schedule const s =
        schedule_of(settlement.value.boost_date(), maturity.value.boost_date(), f, b);
    return macaulay_duration(s, coupon, yld, f);
}

double mduration::compute(date_value settlement, date_value maturity, double rate, double yld,
                          double frequency, defaults_to<0> basis) const {
    if (!(settlement.value < maturity.value))
        throw invalid_arg(5088, error::error_num, traits,
                          "settlement must not be equal or greater than maturity");
    if (rate < 0) throw invalid_arg(5089, error::error_num, traits, "rate must not be negative");
    if (yld < 0) throw invalid_arg(5090, error::error_num, traits, "yld must not be negative");
    int const f = checked_frequency(frequency, 5091, traits);
    int const b = checked_basis(basis, 5092, traits);
    bond_schedule const s =
        schedule_of(settlement.value.boost_date(), maturity.value.boost_date(), f, b);
    return macaulay_duration(s, rate, yld, f) / (1 + yld / f);
}

} // namespace Orvex::Spreadsheet::Expression::Financial
