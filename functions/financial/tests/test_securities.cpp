// Coupon dates, coupon bonds, discounted securities, securities paying at
// maturity, Treasury bills and the rate and fractional-price conversions. Dates as
// serial day numbers (each table names the ones it uses). Expected numbers:
// gnumeric's long-double results, or the stated formulas computed in mpmath at 40
// digits, rounded to 17 digits; day counts by hand.
#include "cases.hpp"

namespace financial_test {

// 39107 25 January 2007, 39767 15 November 2008, 39583 15 May 2008, 39478
// 31 January 2008, 39964 31 May 2009, 39675 15 August 2008, 39691 31 August 2008,
// 39507 29 February 2008, 39141 28 February 2007, 39325 31 August 2007, 39462
// 15 January 2008, 39598 30 May 2008.
std::vector<formula_case> const coupon_dates{
    // The 30-day bases count from a coupon date as established programs do; the days
    // to the next coupon are what the period leaves.
    {"COUPDAYSNC(39538,40421,2,0)", "149"},
    {"COUPDAYBS(39538,40421,2,0)", "31"},
    {"COUPDAYBS(39447,40968,1,4)", "302"},
    {"COUPDAYSNC(39447,40968,1,4)", "58"},
    {"COUPDAYBS(39107,39767,2,1)", "71"},
    {"COUPDAYBS(39107,39767,2,0)", "70"},
    {"COUPDAYBS(39107,39767,2,4)", "70"},
    {"COUPDAYBS(39107,39767,2)", "70"},
    {"COUPDAYBS(39107,39767,2,)", "70"},
    {"COUPDAYBS(39107,39767,2.9,1)", "71"},
    {"COUPDAYBS(39107,39767,2,4.9)", "70"},
    {"COUPDAYS(39107,39767,2,1)", "181"},
    {"COUPDAYS(39107,39767,2,3)", "182.5"},
    {"COUPDAYS(39107,39767,2,0)", "180"},
    {"COUPDAYS(39107,39767,4,2)", "90"},
    {"COUPDAYSNC(39107,39767,2,1)", "110"},
    {"COUPDAYSNC(39107,39767,2,0)", "110"},
    {"COUPDAYSNC(39107,39767,2,4)", "110"},
    {"COUPNCD(39107,39767,2,1)", "39217"},
    {"COUPNUM(39107,39767,2,1)", "4"},
    {"COUPPCD(39107,39767,2,1)", "39036"},
    // Maturity on a month end: every coupon date is a month end.
    {"COUPNCD(39478,39964,4,0)", "39507"},
    {"COUPPCD(39478,39964,4,0)", "39416"},
    {"COUPNUM(39478,39964,4,0)", "6"},
    // Maturity on the 30th: the February date is the month's last day.
    {"COUPNCD(39462,39598,4)", "39507"},
    // Settlement on a coupon date.
    {"COUPDAYBS(39583,39767,2,1)", "0"},
    {"COUPPCD(39583,39767,2,1)", "39583"},
    {"COUPNCD(39583,39767,2,1)", "39767"},
    {"COUPNUM(39583,39767,2,1)", "1"},
    // On the last day of February, a coupon date, in a leap year and in a common
    // year: no day since it.
    {"COUPDAYBS(39507,39691,2,0)", "0"},
    {"COUPDAYBS(39507,39691,2,4)", "0"},
    {"COUPDAYBS(39141,39325,2,0)", "0"},
    {"COUPDAYBS(39141,39325,2,4)", "0"},
    {"COUPDAYSNC(39478,39675,2,0)", "14"},
    {"COUPDAYSNC(39478,39691,2,0)", "30"},
    {"COUPDAYSNC(39478,39691,2,4)", "30"},
    {"COUPPCD(15,167,2)", "-16"},
    {"COUPDAYBS(39767,39767,2)", "#NUM!"},
    {"COUPDAYBS(39767,39107,3)", "#NUM!"},
    {"COUPDAYBS(39107,39767,3)", "#NUM!"},
    {"COUPDAYBS(39107,39767,0)", "#NUM!"},
    {"COUPDAYBS(39107,39767,12)", "#NUM!"},
    {"COUPDAYS(39107,39767,2,5)", "#NUM!"},
    {"COUPDAYSNC(39107,39767,2,-1)", "#NUM!"},
    {"COUPNCD(39107,39767,2,-0.5)", "#NUM!"},
    {"COUPNUM(39107,39767)", "#VALUE!"},
    {"COUPPCD(TRUE,39767,2)", "#VALUE!"},
    {"COUPPCD(60,61,2)", "#NUM!"},
    {"COUPNUM(\"x\",#N/A,2)", "#N/A"},
};

// 39493 15 February 2008, 43054 15 November 2017, 42689 15 November 2016, 39644
// 15 July 2008, 39448 1 January 2008, 42370 1 January 2016, 39508 1 March 2008,
// 39691 31 August 2008, 39569 1 May 2008, 39462 15 January 2008, 39097/39278/39203
// 15 January, 15 July, 1 May 2007, 39264/39356 1 July, 1 October 2007, 38727
// 10 January 2006, 38747/38748 30/31 January 2006, 39522 15 March 2008, 39092
// 10 January 2007, 39507 29 February 2008, 39887 15 March 2009, 40421 31 August 2010.
std::vector<formula_case> const coupon_bonds{
    // The accrued interest from the issue to the settlement, whenever the first
    // interest falls.
    {"ACCRINT(DATE(1998,2,28),DATE(1998,8,31),DATE(1998,5,1),0.1,1000,2,0)",
     "16.944444444444444",
     {},
     t},
    {"ACCRINT(DATE(1998,2,28),DATE(1998,3,31),DATE(1998,5,1),0.1,1000,2,0)",
     "16.944444444444444",
     {},
     t},
    // One coupon left: discounted at simple interest.
    {"PRICE(39493,39583,0.0575,0.065,100,2,0)", "99.79251230012301", {}, t},
    // From a coupon date the next flow is a whole period away, whatever the basis.
    {"MDURATION(DATE(1999,1,1),DATE(2007,1,1),0.18,0.09,2,2)", "4.94749398222136", {}, t},
    {"MDURATION(DATE(1999,1,1),DATE(2007,1,1),0.18,0.09,2,3)", "4.94749398222136", {}, t},
    {"ACCRINT(39508,39691,39569,0.1,1000,2,0)", "16.666666666666667", {}, t},
    {"ACCRINT(39508,39691,39569,0.1,,2)", "16.666666666666667", {}, t},
    {"ACCRINT(39462,39644,39569,0.1,1000,2,2)", "29.722222222222222", {}, t},
    {"ACCRINT(39097,39278,39203,0.1,1000,2,1)", "29.041095890410958", {}, t},
    // 92 days of a quarter: 92 days over 360 under basis 2, a quarter under basis 3.
    {"ACCRINT(39264,39356,39356,0.1,1000,4,2)", "25.555555555555556", {}, t},
    {"ACCRINT(39264,39356,39356,0.1,1000,4,3)", "25.205479452054795", {}, t},
    // The same whether the first interest date is a month end or the day before.
    {"ACCRINT(38727,38748,39522,0.08,1000,2,0)", "174.44444444444446", {}, t},
    {"ACCRINT(38727,38748,39522,0.08,1000,2,4)", "174.44444444444446", {}, t},
    {"ACCRINT(38727,38747,39522,0.08,1000,2,0)", "174.44444444444445", {}, t},
    {"ACCRINT(38727,38748,39522,0.08,1000,2,1)", "174.24657534246575", {}, t},
    {"ACCRINT(38727,38747,39522,0.08,1000,2,1)", "174.24657534246575", {}, t},
    // Nor does a first interest date on 29 February move the count.
    {"ACCRINT(39092,39507,39887,0.08,1000,2,0)", "174.44444444444446", {}, t},
    // In the calendar's last year: no date past it is built.
    {"ACCRINT(2958141,36556,2958435,0.08,1000,2,0)", "64.222222222222229", {}, t},
    {"COUPNCD(2958435,2958465,2)", "2958465"},
    // Issue on the phantom 29 February 1900 and settlement a day later: no step.
    {"ACCRINT(60,100,61,0.1,1000,2,1)", "0"},
    {"ACCRINT(39569,39691,39569,0.1,1000,2)", "#NUM!"},
    {"ACCRINT(39508,39691,39569,0,1000,2)", "#NUM!"},
    {"ACCRINT(39508,39691,39569,0.1,0,2)", "#NUM!"},
    {"ACCRINT(39508,39691,39569,0.1,1000,3)", "#NUM!"},
    {"ACCRINT(39508,39691,39569,0.1,1000,2,5)", "#NUM!"},
    {"ACCRINT(39508,39691,39569,0.1,1000)", "#VALUE!"},
    {"ACCRINT(39508,39691,39569,TRUE,1000,2)", "#VALUE!"},
    {"PRICE(39493,43054,0.0575,0.065,100,2,0)", "94.634361621322099", {}, 1e-13},
    // Actual days: 92 of 182 since the coupon, 90 to the next.
    {"PRICE(39493,43054,0.0575,0.065,100,2,1)", "94.635449207877169", {}, 1e-13},
    {"PRICE(39493,43054,0.0575,0.065,100,2,4)", "94.634361621322099", {}, 1e-13},
    {"PRICE(39493,43054,0.0575,0.065,100,1)", "94.672150007285141", {}, 1e-13},
    {"PRICE(39493,43054,0.0575,0.065,100,4)", "94.615093952138021", {}, 1e-13},
    // One coupon left: discounted at simple interest.
    {"PRICE(39493,39644,0.0575,0.065,100,2)", "99.683105138607161", {}, 1e-13},
    {"PRICE(39493,43054,0.0575,0,100,2)", "156.0625", {}, 1e-13},
    {"PRICE(39493,43054,0.0575,0.065,100,2,5)", "#NUM!"},
    {"PRICE(39493,43054,0.0575,-0.01,100,2)", "#NUM!"},
    {"PRICE(39493,39493,0.0575,0.065,100,2)", "#NUM!"},
    {"PRICE(39493,43054,0.0575,0.065,0,2)", "#NUM!"},
    {"YIELD(39493,42689,0.0575,95.04287,100,2,0)", "0.065000006880754611", {}, ts},
    {"YIELD(39493,42689,0.0575,95.04287,100,2,4)", "0.065000006880754611", {}, ts},
    {"YIELD(39493,39644,0.0575,99.5,100,2)", "0.069514482183788289", {}, 1e-13},
    // The price at the coupon rate gives the coupon rate at the first trial.
    {"YIELD(39493,43054,0.065,PRICE(39493,43054,0.065,0.065,100,2),100,2)", "0.065"},
    // A coupon rate of 0 starts the search at 0.1.
    {"YIELD(39493,42689,0,80,100,2)", "0.025665402954778233", {}, ts},
    // A price above the price at yield 0: a yield below 0.
    {"YIELD(39493,42689,0.0575,200,100,2)", "-0.037830971344664029", {}, ts},
    {"YIELD(39493,42689,0.0575,0,100,2)", "#NUM!"},
    // The durations of the flows discounted at the yield; modified: over 1 + yield
    // / frequency.
    {"DURATION(39448,42370,0.08,0.09,2,1)", "5.9937749555451836", {}, t},
    {"MDURATION(39448,42370,0.08,0.09,2,1)", "5.7356698139188359", {}, t},
    {"DURATION(39493,43054,0.0575,0.065,2,0)", "7.4164846963505719", {}, t},
    {"MDURATION(39493,43054,0.0575,0.065,4,1)", "7.3368903139873841", {}, t},
    // Without coupons, the time to the maturity.
    {"DURATION(39448,42370,0,0.09,2,1)", "8", {}, t},
    {"DURATION(39493,43054,0,0.09,2,1)", "9.7472527472527473", {}, t},
    // The next half-yearly coupon falls on 29 February.
    {"DURATION(39462,40421,0.06,0.05,2,0)", "2.4181927000409167", {}, t},
    {"MDURATION(39462,40421,0.06,0.05,2,4)", "2.3592123902838216", {}, t},
    {"DURATION(39448,42370,0.08,0.0005,2,1)", "6.5338738862262574", {}, t},
    {"MDURATION(39448,42370,0.08,0.09,3,1)", "#NUM!"},
    {"MDURATION(TRUE,42370,0.08,0.09,2,1)", "#VALUE!"},
};

// 40252 15 March 2010, 40451 30 September 2010; day counts from 39141 28 February
// 2007, 39112/39113 30/31 January 2007, 39202 30 April 2007, 39506/39507 28/29
// February 2008 to 39172 31 March 2007, 39233 31 May 2007, 39538 31 March 2008,
// 39114 1 February 2007; year lengths from 39417 1 December 2007, 39508 1 March
// 2008, 39142 1 March 2007, 39083 1 January 2007, 40695 1 June 2011, 39448
// 1 January 2008 to 39845 1 February 2009, 39813 31 December 2008, 41426 1 June
// 2013, 39629 30 June 2008.
std::vector<formula_case> const discounted{
    {"PRICEDISC(39202,39233,0.036,100,0)", "99.69", {}, t},
    {"PRICEDISC(39141,39172,0.036,100,4)", "99.67", {}, t},
    {"DISC(39141,39172,98,100,4)", "0.225", {}, t},
    {"DISC(40252,40451,98.2,100,0)", "0.033230769230769231", {}, t},
    {"DISC(40252,40451,98.2,100,1)", "0.033015075376884422", {}, t},
    {"DISC(39107,39248,97.975,100,1)", "0.052420212765957447", {}, t},
    {"INTRATE(40252,40451,98,100,2)", "0.036919290329197005", {}, t},
    {"INTRATE(39493,39583,1000000,1014420,2)", "0.05768", {}, t},
    {"PRICEDISC(40252,40451,0.04,100,3)", "97.819178082191781", {}, t},
    {"PRICEDISC(39494,39508,0.0525,100,2)", "99.795833333333333", {}, t},
    {"RECEIVED(40252,40451,98,0.04,4)", "100.17035775127768", {}, t},
    {"RECEIVED(39493,39583,1000000,0.0575,2)", "1014584.6544071021", {}, t},
    {"YIELDDISC(40252,40451,98.2,100,0)", "0.033839887200375999", {}, t},
    {"YIELDDISC(39494,39508,99.795,100,2)", "0.052822571986858776", {}, 1e-13},
    // 30/360 US by months: 100 less a tenth of the days, 30 a month and the days of
    // the month as they are, less what February lacks when the start lies in it.
    {"PRICEDISC(39141,39172,0.36,100,0)", "96.9", {}, t},
    {"PRICEDISC(39112,39172,0.36,100,0)", "93.900000000000006", {}, t},
    {"PRICEDISC(39202,39233,0.36,100,0)", "96.900000000000006", {}, t},
    {"PRICEDISC(39506,39538,0.36,100,0)", "96.799999999999997", {}, t},
    {"PRICEDISC(39507,39538,0.36,100,0)", "96.9", {}, t},
    {"PRICEDISC(39113,39114,0.36,100,0)", "100", {}, t},
    // 30/360 European: PRICEDISC and INTRATE count by months, DISC as YEARFRAC does.
    {"PRICEDISC(39113,39172,0.36,100,4)", "94", {}, t},
    {"PRICEDISC(39141,39172,0.36,100,4)", "96.700000000000003", {}, t},
    {"DISC(39141,39172,99,100,4)", "0.1125", {}, t},
    {"INTRATE(39141,39172,99,100,4)", "0.11019283746556474", {}, t},
    {"PRICEDISC(39112,39113,0.36,100,4)", "99.900000000000006"},
    {"DISC(39112,39113,99,100,4)", "#NUM!"},
    // Actual/actual: 100 less the days over the year's length.
    {"PRICEDISC(39417,39508,0.01,100,1)", "99.750684931506854", {}, t},
    {"PRICEDISC(39508,39845,0.01,100,1)", "99.079234972677597", {}, t},
    {"PRICEDISC(39142,39507,0.01,100,1)", "99", {}, t},
    {"PRICEDISC(39142,39508,0.01,100,1)", "98.9972602739726", {}, t},
    {"PRICEDISC(39083,39813,0.01,100,1)", "98", {}, t},
    {"PRICEDISC(40695,41426,0.01,100,1)", "97.9972602739726", {}, t},
    {"PRICEDISC(39448,39629,0.01,100,1)", "99.505464480874317", {}, t},
    {"PRICEDISC(39417,39508,0.01,100,2)", "99.747222222222222", {}, t},
    {"PRICEDISC(39417,39508,0.01,100,3)", "99.750684931506849", {}, t},
    {"DISC(40451,40252,98,100)", "#NUM!"},
    {"DISC(60,61,98,100)", "#NUM!"},
    {"DISC(40252,40451,0,100)", "#NUM!"},
    {"DISC(40252,40451,A1,100)", "#NUM!", {{"A1", ""}}},
    {"INTRATE(40252,40451,98,0)", "#NUM!"},
    {"PRICEDISC(40252,40451,0.04,100,5)", "#NUM!"},
    {"RECEIVED(40252,40451,98,0.04,-1)", "#NUM!"},
    {"YIELDDISC(40252,40451,98,100,-0.5)", "#NUM!"},
    {"YIELDDISC(40252,40451,98.2,100,4.9)", "0.033839887200375999", {}, t},
    {"DISC(40451,40252,98.2,100,TRUE)", "#VALUE!"},
    {"DISC(40252,40451,,100)", "#NUM!"},
    {"DISC(40252,#N/A,98,#DIV/0!)", "#N/A"},
};

// 39479 1 February 2008, 39599 31 May 2008, 39083 1 January 2007, 39814 1 January
// 2009, 39141 28 February 2007, 39538 31 March 2008, 39539/39614 1 April, 15 June
// 2008, 39493/39551/39397 15 February, 13 April 2008, 11 November 2007,
// 39522/39755/39394 15 March, 3 November 2008, 8 November 2007.
std::vector<formula_case> const at_maturity{
    {"ACCRINTM(39479,39599,0.1,,0)", "33.055555555555557", {}, t},
    {"ACCRINTM(39479,39599,0.1,,1)", "32.786885245901639", {}, t},
    {"ACCRINTM(39479,39599,0.1,,2)", "33.333333333333333", {}, t},
    {"ACCRINTM(39479,39599,0.1,,3)", "32.876712328767123", {}, t},
    {"ACCRINTM(39479,39599,0.1,,4)", "33.333333333333336", {}, t},
    {"ACCRINTM(39479,39599,0.1)", "33.055555555555557", {}, t},
    {"ACCRINTM(39083,39814,0.1,1000,1)", "200.27397260273972", {}, t},
    {"ACCRINTM(39083,39814,0.1,1000,0)", "200", {}, t},
    {"ACCRINTM(39141,39538,0.1,1000,0)", "109.16666666666667", {}, t},
    {"ACCRINTM(39141,39538,0.1,1000,4)", "109.16666666666667", {}, t},
    {"ACCRINTM(39539,39614,0.1,1000,3)", "20.547945205479452", {}, t},
    {"ACCRINTM(39479,39599,0.1,A1)", "#NUM!", {{"A1", ""}}},
    {"ACCRINTM(39479,39599,0)", "#NUM!"},
    {"ACCRINTM(39599,39479,0.1)", "#NUM!"},
    {"ACCRINTM(39479,39599,0.1,1000,5)", "#NUM!"},
    {"PRICEMAT(39493,39551,39397,0.061,0.061,0)", "99.984498875556949", {}, t},
    {"PRICEMAT(39493,39551,39397,0.061,0.061,1)", "99.980297851363758", {}, t},
    {"PRICEMAT(39493,39551,39397,0,0)", "100", {}, t},
    {"PRICEMAT(39493,39551,39397,0.061,0.061,4.7)", "99.984498875556949", {}, t},
    {"PRICEMAT(39551,39493,39397,-1,0)", "#NUM!"},
    {"PRICEMAT(39493,39551,39493,0.061,0.061)", "#NUM!"},
    {"PRICEMAT(39493,39551,39397,0.061,-0.1)", "#NUM!"},
    {"PRICEMAT(39493,39551,39397,0.061,0.061,-0.2)", "#NUM!"},
    {"YIELDMAT(39522,39755,39394,0.0625,100.0123,0)", "0.060954333691538521", {}, t},
    {"YIELDMAT(39522,39755,39394,0.0625,0,0)", "#NUM!"},
    {"YIELDMAT(39522,39755,39394,-0.1,100,5)", "#NUM!"},
    {"YIELDMAT(39522,39755,39394,0.0625,100,5)", "#NUM!"},
    {"YIELDMAT(39522,39755,TRUE,0.0625,100)", "#VALUE!"},
};

// 39538 31 March 2008, 39600 1 June 2008, 39568 30 April 2008, 39751/39752/39753
// 30/31 October, 1 November 2008, 39141 28 February 2007, 39506/39507 28/29 February
// 2008, 39871/39872 27/28 February 2009.
std::vector<formula_case> const treasury_bills{
    {"TBILLEQ(39538,39600,0.0914)", "0.094151493565943016", {}, t},
    {"TBILLPRICE(39538,39600,0.09)", "98.45", {}, t},
    {"TBILLYIELD(39538,39600,98.45)", "0.091416962925342814", {}, t},
    {"TBILLEQ(39568,39751,0.09)", "0.095624836258842023", {}, t},
    {"TBILLEQ(39568,39752,0.09)", "0.095649895178197065", {}, t},
    // Bills of more than six months, up to a year, by the same formula.
    {"TBILLEQ(39568,39753,0.09)", "0.095674967234600262", {}, t},
    {"TBILLEQ(DATE(2008,3,31),DATE(2008,12,31),0.04)", "0.041833810888252149", {}, t},
    {"TBILLEQ(DATE(2008,4,30),DATE(2009,4,29),0.09)", "0.10038503850385039", {}, t},
    {"TBILLEQ(DATE(2008,4,30),DATE(2009,4,30),0.09)", "#NUM!"},
    {"TBILLPRICE(39141,39506,0.09)", "90.875", {}, t},
    {"TBILLPRICE(39141,39507,0.09)", "#NUM!"},
    {"TBILLPRICE(39507,39871,0.09)", "90.9", {}, t},
    {"TBILLYIELD(39507,39872,98)", "#NUM!"},
    {"TBILLYIELD(39538.9,39539.2,98)", "7.3469387755102041", {}, t},
    {"TBILLPRICE(39538,39538,0.09)", "#NUM!"},
    {"TBILLPRICE(39538,39600,0)", "#NUM!"},
    {"TBILLYIELD(39538,39600,-1)", "#NUM!"},
    {"TBILLPRICE(39600,39538,#N/A)", "#N/A"},
};

std::vector<formula_case> const conversions{
    {"EFFECT(0.0525,4)", "0.053542667370758057", {}, t},
    {"EFFECT(0.1,4)", "0.103812890625", {}, t},
    {"EFFECT(0.05,1)", "0.05", {}, t},
    {"EFFECT(0.1,4.9)", "0.103812890625", {}, t},
    {"EFFECT(0,4)", "#NUM!"},
    {"EFFECT(0.1,0.9)", "#NUM!"},
    {"EFFECT(,4)", "#NUM!"}, // written empty: 0
    {"EFFECT(TRUE,4)", "#VALUE!"},
    {"EFFECT(A1,TRUE)", "#NUM!", {{"A1", ""}}},
    {"EFFECT(\"x\",#REF!)", "#REF!"},
    {"NOMINAL(0.053543,4)", "0.052500319868355864", {}, 1e-13},
    {"NOMINAL(0.103812890625,4)", "0.1", {}, 1e-13},
    {"NOMINAL(0.05,1)", "0.05", {}, t},
    {"NOMINAL(,4)", "#NUM!"},
    {"NOMINAL(A1,TRUE)", "#NUM!", {{"A1", ""}}},
    {"NOMINAL(-0.1,4)", "#NUM!"},
    {"DOLLARDE(1.02,16)", "1.125", {}, t},
    {"DOLLARDE(1.1,8)", "1.125", {}, t},
    {"DOLLARDE(-1.02,16)", "-1.125", {}, t},
    {"DOLLARDE(1.02,16.9)", "1.125", {}, t},
    {"DOLLARDE(1.02,20)", "1.1", {}, t},
    {"DOLLARDE(1.5,1)", "1.5"},
    {"DOLLARDE(-3,16)", "-3"},
    {"DOLLARDE(1.1,32)", "1.3125", {}, t},
    {"DOLLARDE(1.02,0.5)", "#DIV/0!"},
    {"DOLLARDE(1.02,-0.5)", "#NUM!"},
    {"DOLLARDE(1.02,-3)", "#NUM!"},
    {"DOLLARDE(TRUE,16)", "#VALUE!"},
    {"DOLLARFR(1.125,16)", "1.02", {}, t},
    {"DOLLARFR(1.125,8)", "1.1", {}, t},
    {"DOLLARFR(-1.125,16)", "-1.02", {}, t},
    {"DOLLARFR(1.125,0.5)", "#DIV/0!"},
    {"DOLLARFR(1.125,-3)", "#NUM!"},
    {"DOLLARDE(DOLLARFR(1.125,16),16)", "1.125", {}, t},
    {"DOLLARDE(DOLLARFR(1.125,8),8)", "1.125", {}, t},
};

// Bonds by the day counts of their basis, durations in closed form at any yield,
// ACCRINT's actual days over 360, no days since a coupon on its date, fractional
// prices by the numerator's digits, discounted securities by YEARFRAC's counts.
std::vector<formula_case> const bonds_as_established{
    {"PRICE(DATE(2008,2,15),DATE(2012,11,15),0.05,0.06,100,2,1)", "95.912355391048947", {}, 1e-13},
    {"PRICE(DATE(2008,2,15),DATE(2012,11,15),0.05,0.06,100,2,2)", "95.88253269221042", {}, 1e-13},
    {"PRICE(DATE(2008,2,15),DATE(2012,11,15),0.05,0.06,100,2,3)", "95.919709327150806", {}, 1e-13},
    {"YIELD(DATE(2008,2,15),DATE(2012,11,15),0.05,95.912355391048947,100,2,1)", "0.06", {}, ts},
    {"YIELD(39493,42689,0.0575,200,100,2)", "-0.037830971344664029", {}, ts},
    {"YIELD(39493,42689,0,101,100,2)", "-0.0011368574352304686", {}, ts},
    {"DURATION(DATE(2008,1,1),DATE(2014,1,1),0.06,0.07,1,0)", "5.190138279276099", {}, t},
    {"MDURATION(DATE(2008,1,1),DATE(2014,1,1),0.06,0.07,1,0)", "4.850596522687943", {}, t},
    {"DURATION(DATE(2008,1,1),DATE(2014,1,1),0.06,0,1,0)", "5.3382352941176471", {}, t},
    {"DURATION(DATE(2008,1,1),DATE(2014,1,1),0.06,0.0001,1,0)", "5.338036421810335", {}, t},
    {"ACCRINT(DATE(2008,4,1),DATE(2008,7,1),DATE(2008,7,1),0.1,1000,4,2)",
     "25.277777777777778",
     {},
     t},
    {"ACCRINT(DATE(2008,4,1),DATE(2008,7,1),DATE(2008,9,30),0.1,1000,4,2)",
     "50.555555555555556",
     {},
     t},
    {"COUPDAYBS(DATE(2009,2,28),DATE(2009,8,31),2,0)", "0"},
    {"COUPDAYBS(DATE(2009,2,28),DATE(2009,8,31),2,4)", "0"},
    {"COUPDAYBS(DATE(2009,2,28),DATE(2009,8,31),2,1)", "0"},
    {"DOLLARFR(1.5,4)", "1.2", {}, t},
    {"DOLLARDE(1.2,4)", "1.5", {}, t},
    {"DOLLARFR(-1.5,4)", "-1.2", {}, t},
    {"DOLLARDE(-1.2,4)", "-1.5", {}, t},
    {"DOLLARFR(1.125,16)", "1.02", {}, t},
    {"DOLLARFR(1.5,10)", "1.5", {}, t},
    {"DOLLARDE(1.02,20)", "1.1", {}, t},
    {"YIELDDISC(DATE(2009,2,28),DATE(2009,3,31),99,100,0)", "0.11730205278592375", {}, t},
    {"YIELDDISC(DATE(2009,2,28),DATE(2009,3,31),99,100,1)", "0.11893124796350603", {}, t},
    {"PRICEDISC(DATE(2009,2,28),DATE(2009,3,31),0.1,100,0)", "99.138888888888889", {}, t},
    {"PRICEDISC(DATE(2008,1,1),DATE(2008,7,1),0.1,100,1)", "95.027322404371585", {}, t},
};

TEST(financial_formulas, BondsAsEstablished) {
    function_testing::check_all(bonds_as_established);
}

TEST(financial_formulas, CouponDates) {
    function_testing::check_all(coupon_dates);
}

TEST(financial_formulas, CouponBonds) {
    function_testing::check_all(coupon_bonds);
}

TEST(financial_formulas, DiscountedSecurities) {
    function_testing::check_all(discounted);
}

TEST(financial_formulas, SecuritiesPayingAtMaturity) {
    function_testing::check_all(at_maturity);
}

TEST(financial_formulas, TreasuryBills) {
    function_testing::check_all(treasury_bills);
}

TEST(financial_formulas, Conversions) {
    function_testing::check_all(conversions);
}

} // namespace financial_test
