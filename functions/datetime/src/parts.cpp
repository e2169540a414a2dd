// DAY, MONTH, YEAR, HOUR, MINUTE, SECOND, WEEKDAY and WEEKNUM: the parts of a
// serial number.
#include "calendar.hpp"

#include <cmath>

namespace Orvex::Spreadsheet::Expression::DateTime {

namespace {

// The serial day number of a day, month or year argument, rounded down.
long long serial_day(double x, int code, function_traits const& of) {
    double const n = std::floor(x);
    check_serial_number(n, code, of);
    return static_cast<long long>(n);
}

// The time of day of a serial number in whole seconds, rounded to the nearest
// second; a time that rounds up to midnight is midnight.
long long day_second(double x, int code, function_traits const& of) {
    check_serial_number(x, code, of);
    double whole = 0;
    long long const s = std::llround(std::modf(x, &whole) * 86400);
    return s == 86400 ? 0 : s;
}

} // namespace

double day::compute(double serial_number) const {
    long long const n = serial_day(serial_number, 2006, traits);
    if (n == 0) return 0;
    return date_of_serial(n).day;
}

double month::compute(double serial_number) const {
    long long const n = serial_day(serial_number, 2016, traits);
    if (n == 0) return 1;
    return date_of_serial(n).month;
}

double year::compute(double serial_number) const {
    long long const n = serial_day(serial_number, 2029, traits);
    if (n == 0) return 1900;
    return static_cast<double>(date_of_serial(n).year);
}

double hour::compute(double serial_number) const {
    return static_cast<double>(day_second(serial_number, 2012, traits) / 3600);
}

double minute::compute(double serial_number) const {
    return static_cast<double>(day_second(serial_number, 2014, traits) / 60 % 60);
}

double second::compute(double serial_number) const {
    return static_cast<double>(day_second(serial_number, 2018, traits) % 60);
}

double weekday::compute(double serial_number, defaults_to<1> return_type) const {
    // The days of the week run on without a gap across the phantom day: serial 1
    // is a Sunday.
    long long const n = serial_day(serial_number, 2026, traits);
    int const w = day_of_week(n - 1);
    int const t = whole_number(return_type);
    if (t == 1) return w + 1;
    if (t == 2) return w == 0 ? 7 : w;
    if (t == 3) return w == 0 ? 6 : w - 1;
    // 11 to 17: the week begins on Monday to Sunday, that day 1.
    if (t >= 11 && t <= 17) return (w - (t - 10) % 7 + 7) % 7 + 1;
    throw invalid_arg(2028, error::error_num, traits, "return_type out of range");
}

double weeknum::compute(calendar_day serial_number, defaults_to<1> return_type) const {
    int const t = whole_number(return_type);
    long long const d = serial_number.days();
    if (t == 21) {
        // ISO 8601: weeks from Monday; a week belongs to the year of its Thursday.
        long long const thursday = d - (day_of_week(d) + 6) % 7 + 3;
        long long const first = day_count(civil_of(thursday).year, 1, 1);
        return static_cast<double>((thursday - first) / 7 + 1);
    }
    // The weekday that starts a week, 0 for Sunday: 1 Sunday, 2 Monday, 11 to 17
    // Monday to Sunday.
    int start;
    if (t == 1 || t == 2)
        start = t - 1;
    else if (t >= 11 && t <= 17)
        start = (t - 10) % 7;
    else
        throw invalid_arg(2034, error::error_num, traits, "argument returntype invalid");
    long long const first = day_count(civil_of(d).year, 1, 1);
    // The weekday of January 1, counted from the first day of the week.
    int const w1 = (day_of_week(first) + 7 - start) % 7;
    return static_cast<double>((d - first + w1) / 7 + 1);
}

} // namespace Orvex::Spreadsheet::Expression::DateTime
