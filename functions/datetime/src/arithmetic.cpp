// DATEDIF, DAYS360, EDATE, EOMONTH and YEARFRAC: differences of dates and dates
// some months away.
#include "calendar.hpp"

#include <orvex/calendar/day_count.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace Orvex::Spreadsheet::Expression::DateTime {

namespace {

// ASCII letters compared without regard to case, whatever the process's locale.
bool same_text_ignoring_case(std::string const& text, char const* lower) {
    std::size_t i = 0;
    for (; i < text.size() && lower[i]; ++i) {
        char const ch =
            text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (ch != lower[i]) return false;
    }
    return i == text.size() && !lower[i];
}

// The day count of a date in a year, its day cut to the month's length.
long long clipped_day(long long year, int month, int day) {
    return day_count(year, month, std::min(day, month_length(year, month)));
}

// Whole months from s to e (s before e): the month before e's counts when e's day
// of the month lies before s's.
long long whole_months(long long s, long long e) {
    calendar_date const a = civil_of(s), b = civil_of(e);
    return (b.year - a.year) * 12 + b.month - a.month - (b.day < a.day);
}

// The date DAYS360 counts from: day 0 as 1899-12-30, as the established programs count it
// (a 30th, where 1899-12-31 would be a 31st at the end).
calendar_date day_360_date(long long serial) {
    return serial == 0 ? calendar_date{1899, 12, 30} : date_of_serial(serial);
}

// A count of months, cut toward zero.
int month_count(double months) {
    return whole_number(std::trunc(months));
}

boost::gregorian::date gregorian_of(long long days) {
    calendar_date const d = civil_of(days);
    return boost::gregorian::date(static_cast<unsigned short>(d.year),
                                  static_cast<unsigned short>(d.month),
                                  static_cast<unsigned short>(d.day));
}

} // namespace

double datedif::compute(calendar_day start_date, calendar_day end_date, text_argument unit) const {
    long long const s = start_date.days(), e = end_date.days();
    if (e < s) throw invalid_arg(2032, error::error_num, traits, "start_date after end_date");
    calendar_date const a = civil_of(s), b = civil_of(e);
    std::string const& u = unit.text;
    if (same_text_ignoring_case(u, "y")) {
        if (b.year <= a.year) return 0;
        bool const short_of_a_year = b.month < a.month || (b.month == a.month && b.day < a.day);
        return static_cast<double>(b.year - a.year - short_of_a_year);
    }
    if (same_text_ignoring_case(u, "m")) return static_cast<double>(whole_months(s, e));
    if (same_text_ignoring_case(u, "d")) return static_cast<double>(e - s);
    if (same_text_ignoring_case(u, "md")) {
        int days = b.day - a.day;
        // The length of the month before the end date's month.
        if (days < 0) days += civil_of(day_count(b.year, b.month, 0)).day;
        return days;
    }
    if (same_text_ignoring_case(u, "ym"))
        return static_cast<double>(floor_mod(b.month - a.month - (b.day < a.day), 12));
    if (same_text_ignoring_case(u, "yd")) {
        // The days from the start to the end's day and month in the start's year,
        // or in the year after when that lies before the start; a 29 February
        // becomes the 28th in a year without one.
        long long const t = clipped_day(a.year, b.month, b.day);
        if (t >= s) return static_cast<double>(t - s);
        return static_cast<double>(clipped_day(a.year + 1, b.month, b.day) - s);
    }
    throw invalid_arg(2031, error::error_num, traits, "argument unit invalid");
}

double days360::compute(double start_date, double end_date, defaults_to_false european) const {
    long long const s =
        bounded_whole(start_date, 0, last_serial, traits, 2008, "start date must not be negative",
                      2009, "start date must not be greater than 2958465");
    long long const e =
        bounded_whole(end_date, 0, last_serial, traits, 2010, "end date must not be negative", 2011,
                      "end date must not be greater than 2958465");
    return static_cast<double>(days_360_between(day_360_date(s), day_360_date(e), european.value));
}

double edate::compute(calendar_day start_date, double months) const {
    return result_serial(add_months(start_date.days(), month_count(months)));
}

double eomonth::compute(calendar_day start_date, double months) const {
    calendar_date const r = civil_of(add_months(start_date.days(), month_count(months)));
    return result_serial(day_count(r.year, r.month, month_length(r.year, r.month)));
}

double yearfrac::compute(calendar_day start_date, calendar_day end_date,
                         defaults_to<0> basis) const {
    int const b = whole_number(basis);
    if (b < 0 || b > 4)
        throw invalid_arg(2033, error::error_num, traits, "argument basis out of range");
    return year_fraction(gregorian_of(start_date.days()), gregorian_of(end_date.days()), b);
}

} // namespace Orvex::Spreadsheet::Expression::DateTime
