// The calendar of the 1900 date system: serial numbers and dates both ways, the
// phantom 1900-02-29, carrying months and days, leap-year counts. Serials as
// established spreadsheet programs number them.
#include <orvex/calendar/day_count.hpp>

#include <gtest/gtest.h>

namespace {

using namespace Orvex::Spreadsheet::Expression;

struct SerialCase {
    long long serial;
    calendar_date date;
};

SerialCase const serial_cases[] = {
    {1, {1900, 1, 1}},         {59, {1900, 2, 28}},    {60, {1900, 2, 29}},
    {61, {1900, 3, 1}},        {366, {1900, 12, 31}},  {367, {1901, 1, 1}},
    {36526, {2000, 1, 1}},     {36585, {2000, 2, 29}}, {39156, {2007, 3, 15}},
    {2958465, {9999, 12, 31}},
};

TEST(DayCount, SerialsAndDatesBothWays) {
    for (SerialCase const& c : serial_cases) {
        calendar_date const d = date_of_serial(c.serial);
        EXPECT_EQ(d.year, c.date.year) << c.serial;
        EXPECT_EQ(d.month, c.date.month) << c.serial;
        EXPECT_EQ(d.day, c.date.day) << c.serial;
        EXPECT_EQ(serial_of_date(c.date), c.serial) << c.serial;
    }
    // The phantom day has no day count of its own: it stands for 1900-03-01.
    EXPECT_EQ(days_of_serial(60), days_of_serial(61));
    EXPECT_EQ(serial_of(days_of_serial(61)), 61);
}

TEST(DayCount, MonthsAndDaysCarry) {
    EXPECT_EQ(day_count(1900, 13, 1), day_count(1901, 1, 1));
    EXPECT_EQ(day_count(2000, 3, 0), day_count(2000, 2, 29));
    EXPECT_EQ(day_count(2001, 0, 31), day_count(2000, 12, 31));
    EXPECT_EQ(day_count(1899, 12, 31), 0);
    calendar_date const before = civil_of(-1);
    EXPECT_EQ(before.year, 1899);
    EXPECT_EQ(before.month, 12);
    EXPECT_EQ(before.day, 30);
}

TEST(DayCount, LeapYears) {
    EXPECT_EQ(leap_years(1900, 2000), 25);
    EXPECT_EQ(leap_years(1900, 1900), 0);
    EXPECT_EQ(leap_years(2000, 2000), 1);
    EXPECT_EQ(leap_years(2001, 2003), 0);
    EXPECT_EQ(floor_div(-1, 7), -1);
    EXPECT_EQ(floor_mod(-1, 7), 6);
}

boost::gregorian::date g(int y, int m, int d) {
    return boost::gregorian::date(static_cast<unsigned short>(y), static_cast<unsigned short>(m),
                                  static_cast<unsigned short>(d));
}

// The 30-day counts each caller takes: a row per rule.
TEST(DayCount, ThirtyDayCounts) {
    // DAYS360: a start on the last day of February counts as the 30th (US only).
    EXPECT_EQ(days_360_between({2007, 2, 28}, {2007, 3, 31}, false), 30);
    EXPECT_EQ(days_360_between({2007, 2, 28}, {2007, 3, 31}, true), 32);
    EXPECT_EQ(days_360_between({1929, 2, 28}, {1998, 9, 2}, false), 25022);
    EXPECT_EQ(days_360_between({2007, 1, 15}, {2007, 3, 31}, false), 76);
    EXPECT_EQ(days_360_between({1900, 2, 28}, {1900, 3, 31}, false), 33);
    EXPECT_EQ(days_360_between({1900, 2, 29}, {1900, 3, 31}, false), 30);
    // By months: the days of the month as they are; basis 0 takes off what
    // February lacks within one year.
    EXPECT_EQ(monthly_basis_days(g(2008, 2, 1), g(2008, 5, 31), 0), 119);
    EXPECT_EQ(monthly_basis_days(g(2008, 2, 1), g(2008, 5, 31), 4), 120);
    EXPECT_EQ(monthly_basis_days(g(2007, 2, 28), g(2008, 3, 31), 0), 393);
    EXPECT_EQ(monthly_basis_days(g(2007, 2, 28), g(2007, 3, 31), 0), 31);
    EXPECT_EQ(monthly_basis_days(g(2007, 1, 1), g(2009, 1, 1), 1), 731);
    EXPECT_EQ(annual_basis_days(g(2008, 6, 1), 1), 366);
    EXPECT_EQ(annual_basis_days(g(2007, 6, 1), 1), 365);
    EXPECT_EQ(annual_basis_days(g(2008, 6, 1), 3), 365);
    EXPECT_EQ(annual_basis_days(g(2008, 6, 1), 4), 360);
    // From a coupon date.
    EXPECT_EQ(coupon_30_days(g(2008, 2, 29), g(2008, 3, 31), 0), 31);
    EXPECT_EQ(coupon_30_days(g(2007, 2, 28), g(2007, 12, 31), 4), 302);
    EXPECT_EQ(coupon_30_days(g(2007, 4, 30), g(2007, 5, 31), 0), 30);
    EXPECT_EQ(coupon_30_days(g(2007, 4, 15), g(2007, 5, 31), 0), 46);
    EXPECT_EQ(coupon_30_days(g(2007, 8, 31), g(2008, 2, 29), 0), 179);
}

} // namespace
