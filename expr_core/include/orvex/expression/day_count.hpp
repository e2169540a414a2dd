// The day counts of the year-fraction bases, shared by the date functions
// (YEARFRAC) and the financial ones: 0 30/360 US, 1 actual/actual, 2 actual/360,
// 3 actual/365, 4 30/360 European.
#pragma once

#include <boost/date_time/gregorian/gregorian_types.hpp>

namespace Orvex::Spreadsheet::Expression {

// Basis 0 from s to e (s on or before e): a 31st start counts as the 30th, and so
// does the last day of February; a 31st end counts as the 30th when the start's
// own day is the 30th or 31st; both ends on the last day of February count alike.
int thirty_360_us_days(boost::gregorian::date s, boost::gregorian::date e);
// Basis 4: every 31st counts as the 30th.
int thirty_360_european_days(boost::gregorian::date s, boost::gregorian::date e);
// Basis 1's year from s to e (s on or before e): within a year, 366 days when it
// holds a 29 February (the end on one included) or both lie in one leap year,
// else 365; over more than a year, the mean length of the years it touches.
double actual_year_length(boost::gregorian::date s, boost::gregorian::date e);
// YEARFRAC: the years from s to e (either order) under a basis 0 to 4.
double year_fraction(boost::gregorian::date s, boost::gregorian::date e, int basis);

} // namespace Orvex::Spreadsheet::Expression
