// The library's table against the formula tables, and the class shapes that the
// parser and the binary workbook reader rely on.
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

TEST(financial_frame, EveryRowHasItsClassAndSlots) {
    for (Expression::function_entry const& row : Expression::financial_functions()) {
        EXPECT_NE(row.create, nullptr) << row.name;
        EXPECT_FALSE(row.is_volatile) << row.name;
    }
    EXPECT_EQ(Financial::accrint::slots, 7);
    EXPECT_EQ(Financial::yieldmat::slots, 6);
    EXPECT_EQ(Financial::npv::slots, Expression::variable_arguments);
}

} // namespace financial_test
