// The statistical library's table: every class with its number among the binary
// workbook format's built-in functions.
#include <orvex/functions/statistical.hpp>

#include <iterator>

namespace Orvex::Spreadsheet::Expression {

namespace {

namespace S = Statistical;

function_entry const entries[] = {
    entry<S::avedev>(269),
    entry<S::average>(5),
    entry<S::averagea>(361),
    entry<S::betadist>(270),
    entry<S::chidist>(274),
    entry<S::chiinv>(275),
    entry<S::chitest>(306),
    entry<S::confidence>(277, binary_only),
    entry<S::correl>(307),
    entry<S::count>(0),
    entry<S::counta>(169),
    entry<S::countblank>(347),
    entry<S::countif>(346),
    entry<S::covar>(308),
    entry<S::devsq>(318),
    entry<S::expondist>(280),
    entry<S::fisher>(283),
    entry<S::fisherinv>(284),
    entry<S::forecast>(309, binary_only),
    entry<S::gammadist>(286),
    entry<S::geomean>(319),
    entry<S::harmean>(320, binary_only),
    entry<S::intercept>(311, binary_only),
    entry<S::kurt>(322, binary_only),
    entry<S::large>(325),
    entry<S::maxx>(7),
    entry<S::maxa>(362),
    entry<S::median>(227),
    entry<S::minx>(6),
    entry<S::mina>(363),
    entry<S::mode>(330),
    entry<S::normdist>(293),
    entry<S::normsdist>(294, binary_only),
    entry<S::pearson>(312, binary_only),
    entry<S::percentile>(328),
    entry<S::percentrank>(329),
    entry<S::permut>(299),
    entry<S::prob>(317, binary_only),
    entry<S::quartile>(327),
    entry<S::rank>(216),
    entry<S::rsq>(313, binary_only),
    entry<S::skew>(323, binary_only),
    entry<S::slope>(315, binary_only),
    entry<S::smallx>(326),
    entry<S::standardize>(297),
    entry<S::stdev>(12),
    entry<S::stdeva>(366),
    entry<S::stdevp>(193),
    entry<S::stdevpa>(364),
    entry<S::steyx>(314, binary_only),
    entry<S::tdist>(301),
    entry<S::trimmean>(331, binary_only),
    entry<S::ttest>(316),
    entry<S::var>(46),
    entry<S::vara>(367),
    entry<S::varp>(194),
    entry<S::varpa>(365),
};

} // namespace

function_library const& statistical_functions() {
    static function_library const library{"statistical", entries, std::size(entries)};
    return library;
}

} // namespace Orvex::Spreadsheet::Expression
