/*
 * Checks how datetime converts serial numbers, booleans, calendar values and texts in the 1900
 * date system, where serial 60 is a day that no real calendar has. Tables of serials and texts go
 * through both construction and assignment, and both must give the same value. Input that fails
 * must throw bad_cast and leave the target of an assignment as it was. Equality compares calendar
 * times alone, and serials 60 and 61 share one, so the phantom flag is checked separately beside
 * it.
 */
#include <orvex/expression/values.hpp>
#include <orvex/expression/xpr.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <memory>

using namespace Orvex::Spreadsheet::Expression;

namespace {

// ---- serial numbers -----------------------------------------------------------------

struct serial_case {
    double serial;
    char const* text;
    // Differs from serial where the time is not a whole second: 10.4 seconds into day 1 reads back
    // as 10 seconds.
    double read_back; // c_double()
    int day;          // c_int()
    long seconds;     // time of day
    bool phantom;
};

// Rounding can set or clear the phantom flag: 59 plus 86399.7 seconds becomes 60, and 60 plus
// 86399.7 seconds becomes 61. On the last day nothing is carried: 2958465.99999999 stays at second
// 86399, since the next day is out of range.
serial_case const serials[] = {
    {0, "1900-01-00", 0, 0, 0, false},
    {0.25, "1900-01-00", 0.25, 0, 21600, false},
    {1, "1900-01-01", 1, 1, 0, false},
    {59, "1900-02-28", 59, 59, 0, false},
    {59.5, "1900-02-28", 59.5, 59, 43200, false},
    {60, "1900-02-29", 60, 60, 0, true},
    {60.5, "1900-02-29", 60.5, 60, 43200, true},
    {61, "1900-03-01", 61, 61, 0, false},
    {61.5, "1900-03-01", 61.5, 61, 43200, false},
    {39156, "2007-03-15", 39156, 39156, 0, false},
    {39156.75, "2007-03-15", 39156.75, 39156, 64800, false},
    {2958465, "9999-12-31", 2958465, 2958465, 0, false},
    {2958465.5, "9999-12-31", 2958465.5, 2958465, 43200, false},
    // Rounded to the nearest second, carried into the next day.
    {1 + 10.4 / 86400, "1900-01-01", 1 + 10.0 / 86400, 1, 10, false},
    {1 + 10.6 / 86400, "1900-01-01", 1 + 11.0 / 86400, 1, 11, false},
    {1 + 86399.6 / 86400, "1900-01-02", 2, 2, 0, false},
    {59 + 86399.7 / 86400, "1900-02-29", 60, 60, 0, true},
    {60 + 86399.7 / 86400, "1900-03-01", 61, 61, 0, false},
    {0.4 / 86400, "1900-01-00", 0, 0, 0, false},
    {2958465.99999999, "9999-12-31", 2958465 + 86399.0 / 86400, 2958465, 86399, false},
};

TEST(DateTime, Serials) {
    for (auto const& c : serials) {
        SCOPED_TRACE(::testing::Message() << std::setprecision(17) << c.serial);
        datetime const d(c.serial);
        EXPECT_EQ(d.std_string(), c.text);
        EXPECT_DOUBLE_EQ(d.c_double(), c.read_back);
        EXPECT_EQ(d.c_int(), c.day);
        EXPECT_EQ(d.boost_ptime().time_of_day().total_seconds(), c.seconds);
        EXPECT_EQ(d.phantom_day(), c.phantom);

        // The same through number and assignment.
        datetime assigned(39156);
        assigned = number(c.serial);
        EXPECT_EQ(assigned, d);
        // Needed beside the comparison above, which would also hold between 60 and 61.
        EXPECT_EQ(assigned.phantom_day(), c.phantom);
    }
}

// The range is tested on the unrounded value: -1e-9 is refused, although it would round to second
// 0 of day 0.
double const bad_serials[] = {-0.1,
                              -1,
                              -1e-9,
                              2958466,
                              2958466.5,
                              1e300,
                              std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};

TEST(DateTime, SerialsOutOfRangeFail) {
    for (double serial : bad_serials) {
        SCOPED_TRACE(serial);
        // The braces matter: datetime(serial) as a statement would declare a new variable named
        // serial and convert nothing.
        EXPECT_THROW(datetime{serial}, Orvex::Spreadsheet::Expression::bad_cast);
        datetime d(39156.5);
        EXPECT_THROW(d = serial, Orvex::Spreadsheet::Expression::bad_cast);
        // A failed assignment changes neither the day nor the time.
        EXPECT_EQ(d.c_double(), 39156.5);
    }
}

TEST(DateTime, SerialDays) {
    EXPECT_THROW(datetime{-1}, Orvex::Spreadsheet::Expression::bad_cast);
    EXPECT_THROW(datetime{2958466}, Orvex::Spreadsheet::Expression::bad_cast);
    EXPECT_EQ(datetime(2958465).std_string(), "9999-12-31");

    datetime d(60);
    EXPECT_TRUE(d.phantom_day());
    EXPECT_EQ(d.std_string(), "1900-02-29");
    d = 61;
    EXPECT_FALSE(d.phantom_day());
    EXPECT_EQ(d.c_int(), 61);
    EXPECT_THROW(d = -1, Orvex::Spreadsheet::Expression::bad_cast);
    EXPECT_EQ(d.c_int(), 61);
}

TEST(DateTime, DefaultCreateCloneAndBooleanx) {
    EXPECT_EQ(datetime().c_double(), 0);
    EXPECT_EQ(datetime(booleanx(true)).c_double(), 1);
    EXPECT_EQ(datetime(booleanx(false)).c_double(), 0);

    datetime const phantom(60.25);
    std::unique_ptr<datetime> const copy(phantom.clone());
    EXPECT_TRUE(copy->phantom_day());
    EXPECT_EQ(copy->c_double(), 60.25);
    // create() gives a default value, serial 0, where clone() above keeps both the serial and the
    // flag.
    std::unique_ptr<datetime> const fresh(phantom.create());
    EXPECT_EQ(fresh->c_double(), 0);
}

TEST(DateTime, CalendarAssignmentsClearThePhantomFlag) {
    datetime d(60);
    d = boost::gregorian::date(1900, 3, 1);
    EXPECT_FALSE(d.phantom_day());
    EXPECT_EQ(d.c_double(), 61);
    // Sets the flag again, so that the ptime assignment has something to clear.
    d = 60.0;
    d = boost::posix_time::ptime(boost::gregorian::date(2007, 3, 15), boost::posix_time::hours(6));
    EXPECT_FALSE(d.phantom_day());
    EXPECT_EQ(d.c_double(), 39156.25);
}

// The phantom day is held as 1900-03-01, so 60.5 is noon of that day and comes after 61.0, its
// midnight.
TEST(DateTime, OrderingComparesCalendarTimesOnly) {
    EXPECT_EQ(datetime(60.0), datetime(61.0));
    EXPECT_GT(datetime(60.5), datetime(61.0));
    EXPECT_LT(datetime(59.0), datetime(60.0));
    EXPECT_LT(datetime(0.25), datetime(0.5));
    EXPECT_NE(datetime(1.0), datetime(1.0 + 1.0 / 86400));
}

// ---- date texts -----------------------------------------------------------------------

struct date_text_case {
    char const* text;
    int serial;
};

// 2000-02-29 is counted from 36526, which is 2000-01-01: 31 days of January and 28 more give
// 36585.
date_text_case const date_texts[] = {
    {"2007/3/15", 39156},
    {"2007 Mar 15", 39156},
    {"2007-march-15", 39156},
    {"2007-MAR-15", 39156},
    {"2007.03.15", 39156},
    {"2007, March, 15", 39156},
    {"2007--3--15", 39156},
    {"1900-1-1", 1},
    {"1900-02-28", 59},
    {"1900-03-01", 61},
    {"2000-02-29", 36526 + 31 + 28},
    {"9999-12-31", 2958465},
};

TEST(DateTime, DateTexts) {
    for (auto const& c : date_texts) {
        SCOPED_TRACE(c.text);
        datetime const d{std::string(c.text)};
        EXPECT_EQ(d.c_double(), c.serial);
        EXPECT_FALSE(d.phantom_day());
        EXPECT_EQ(datetime(string(c.text)), d);
        EXPECT_EQ(xpr<datetime>(string(c.text)), d);
        // Starts with a time of day, so the comparison fails if the assignment leaves the half day
        // in place.
        datetime assigned(0.5);
        assigned = std::string(c.text);
        EXPECT_EQ(assigned, d);
    }
}

// 1399 and 10000 lie just outside the years that Boost's Gregorian calendar covers, and the
// eleven-digit numbers do not fit in 32 bits.
char const* const bad_date_texts[] = {
    "15/03/2007",
    "2007-02-30",
    "2007-02-29",
    "2007-04-31",
    "abc",
    "",
    "   ",
    "2007-3",
    "2007-13-01",
    "2007-00-10",
    "2007-3-0",
    "2007-3-32",
    "2007-foo-15",
    "2007-3-15x",
    "+2007-3-15",
    "1399-12-31",
    "10000-01-01",
    "12345678901-1-1",
    "2007-3-99999999999",
    "0-0-0",
    "2007-Marc-15",
    "-",
};

TEST(DateTime, InvalidDateTextsAreBadCast) {
    for (char const* text : bad_date_texts) {
        SCOPED_TRACE(text);
        std::string const t(text);
        EXPECT_THROW(datetime{t}, Orvex::Spreadsheet::Expression::bad_cast);
        EXPECT_THROW(datetime{string(t)}, Orvex::Spreadsheet::Expression::bad_cast);
        EXPECT_THROW(xpr<datetime>(string(t)), Orvex::Spreadsheet::Expression::bad_cast);
        datetime d(39156.5);
        // Caught by hand, because EXPECT_THROW checks only the type and the message matters here
        // too.
        try {
            d = t;
            ADD_FAILURE() << "accepted";
        } catch (Orvex::Spreadsheet::Expression::bad_cast const& e) {
            EXPECT_STREQ(e.what(), "bad cast");
        }
        EXPECT_EQ(d.c_double(), 39156.5);
    }
}

} // namespace
