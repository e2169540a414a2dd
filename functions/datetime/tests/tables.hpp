// The tables of formula cases of every date function, one per function, so that
// one test can check that each function has its rows.
#pragma once

#include "formula_cases.hpp"

#include <vector>

namespace datetime_tests {

using function_testing::formula_case;

extern std::vector<formula_case> const date_rows, datevalue_rows, time_rows, timevalue_rows,
    clock_rows, day_month_year_rows, time_of_day_rows, weekday_rows, weeknum_rows, datedif_rows,
    days360_rows, edate_rows, eomonth_rows, yearfrac_rows, networkdays_rows, workday_rows;

} // namespace datetime_tests
