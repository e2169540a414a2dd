// The civil calendar in whole numbers and the conversions of date arguments.
#include "calendar.hpp"

#include <cmath>
#include <string>

namespace Orvex::Spreadsheet::Expression::DateTime {

namespace {

// Days from 1970-01-01 to 1899-12-31.
constexpr long long day_zero = -25568;

// Days from 1970-01-01 to a date of a month 1 to 12 (proleptic Gregorian, eras of
// 400 years).
long long days_from_epoch(long long y, int m, int d) {
    y -= m <= 2;
    long long const era = floor_div(y, 400);
    long long const yoe = y - era * 400;
    long long const doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    long long const doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

} // namespace

long long day_count(long long year, long long month, long long day) {
    long long const index = year * 12 + (month - 1);
    long long const y = floor_div(index, 12);
    int const m = static_cast<int>(floor_mod(index, 12)) + 1;
    return days_from_epoch(y, m, 1) + (day - 1) - day_zero;
}

civil_date civil_of(long long days) {
    long long const z = days + day_zero + 719468;
    long long const era = floor_div(z, 146097);
    long long const doe = z - era * 146097;
    long long const yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long const doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long const mp = (5 * doy + 2) / 153;
    int const d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    int const m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2), m, d};
}

double result_serial(long long days) {
    long long const serial = serial_of(days);
    if (serial < 0 || serial > last_serial) throw error_result(error::error_num);
    return static_cast<double>(serial);
}

long long add_months(long long days, long long months) {
    civil_date const d = civil_of(days);
    calendar_date const r = shift_months({d.year, d.month, d.day}, months, false);
    return day_count(r.year, r.month, r.day);
}

long long bounded_whole(double x, long long low, long long high, int low_code,
                        char const* low_message, int high_code, char const* high_message) {
    double const f = std::floor(x);
    if (!(f >= static_cast<double>(low)))
        throw invalid_arg(low_code, error::error_num, low_message);
    if (!(f <= static_cast<double>(high)))
        throw invalid_arg(high_code, error::error_num, high_message);
    return static_cast<long long>(f);
}

void check_serial_number(double x, int code, char const* name) {
    if (!(x >= 0))
        throw invalid_arg(code, error::error_num,
                          std::string(name) + ": serial_number must not be negative");
    if (!(x <= static_cast<double>(last_serial)))
        throw invalid_arg(code + 1, error::error_num,
                          std::string(name) + ": serial_number must not be greater than 2958465");
}

calendar_day date_argument(expression const& value) {
    // The value model reads numbers by their whole part; a negative fraction is
    // no date either.
    if (typeid(value) == typeid(number) && !(static_cast<number const&>(value).c_double() >= 0))
        throw_bad_cast();
    boost::gregorian::date const d = xpr<datetime>(value).boost_date();
    return {day_count(d.year(), d.month(), d.day())};
}

} // namespace Orvex::Spreadsheet::Expression::DateTime
