// The statistical library's classes, which the formula language's table calls by their names.
#include <orvex/functions/statistical.hpp>

#include <iterator>

namespace Orvex::Spreadsheet::Expression {

namespace {

namespace S = Statistical;

// A class declared in the header becomes part of this library through its entry here, so a new
// function needs both. The entries stand in the order of their worksheet names and not of their
// class names: maxx is listed before maxa because MAX sorts before MAXA, and smallx has its place
// as SMALL.
function_implementation const entries[] = {
    implementation<S::avedev>(),      implementation<S::average>(),
    implementation<S::averagea>(),    implementation<S::betadist>(),
    implementation<S::chidist>(),     implementation<S::chiinv>(),
    implementation<S::chitest>(),     implementation<S::confidence>(),
    implementation<S::correl>(),      implementation<S::count>(),
    implementation<S::counta>(),      implementation<S::countblank>(),
    implementation<S::countif>(),     implementation<S::covar>(),
    implementation<S::devsq>(),       implementation<S::expondist>(),
    implementation<S::fisher>(),      implementation<S::fisherinv>(),
    implementation<S::forecast>(),    implementation<S::gammadist>(),
    implementation<S::geomean>(),     implementation<S::harmean>(),
    implementation<S::intercept>(),   implementation<S::kurt>(),
    implementation<S::large>(),       implementation<S::maxx>(),
    implementation<S::maxa>(),        implementation<S::median>(),
    implementation<S::minx>(),        implementation<S::mina>(),
    implementation<S::mode>(),        implementation<S::normdist>(),
    implementation<S::normsdist>(),   implementation<S::pearson>(),
    implementation<S::percentile>(),  implementation<S::percentrank>(),
    implementation<S::permut>(),      implementation<S::prob>(),
    implementation<S::quartile>(),    implementation<S::rank>(),
    implementation<S::rsq>(),         implementation<S::skew>(),
    implementation<S::slope>(),       implementation<S::smallx>(),
    implementation<S::standardize>(), implementation<S::stdev>(),
    implementation<S::stdeva>(),      implementation<S::stdevp>(),
    implementation<S::stdevpa>(),     implementation<S::steyx>(),
    implementation<S::tdist>(),       implementation<S::trimmean>(),
    implementation<S::ttest>(),       implementation<S::var>(),
    implementation<S::vara>(),        implementation<S::varp>(),
    implementation<S::varpa>(),
};

} // namespace

// The library object is built on the first call and lives until the program ends, so callers may
// keep the reference. Initialization of a local static is thread-safe, so two first calls at once
// still build one object. The table has static storage as well, and its length is taken with
// std::size, so adding an entry needs no change here.
function_library const& statistical_functions() {
    static function_library const library{"statistical", entries, std::size(entries)};
    return library;
}

} // namespace Orvex::Spreadsheet::Expression
