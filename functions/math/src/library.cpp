// The math library's classes, which the formula language's table calls by their names.
#include <orvex/functions/math.hpp>

#include <iterator>

namespace Orvex::Spreadsheet::Expression {

namespace {

// Gathers the math classes into one table and hands it out as a function_library named "math".
// Each row is made by the implementation template from a class alone, so a function joins the
// library by gaining a row here. The rows stand in alphabetical order of the class names, which
// makes a missing one easy to spot. The table has static storage duration and so outlives the
// calls that use it.
function_implementation const entries[] = {
    implementation<Math::abs>(),        implementation<Math::acos>(),
    implementation<Math::acosh>(),      implementation<Math::asin>(),
    implementation<Math::asinh>(),      implementation<Math::atan>(),
    implementation<Math::atan2>(),      implementation<Math::atanh>(),
    implementation<Math::ceiling>(),    implementation<Math::combin>(),
    implementation<Math::cos>(),        implementation<Math::cosh>(),
    implementation<Math::degrees>(),    implementation<Math::even>(),
    implementation<Math::exp>(),        implementation<Math::fact>(),
    implementation<Math::factdouble>(), implementation<Math::floor>(),
    implementation<Math::gcd>(),        implementation<Math::intx>(),
    implementation<Math::lcm>(),        implementation<Math::ln>(),
    implementation<Math::log>(),        implementation<Math::log10>(),
    implementation<Math::mdeterm>(),    implementation<Math::minverse>(),
    implementation<Math::mmult>(),      implementation<Math::mod>(),
    implementation<Math::mround>(),     implementation<Math::multinomial>(),
    implementation<Math::odd>(),        implementation<Math::pi>(),
    implementation<Math::power>(),      implementation<Math::product>(),
    implementation<Math::quotient>(),   implementation<Math::radians>(),
    implementation<Math::rand>(),       implementation<Math::randbetween>(),
    implementation<Math::roman>(),      implementation<Math::round>(),
    implementation<Math::rounddown>(),  implementation<Math::roundup>(),
    implementation<Math::seriessum>(),  implementation<Math::sign>(),
    implementation<Math::sin>(),        implementation<Math::sinh>(),
    implementation<Math::sqrt>(),       implementation<Math::sqrtpi>(),
    implementation<Math::subtotal>(),   implementation<Math::sum>(),
    implementation<Math::sumif>(),      implementation<Math::sumproduct>(),
    implementation<Math::sumsq>(),      implementation<Math::sumx2my2>(),
    implementation<Math::sumx2py2>(),   implementation<Math::sumxmy2>(),
    implementation<Math::tan>(),        implementation<Math::tanh>(),
    implementation<Math::trunc>(),
};

} // namespace

// The library object is built on the first call, and later calls return a reference to that same
// object; the language makes this initialization happen once even when threads arrive together.
// std::size takes the count from the array itself, so adding or removing a row needs no change
// here.
function_library const& math_functions() {
    static function_library const library{"math", entries, std::size(entries)};
    return library;
}

} // namespace Orvex::Spreadsheet::Expression
