// DAY, MONTH, YEAR, HOUR, MINUTE, SECOND, WEEKDAY and WEEKNUM as formula text,
// with a sweep over every second of a day.
#include "datetime_book.hpp"
#include "tables.hpp"

#include <orvex/functions/datetime.hpp>

#include <gtest/gtest.h>

#include <string>

namespace datetime_tests {

// 2007-01-01 (39083) is a Monday, 2006-12-31 (39082) and 2007-01-07 (39089)
// Sundays; 2008-02-29 is 39507, 2007-01-31 39113, 2007-12-31 39447.
std::vector<formula_case> const day_month_year_rows{
    {"DAY(0)", "0"},
    {"MONTH(0)", "1"},
    {"YEAR(0)", "1900"},
    {"DAY(60)", "29"},
    {"MONTH(60)", "2"},
    {"YEAR(60)", "1900"},
    {"DAY(61)", "1"},
    {"MONTH(61)", "3"},
    {"DAY(59)", "28"},
    {"MONTH(59)", "2"},
    {"DAY(32)", "1"},
    {"MONTH(32)", "2"},
    {"MONTH(91)", "3"},
    {"DAY(91)", "31"},
    {"MONTH(39113)", "1"},
    {"DAY(39507)", "29"},
    {"MONTH(39507)", "2"},
    {"YEAR(39507)", "2008"},
    {"YEAR(366)", "1900"},
    {"YEAR(367)", "1901"},
    {"DAY(367)", "1"},
    {"DAY(2958465)", "31"},
    {"MONTH(2958465)", "12"},
    {"YEAR(2958465)", "9999"},
    {"DAY(2958466)", "#NUM!"},
    {"MONTH(2958466)", "#NUM!"},
    {"YEAR(2958466)", "#NUM!"},
    {"DAY(-0.5)", "#NUM!"},
    {"MONTH(-1)", "#NUM!"},
    {"YEAR(-1)", "#NUM!"},
    {"YEAR(1E300)", "#NUM!"},
    {"DAY(31.9)", "31"},
    {"DAY(39107.99)", "25"},
    {"DAY(\"39107\")", "25"},
    {"DAY(TRUE)", "1"},
    {"DAY(#N/A)", "#N/A"},
    {"MONTH(\"x\")", "#VALUE!"},
    {"YEAR(A1)", "2007", {{"A1", "=DATE(2007,12,31)"}}},
    {"YEAR(A1)", "1900", {}},
};

std::vector<formula_case> const time_of_day_rows{
    {"HOUR(0.75)", "18"},
    {"HOUR(0.5625)", "13"},
    {"MINUTE(0.5625)", "30"},
    {"SECOND(1/86400)", "1"},
    {"SECOND(0.4/86400)", "0"},
    {"HOUR(39107.25)", "6"},
    {"MINUTE(TIME(0,13,0))", "13"},
    {"SECOND(TIME(0,13,0))", "0"},
    {"MINUTE(TIME(14,59,59))", "59"},
    // Just below midnight rounds up to midnight.
    {"HOUR(0.99999999)", "0"},
    {"MINUTE(0.99999999)", "0"},
    {"SECOND(0.99999999)", "0"},
    {"HOUR(0.999993)", "23"},
    {"SECOND(59.6/86400)", "0"},
    {"MINUTE(59.6/86400)", "1"},
    {"HOUR(2958465)", "0"},
    {"HOUR(2958465.5)", "#NUM!"},
    {"MINUTE(2958465.9)", "#NUM!"},
    {"HOUR(-0.1)", "#NUM!"},
    {"MINUTE(-1)", "#NUM!"},
    {"SECOND(-1E-9)", "#NUM!"},
    {"SECOND(2958466)", "#NUM!"},
    {"HOUR(\"0.75\")", "18"},
    {"HOUR(#DIV/0!)", "#DIV/0!"},
    {"SECOND(\"noon\")", "#VALUE!"},
};

// With type 1 the weekday is the serial number modulo 7, with 7 in place of 0: 39083 leaves 2,
// Monday, and 0 gives 7, Saturday. Type 2 counts Monday as 1 and type 3 counts it as 0, so Sunday
// 39082 is 7 and 6. The type is cut to a whole number, and an error in the first argument comes
// before a bad type.
std::vector<formula_case> const weekday_rows{
    {"WEEKDAY(1)", "1"},
    {"WEEKDAY(0)", "7"},
    {"WEEKDAY(60,1)", "4"},
    {"WEEKDAY(61,1)", "5"},
    {"WEEKDAY(39082,2)", "7"},
    {"WEEKDAY(39082,3)", "6"},
    {"WEEKDAY(39083)", "2"},
    {"WEEKDAY(39083,2)", "1"},
    {"WEEKDAY(39083,3)", "0"},
    {"WEEKDAY(39083,\"2\")", "1"},
    {"WEEKDAY(39083,2.9)", "1"},
    {"WEEKDAY(2958465)", "6"},
    {"WEEKDAY(1,4)", "#NUM!"},
    {"WEEKDAY(1,0)", "#NUM!"},
    {"WEEKDAY(-1,4)", "#NUM!"},
    {"WEEKDAY(2958466)", "#NUM!"},
    {"WEEKDAY(39083,1E10)", "#NUM!"},
    {"WEEKDAY(#N/A,4)", "#N/A"},
    {"WEEKDAY(39083,\"x\")", "#VALUE!"},
};

// Except for type 21, week 1 is the one that holds 1 January, however short. 39493 is Friday
// 2008-02-15, 45 days after a Tuesday: with weeks from Monday (45+1)/7 is 6, so week 7, and with
// weeks from Wednesday (45+6)/7 is 7, so week 8. A serial number out of range is #VALUE! here,
// where WEEKDAY gives #NUM!; a bad type is #NUM!. An array is accepted as the type but not as the
// date.
std::vector<formula_case> const weeknum_rows{
    {"WEEKNUM(39083,1)", "1"},
    // ISO weeks, and weeks from any weekday (11 Monday to 17 Sunday).
    {"WEEKNUM(39493,21)", "7"},
    {"WEEKNUM(DATE(2010,1,3),21)", "53"},
    {"WEEKNUM(DATE(2008,12,29),21)", "1"},
    {"WEEKNUM(39493,11)", "7"},
    {"WEEKNUM(39493,13)", "8"},
    {"WEEKNUM(DATE(2008,1,6),15)", "2"},
    {"WEEKNUM(39493,17)", "7"},
    {"WEEKNUM(39493,18)", "#NUM!"},
    {"WEEKNUM(39083,2)", "1"},
    {"WEEKNUM(39082,1)", "53"},
    {"WEEKNUM(39089,1)", "2"},
    {"WEEKNUM(39089,2)", "1"},
    {"WEEKNUM(39090,2)", "2"},
    {"WEEKNUM(39447,1)", "53"},
    {"WEEKNUM(39447,2)", "53"},
    {"WEEKNUM(39813,1)", "53"},
    {"WEEKNUM(\"2007-01-07\",1)", "2"},
    {"WEEKNUM(39089.9,1)", "2"},
    {"WEEKNUM(39083,{2})", "1"},
    {"WEEKNUM(39083,3)", "#NUM!"},
    {"WEEKNUM(39083,0)", "#NUM!"},
    {"WEEKNUM(39083)", "1"},
    {"WEEKNUM(-1,1)", "#VALUE!"},
    {"WEEKNUM(2958466,1)", "#VALUE!"},
    {"WEEKNUM({39083},1)", "#VALUE!"},
    {"WEEKNUM(\"2007-02-30\",1)", "#VALUE!"},
    {"WEEKNUM(#N/A,3)", "#N/A"},
};

// A text argument that shows a date or a time is its serial number.
std::vector<formula_case> const date_text_rows{
    {"DAY(\"2008-02-15\")", "15"},
    {"MONTH(\"January 25, 2007\")", "1"},
    {"YEAR(\"25-Jan-2007\")", "2007"},
    {"DAY(\" 1/25/2007 \")", "25"},
    {"WEEKDAY(\"Jan 1 2007\")", "2"},
    {"HOUR(\"2:30 PM\")", "14"},
    {"MINUTE(\"25 January 2007 14:30:15\")", "30"},
    {"SECOND(\"14:30:15\")", "15"},
    {"DAY(\"2008-02-30\")", "#VALUE!"},
    {"DAY(\"15 Feb\")", "#VALUE!"},
    {"DAY(A1)", "15", {{"A1", "\"2/15/2008\""}}},
};

// The text goes through the same steps as a number would: "Jan 1 2007" becomes 39083, hence
// weekday 2. A text that looks like a date but is none, such as 30 February, is #VALUE! and not
// the #NUM! of a number out of range.
TEST(datetime, DateTexts) {
    function_testing::check_all(date_text_rows);
}

// Serial number 0 reads as day 0 of January 1900, and an empty cell counts as 0. Because 60 is 29
// February 1900, that year has 366 days: 366 is still in 1900 and 367 is 1 January 1901. Fractions
// are dropped, but -0.5 is #NUM! and not day 0.
TEST(datetime, DayMonthYear) {
    function_testing::check_all(day_month_year_rows);
}

// The upper limit is tighter than for DAY: 2958465 itself is midnight of the last day and passes,
// while any later time on that day in the table is #NUM!. A negative number fails however small it
// is.
TEST(datetime, TimeOfDay) {
    function_testing::check_all(time_of_day_rows);
}

// Return types 11 to 17: the week begins on Monday (11) to Sunday (17), that day
// numbered 1. 39448 is Tuesday 2008-01-01, 39452 Saturday 2008-01-05.
std::vector<formula_case> const weekday_from_any_day_rows{
    {"WEEKDAY(39448,11)", "2"},    {"WEEKDAY(39448,12)", "1"},     {"WEEKDAY(39448,13)", "7"},
    {"WEEKDAY(39448,14)", "6"},    {"WEEKDAY(39448,15)", "5"},     {"WEEKDAY(39448,16)", "4"},
    {"WEEKDAY(39448,17)", "3"},    {"WEEKDAY(39452,11)", "6"},     {"WEEKDAY(39452,16)", "1"},
    {"WEEKDAY(39453,11)", "7"},    {"WEEKDAY(39453,17)", "1"},     {"WEEKDAY(39448,11.9)", "2"},
    {"WEEKDAY(60,11)", "3"},       {"WEEKDAY(39448,10)", "#NUM!"}, {"WEEKDAY(39448,18)", "#NUM!"},
    {"WEEKDAY(39448,4)", "#NUM!"},
};

// An omitted return type is 1: weeks begin on Sunday.
std::vector<formula_case> const weeknum_default_rows{
    {"WEEKNUM(39083)", "1"},  {"WEEKNUM(39088)", "1"},           {"WEEKNUM(39089)", "2"},
    {"WEEKNUM(39447)", "53"}, {"WEEKNUM(\"2008-12-31\")", "53"},
};

// The second table moves the first day of the week: Tuesday 39448 is 2 in a week from Monday, 1
// from Tuesday and 7 from Wednesday. The types next to the range, 10 and 18, are #NUM!.
TEST(datetime, Weekday) {
    function_testing::check_all(weekday_rows);
    function_testing::check_all(weekday_from_any_day_rows);
}

// The second table fixes the edge of the default week: Saturday 39088 is still in week 1 and
// Sunday 39089 opens week 2.
TEST(datetime, Weeknum) {
    function_testing::check_all(weeknum_rows);
    function_testing::check_all(weeknum_default_rows);
}

// Every second of a day comes back from HOUR, MINUTE and SECOND as the TIME it
// was built from, alone and after a date.
TEST(datetime, EverySecondOfADay) {
    book b;
    // Column A holds the same second in three forms: built by TIME, with a date added, and as a
    // plain quotient. Adding 39083 costs the fraction some precision, which the rounding in HOUR,
    // MINUTE and SECOND has to absorb.
    b.write(b.at(0, 0), "=TIME(B1,B2,B3)");
    b.write(b.at(0, 1), "=A1+39083");
    b.write(b.at(0, 2), "=B4/86400");
    char const* const parts[] = {"HOUR", "MINUTE", "SECOND"};
    // Fills C1:E3 with one column for each function and one row for each form; row 0 and part 1,
    // for example, write =MINUTE(A1) to D1.
    for (unsigned row = 0; row < 3; ++row)
        for (unsigned part = 0; part < 3; ++part)
            b.write(b.at(2 + part, row),
                    std::string("=") + parts[part] + "(A" + std::to_string(row + 1) + ")");
    for (int s = 0; s < 86400; ++s) {
        // Second 3661 gives 3661/3600 = 1, 61 % 60 = 1 and 3661 % 60 = 1, that is 1:01:01.
        int const expected[] = {s / 3600, s / 60 % 60, s % 60};
        b.set(b.at(1, 0), expected[0]);
        b.set(b.at(1, 1), expected[1]);
        b.set(b.at(1, 2), expected[2]);
        // B4 feeds the quotient in A3 and B1 to B3 feed TIME in A1, so all four must be set before
        // any result is read. The formulas are not written again; the test relies on changed
        // inputs reaching them.
        b.set(b.at(1, 3), s);
        // Nine results are read for each second, 777600 in all. The assertion ends the test at the
        // first mismatch, so one fault does not print a message for every second.
        for (unsigned row = 0; row < 3; ++row)
            for (unsigned part = 0; part < 3; ++part)
                ASSERT_EQ(b.shown(b.at(2 + part, row)), std::to_string(expected[part]))
                    << parts[part] << " of second " << s << " in row " << row + 1;
    }
}

} // namespace datetime_tests
