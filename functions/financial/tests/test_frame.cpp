// The library's table against the formula tables, and the constructor of a class
// of a rate and a list.
#include "cases.hpp"

#include <orvex/functions/financial.hpp>

namespace financial_test {

namespace Expression = Orvex::Spreadsheet::Expression;
namespace Financial = Expression::Financial;

TEST(financial_formulas, EveryFunctionHasARow) {
    function_testing::expect_a_row_for_every_function(
        Expression::financial_functions(),
        {&annuities, &portions, &cash_flows, &dated_cash_flows, &depreciation,
         &prorated_depreciation, &coupon_dates, &coupon_bonds, &discounted, &at_maturity,
         &treasury_bills, &conversions});
}

TEST(financial_frame, NpvTakesARateAndAList) {
    Expression::expression_ptr const rate(new Expression::number(0.1));
    std::vector<Expression::expression_ptr> const values{
        Expression::expression_ptr(new Expression::number(100)),
        Expression::expression_ptr(new Expression::number(200))};
    Financial::npv const f(rate, values);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f.args()[0], rate);
    EXPECT_EQ(f.args()[2], values[1]);
}

} // namespace financial_test
