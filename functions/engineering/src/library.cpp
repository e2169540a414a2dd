// The engineering library's classes, which the formula language's table calls by their names.
#include <orvex/functions/engineering.hpp>

#include <iterator>

namespace Orvex::Spreadsheet::Expression {

namespace {

using namespace Engineering;

// A class becomes part of the library only by its entry here. The entries stand in alphabetical
// order of class name. The test EveryFunctionHasARow takes its functions from this library, so a
// new entry also needs a row in one of the tables that test passes.
function_implementation const entries[] = {
    implementation<bin2dec>(),   implementation<bin2hex>(),    implementation<bin2oct>(),
    implementation<complex>(),   implementation<dec2bin>(),    implementation<dec2hex>(),
    implementation<dec2oct>(),   implementation<delta>(),      implementation<erf>(),
    implementation<erfc>(),      implementation<gestep>(),     implementation<hex2bin>(),
    implementation<hex2dec>(),   implementation<hex2oct>(),    implementation<imabs>(),
    implementation<imaginary>(), implementation<imargument>(), implementation<imconjugate>(),
    implementation<imcos>(),     implementation<imdiv>(),      implementation<imexp>(),
    implementation<imln>(),      implementation<imlog10>(),    implementation<imlog2>(),
    implementation<impower>(),   implementation<improduct>(),  implementation<imreal>(),
    implementation<imsin>(),     implementation<imsqrt>(),     implementation<imsub>(),
    implementation<imsum>(),     implementation<oct2bin>(),    implementation<oct2dec>(),
    implementation<oct2hex>(),
};

} // namespace

function_library const& engineering_functions() {
    // Built on the first call, which the language makes safe between threads, and alive until the
    // program ends, so callers may keep the reference. std::size keeps the count in step with the
    // array.
    static function_library const library{"engineering", entries, std::size(entries)};
    return library;
}

} // namespace Orvex::Spreadsheet::Expression
