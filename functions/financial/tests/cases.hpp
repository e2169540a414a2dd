// The financial functions' tables of formula cases, one a family, checked by
// their own tests and, together, for a row of every function.
#pragma once

#include "formula_cases.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace financial_test {

using function_testing::cell;
using function_testing::formula_case;

// Closed forms match within a relative 1e-14, results of a search within 1e-12.
constexpr double t = 1e-14;
constexpr double ts = 1e-12;

extern std::vector<formula_case> const annuities;
extern std::vector<formula_case> const portions;
extern std::vector<formula_case> const cash_flows;
extern std::vector<formula_case> const dated_cash_flows;
extern std::vector<formula_case> const depreciation;
extern std::vector<formula_case> const prorated_depreciation;
extern std::vector<formula_case> const coupon_dates;
extern std::vector<formula_case> const coupon_bonds;
extern std::vector<formula_case> const discounted;
extern std::vector<formula_case> const at_maturity;
extern std::vector<formula_case> const treasury_bills;
extern std::vector<formula_case> const conversions;

} // namespace financial_test
