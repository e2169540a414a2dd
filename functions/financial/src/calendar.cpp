// Checks shared by the financial functions, the calendar of coupon dates and the
// day counts of the bases.
#include "calendar.hpp"

#include <algorithm>

namespace Orvex::Spreadsheet::Expression::Financial {

int checked_frequency(double frequency, int code, function_traits const& of) {
    int const f = whole_number(frequency);
    if (f != 1 && f != 2 && f != 4)
        throw invalid_arg(code, error::error_num, of, "frequency out of range");
    return f;
}

int checked_basis(double basis, int code, function_traits const& of) {
    int const b = whole_number(basis);
    // Rounding down comes first, so 4.9 passes as 4 while -0.5 becomes -1 and fails.
    if (b < 0 || b > 4) throw invalid_arg(code, error::error_num, of, "basis out of range");
    return b;
}

void check_period_count(double count) {
    // Negated so that a NaN count is refused too; exactly a million still passes.
    if (!(count <= period_limit))
        throw invalid_arg(5171, error::error_num,
                          "check_period_count: more than a million periods to count");
}

double growth_minus_one(double rate, double n) {
    // Forming 1 + rate would round away the low digits of a small rate. log1p needs a rate above
    // -1, so the others go through pow.
    if (rate > -1) return std::expm1(n * std::log1p(rate));
    return std::pow(1 + rate, n) - 1;
}

double growth(double rate, double n) {
    if (rate > -1) return std::exp(n * std::log1p(rate));
    return std::pow(1 + rate, n);
}

namespace {

// Day 0, so that 1 January 1900 counts as day 1 before serial_of maps it.
date const day_zero(1899, 12, 31);

} // namespace

int days_between(date d1, date d2) {
    return static_cast<int>((d2 - d1).days());
}

date shift_months(date base, long months) {
    calendar_date const r =
        Expression::shift_months({base.year(), base.month(), base.day()}, months, true);
    // Checked before the date is built, since boost's own range error would not carry this code.
    if (r.year < 1400 || r.year > 9999)
        throw invalid_arg(5172, error::error_num, "shift_months: date out of range");
    return date(static_cast<unsigned short>(r.year), static_cast<unsigned short>(r.month),
                static_cast<unsigned short>(r.day));
}

int serial_day(date d) {
    return static_cast<int>(serial_of(days_between(day_zero, d)));
}

coupon_dates find_coupons(date settlement, date maturity, int frequency) {
    int const step = 12 / frequency;
    long const months =
        (maturity.year() - settlement.year()) * 12L + (maturity.month() - settlement.month());
    long count = std::max(0L, months / step);
    // Counted from the maturity each time: 30 August less 6 months is cut to 28 February, and
    // stepping on from there would land on 31 August.
    date previous = shift_months(maturity, -count * step);
    // Whole months ignore the day. Settling 10 January 2024 for 15 July 2025 at frequency 2 gives
    // 18 / 6 = 3 and 15 January, too late, so count becomes 4 and previous 15 July 2023. A coupon
    // on the settlement day stays previous.
    if (previous > settlement) {
        ++count;
        previous = shift_months(maturity, -count * step);
    }
    return {previous, shift_months(maturity, -(count - 1) * step), static_cast<int>(count)};
}

double coupon_days_before(coupon_dates const& c, date settlement, int basis) {
    if (basis == 0 || basis == 4) return coupon_30_days(c.previous, settlement, basis);
    return days_between(c.previous, settlement);
}

double coupon_days_to_next(coupon_dates const& c, date settlement, int basis, int frequency) {
    // The 30-day bases: what the period leaves after the days before.
    if (basis == 0 || basis == 4)
        return 360.0 / frequency - coupon_days_before(c, settlement, basis);
    // Actual days, so for bases 2 and 3 the two counts need not add up to the nominal period.
    return days_between(settlement, c.next);
}

} // namespace Orvex::Spreadsheet::Expression::Financial
