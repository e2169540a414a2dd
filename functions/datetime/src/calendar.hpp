// What the date functions share beyond the calendar of day_count.hpp: the
// bounds of serial numbers and the checks of their arguments.
#pragma once

#include <orvex/calendar/day_count.hpp>
#include <orvex/functions/datetime.hpp>

namespace Orvex::Spreadsheet::Expression::DateTime {

// The last serial number, 9999-12-31.
constexpr long long last_serial = datetime::last_serial_day;

// 0 = Sunday to 6 = Saturday.
inline int day_of_week(long long days) {
    return static_cast<int>(floor_mod(days, 7));
}

// The serial number of a result date; #NUM! before 1899-12-31 or after 9999-12-31.
double result_serial(long long days);

// The date `months` months away, on the same day of the month cut to the target
// month's length.
long long add_months(long long days, long long months);

// x rounded down; below `low` or above `high` the function of the traits fails with the
// invalid argument of that side (#NUM!). A value that is no number counts as below.
long long bounded_whole(double x, long long low, long long high, function_traits const& of,
                        int low_code, char const* low_text, int high_code, char const* high_text);

// A serial number argument of the functions that take one apart: x must lie within
// 0 and the last serial number, else the code (below) or the code + 1 (above),
// "name: serial_number must not be negative" or "... greater than 2958465".
void check_serial_number(double x, int code, function_traits const& of);

} // namespace Orvex::Spreadsheet::Expression::DateTime
