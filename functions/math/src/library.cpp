// The math library's tables for the formula language and the binary workbook reader.
#include <orvex/functions/math.hpp>

#include <iterator>

namespace Orvex::Spreadsheet::Expression {

namespace {

function_entry const formula_entries[] = {
    entry<Math::abs>(),         entry<Math::acos>(),      entry<Math::acosh>(),
    entry<Math::asin>(),        entry<Math::asinh>(),     entry<Math::atan>(),
    entry<Math::atan2>(),       entry<Math::atanh>(),     entry<Math::ceiling>(),
    entry<Math::combin>(),      entry<Math::cos>(),       entry<Math::cosh>(),
    entry<Math::degrees>(),     entry<Math::even>(),      entry<Math::exp>(),
    entry<Math::fact>(),        entry<Math::factdouble>(), entry<Math::floor>(),
    entry<Math::gcd>(),         entry<Math::intx>(),      entry<Math::lcm>(),
    entry<Math::ln>(),          entry<Math::log>(),       entry<Math::log10>(),
    entry<Math::mdeterm>(),     entry<Math::minverse>(),  entry<Math::mmult>(),
    entry<Math::mod>(),         entry<Math::mround>(),    entry<Math::multinomial>(),
    entry<Math::odd>(),         entry<Math::pi>(),        entry<Math::power>(),
    entry<Math::product>(),     entry<Math::quotient>(),  entry<Math::radians>(),
    entry<Math::rand>(),        entry<Math::round>(),     entry<Math::rounddown>(),
    entry<Math::roundup>(),     entry<Math::seriessum>(), entry<Math::sign>(),
    entry<Math::sin>(),         entry<Math::sinh>(),      entry<Math::sqrt>(),
    entry<Math::sqrtpi>(),      entry<Math::subtotal>(),  entry<Math::sum>(),
    entry<Math::sumif>(),       entry<Math::sumproduct>(), entry<Math::sumsq>(),
    entry<Math::sumx2my2>(),    entry<Math::sumx2py2>(),  entry<Math::sumxmy2>(),
    entry<Math::tan>(),         entry<Math::tanh>(),      entry<Math::trunc>(),
};

function_entry const binary_entries[] = {
    entry<Math::randbetween>(),
    entry<Math::roman>(),
};

} // namespace

function_library const& math_functions() {
    static function_library const library{"math", formula_entries, std::size(formula_entries)};
    return library;
}

function_library const& math_binary_functions() {
    static function_library const library{"math, binary workbooks only", binary_entries,
                                          std::size(binary_entries)};
    return library;
}

} // namespace Orvex::Spreadsheet::Expression
