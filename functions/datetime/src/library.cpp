// The date and time library's table: every class with its number among the binary
// workbook format's built-in functions (add_in: binary files call it by name).
#include <orvex/functions/datetime.hpp>

#include <iterator>

namespace Orvex::Spreadsheet::Expression {

namespace {

using namespace DateTime;

function_entry const entries[] = {
    entry<date>(65),
    entry<datedif>(351, binary_only),
    entry<datevalue>(140),
    entry<day>(67),
    entry<days360>(220),
    entry<edate>(add_in),
    entry<eomonth>(add_in),
    entry<hour>(71),
    entry<minute>(72),
    entry<month>(68),
    entry<networkdays>(add_in, binary_only),
    entry<now>(74),
    entry<second>(73),
    entry<time>(66),
    entry<timevalue>(141),
    entry<today>(221),
    entry<weekday>(70),
    entry<weeknum>(add_in, binary_only),
    entry<workday>(add_in, binary_only),
    entry<year>(69),
    entry<yearfrac>(add_in, binary_only),
};

function_library const library{"date and time", entries, std::size(entries)};

} // namespace

function_library const& datetime_functions() {
    return library;
}

} // namespace Orvex::Spreadsheet::Expression
