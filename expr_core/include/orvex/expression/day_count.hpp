// The calendar arithmetic that the date functions and the financial ones share:
// month lengths, month steps, and the day counts of the year-fraction bases (0
// 30/360 US, 1 actual/actual, 2 actual/360, 3 actual/365, 4 30/360 European).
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

// The date `months` months away: the day of the month cut to the target month's
// length. With `month_ends_stick` (coupon schedules) a month's last day goes to
// the target month's last day; without (EDATE) it keeps its number.
calendar_date shift_months(calendar_date d, long long months, bool month_ends_stick);

// Basis 0 from s to e (s on or before e): a 31st start counts as the 30th, and so
// does the last day of February; a 31st end counts as the 30th when the start's
// own day is the 30th or 31st; both ends on the last day of February count alike.
int thirty_360_us_days(boost::gregorian::date s, boost::gregorian::date e);
// Basis 4: every 31st counts as the 30th.
int thirty_360_european_days(boost::gregorian::date s, boost::gregorian::date e);
// Basis 1's year from s to e (s on or before e): within a year, 366 days when it
// holds a 29 February (the end on one included) or both lie in one leap year,
// else 365; over more than a year, the mean length of the years it touches.
double actual_year_length(boost::gregorian::date s, boost::gregorian::date e);
// YEARFRAC: the years from s to e (either order) under a basis 0 to 4.
double year_fraction(boost::gregorian::date s, boost::gregorian::date e, int basis);

} // namespace Orvex::Spreadsheet::Expression
