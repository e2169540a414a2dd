/*
 * Converts dates to whole day counts and back, and measures the time between two dates under the
 * day-count bases. Serial numbers pass through the day count: serial_of_date and date_of_serial
 * settle the phantom day themselves and leave other dates to day_count and civil_of. The 30-day
 * counts share one formula, 360 days a year and 30 a month, and differ in their adjustments at
 * month ends. year_fraction orders its dates, then picks a count and a year length by basis.
 */
#include <orvex/calendar/day_count.hpp>

#include <algorithm>
#include <utility>

namespace Orvex::Spreadsheet::Expression {

namespace {

using boost::gregorian::date;

bool is_leap(int year) {
    return is_leap_year(year);
}

bool last_of_february(date d) {
    return d.month() == 2 && d.day() == month_length(d.year(), 2);
}

int days_360(int y1, int m1, int d1, int y2, int m2, int d2) {
    return (y2 - y1) * 360 + (m2 - m1) * 30 + d2 - d1;
}

// Whether e lies at most a year after s by its year, month and day.
bool within_a_year(date s, date e) {
    if (s.year() == e.year()) return true;
    return s.year() + 1 == e.year() &&
           (s.month() > e.month() || (s.month() == e.month() && s.day() >= e.day()));
}

// Days from 1970-01-01 to 1899-12-31.
constexpr long long day_zero = -25568;

// Days from 1970-01-01 to a date of a month 1 to 12 (proleptic Gregorian, eras of
// 400 years).
long long days_from_epoch(long long y, int m, int d) {
    // January and February count in the year before, so a leap day comes last in the counted year
    // and shifts no later month.
    y -= m <= 2;
    long long const era = floor_div(y, 400);
    long long const yoe = y - era * 400;
    // Days since 1 March; 153/5 follows the month lengths from there: April gives 155 / 5 = 31,
    // February 1685 / 5 = 337.
    long long const doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    long long const doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

} // namespace

// Only the month is normalised; the day is added to the count of the month's first, so it carries
// by itself.
long long day_count(long long year, long long month, long long day) {
    long long const index = year * 12 + (month - 1);
    long long const y = floor_div(index, 12);
    int const m = static_cast<int>(floor_mod(index, 12)) + 1;
    return days_from_epoch(y, m, 1) + (day - 1) - day_zero;
}

calendar_date civil_of(long long days) {
    long long const z = days + day_zero + 719468;
    long long const era = floor_div(z, 146097);
    long long const doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. On an era's final day 146096 - 100 + 4 - 1 =
    // 145999 gives year 399; without the last term it would be 400.
    long long const yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long const doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long const mp = (5 * doy + 2) / 153;
    int const d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    int const m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2), m, d};
}

calendar_date date_of_serial(long long serial) {
    if (serial == phantom_serial) return {1900, 2, 29};
    return civil_of(days_of_serial(serial));
}

// The phantom day is caught first, since day_count would carry it over to 1 March, serial 61.
long long serial_of_date(calendar_date d) {
    if (d.year == 1900 && d.month == 2 && d.day == 29) return phantom_serial;
    return serial_of(day_count(d.year, d.month, d.day));
}

long long leap_years(long long y1, long long y2) {
    auto upto = [](long long y) { return y / 4 - y / 100 + y / 400; };
    return upto(y2) - upto(y1 - 1);
}

bool is_leap_year(long long year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int month_length(long long year, int month) {
    static int const lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : lengths[month - 1];
}

calendar_date shift_months(calendar_date d, long long months, bool month_ends_stick) {
    long long const index = d.year * 12 + (d.month - 1) + months;
    long long const year = index >= 0 ? index / 12 : -((-index + 11) / 12);
    int const month = static_cast<int>(index - year * 12) + 1;
    int const last = month_length(year, month);
    // 2007-02-28 moved by one month becomes 2007-03-31 when month ends stick, 2007-03-28
    // otherwise.
    bool const to_last = month_ends_stick && d.day == month_length(d.year, d.month);
    return {year, month, to_last ? last : std::min(d.day, last)};
}

// The first case that fits decides, on the days as given. 2007-02-28 to 2007-03-31 meets only the
// last, so the end stays 31 and the count is 30 + 31 - 30 = 31.
int thirty_360_us_days(date s, date e) {
    int d1 = s.day(), d2 = e.day();
    if (d1 == 31 && d2 == 31) {
        d1 = d2 = 30;
    } else if (d1 == 31) {
        d1 = 30;
    } else if (d1 == 30 && d2 == 31) {
        d2 = 30;
    } else if (last_of_february(s) && last_of_february(e)) {
        d1 = d2 = 30;
    } else if (last_of_february(s)) {
        d1 = 30;
    }
    return days_360(s.year(), s.month(), d1, e.year(), e.month(), d2);
}

long long days_360_between(calendar_date a, calendar_date b, bool european) {
    // February of 1900 has the phantom 29th.
    int const february = a.year == 1900 ? 29 : month_length(a.year, 2);
    // The start is adjusted first because the end's US test reads the adjusted day.
    if (a.day == 31 || (!european && a.month == 2 && a.day == february)) a.day = 30;
    if (b.day == 31 && (european || a.day == 30)) b.day = 30;
    return (b.year - a.year) * 360 + (b.month - a.month) * 30 + b.day - a.day;
}

int thirty_360_european_days(date s, date e) {
    return days_360(s.year(), s.month(), std::min<int>(s.day(), 30), e.year(), e.month(),
                    std::min<int>(e.day(), 30));
}

double actual_year_length(date s, date e) {
    int const y1 = s.year(), y2 = e.year();
    if (within_a_year(s, e)) {
        if (y1 == y2) return is_leap(y1) ? 366 : 365;
        bool const leap_day = (is_leap(y1) && s < date(s.year(), 3, 1)) ||
                              (is_leap(y2) && (e >= date(e.year(), 3, 1) || last_of_february(e)));
        return leap_day ? 366 : 365;
    }
    // 2007-01-01 to 2009-01-01 touches three years with one leap day: 1096 / 3 days.
    long long const years = y2 - y1 + 1;
    long long const days = 365 * years + leap_years(y1, y2);
    return static_cast<double>(days) / static_cast<double>(years);
}

int monthly_basis_days(date s, date e, int basis) {
    if (basis != 0 && basis != 4) return static_cast<int>((e - s).days());
    int const months = (e.year() - s.year()) * 12 + e.month() - s.month();
    int days = months * 30 + e.day() - s.day();
    if (basis == 0 && s.month() == 2 && e.month() != 2 && s.year() == e.year())
        days -= 30 - month_length(s.year(), 2);
    return days;
}

int annual_basis_days(date d, int basis) {
    if (basis == 1) return is_leap(d.year()) ? 366 : 365;
    return basis == 3 ? 365 : 360;
}

int coupon_30_days(date p, date s, int basis) {
    auto day_of = [](date d) {
        int const day = d.day();
        return day >= 30 || day == month_length(d.year(), d.month()) ? 30 : day;
    };
    int from = day_of(p), until = day_of(s);
    if (basis == 0) {
        // A 31st is tested against the start after day_of, so a start on the 31st counts as 30
        // here.
        if ((p.month() == 2 || from < 30) && s.day() == 31)
            until = 31;
        else if (last_of_february(s))
            until = s.day();
    } else {
        if (p.month() == 2 && from == 30) from = month_length(p.year(), 2);
        if (s.month() == 2 && until == 30) until = month_length(s.year(), 2);
    }
    // Under basis 0 a coupon date and s both on 2007-02-28 give 28 - 30 = -2, which is raised to
    // 0.
    return std::max(0, days_360(p.year(), p.month(), from, s.year(), s.month(), until));
}

double year_fraction(date s, date e, int basis) {
    // The counts below need s on or before e; swapping also keeps the result from being negative.
    if (e < s) std::swap(s, e);
    double const days = static_cast<double>((e - s).days());
    switch (basis) {
    case 0:
        return thirty_360_us_days(s, e) / 360.0;
    case 1:
        return days == 0 ? 0 : days / actual_year_length(s, e);
    case 2:
        return days / 360;
    case 3:
        return days / 365;
    default:
        return thirty_360_european_days(s, e) / 360.0;
    }
}

} // namespace Orvex::Spreadsheet::Expression
