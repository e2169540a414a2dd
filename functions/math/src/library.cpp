// The math library's table: every class with its number among the binary
// workbook format's built-in functions (add_in: binary files call it by name).
#include <orvex/functions/math.hpp>

#include <iterator>

namespace Orvex::Spreadsheet::Expression {

namespace {

function_entry const entries[] = {
    entry<Math::abs>(24),
    entry<Math::acos>(99),
    entry<Math::acosh>(233),
    entry<Math::asin>(98),
    entry<Math::asinh>(232),
    entry<Math::atan>(18),
    entry<Math::atan2>(97),
    entry<Math::atanh>(234),
    entry<Math::ceiling>(288),
    entry<Math::combin>(276),
    entry<Math::cos>(16),
    entry<Math::cosh>(230),
    entry<Math::degrees>(343),
    entry<Math::even>(279),
    entry<Math::exp>(21),
    entry<Math::fact>(184),
    entry<Math::factdouble>(add_in),
    entry<Math::floor>(285),
    entry<Math::gcd>(add_in),
    entry<Math::intx>(25),
    entry<Math::lcm>(add_in),
    entry<Math::ln>(22),
    entry<Math::log>(109),
    entry<Math::log10>(23),
    entry<Math::mdeterm>(163),
    entry<Math::minverse>(164),
    entry<Math::mmult>(165),
    entry<Math::mod>(39),
    entry<Math::mround>(add_in),
    entry<Math::multinomial>(add_in),
    entry<Math::odd>(298),
    entry<Math::pi>(19),
    entry<Math::power>(337),
    entry<Math::product>(183),
    entry<Math::quotient>(add_in),
    entry<Math::radians>(342),
    entry<Math::rand>(63),
    entry<Math::randbetween>(add_in, binary_only),
    entry<Math::roman>(354, binary_only),
    entry<Math::round>(27),
    entry<Math::rounddown>(213),
    entry<Math::roundup>(212),
    entry<Math::seriessum>(add_in),
    entry<Math::sign>(26),
    entry<Math::sin>(15),
    entry<Math::sinh>(229),
    entry<Math::sqrt>(20),
    entry<Math::sqrtpi>(add_in),
    entry<Math::subtotal>(344),
    entry<Math::sum>(4),
    entry<Math::sumif>(345),
    entry<Math::sumproduct>(228),
    entry<Math::sumsq>(321),
    entry<Math::sumx2my2>(304),
    entry<Math::sumx2py2>(305),
    entry<Math::sumxmy2>(303),
    entry<Math::tan>(17),
    entry<Math::tanh>(231),
    entry<Math::trunc>(197),
};

} // namespace

function_library const& math_functions() {
    static function_library const library{"math", entries, std::size(entries)};
    return library;
}

} // namespace Orvex::Spreadsheet::Expression
