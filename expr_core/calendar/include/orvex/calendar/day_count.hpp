// The calendar arithmetic that the value model, the number formats, the readers,
// the date functions and the financial ones share: day counts from 1899-12-31,
// the serial numbers of the 1900 date system with its phantom day, month lengths,
// month steps, and the day counts of the year-fraction bases (0 30/360 US, 1
// actual/actual, 2 actual/360, 3 actual/365, 4 30/360 European).
#pragma once

#include <boost/date_time/gregorian/gregorian_types.hpp>

namespace Orvex::Spreadsheet::Expression {

// The Gregorian calendar for any year.
bool is_leap_year(long long year);
int month_length(long long year, int month);

struct calendar_date {
    long long year;
    int month; // 1 to 12
    int day;   // 1 to 31
};

// x divided by y (y > 0), rounded towards minus infinity, and what remains (0 to y - 1).
constexpr long long floor_div(long long x, long long y) {
    return x >= 0 ? x / y : -((-x + y - 1) / y);
}
constexpr long long floor_mod(long long x, long long y) {
    return x - floor_div(x, y) * y;
}

// Days from 1899-12-31 to a date of the proleptic Gregorian calendar, exact in
// whole numbers for any year; the month and the day may lie beyond their ranges
// and carry over (month 13 is January of the next year, day 0 the last day of
// the month before).
long long day_count(long long year, long long month, long long day);
calendar_date civil_of(long long days);

// The 1900 date system counts a 29 February 1900 that never was: serial 60. The
// serial number of a day count: from 1900-03-01 on, one more than the count.
constexpr long long phantom_serial = 60;
constexpr long long serial_of(long long days) {
    return days >= phantom_serial ? days + 1 : days;
}
// The day count of a serial number; the phantom day stands for 1900-03-01.
constexpr long long days_of_serial(long long serial) {
    return serial > phantom_serial ? serial - 1 : serial;
}
// The date a serial number shows, the phantom day as 1900-02-29, and back.
calendar_date date_of_serial(long long serial);
long long serial_of_date(calendar_date d);

// The date `months` months away: the day of the month cut to the target month's
// length. With `month_ends_stick` (coupon schedules) a month's last day goes to
// the target month's last day; without (EDATE) it keeps its number.
calendar_date shift_months(calendar_date d, long long months, bool month_ends_stick);

// Basis 0 from s to e (s on or before e): a 31st start counts as the 30th, and so
// does the last day of February; a 31st end counts as the 30th when the start's
// own day is the 30th or 31st; both ends on the last day of February count alike.
int thirty_360_us_days(boost::gregorian::date s, boost::gregorian::date e);
// DAYS360 from a to b (in either order, as the dates show them, the phantom day
// as 1900-02-29): a 31st start counts as the 30th; under the US method (NASD)
// so does a start on the last day of February, and a 31st end counts as the
// 30th only when the start counts as the 30th; under the European method every
// 31st counts as the 30th.
long long days_360_between(calendar_date a, calendar_date b, bool european);
// Basis 4: every 31st counts as the 30th.
int thirty_360_european_days(boost::gregorian::date s, boost::gregorian::date e);
// Basis 1's year from s to e (s on or before e): within a year, 366 days when it
// holds a 29 February (the end on one included) or both lie in one leap year,
// else 365; over more than a year, the mean length of the years it touches.
double actual_year_length(boost::gregorian::date s, boost::gregorian::date e);
// The count of leap years from y1 to y2, both included.
long long leap_years(long long y1, long long y2);
// The days from s to e (s on or before e) by which the securities that count by
// months (ACCRINTM, INTRATE, PRICEDISC, RECEIVED) accrue: the actual days under
// bases 1 to 3; 30 days a month and the days of the month as they are under
// bases 0 and 4, less, under basis 0, the days February lacks when s lies in
// February and e in a later month of the same year.
int monthly_basis_days(boost::gregorian::date s, boost::gregorian::date e, int basis);
// The days of their year: 365 under basis 3, the length of d's year under basis 1,
// 360 under the others.
int annual_basis_days(boost::gregorian::date d, int basis);
// The 30-day count of the coupon functions from a coupon date p to a date s
// (p on or before s) under basis 0 or 4: a day from the 30th on, and a month's
// last day, count as the 30th. Under basis 0 a 31st s counts as the 31st when p
// lies in February or before its 30th, and s on the last day of February counts
// as that day; under basis 4 a 30th in February counts as February's last day.
int coupon_30_days(boost::gregorian::date p, boost::gregorian::date s, int basis);
// YEARFRAC: the years from s to e (either order) under a basis 0 to 4.
double year_fraction(boost::gregorian::date s, boost::gregorian::date e, int basis);

} // namespace Orvex::Spreadsheet::Expression
