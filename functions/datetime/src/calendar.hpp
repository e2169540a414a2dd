// The civil calendar under the date functions: dates as counts of days from
// 1899-12-31 in the proleptic Gregorian calendar, exact in whole numbers for any
// year, and the serial numbers of the 1900 date system with its phantom day.
#pragma once

#include <orvex/expression/day_count.hpp>
#include <orvex/functions/datetime.hpp>

namespace Orvex::Spreadsheet::Expression::DateTime {

struct civil_date {
    long long year;
    int month; // 1 to 12
    int day;   // 1 to 31
};

// The last serial number, 9999-12-31.
constexpr long long last_serial = 2958465;

// x divided by y (y > 0), rounded towards minus infinity, and what remains (0 to y - 1).
constexpr long long floor_div(long long x, long long y) {
    return x >= 0 ? x / y : -((-x + y - 1) / y);
}
constexpr long long floor_mod(long long x, long long y) {
    return x - floor_div(x, y) * y;
}

// Days from 1899-12-31 to the date; the month and the day may lie beyond their
// ranges and carry over (month 13 is January of the next year, day 0 the last
// day of the month before).
long long day_count(long long year, long long month, long long day);
civil_date civil_of(long long days);

// 0 = Sunday to 6 = Saturday.
inline int day_of_week(long long days) {
    return static_cast<int>(floor_mod(days, 7));
}

// The serial number of a date: from 1900-03-01 on, one more than its day count.
constexpr long long serial_of(long long days) {
    return days >= 60 ? days + 1 : days;
}
// The day count of a serial day number; the phantom day 60 stands for 1900-03-01.
constexpr long long days_of_serial(long long serial) {
    return serial > 60 ? serial - 1 : serial;
}

// The serial number of a result date; #NUM! before 1899-12-31 or after 9999-12-31.
double result_serial(long long days);

// The date `months` months away, on the same day of the month cut to the target
// month's length.
long long add_months(long long days, long long months);

// x rounded down; below `low` or above `high` it fails with the invalid argument
// of that side (#NUM!). A value that is no number counts as below.
long long bounded_whole(double x, long long low, long long high, int low_code,
                        char const* low_message, int high_code, char const* high_message);

// A serial number argument of the functions that take one apart: x must lie within
// 0 and the last serial number, else the code (below) or the code + 1 (above),
// "name: serial_number must not be negative" or "... greater than 2958465".
void check_serial_number(double x, int code, char const* name);

} // namespace Orvex::Spreadsheet::Expression::DateTime
