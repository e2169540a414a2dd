// The worksheet-function libraries whose tables the formula language is built
// from. A library joins with its header, its table's getter in `tables` and a
// link of calc_engine to it.
#include <orvex/formula/function_table.hpp>
#include <orvex/functions/database.hpp>
#include <orvex/functions/datetime.hpp>
#include <orvex/functions/engineering.hpp>
#include <orvex/functions/financial.hpp>
#include <orvex/functions/information.hpp>
#include <orvex/functions/logical.hpp>
#include <orvex/functions/lookup.hpp>
#include <orvex/functions/math.hpp>
#include <orvex/functions/statistical.hpp>
#include <orvex/functions/textdata.hpp>

namespace Orvex::Spreadsheet::FormulaParser {

namespace {

template <class T>
using getter = T const& (*)();

getter<Expression::function_library> const tables[] = {
    &Expression::math_functions,        &Expression::engineering_functions,
    &Expression::statistical_functions, &Expression::logical_functions,
    &Expression::information_functions, &Expression::database_functions,
    &Expression::lookup_functions,      &Expression::textdata_functions,
    &Expression::financial_functions,   &Expression::datetime_functions,
};

template <class T, std::size_t N>
std::vector<T const*> collect(getter<T> const (&getters)[N]) {
    std::vector<T const*> out;
    for (getter<T> get : getters)
        out.push_back(&get());
    return out;
}

} // namespace

std::vector<Expression::function_library const*> const& Libraries() {
    static std::vector<Expression::function_library const*> const libraries = collect(tables);
    return libraries;
}

} // namespace Orvex::Spreadsheet::FormulaParser
