// DATE, DATEVALUE, TIME, TIMEVALUE, NOW and TODAY: serial numbers from parts,
// from texts and from the clock.
#include "calendar.hpp"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cctype>
#include <climits>
#include <string>
#include <vector>

namespace Orvex::Spreadsheet::Expression::DateTime {

namespace {

constexpr long long day_seconds = 86400;

// ---- Texts -------------------------------------------------------------------------

// The day count of a year-month-day text; "bad cast" for one that names no date.
long long text_day(std::string const& text) {
    boost::gregorian::date const d = datetime::parse_date(text);
    return day_count(d.year(), d.month(), d.day());
}

// A field of digits as a whole number up to `limit`; "bad cast" otherwise.
long long digits_value(std::string const& field, long long limit) {
    if (field.empty()) throw_bad_cast();
    long long v = 0;
    for (char ch : field) {
        if (!std::isdigit(static_cast<unsigned char>(ch))) throw_bad_cast();
        v = v * 10 + (ch - '0');
        if (v > limit) throw_bad_cast();
    }
    return v;
}

// The microseconds of a time text: hours, minutes, seconds and a fraction of a
// second, split at every "-", ":", "," and "."; a text that begins with "-" is
// negative.
long long duration_microseconds(std::string const& text) {
    std::vector<std::string> fields;
    std::string field;
    for (char ch : text) {
        if (ch == '-' || ch == ':' || ch == ',' || ch == '.') {
            if (!field.empty()) fields.push_back(field);
            field.clear();
        } else {
            field += ch;
        }
    }
    if (!field.empty()) fields.push_back(field);
    long long const limits[] = {INT_MAX, 65535, 65535};
    long long const units[] = {3600000000LL, 60000000LL, 1000000LL};
    long long total = 0;
    for (std::size_t i = 0; i < fields.size() && i < 3; ++i)
        total += digits_value(fields[i], limits[i]) * units[i];
    if (fields.size() > 3) {
        // The fraction's first six digits, as microseconds.
        std::string const fraction = fields[3].substr(0, 6);
        long long micro = digits_value(fraction, 999999);
        for (std::size_t d = fraction.size(); d < 6; ++d)
            micro *= 10;
        total += micro;
    }
    return !text.empty() && text[0] == '-' ? -total : total;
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
    long long y = bounded_whole(year, 0, 9999, 2000, "date: year must not be negative", 2001,
                                "date: year must not be greater than 9999");
    if (y < 1900) y += 1900;
    long long const m = whole_number(month);
    long long const d = whole_number(day);
    long long serial = day_count(y, m, d) + 1;
    if (serial > last_serial)
        throw invalid_arg(2003, error::error_num, "date: dates after 9999-12-31 are not supported");
    // January and February 1900 count from 1899-12-31, so that the phantom
    // 1900-02-29 has a number; the month as written decides.
    if (12 * y + m < 22803) --serial;
    if (serial < 0)
        throw invalid_arg(2002, error::error_num,
                          "date: dates before 1900-01-00 are not supported");
    return static_cast<double>(serial);
}

double datevalue::compute(text_argument date_text) const {
    long long const serial = serial_of(text_day(date_text.text));
    if (serial < 0)
        throw invalid_arg(2004, error::error_value,
                          "datevalue: dates before 1900-01-00 are not supported");
    if (serial > last_serial)
        throw invalid_arg(2005, error::error_value,
                          "datevalue: dates after 9999-12-31 are not supported");
    return static_cast<double>(serial);
}

double time::compute(double hour, double minute, double second) const {
    long long const h = bounded_whole(hour, 0, 32767, 2020, "time: hour must not be negative", 2021,
                                      "time: hour must not be greater than 32767");
    long long const m = bounded_whole(minute, 0, 32767, 2022, "time: minute must not be negative",
                                      2023, "time: minute must not be greater than 32767");
    long long const s = bounded_whole(second, 0, 32767, 2024, "time: second must not be negative",
                                      2025, "time: second must not be greater than 32767");
    return static_cast<double>((h * 3600 + m * 60 + s) % day_seconds) / day_seconds;
}

double timevalue::compute(text_argument time_text) const {
    // A date, then after the first blank a time of day; only the time counts, but
    // the date must be one. A text without a blank is a date at midnight, or a time
    // of day alone: digits first, a colon within.
    std::string const& text = time_text.text;
    std::size_t const blank = text.find(' ');
    std::string time_of_day;
    if (blank == std::string::npos && !text.empty() &&
        std::isdigit(static_cast<unsigned char>(text[0])) && text.find(':') != std::string::npos) {
        time_of_day = text;
    } else {
        text_day(text.substr(0, blank));
        if (blank == std::string::npos) return 0;
        time_of_day = text.substr(blank + 1);
    }
    long long const micro = duration_microseconds(time_of_day);
    long long const seconds = floor_mod(micro, day_seconds * 1000000) / 1000000;
    return static_cast<double>(seconds) / day_seconds;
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
