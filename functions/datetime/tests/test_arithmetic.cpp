// DATEDIF, DAYS360, EDATE, EOMONTH and YEARFRAC as formula text, with leap years
// and month ends.
#include "tables.hpp"

#include <orvex/functions/datetime.hpp>

#include <gtest/gtest.h>

namespace datetime_tests {

// Serial numbers: 2004-02-29 38046, 2005-02-28 38411, 2006-01-15 38732,
// 2006-02-28 38776, 2006-12-31 39082, 2007-01-01 39083, 2007-01-10 39092,
// 2007-01-15 39097, 2007-01-31 39113, 2007-02-10 39123, 2007-02-27 39140,
// 2007-02-28 39141, 2007-03-01 39142, 2007-03-02 39143, 2007-03-15 39156,
// 2007-03-30 39171, 2007-03-31 39172, 2007-07-01 39264, 2007-12-31 39447,
// 2008-01-01 39448, 2008-01-31 39478, 2008-02-29 39507, 2008-03-01 39508.
std::vector<formula_case> const datedif_rows{
    {"DATEDIF(39083,39083,\"y\")", "0"},
    {"DATEDIF(39083,39083,\"m\")", "0"},
    {"DATEDIF(39083,39083,\"d\")", "0"},
    {"DATEDIF(39083,39083,\"md\")", "0"},
    {"DATEDIF(39083,39083,\"ym\")", "0"},
    {"DATEDIF(39083,39083,\"yd\")", "0"},
    {"DATEDIF(39084,39083,\"d\")", "#NUM!"},
    {"DATEDIF(39084,39083,\"x\")", "#NUM!"},
    {"DATEDIF(39083,39084,\"x\")", "#NUM!"},
    {"DATEDIF(39083,39084,\"dd\")", "#NUM!"},
    {"DATEDIF(39083,39084,\"\")", "#NUM!"},
    {"DATEDIF(39083,39447,\"d\")", "364"},
    {"DATEDIF(38776,39140,\"y\")", "0"},
    {"DATEDIF(38776,39141,\"y\")", "1"},
    {"DATEDIF(38046,38411,\"y\")", "0"},
    {"DATEDIF(38046,39507,\"Y\")", "4"},
    {"DATEDIF(39097,39156,\"m\")", "2"},
    {"DATEDIF(39097,39155,\"m\")", "1"},
    {"DATEDIF(39113,39141,\"m\")", "0"},
    {"DATEDIF(39141,39171,\"m\")", "1"},
    {"DATEDIF(39141,39172,\"M\")", "1"},
    {"DATEDIF(38732,39092,\"ym\")", "11"},
    {"DATEDIF(38732,39123,\"ym\")", "0"},
    {"DATEDIF(39113,39141,\"ym\")", "0"},
    {"DATEDIF(39097,39156,\"md\")", "0"},
    {"DATEDIF(39113,39141,\"md\")", "28"},
    {"DATEDIF(39113,39142,\"md\")", "-2"},
    {"DATEDIF(39143,39508,\"yd\")", "365"},
    {"DATEDIF(39083,39447,\"yd\")", "364"},
    {"DATEDIF(39083,39447,\"YD\")", "364"},
    {"DATEDIF(39142,39507,\"yd\")", "365"},
    {"DATEDIF(38046,38411,\"yd\")", "365"},
    {"DATEDIF(39508,39872,\"yd\")", "364"},
    {"DATEDIF(39509,39873,\"yd\")", "364"},
    {"DATEDIF(38046,38412,\"yd\")", "1"},
    {"DATEDIF(1,2958465,\"yd\")", "364"},
    {"DATEDIF(60,61,\"d\")", "0"},
    {"DATEDIF(59,61,\"d\")", "1"},
    {"DATEDIF(\"2007-01-01\",\"2007-12-31\",\"d\")", "364"},
    {"DATEDIF(A1,A2,A3)", "2", {{"A1", "39097"}, {"A2", "39156"}, {"A3", "m"}}},
    {"DATEDIF(-1,5,\"d\")", "#VALUE!"},
    {"DATEDIF(1,2958466,\"d\")", "#VALUE!"},
    {"DATEDIF({1},5,\"d\")", "#VALUE!"},
    {"DATEDIF(\"2007-02-30\",39083,\"d\")", "#VALUE!"},
    {"DATEDIF(#N/A,1,\"d\")", "#N/A"},
    {"DATEDIF(1,2,#DIV/0!)", "#DIV/0!"},
};

// From 2007-01-15 (39097) to 2007-03-31 (39172) the US method leaves the end a 31st, 60 + 16 = 76,
// and the European one makes it a 30th, 75. From 2007-02-28 to 2008-02-29 the start is raised to
// 30 but the end is not: 360 + 29 - 30 = 359. Serial 59, 1900-02-28, is not raised, so that
// DAYS360(59,90) is 30 + 30 - 28 = 32. A serial out of range gives #NUM!, where the functions that
// take a calendar_day answer #VALUE!.
std::vector<formula_case> const days360_rows{
    {"DAYS360(39113,39172)", "60"},
    {"DAYS360(39113,39172,TRUE)", "60"},
    {"DAYS360(39097,39172)", "76"},
    {"DAYS360(39097,39172,FALSE)", "76"},
    {"DAYS360(39097,39172,TRUE)", "75"},
    {"DAYS360(39083,39447)", "360"},
    {"DAYS360(39083,39447,TRUE)", "359"},
    {"DAYS360(39447,39083)", "-359"},
    // A start on the last day of February counts as the 30th (US method).
    {"DAYS360(39141,39172)", "30"},
    {"DAYS360(DATE(2007,2,28),DATE(2007,3,31))", "30"},
    {"DAYS360(DATE(1929,2,28),DATE(1998,9,2))", "25022"},
    {"DAYS360(DATE(2008,2,29),DATE(2008,3,31))", "30"},
    {"DAYS360(DATE(2008,2,28),DATE(2008,3,31))", "33"},
    {"DAYS360(DATE(2007,2,28),DATE(2008,2,29))", "359"},
    {"DAYS360(DATE(2007,2,28),DATE(2007,1,31))", "-30"},
    {"DAYS360(DATE(2007,2,28),DATE(2007,3,31),TRUE)", "32"},
    {"DAYS360(59,90)", "32"},
    {"DAYS360(39097.9,39156.9)", "60"},
    // Serial 60 stands for 1900-03-01, with its corrections.
    {"DAYS360(1,60)", "58"},
    {"DAYS360(60,90)", "30"},
    {"DAYS360(60,90,TRUE)", "31"},
    {"DAYS360(60,60)", "-1"},
    // Day 0 is 1899-12-30, as Gnumeric and LibreOffice count it: a 30th, also at the end.
    {"DAYS360(40000,0)", "-39426"},
    {"DAYS360(40000,)", "-39426"},
    {"DAYS360(39993,0)", "-39419"},
    {"DAYS360(61,0)", "-61"},
    {"DAYS360(0,40000)", "39426"},
    {"DAYS360(0,31)", "30"},
    {"DAYS360(0,0)", "0"},
    {"DAYS360(-1,10)", "#NUM!"},
    {"DAYS360(1,2958466)", "#NUM!"},
    {"DAYS360(-1,2958466)", "#NUM!"},
    {"DAYS360(1,-1)", "#NUM!"},
    {"DAYS360(1E300,1)", "#NUM!"},
    {"DAYS360(#N/A,1)", "#N/A"},
    {"DAYS360(\"x\",1)", "#VALUE!"},
    {"DAYS360(39097,39172,\"x\")", "76"},
    {"DAYS360(\"39113\",\"39172\",1)", "60"},
};

// EDATE(15,2) crosses the phantom 1900-02-29: 1900-03-15 is 74 days after 1899-12-31 but has
// serial 75. Months of -1.9 go back one month from 2008-02-15 to 2008-01-15 (39462); rounding down
// would reach 2007-12-15. 2000000000 still fits an int and puts the target date out of range,
// while 1E10 does not fit one. An array gives its first element as months but is #VALUE! as the
// start date.
std::vector<formula_case> const edate_rows{
    {"EDATE(39113,1)", "39141"},
    {"EDATE(39141,1)", "39169"},
    {"EDATE(39172,-1)", "39141"},
    {"EDATE(39478,1)", "39507"},
    {"EDATE(39507,12)", "39872"},
    {"EDATE(15,0)", "15"},
    {"EDATE(15,2)", "75"},
    {"EDATE(0,1)", "31"},
    {"EDATE(39113,1.9)", "39141"},
    // Months cut toward zero.
    {"EDATE(39113,-0.5)", "39113"},
    {"EDATE(DATE(2008,2,15),-0.5)", "39493"},
    {"EDATE(DATE(2008,2,15),-1.9)", "39462"},
    {"EDATE(\"2007-01-31\",1)", "39141"},
    {"EDATE(39113,{1,2})", "39141"},
    {"EDATE(2958465,-1)", "2958434"},
    {"EDATE(2958465,1)", "#NUM!"},
    {"EDATE(15,-1)", "#NUM!"},
    {"EDATE(1,1E10)", "#NUM!"},
    {"EDATE(1,2000000000)", "#NUM!"},
    {"EDATE(-1,1)", "#VALUE!"},
    {"EDATE({39113},1)", "#VALUE!"},
    {"EDATE(39113,\"x\")", "#VALUE!"},
    {"EDATE(#N/A,1)", "#N/A"},
};

// The month step comes first and the month end is taken from its result: 2007-01-15 and one month
// give 2007-02-15, then 2007-02-28 (39141). One month back from 1900-01-01 still ends on serial 0,
// but two end on 1899-11-30 and give #NUM!. At the upper bound 0 months keep 2958465 and 1 month
// fails.
std::vector<formula_case> const eomonth_rows{
    {"EOMONTH(39097,1)", "39141"},
    {"EOMONTH(1,0)", "31"},
    {"EOMONTH(39478,1)", "39507"},
    {"EOMONTH(39113,-1)", "39082"},
    {"EOMONTH(2958465,0)", "2958465"},
    {"EOMONTH(1,-1)", "0"},
    {"EOMONTH(DATE(2008,2,15),-0.5)", "39507"},
    {"EOMONTH(DATE(2008,2,15),-1.9)", "39478"},
    {"EOMONTH(1,-2)", "#NUM!"},
    {"EOMONTH(2958465,1)", "#NUM!"},
    {"EOMONTH(1,-1E10)", "#NUM!"},
    {"EOMONTH(\"x\",1)", "#VALUE!"},
    {"EOMONTH(1,#REF!)", "#REF!"},
};

// 2007-01-15 to 2007-12-31 tells the two 30-day bases apart: basis 0 keeps the 31st, (330 + 16) /
// 360 = 0.9611, and basis 4 makes it a 30th, 345 / 360 = 0.9583. 2007 has 365 days, so that its
// whole length is 365 / 360 in basis 2 and 1 in basis 3. Swapped dates give the same positive
// fraction, where DAYS360 turns negative. A basis of 3.9 counts as 3. In the last row the #N/A
// argument wins over the basis 9.
std::vector<formula_case> const yearfrac_rows{
    {"YEARFRAC(39083,39264,0)", "0.5"},
    {"YEARFRAC(39264,39083,0)", "0.5"},
    {"YEARFRAC(39083,39264)", "0.5"},
    {"YEARFRAC(39097,39447,0)", "0.96111111111111114"},
    {"YEARFRAC(39097,39447,4)", "0.95833333333333337"},
    {"YEARFRAC(39083,39113,0)", "0.083333333333333329"},
    {"YEARFRAC(39083,39113,4)", "0.080555555555555561"},
    {"YEARFRAC(39082,39113,0)", "0.083333333333333329"},
    {"YEARFRAC(39083,39448,0)", "1"},
    {"YEARFRAC(39083,39448,1)", "1"},
    {"YEARFRAC(39448,39083,1)", "1"},
    {"YEARFRAC(39083,39448,2)", "1.0138888888888888"},
    {"YEARFRAC(39083,39448,3)", "1"},
    {"YEARFRAC(39083,39448,3.9)", "1"},
    {"YEARFRAC(39083,39083,1)", "0"},
    {"YEARFRAC(39083,39448,5)", "#NUM!"},
    {"YEARFRAC(39083,39448,-1)", "#NUM!"},
    {"YEARFRAC(\"2007-01-01\",\"2007-07-01\")", "0.5"},
    {"YEARFRAC(-1,39448)", "#VALUE!"},
    {"YEARFRAC(39083,#N/A,9)", "#N/A"},
};

// Whole months by the day of the month: a month counts once the end's day reaches
// the start's, month ends or not.
std::vector<formula_case> const datedif_month_rows{
    {"DATEDIF(DATE(2008,1,31),DATE(2008,2,29),\"m\")", "0"},
    {"DATEDIF(DATE(2008,1,31),DATE(2008,3,30),\"m\")", "1"},
    {"DATEDIF(DATE(2008,1,31),DATE(2008,3,31),\"m\")", "2"},
    {"DATEDIF(DATE(2008,2,29),DATE(2008,3,28),\"m\")", "0"},
    {"DATEDIF(DATE(2008,2,29),DATE(2008,3,29),\"m\")", "1"},
    {"DATEDIF(DATE(2007,2,28),DATE(2007,3,28),\"m\")", "1"},
    {"DATEDIF(DATE(2007,4,30),DATE(2007,5,30),\"m\")", "1"},
    {"DATEDIF(DATE(2007,4,30),DATE(2007,5,29),\"m\")", "0"},
    {"DATEDIF(DATE(2006,12,31),DATE(2008,2,29),\"m\")", "13"},
    {"DATEDIF(DATE(2007,5,15),DATE(2007,5,14),\"m\")", "#NUM!"},
};

// From 2007-01-31 to 2007-03-01 "md" is 1 - 31 plus the 28 days of February, hence -2. From
// 2007-03-02 to 2008-03-01 "yd" first tries 2007-03-01, which lies before the start, then
// 2008-03-01, 365 days on. Serials 60 and 61 both stand for 1900-03-01 and so are 0 days apart.
TEST(datetime, Datedif) {
    function_testing::check_all(datedif_rows);
    // This table has no extern declaration in tables.hpp, so the const vector is local to this
    // file and its rows run only through this call.
    function_testing::check_all(datedif_month_rows);
}

// The rows with serial 0 rest on day_360_date: from 2009-07-06 (40000) to 1899-12-30 is -39600 +
// 150 + 24 = -39426, while an end on 1899-12-31 would stay a 31st and give -39425.
TEST(datetime, Days360) {
    function_testing::check_all(days360_rows);
}

// EDATE keeps the day of the month, cut to the target month's length; a month end
// goes to the same day, not to the month end.
std::vector<formula_case> const edate_day_of_month_rows{
    {"EDATE(DATE(2008,4,30),1)", "39598"},   {"EDATE(DATE(2008,2,29),1)", "39536"},
    {"EDATE(DATE(2008,2,29),-1)", "39476"},  {"EDATE(DATE(2008,3,31),-1)", "39507"},
    {"EDATE(DATE(2008,1,31),1)", "39507"},   {"EDATE(DATE(2007,2,28),1)", "39169"},
    {"EDATE(DATE(2007,2,28),12)", "39506"},  {"EDATE(DATE(2007,6,30),1)", "39293"},
    {"EOMONTH(DATE(2008,4,30),1)", "39599"},
};

TEST(datetime, Edate) {
    function_testing::check_all(edate_rows);
    // 2008-04-30 goes to 2008-05-30 (39598), and the EOMONTH row beside it shows the month end,
    // 39599. 2007-02-28 and 12 months give 2008-02-28, not the leap day.
    function_testing::check_all(edate_day_of_month_rows);
}

TEST(datetime, Eomonth) {
    function_testing::check_all(eomonth_rows);
}

// Basis 0 counts a start on the last day of February as the 30th; basis 1 divides
// by the actual length of the year: a leap year's within one calendar year, 366
// within a year that holds a 29 February, the mean length of the years touched
// beyond a year.
std::vector<formula_case> const yearfrac_day_count_rows{
    {"YEARFRAC(DATE(2009,2,28),DATE(2009,3,31),0)", "0.086111111111111111"},
    {"YEARFRAC(DATE(2009,3,31),DATE(2009,2,28),0)", "0.086111111111111111"},
    {"YEARFRAC(DATE(2008,2,29),DATE(2008,3,31),0)", "0.086111111111111111"},
    {"YEARFRAC(DATE(2008,2,29),DATE(2009,2,28),0)", "1"},
    {"YEARFRAC(DATE(2009,1,30),DATE(2009,3,31),0)", "0.16666666666666666"},
    {"YEARFRAC(DATE(2009,1,31),DATE(2009,2,28),0)", "0.077777777777777779"},
    {"YEARFRAC(DATE(2009,2,28),DATE(2009,2,28),0)", "0"},
    {"YEARFRAC(DATE(2008,1,1),DATE(2008,7,1),1)", "0.49726775956284153"},
    {"YEARFRAC(DATE(2007,1,1),DATE(2007,7,1),1)", "0.49589041095890413"},
    {"YEARFRAC(DATE(2007,6,1),DATE(2008,3,1),1)", "0.74863387978142082"},
    {"YEARFRAC(DATE(2007,6,1),DATE(2008,2,29),1)", "0.74590163934426235"},
    {"YEARFRAC(DATE(2007,6,1),DATE(2008,2,28),1)", "0.74520547945205484"},
    {"YEARFRAC(DATE(2008,2,29),DATE(2009,1,15),1)", "0.87704918032786883"},
    {"YEARFRAC(DATE(2008,3,1),DATE(2009,2,28),1)", "0.99726027397260275"},
    {"YEARFRAC(DATE(2007,3,1),DATE(2008,3,1),1)", "1"},
    {"YEARFRAC(DATE(2007,3,1),DATE(2008,3,2),1)", "1.0041039671682626"},
    {"YEARFRAC(DATE(2007,1,1),DATE(2009,12,31),1)", "2.997262773722628"},
    {"YEARFRAC(DATE(2008,12,31),DATE(2008,1,1),1)", "0.99726775956284153"},
    {"YEARFRAC(DATE(9999,1,1),DATE(9999,12,31),1)", "0.99726027397260275"},
    {"YEARFRAC(DATE(9998,1,1),DATE(9999,12,31),1)", "1.9972602739726026"},
};

TEST(datetime, Yearfrac) {
    function_testing::check_all(yearfrac_rows);
    // In basis 0, 2009-02-28 to 2009-03-31 counts from a 30th to a 31st, 31 / 360, where DAYS360
    // has 30 days for the same dates of 2007. In basis 1, 2007-06-01 to 2008-02-28 is 272 / 365,
    // but one day more takes in the leap day and divides by 366. 2007-03-01 to 2008-03-02 exceeds
    // a year: 367 / 365.5. The rows up to 9999-12-31 end on the last date boost::gregorian can
    // hold, so no later January 1 can serve to measure that year.
    function_testing::check_all(yearfrac_day_count_rows);
}

} // namespace datetime_tests
