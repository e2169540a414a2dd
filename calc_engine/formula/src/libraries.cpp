// The worksheet-function libraries whose classes compute the function table's rows.
// The build writes their headers and their tables' getters from its one list of
// them (ORVEX_FUNCTION_LIBRARIES, in the top CMakeLists.txt).
#include <orvex/formula/implementations.hpp>
#include <orvex/runtime/never_destroyed.hpp>

#include "function_library_headers.inc"

namespace Orvex::Spreadsheet::FormulaParser {

namespace {

template <class T>
using getter = T const& (*)();

getter<Expression::function_library> const tables[] = {
#include "function_library_getters.inc"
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
    static Expression::never_destroyed<std::vector<Expression::function_library const*> const> const
        libraries(collect(tables));
    return *libraries;
}

} // namespace Orvex::Spreadsheet::FormulaParser
