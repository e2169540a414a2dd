// NETWORKDAYS and WORKDAY as formula text: holidays from arrays, ranges, unions
// and single values, each date counted once, and counts in both directions.
#include "datetime_book.hpp"
#include "tables.hpp"

#include <orvex/functions/datetime.hpp>

#include <gtest/gtest.h>

#include <string>

namespace datetime_tests {

using function_testing::cell;

// The first week of 2007: Monday 39083, Tuesday 39084, Wednesday 39085, Thursday
// 39086, Friday 39087, Saturday 39088, Sunday 39089, next Monday 39090.
std::vector<formula_case> const networkdays_rows{
    {"NETWORKDAYS(39083,39087)", "5"},
    {"NETWORKDAYS(39083,39089)", "5"},
    {"NETWORKDAYS(39088,39089)", "0"},
    {"NETWORKDAYS(39083,39083)", "1"},
    {"NETWORKDAYS(39088,39088)", "0"},
    {"NETWORKDAYS(39087,39090)", "2"},
    {"NETWORKDAYS(39083,39447)", "261"},
    {"NETWORKDAYS(1,2958465)", "2113190"},
    {"NETWORKDAYS(39083,39087,{39085})", "4"},
    {"NETWORKDAYS(39083,39087,{39087})", "4"},
    {"NETWORKDAYS(39083,39087,{39083})", "4"},
    {"NETWORKDAYS(39083,39087,{39085,39085})", "4"},
    {"NETWORKDAYS(39083,39087,{39085;39085.5;39086})", "3"},
    {"NETWORKDAYS(39083,39087,{39088})", "5"},
    {"NETWORKDAYS(39083,39087,{39090,39082})", "5"},
    {"NETWORKDAYS(39083,39087,39085)", "4"},
    {"NETWORKDAYS(39083,39087,\"2007-01-03\")", "4"},
    {"NETWORKDAYS(39083,39087,TRUE)", "5"},
    {"NETWORKDAYS(1,5,TRUE)", "4"},
    // The end before the start: the negated count of the pair swapped.
    {"NETWORKDAYS(39087,39083)", "-5"},
    {"NETWORKDAYS(39084,39083)", "-2"},
    {"NETWORKDAYS(39089,39088)", "0"},
    {"NETWORKDAYS(39087,39083,{39085})", "-4"},
    // Ranges: existing cells only, blanks change nothing, texts are dates.
    {"NETWORKDAYS(39083,39087,A1:A4)",
     "3",
     {{"A1", "39085"}, {"A2", ""}, {"A3", "2007-01-04"}, {"A4", "39085"}}},
    {"NETWORKDAYS(39083,39087,A:A)", "4", {{"A60000", "39085"}}},
    {"NETWORKDAYS(39083,39087,(A1,B1:B2))", "3", {{"A1", "39084"}, {"B2", "39087"}}},
    {"NETWORKDAYS(39083,39087,A1)", "5", {{"A1", ""}}},
    {"NETWORKDAYS(39083,39087,C1)", "5"},
    {"NETWORKDAYS(A1,A2)", "5", {{"A1", "=DATE(2007,1,1)"}, {"A2", "=A1+4"}}},
    // Failures: an error among the holidays is the result.
    {"NETWORKDAYS(39083,39087,{39085,#N/A})", "#N/A"},
    {"NETWORKDAYS(39083,39087,{\"x\",#N/A})", "#N/A"},
    {"NETWORKDAYS(39083,39087,{\"x\"})", "#VALUE!"},
    {"NETWORKDAYS(39083,39087,A1:A2)", "#N/A", {{"A1", "39085"}, {"A2", "#N/A"}}},
    {"NETWORKDAYS(39083,39087,A1)", "#N/A", {{"A1", "#N/A"}}},
    {"NETWORKDAYS(39083,39087,\"2007-02-30\")", "#VALUE!"},
    {"NETWORKDAYS(39083,39087,-1)", "#VALUE!"},
    {"NETWORKDAYS(39083,39087,2958466)", "#VALUE!"},
    {"NETWORKDAYS(#N/A,1)", "#N/A"},
    {"NETWORKDAYS(1,#DIV/0!,#N/A)", "#DIV/0!"},
    {"NETWORKDAYS(\"x\",1)", "#VALUE!"},
    {"NETWORKDAYS({1},5)", "#VALUE!"},
    {"NETWORKDAYS(1)", "#VALUE!"},
};

std::vector<formula_case> const workday_rows{
    {"WORKDAY(39087,1)", "39090"},
    {"WORKDAY(39083,4)", "39087"},
    {"WORKDAY(39083,5)", "39090"},
    {"WORKDAY(39083,10)", "39097"},
    {"WORKDAY(39083,261)", "39448"},
    {"WORKDAY(39088,1)", "39090"},
    {"WORKDAY(39089,1)", "39090"},
    {"WORKDAY(39083,4,{39085})", "39090"},
    {"WORKDAY(39083,4,{39085,39085})", "39090"},
    {"WORKDAY(39083,4,{39088})", "39087"},
    {"WORKDAY(39083,4,{39082})", "39087"},
    {"WORKDAY(39083,1,{39084})", "39085"},
    {"WORKDAY(39083,1,{39083})", "39084"},
    {"WORKDAY(39083,1,{39085,39084})", "39086"},
    {"WORKDAY(39083,1,{39084,39085})", "39086"},
    {"WORKDAY(39083,1,{39084,39085,39086,39087,39090})", "39091"},
    {"WORKDAY(39083,4,A1:A3)", "39091", {{"A1", "39087"}, {"A3", "2007-01-02"}}},
    // Zero returns the start; a negative count steps backwards.
    {"WORKDAY(39083,0)", "39083"},
    {"WORKDAY(39088,0,{39088})", "39088"},
    {"WORKDAY(39090,-1)", "39087"},
    {"WORKDAY(39090,-5)", "39083"},
    {"WORKDAY(39088,-1)", "39087"},
    {"WORKDAY(39089,-1)", "39087"},
    {"WORKDAY(39090,-1,{39087})", "39086"},
    {"WORKDAY(39090,-1,{39087,39086,39086})", "39085"},
    {"WORKDAY(39090,-1,{39090})", "39087"},
    {"WORKDAY(39090,-1.5)", "39086"},
    {"WORKDAY(39448,-261)", "39083"},
    // The phantom day stands for 1900-03-01.
    {"WORKDAY(59,1)", "61"},
    {"WORKDAY(60,1)", "62"},
    {"WORKDAY(62,-1)", "61"},
    // Beyond the last serial number or before the first.
    {"WORKDAY(2958465,1)", "#NUM!"},
    {"WORKDAY(2958464,1)", "2958465"},
    {"WORKDAY(1,-1)", "#NUM!"},
    {"WORKDAY(1,1E10)", "#NUM!"},
    {"WORKDAY(1,2000000000)", "#NUM!"},
    {"WORKDAY(2958465,-2000000000)", "#NUM!"},
    {"WORKDAY(#N/A,1)", "#N/A"},
    {"WORKDAY(39083,\"x\")", "#VALUE!"},
    {"WORKDAY(39083)", "#VALUE!"},
    {"WORKDAY(39083,1,{#DIV/0!})", "#DIV/0!"},
    {"WORKDAY(39083,1,A1:A2)", "#NUM!", {{"A2", "#NUM!"}}},
    {"WORKDAY(39083,1,\"2007-13-01\")", "#VALUE!"},
};

// An error inside the holidays, in a range, a union or an array, is the result,
// before any holiday that is no date.
std::vector<formula_case> const holiday_error_rows{
    {"NETWORKDAYS(39083,39087,A1:A3)", "#DIV/0!", {{"A1", "39085"}, {"A3", "=1/0"}}},
    {"NETWORKDAYS(39083,39087,A1:A2)", "#N/A", {{"A1", "x"}, {"A2", "#N/A"}}},
    {"NETWORKDAYS(39083,39087,A1:A2)", "#N/A", {{"A1", "#N/A"}, {"A2", "#REF!"}}},
    {"NETWORKDAYS(39083,39087,A1:A2)", "#VALUE!", {{"A1", "x"}, {"A2", "39085"}}},
    {"NETWORKDAYS(39083,39087,(A1,B1:B2))", "#NUM!", {{"A1", "39085"}, {"B2", "#NUM!"}}},
    {"NETWORKDAYS(39083,39087,{39085,#NULL!})", "#NULL!"},
    {"WORKDAY(39083,4,A1:A3)", "#N/A", {{"A1", "39085"}, {"A2", "=NA()"}}},
    {"WORKDAY(39083,4,B1:B3)", "#REF!", {{"B3", "#REF!"}}},
    {"WORKDAY(39083,4,A1:A2)", "#VALUE!", {{"A1", "2007-02-30"}}},
    {"WORKDAY(39083,-4,{39085,#N/A})", "#N/A"},
};

TEST(datetime, Networkdays) {
    function_testing::check_all(networkdays_rows);
}

TEST(datetime, HolidayErrors) {
    function_testing::check_all(holiday_error_rows);
}

TEST(datetime, Workday) {
    function_testing::check_all(workday_rows);
}

// A long holiday list: every weekday of 2007 but the last, listed twice.
TEST(datetime, ManyHolidays) {
    std::vector<cell> cells;
    for (int d = 39083, row = 1; d < 39447; ++d)
        for (int twice = 0; twice < 2; ++twice)
            cells.push_back({"A" + std::to_string(row++), std::to_string(d)});
    function_testing::check({"NETWORKDAYS(39083,39447,A1:A800)", "1", cells});
    function_testing::check({"WORKDAY(39082,1,A1:A800)", "39447", cells});
    function_testing::check({"WORKDAY(39448,-1,A1:A800)", "39447", cells});
    function_testing::check({"WORKDAY(39082,2,A1:A800)", "39448", cells});
}

// Holidays over whole columns and a union read the existing cells and create none.
TEST(datetime, HolidaysCreateNoCells) {
    book b;
    b.set(b.at(1, 59999), 39085);
    b.write(b.at(0, 0), "=NETWORKDAYS(39083,39087,B:C)");
    b.write(b.at(0, 1), "=WORKDAY(39083,4,(B:B,D1:D60000))");
    std::size_t const cells = b.kernel.GetWorksheetAt(0)->CellCount();
    EXPECT_EQ(b.shown(b.at(0, 0)), "4");
    EXPECT_EQ(b.shown(b.at(0, 1)), "39090");
    EXPECT_EQ(b.kernel.GetWorksheetAt(0)->CellCount(), cells);
    EXPECT_EQ(b.kernel.GetWorksheetAt(0)->FindCell(1, 100), nullptr);
}

TEST(datetime, EveryFunctionHasARow) {
    function_testing::expect_a_row_for_every_function(
        Orvex::Spreadsheet::Expression::datetime_functions(),
        {&date_rows, &datevalue_rows, &time_rows, &timevalue_rows, &clock_rows,
         &day_month_year_rows, &time_of_day_rows, &weekday_rows, &weeknum_rows, &datedif_rows,
         &days360_rows, &edate_rows, &eomonth_rows, &yearfrac_rows, &networkdays_rows,
         &workday_rows});
}

} // namespace datetime_tests
