// Dates and times written as texts: the forms spreadsheet programs read, and the
// texts they leave alone.
#include <orvex/calendar/date_text.hpp>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <gtest/gtest.h>

namespace {

using namespace Orvex::Spreadsheet::Expression;

// Serials count days, so an hour is a 24th.
constexpr double hour = 1.0 / 24;

struct date_time_case {
    char const* text;
    double serial;
};

// Several rows pin a choice between readings: "1/2/3" is 2 January 2003, month first; "1/25/30"
// falls in 1930, the first year of the two-digit window; "12:15 AM" is a quarter past midnight,
// since 12 % 12 is 0; and "36:00" passes 24 hours because no date stands before it.
date_time_case const readable[] = {
    {"2007-01-25", 39107},
    {"1/25/2007", 39107},
    {"25-Jan-2007", 39107},
    {"25 January 2007", 39107},
    {"January 25, 2007", 39107},
    {"Jan 25 2007", 39107},
    {"JANUARY 25,2007", 39107},
    {"21-Dec-1975", 27749},
    {"2008-02-15", 39493},
    {"4/15/1999", 36265},
    {"1/25/07", 39107},
    {"1/25/30", 10983},
    {"1/2/3", 37623},
    {"25-jan-07", 39107},
    {"2007/3/15", 39156},
    {"2007 Mar 15", 39156},
    {"2007.03.15", 39156},
    {"1/1/1900", 1},
    {"12/31/9999", 2958465},
    {"  1/25/2007  ", 39107},
    {"2007-01-25 14:30", 39107 + 14.5 * hour},
    {"1/25/2007 14:30:15", 39107 + (14.5 + 15.0 / 3600) * hour},
    {"January 25, 2007 2:30 PM", 39107 + 14.5 * hour},
    {"25-Jan-2007 12:00 AM", 39107},
    {"14:30", 14.5 * hour},
    {"2:30 PM", 14.5 * hour},
    {"2:30:15 pm", (14.5 + 15.0 / 3600) * hour},
    {"12:15 AM", 0.25 * hour},
    {"12:15 PM", 12.25 * hour},
    {"2 PM", 14 * hour},
    {"2:30PM", 14.5 * hour},
    {"0:00:30.5", 30.5 / 86400},
    {"36:00", 1.5},
};

// The tolerance absorbs rounding in the fractions of a day and is still far below one second,
// about 1.2e-5 of a day.
TEST(DateText, Serials) {
    for (auto const& c : readable) {
        SCOPED_TRACE(c.text);
        double serial = -1;
        ASSERT_TRUE(date_time_serial(c.text, serial));
        EXPECT_NEAR(serial, c.serial, 1e-9);
    }
}

// A text that fails as a date is tried again as a time, so each row must fail both ways: "13/25"
// has no month 13 and, as a time, no colon. "12/31/1899" does read as a date, but date_time_serial
// refuses years before 1900. "2/29/1900" fails the month length, although serial 60 shows that
// day.
char const* const unreadable[] = {
    "",
    "   ",
    "abc",
    "2007",
    "25-Jan",
    "13/25",
    "2/30",
    "13/1/2007",
    "2/29/2007",
    "2/30/2008",
    "1/32/2007",
    "0/1/2007",
    "1/25/207",
    "25-Foo-2007",
    "25 Jan, 2007x",
    "2007-01-25x",
    "1/25/2007 25:00",
    "14:60",
    "14:30:60",
    "13:00 PM",
    "2 XM",
    "2",
    "14:",
    ":30",
    "1/25/2007 14",
    "Janu 25 2007",
    "1-25-2007",
    "12/31/1899",
    "2/29/1900",
    "1.5",
    "-1/25/2007",
};

TEST(DateText, OtherTextsAreNoDates) {
    for (char const* text : unreadable) {
        SCOPED_TRACE(text);
        double serial = 0;
        EXPECT_FALSE(date_time_serial(text, serial));
    }
}

// The same variable is read into repeatedly: a successful read replaces the whole value, so
// has_date turns false again for "6:00". Six hours are 6 * 3600 = 21600 seconds.
TEST(DateText, TellsDateAndTimeApart) {
    date_time_text shown;
    ASSERT_TRUE(read_date_time("1/25/2007 6:00", shown));
    EXPECT_TRUE(shown.has_date);
    EXPECT_EQ(shown.date.year, 2007);
    EXPECT_EQ(shown.date.month, 1);
    EXPECT_EQ(shown.date.day, 25);
    EXPECT_EQ(shown.seconds, 21600);
    ASSERT_TRUE(read_date_time("6:00", shown));
    EXPECT_FALSE(shown.has_date);
    EXPECT_EQ(shown.seconds, 21600);
    // Years before 1900 are dates, without serial numbers.
    ASSERT_TRUE(read_date_time("1899-12-30", shown));
    EXPECT_EQ(shown.date.year, 1899);
}

// A month and a day without a year fall in the current year.
TEST(DateText, WithoutAYearThisYear) {
    long long const year = boost::posix_time::second_clock::local_time().date().year();
    date_time_text shown;
    ASSERT_TRUE(read_date_time("1/25", shown));
    EXPECT_EQ(shown.date.year, year);
    EXPECT_EQ(shown.date.month, 1);
    EXPECT_EQ(shown.date.day, 25);
    // The digits after the day are looked at ahead: a colon behind "14" makes them a time, so the
    // year is taken from the clock.
    ASSERT_TRUE(read_date_time("Jan 25 14:30", shown));
    EXPECT_EQ(shown.date.year, year);
    EXPECT_EQ(shown.date.day, 25);
    EXPECT_EQ(shown.seconds, 52200);
    ASSERT_TRUE(read_date_time("Jan 25, 2007", shown));
    EXPECT_EQ(shown.date.year, 2007);
}

} // namespace
