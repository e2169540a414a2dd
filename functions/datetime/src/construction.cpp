// DATE, DATEVALUE, TIME, TIMEVALUE, NOW and TODAY: serial numbers from parts,
// from texts and from the clock.
#include "calendar.hpp"

#include <orvex/calendar/date_text.hpp>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cmath>
#include <string>

namespace Orvex::Spreadsheet::Expression::DateTime {

namespace {

constexpr long long day_seconds = 86400;

// ---- Texts -------------------------------------------------------------------------

// What a date or time text shows; "bad cast" for any other text.
date_time_text text_shown(std::string const& text) {
    date_time_text shown;
    if (!read_date_time(text, shown)) throw_bad_cast();
    return shown;
}

// ---- The clock ---------------------------------------------------------------------

// The local date and time of the workbook's clock; #N/A when it has none or fails.
boost::posix_time::ptime clock_time(context& c) {
    local_clock const& clock = c.get_clock();
    if (!clock) throw error_result(error::error_na);
    boost::posix_time::ptime t;
    try {
        t = clock();
    } catch (...) {
        throw error_result(error::error_na);
    }
    if (t.is_special()) throw error_result(error::error_na);
    return t;
}

double clock_day(boost::posix_time::ptime const& t) {
    boost::gregorian::date const d = t.date();
    return result_serial(day_count(d.year(), d.month(), d.day()));
}

} // namespace

double date::compute(double year, double month, double day) const {
    long long y = bounded_whole(year, 0, 9999, traits, 2000, "year must not be negative", 2001,
                                "year must not be greater than 9999");
    if (y < 1900) y += 1900;
    long long const m = whole_number(month);
    long long const d = whole_number(day);
    long long serial = day_count(y, m, d) + 1;
    if (serial > last_serial)
        throw invalid_arg(2003, error::error_num, traits,
                          "dates after 9999-12-31 are not supported");
    // January and February 1900 count from 1899-12-31, so that the phantom
    // 1900-02-29 has a number; the month as written decides.
    if (12 * y + m < 22803) --serial;
    if (serial < 0)
        throw invalid_arg(2002, error::error_num, traits,
                          "dates before 1900-01-00 are not supported");
    return static_cast<double>(serial);
}

double datevalue::compute(text_argument date_text) const {
    // The date counts, a time after it does not; a time alone is no date.
    date_time_text const shown = text_shown(date_text.text);
    if (!shown.has_date) throw_bad_cast();
    long long const serial = serial_of_date(shown.date);
    if (serial < 0)
        throw invalid_arg(2004, error::error_value, traits,
                          "dates before 1900-01-00 are not supported");
    if (serial > last_serial)
        throw invalid_arg(2005, error::error_value, traits,
                          "dates after 9999-12-31 are not supported");
    return static_cast<double>(serial);
}

double time::compute(double hour, double minute, double second) const {
    long long const h = bounded_whole(hour, 0, 32767, traits, 2020, "hour must not be negative",
                                      2021, "hour must not be greater than 32767");
    long long const m = bounded_whole(minute, 0, 32767, traits, 2022, "minute must not be negative",
                                      2023, "minute must not be greater than 32767");
    long long const s = bounded_whole(second, 0, 32767, traits, 2024, "second must not be negative",
                                      2025, "second must not be greater than 32767");
    return static_cast<double>((h * 3600 + m * 60 + s) % day_seconds) / day_seconds;
}

double timevalue::compute(text_argument time_text) const {
    // The time of day: a date before it does not count, the days of its hours neither.
    return std::fmod(text_shown(time_text.text).seconds, day_seconds) / day_seconds;
}

double now::compute(context& c) const {
    boost::posix_time::ptime const t = clock_time(c);
    return clock_day(t) +
           static_cast<double>(t.time_of_day().total_seconds() % day_seconds) / day_seconds;
}

double today::compute(context& c) const {
    return clock_day(clock_time(c));
}

} // namespace Orvex::Spreadsheet::Expression::DateTime
