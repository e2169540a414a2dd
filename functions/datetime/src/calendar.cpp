// Serial numbers of results, month steps and the conversions of date arguments.
#include "calendar.hpp"

#include <cmath>

namespace Orvex::Spreadsheet::Expression::DateTime {

double result_serial(long long days) {
    long long const serial = serial_of(days);
    if (serial < 0 || serial > last_serial) throw error_result(error::error_num);
    return static_cast<double>(serial);
}

// The result is not checked for range here: EOMONTH(1,-1) steps to 1899-12-01, day -30, and only
// the month end taken from it, 1899-12-31, is a valid serial number, 0.
long long add_months(long long days, long long months) {
    calendar_date const d = civil_of(days);
    calendar_date const r = shift_months(d, months, false);
    return day_count(r.year, r.month, r.day);
}

long long bounded_whole(double x, long long low, long long high, function_traits const& of,
                        int low_code, char const* low_text, int high_code, char const* high_text) {
    double const f = std::floor(x);
    // The comparisons are negated so that NaN fails here, before the cast below, which is
    // undefined for a value that long long cannot hold. x is floored already: -0.5 fails a low of
    // 0, 9999.9 passes a high of 9999.
    if (!(f >= static_cast<double>(low)))
        throw invalid_arg(low_code, error::error_num, of, low_text);
    if (!(f <= static_cast<double>(high)))
        throw invalid_arg(high_code, error::error_num, of, high_text);
    return static_cast<long long>(f);
}

void check_serial_number(double x, int code, function_traits const& of) {
    if (!(x >= 0))
        throw invalid_arg(code, error::error_num, of, "serial_number must not be negative");
    // x is compared unrounded: 2958465.5 fails, unless the caller floors it first as serial_day
    // does.
    if (!(x <= static_cast<double>(last_serial)))
        throw invalid_arg(code + 1, error::error_num, of,
                          "serial_number must not be greater than 2958465");
}

} // namespace Orvex::Spreadsheet::Expression::DateTime
