// DATE, DATEVALUE, TIME, TIMEVALUE, NOW and TODAY as formula text through the
// parser and the kernel; NOW and TODAY on a clock the host sets.
#include "datetime_book.hpp"
#include "tables.hpp"

#include <orvex/functions/datetime.hpp>
#include <orvex/interface/interface.hpp>

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <stdexcept>

namespace datetime_tests {

// Serial numbers: 2007-01-01 is 39083, 2007-01-25 39107, 2006-12-31 39082,
// 2008-02-01 39479, 1999-01-01 36161, 9999-12-31 2958465.
std::vector<formula_case> const date_rows{
    {"DATE(1900,2,29)", "60"},
    // Arguments written empty are 0.
    {"DATE(2020,,1)", "43800"},
    {"DATE(2020,1,)", "43830"},
    {"DATE(1900,3,1)", "61"},
    {"DATE(1900,1,1)", "1"},
    {"DATE(1900,1,0)", "0"},
    {"DATE(1900,1,60)", "60"},
    {"DATE(1900,3,-60)", "0"},
    {"DATE(1900,3,0)", "60"},
    {"DATE(1900,2,30)", "61"},
    {"DATE(2007,14,1)", "39479"},
    {"DATE(2007,1,0)", "39082"},
    {"DATE(2007,1,25)", "39107"},
    {"DATE(2008,2,29)", "39507"},
    {"DATE(2007,2,29)", "39142"},
    {"DATE(1900,1,-1)", "#NUM!"},
    {"DATE(9999,12,31)", "2958465"},
    {"DATE(9999,12,32)", "#NUM!"},
    {"DATE(9999,13,-40)", "2958425"},
    {"DATE(-1,1,1)", "#NUM!"},
    {"DATE(-0.5,1,1)", "#NUM!"},
    {"DATE(10000,1,1)", "#NUM!"},
    {"DATE(99,1,1)", "36161"},
    {"DATE(0,1,1)", "1"},
    {"DATE(1899,12,31)", "693962"},
    {"DATE(2007,1.9,1.9)", "39083"},
    {"DATE(2007,-0.5,1)", "39022"},
    {"DATE(2000,1000000,1)", "#NUM!"},
    {"DATE(1E10,1,1)", "#NUM!"},
    {"DATE(2007,1E10,1)", "#NUM!"},
    {"DATE(2007,-1E10,1)", "#NUM!"},
    {"DATE(2007,1,-1E10)", "#NUM!"},
    {"DATE(2007,1,1E15)", "#NUM!"},
    {"DATE(\"2007\",\"1\",\"25\")", "39107"},
    {"DATE(A1,B1,C1)", "39107", {{"A1", "2007"}, {"B1", "1"}, {"C1", "25"}}},
    {"DATE(#N/A,1,1)", "#N/A"},
    {"DATE(2007,#DIV/0!,#N/A)", "#DIV/0!"},
    {"DATE(\"x\",1,1)", "#VALUE!"},
    {"DATE(2007,1)", "#VALUE!"},
};

// A slashed date is read month first and a short year falls in this century: "1/2/3" is
// 2003-01-02, serial 37623, and "13/25/2007" has no month 13. Texts without a year are checked
// through DAY and MONTH, since their serial number would depend on a year the text does not give.
// A time after the date is dropped, but a time alone is #VALUE!, and so is a number, even one that
// is a valid serial number.
std::vector<formula_case> const datevalue_rows{
    {"DATEVALUE(\"2007-01-25\")", "39107"},
    {"DATEVALUE(\"2007/jan/25\")", "39107"},
    {"DATEVALUE(\"2007 January 25\")", "39107"},
    {"DATEVALUE(\"2007-JAN-25\")", "39107"},
    {"DATEVALUE(\"2007-01-25 10:30\")", "39107"},
    {"DATEVALUE(\"1/25/2007\")", "39107"},
    {"DATEVALUE(\"21-Dec-1975\")", "27749"},
    {"DATEVALUE(\"25 January 2007\")", "39107"},
    {"DATEVALUE(\"January 25, 2007\")", "39107"},
    {"DATEVALUE(\"Jan 25 2007 2:30 PM\")", "39107"},
    {"DATEVALUE(\" 1/25/07 \")", "39107"},
    {"DATEVALUE(\"14:30\")", "#VALUE!"},
    {"DATEVALUE(\"13/25\")", "#VALUE!"},
    {"DAY(\"1/25\")", "25"},
    {"MONTH(\"Mar 4\")", "3"},
    {"DATEVALUE(\"1/2/3\")", "37623"},
    {"DATEVALUE(\"13/25/2007\")", "#VALUE!"},
    {"DATEVALUE(\"1899-12-31\")", "0"},
    {"DATEVALUE(\"1899-12-30\")", "#VALUE!"},
    {"DATEVALUE(\"1900-02-28\")", "59"},
    {"DATEVALUE(\"1900-03-01\")", "61"},
    {"DATEVALUE(\"1900-02-29\")", "#VALUE!"},
    {"DATEVALUE(\"2008-2-29\")", "39507"},
    {"DATEVALUE(\"9999-12-31\")", "2958465"},
    {"DATEVALUE(\"10000-01-01\")", "#VALUE!"},
    {"DATEVALUE(\"25.01.2007\")", "#VALUE!"},
    {"DATEVALUE(\"2007-02-30\")", "#VALUE!"},
    {"DATEVALUE(\"2007-13-01\")", "#VALUE!"},
    {"DATEVALUE(\"2007-Jam-01\")", "#VALUE!"},
    {"DATEVALUE(39107)", "#VALUE!"},
    {"DATEVALUE(\"\")", "#VALUE!"},
    {"DATEVALUE(A1)", "39107", {{"A1", "2007-01-25"}}},
    {"DATEVALUE(#N/A)", "#N/A"},
};

// Each argument is cut to a whole number and must lie in 0 to 32767; outside that the result is
// #NUM!, even where a carry from the other parts could have made the sum positive. An argument
// written empty is 0. Whole days are dropped from the total, so 24 hours or 1440 minutes give 0.
std::vector<formula_case> const time_rows{
    {"TIME(12,0,0)", "0.5"},
    {"TIME(1,,0)", "0.041666666666666664"},
    {"TIME(,,)", "0"},
    {"TIME(0,1440,0)", "0"},
    {"TIME(24,0,0)", "0"},
    {"TIME(25,0,0)", "0.041666666666666664"},
    {"TIME(6,30,15)", "0.27100694444444445"},
    {"TIME(32767,32767,32767)", "0.425775462962963"},
    {"TIME(1.9,0,0)", "0.041666666666666664"},
    {"TIME(-1,0,0)", "#NUM!"},
    {"TIME(0,-1,0)", "#NUM!"},
    {"TIME(0,0,-1)", "#NUM!"},
    {"TIME(32768,0,0)", "#NUM!"},
    {"TIME(0,32768,0)", "#NUM!"},
    {"TIME(0,0,32768)", "#NUM!"},
    {"TIME(1E10,0,0)", "#NUM!"},
    {"TIME(#REF!,1,1)", "#REF!"},
    {"TIME(1,\"x\",1)", "#VALUE!"},
};

// The date in front is checked although it adds nothing to the result: "2007-02-30 06:00" is
// #VALUE!. Fractions of a second are kept, so 06:00:00.9 is 0.25 plus 0.9/86400. With PM, an hour
// of 13 is refused.
std::vector<formula_case> const timevalue_rows{
    {"TIMEVALUE(\"2007-01-25 06:00:00\")", "0.25"},
    {"TIMEVALUE(\"2007-01-25 06:00:00.9\")", "0.25001041666666668"},
    {"TIMEVALUE(\"2:30 PM\")", "0.60416666666666663"},
    {"TIMEVALUE(\"2:30:15 PM\")", "0.60434027777777777"},
    {"TIMEVALUE(\"1/25/2007 14:30\")", "0.60416666666666663"},
    {"TIMEVALUE(\"12:00 AM\")", "0"},
    {"TIMEVALUE(\"2007-01-25 6:30\")", "0.2708333333333333"},
    {"TIMEVALUE(\"2007-01-25 12:00:70\")", "#VALUE!"},
    {"TIMEVALUE(\"2007-01-01 25:00:00\")", "#VALUE!"},
    {"TIMEVALUE(\"2007-01-01 -01:00:00\")", "#VALUE!"},
    {"TIMEVALUE(\"25:00\")", "0.041666666666666664"},
    {"TIMEVALUE(\"13:00 PM\")", "#VALUE!"},
    // A date alone is midnight.
    {"TIMEVALUE(\"2007-01-25\")", "0"},
    {"TIMEVALUE(\"06:00\")", "0.25"},
    {"TIMEVALUE(\"2007-02-30 06:00\")", "#VALUE!"},
    {"TIMEVALUE(\"2007-01-25 x\")", "#VALUE!"},
    {"TIMEVALUE(\"2007-01-25 06:00 PM\")", "0.75"},
    {"TIMEVALUE(\"2007-01-25 06:70000\")", "#VALUE!"},
    {"TIMEVALUE(0.5)", "#VALUE!"},
    {"TIMEVALUE(#NULL!)", "#NULL!"},
};

// NOW and TODAY on the system clock; the fixed clock is tested below.
std::vector<formula_case> const clock_rows{
    {"ISNUMBER(NOW())", "TRUE"},
    {"TODAY()>39083", "TRUE"},
    {"TODAY()=INT(TODAY())", "TRUE"},
};

// Months and days outside their usual range carry over, and only the final serial number is
// checked: DATE(9999,13,-40) passes through 10000-01-01 (2958466) and goes back 41 days to
// 2958425. Years below 1900 have 1900 added, so 1899 means 3799. Fractions round down, not towards
// zero: month -0.5 becomes -1, which is November 2006 (39022), and year -0.5 becomes a negative
// year, #NUM!.
TEST(datetime, Date) {
    function_testing::check_all(date_rows);
}

// Serial number 60 has no date text: "1900-02-28" is 59, "1900-03-01" is 61 and "1900-02-29" is
// #VALUE!, while DATE(1900,2,29) above does give 60. The lowest text accepted is "1899-12-31",
// which is 0.
TEST(datetime, DateValue) {
    function_testing::check_all(datevalue_rows);
}

// The largest arguments show the wrap: 32767 hours, minutes and seconds are 119959987 seconds,
// which is 1388 whole days and 36787 seconds, and 36787/86400 is 0.42577546.
TEST(datetime, Time) {
    function_testing::check_all(time_rows);
}

// A time of day without a date.
std::vector<formula_case> const time_alone_rows{
    {"TIMEVALUE(\"18:30\")", "0.77083333333333337"},
    {"TIMEVALUE(\"6:30\")", "0.2708333333333333"},
    {"TIMEVALUE(\"12:30:45\")", "0.52135416666666667"},
    {"TIMEVALUE(\"0:00\")", "0"},
    {"TIMEVALUE(\"23:59:59\")", "0.99998842592592596"},
    {"TIMEVALUE(\"25:00\")", "0.041666666666666664"},
    {"TIMEVALUE(\"12:00:70\")", "#VALUE!"},
    {"TIMEVALUE(A1)", "0.77083333333333337", {{"A1", "18:30"}}},
    {"TIMEVALUE(\"18\")", "#VALUE!"},
    {"TIMEVALUE(\"18:x\")", "#VALUE!"},
    {"TIMEVALUE(\":30\")", "#VALUE!"},
    {"TIMEVALUE(\"x18:30\")", "#VALUE!"},
    {"TIMEVALUE(\"\")", "#VALUE!"},
};

// The two tables differ in how they treat hours past 24: "25:00" alone wraps to 1:00 (1/24), but
// 25:00:00 after a date is #VALUE!. Seconds of 70 are refused in both.
TEST(datetime, TimeValue) {
    function_testing::check_all(timevalue_rows);
    function_testing::check_all(time_alone_rows);
}

// The results change with the day of the run, so the rows test only properties that hold at any
// moment after 2007-01-01: NOW is a number, TODAY is later than 39083 and has no fraction.
TEST(datetime, SystemClock) {
    function_testing::check_all(clock_rows);
}

// Builds a clock reading from plain ints; the casts match the unsigned short that Boost's year,
// month and day types are made from. Boost throws for a day that does not exist, so the arguments
// must form a real date.
boost::posix_time::ptime at(int y, int m, int d, int h, int min, int s) {
    return boost::posix_time::ptime(boost::gregorian::date(static_cast<unsigned short>(y),
                                                           static_cast<unsigned short>(m),
                                                           static_cast<unsigned short>(d)),
                                    boost::posix_time::hours(h) + boost::posix_time::minutes(min) +
                                        boost::posix_time::seconds(s));
}

// NOW and TODAY read the workbook's clock at every read: their cells are volatile.
TEST(datetime, NowAndTodayOnAFixedClock) {
    book b;
    // Default-constructed, this is not a date and time yet; the loop below assigns a reading
    // before anything is compared.
    boost::posix_time::ptime time;
    // The clock captures the variable by reference, so assigning to it moves the clock without
    // installing another one.
    b.kernel.SetClock([&time] { return time; });
    // The indexes are column, then row, both from 0: these are A1, A2 and A3, which is why
    // HOUR(A1) below reads the cell with NOW.
    Kernel::Cell* const cells[] = {&b.at(0, 0), &b.at(0, 1), &b.at(0, 2)};
    b.write(*cells[0], "=NOW()");
    b.write(*cells[1], "=TODAY()");
    b.write(*cells[2], "=HOUR(A1)");
    EXPECT_TRUE(b.kernel.IsVolatile(cells[0]));
    EXPECT_TRUE(b.kernel.IsVolatile(cells[1]));
    struct reading {
        boost::posix_time::ptime time;
        char const* expected[3]; // NOW, TODAY, HOUR of NOW
    };
    // The fraction is the time of day: 18:00 is 0.75, and one second after midnight adds 1/86400,
    // about 0.000011574. The serial number jumps from 59 to 61 between 28 February and 1 March
    // 1900.
    reading const readings[] = {
        {at(2007, 1, 25, 18, 0, 0), {"39107.75", "39107", "18"}},
        {at(1900, 2, 28, 6, 0, 0), {"59.25", "59", "6"}},
        {at(1900, 3, 1, 0, 0, 1), {"61.000011574074072", "61", "0"}},
        // A time on the last day is beyond the serial numbers HOUR takes.
        {at(9999, 12, 31, 23, 59, 59), {"2958465.999988426", "2958465", "#NUM!"}},
        // Before the first serial number.
        {at(1899, 12, 30, 12, 0, 0), {"#NUM!", "#NUM!", "#NUM!"}},
    };
    for (reading const& r : readings) {
        // The time must change before the cells are marked and read; the other way round, a cell
        // could be compared with the reading before it.
        time = r.time;
        b.kernel.MarkVolatileCellsDirty();
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(function_testing::matches(b.shown(*cells[i]), r.expected[i], 0))
                << b.shown(*cells[i]) << " for " << r.expected[i];
    }
    // No clock, a clock that fails, a clock without a time.
    Expression::local_clock const failing[] = {
        nullptr,
        []() -> boost::posix_time::ptime { throw std::runtime_error("stopped"); },
        [] { return boost::posix_time::ptime(); },
    };
    // All three clocks must end in #N/A, not in #NUM!, which the readings above use for a time
    // that exists but has no serial number. The exception from the second clock must not escape
    // from the read.
    for (Expression::local_clock const& clock : failing) {
        b.kernel.SetClock(clock);
        b.kernel.MarkVolatileCellsDirty();
        EXPECT_EQ(b.shown(*cells[0]), "#N/A");
        EXPECT_EQ(b.shown(*cells[1]), "#N/A");
    }
}

// The application hands its clock to the workbooks it has and to later ones, and
// a read computes NOW again.
TEST(datetime, ClockThroughTheObjectModel) {
    Interface::Application app;
    app.SetDiagnostics(nullptr);
    Interface::Workbook* first = app.Workbooks()->Add();
    boost::posix_time::ptime time = at(2008, 2, 29, 12, 0, 0);
    app.SetClock([&time] { return time; });
    // One workbook is added before SetClock and one after it, so that both ways of receiving the
    // clock are covered; keep this order.
    Interface::Workbook* second = app.Workbooks()->Add();
    auto shown = [](Interface::Workbook* wb) {
        // The pointer is held in a local so that the value outlives the cast and the copy of its
        // text. The cast is to a reference, so a result that is not a value throws instead of
        // giving an empty text.
        Expression::expression_ptr const v = wb->Range("Sheet1!A1").Value()(0, 0);
        return dynamic_cast<Expression::value const&>(*v).std_string();
    };
    for (Interface::Workbook* wb : {first, second}) {
        wb->Range("Sheet1!A1").Formula("=NOW()");
        EXPECT_EQ(shown(wb), "39507.5");
    }
    // Nothing is marked dirty here, unlike in the kernel test above: reading the value through the
    // object model must be enough to see the new time.
    time = at(2008, 3, 1, 0, 0, 0);
    EXPECT_EQ(shown(first), "39508");
    // Taking the clock away must also reach workbooks that already exist, so the second one now
    // shows #N/A rather than its last time.
    app.SetClock(nullptr);
    EXPECT_EQ(shown(second), "#N/A");
}

// Formula texts print the worksheet names and the arguments as written.
TEST(datetime, TextsOfTheFunctions) {
    book b;
    // This is D4, which none of the formulas below refers to, so no formula refers to its own
    // cell.
    Kernel::Cell& here = b.at(3, 3);
    Kernel::CellContext at_here(here);
    // An argument written empty and one left out must stay distinct: WEEKDAY(A1,) keeps its comma
    // and WEEKDAY(A1) gains none. The same holds for the two forms of DAYS360.
    for (char const* text : {"=DATE(A1,1,2)", "=NOW()", "=TODAY()", "=TIMEVALUE(\"x\")",
                             "=WEEKDAY(A1,)", "=WEEKDAY(A1)", "=DAYS360(A1,B1)", "=DAYS360(A1,B1,)",
                             "=WORKDAY(A1,3)", "=NETWORKDAYS(A1,B2,C1:C4)", "=YEARFRAC(A1,B1)",
                             "=DATEDIF(A1,B1,\"yd\")", "=EOMONTH(A1,1)"}) {
        b.write(here, text);
        // The expression is fetched from the cell again in each round, because each write gives
        // the cell a new formula.
        EXPECT_EQ((*here.c_ptr())->std_string(at_here), text);
    }
    // Function names are the exception to printing as written: they come back in capitals whatever
    // the case typed.
    b.write(here, "=weekday(A1)");
    EXPECT_EQ((*here.c_ptr())->std_string(at_here), "=WEEKDAY(A1)");
}

} // namespace datetime_tests
