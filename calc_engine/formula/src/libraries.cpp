// The worksheet-function libraries whose classes formula text can call. A library
// joins with its header, one getter below, and a link of calc_engine to it.
#include <orvex/formula/function_table.hpp>
#include <orvex/functions/math.hpp>

#include <iterator>

namespace Orvex::Spreadsheet::FormulaParser {

namespace {

typedef Expression::function_library const& (*library_getter)();

library_getter const getters[] = {
    &Expression::math_functions,
    &Expression::math_binary_functions,
};

} // namespace

std::vector<Expression::function_library const*> const& Libraries() {
    static std::vector<Expression::function_library const*> const libraries = [] {
        std::vector<Expression::function_library const*> out;
        for (library_getter get : getters)
            out.push_back(&get());
        return out;
    }();
    return libraries;
}

} // namespace Orvex::Spreadsheet::FormulaParser
