// The engineering library's table: add-in functions, which binary files call by name.
#include <orvex/functions/engineering.hpp>

#include <iterator>

namespace Orvex::Spreadsheet::Expression {

namespace {

using namespace Engineering;

function_entry const entries[] = {
    entry<bin2dec>(add_in),   entry<bin2hex>(add_in),    entry<bin2oct>(add_in),
    entry<complex>(add_in),   entry<dec2bin>(add_in),    entry<dec2hex>(add_in),
    entry<dec2oct>(add_in),   entry<delta>(add_in),      entry<erf>(add_in),
    entry<erfc>(add_in),      entry<gestep>(add_in),     entry<hex2bin>(add_in),
    entry<hex2dec>(add_in),   entry<hex2oct>(add_in),    entry<imabs>(add_in),
    entry<imaginary>(add_in), entry<imargument>(add_in), entry<imconjugate>(add_in),
    entry<imcos>(add_in),     entry<imdiv>(add_in),      entry<imexp>(add_in),
    entry<imln>(add_in),      entry<imlog10>(add_in),    entry<imlog2>(add_in),
    entry<impower>(add_in),   entry<improduct>(add_in),  entry<imreal>(add_in),
    entry<imsin>(add_in),     entry<imsqrt>(add_in),     entry<imsub>(add_in),
    entry<imsum>(add_in),     entry<oct2bin>(add_in),    entry<oct2dec>(add_in),
    entry<oct2hex>(add_in),
};

} // namespace

function_library const& engineering_functions() {
    static function_library const library{"engineering", entries, std::size(entries)};
    return library;
}

} // namespace Orvex::Spreadsheet::Expression
