// Dates and times written as texts, read as spreadsheet programs read them: the
// one reader behind a text's number, DATEVALUE, TIMEVALUE and the date-time value.
#pragma once

#include <orvex/calendar/day_count.hpp>

#include <string_view>

namespace Orvex::Spreadsheet::Expression {

// What a date or time text shows. The forms, blanks around them allowed:
// - a date: 2007-01-25 (the year first, then the month as digits or a name, then
//   the day, separated by runs of "-", "/", ".", "," and blanks), 1/25/2007
//   (month/day/year), 25-Jan-2007 and 25 January 2007 (day, month name, year),
//   January 25, 2007 and Jan 25 2007 (month name, day, year); a month name is
//   English, full or in three letters, in any case; a year of two digits is
//   1930 to 2029;
// - a time: 14:30, 14:30:15, 14:30:15.25, each optionally followed by AM or PM
//   (a 12-hour clock, hour 0 to 12), or 2 PM; alone, without AM or PM, its hours
//   may pass 24 (36:00 is a day and a half);
// - a date, blanks, then a time (hours 0 to 23).
struct date_time_text {
    bool has_date = false;
    // The date, when there is one: 1400-01-01 to 9999-12-31.
    calendar_date date{1899, 12, 31};
    // The time in seconds (0 without one).
    double seconds = 0;
};

// The months' English names, January first.
inline constexpr std::string_view month_names[12] = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// Whether the text is such a form; `out` holds what it shows when it is.
bool read_date_time(std::string_view text, date_time_text& out);

// The serial number of a date or time text: the date's serial number (dates from
// 1900 on) plus the time. False for any other text.
bool date_time_serial(std::string_view text, double& serial);

} // namespace Orvex::Spreadsheet::Expression
