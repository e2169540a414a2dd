// The calendar of the 1900 date system: serial numbers and dates both ways, the
// phantom 1900-02-29, carrying months and days, leap-year counts. Serials as
// established spreadsheet programs number them.
#include <orvex/expression/day_count.hpp>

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

} // namespace
