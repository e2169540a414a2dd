// The date and time library's classes, which the formula language's table calls by their names.
#include <orvex/functions/datetime.hpp>

#include <iterator>

namespace Orvex::Spreadsheet::Expression {

namespace {

using namespace DateTime;

// In alphabetical order, one entry a class. A function added here is counted by std::size below
// without another change. The bare names, time among them, mean the DateTime classes through the
// using directive.
function_implementation const entries[] = {
    implementation<date>(),    implementation<datedif>(),     implementation<datevalue>(),
    implementation<day>(),     implementation<days360>(),     implementation<edate>(),
    implementation<eomonth>(), implementation<hour>(),        implementation<minute>(),
    implementation<month>(),   implementation<networkdays>(), implementation<now>(),
    implementation<second>(),  implementation<time>(),        implementation<timevalue>(),
    implementation<today>(),   implementation<weekday>(),     implementation<weeknum>(),
    implementation<workday>(), implementation<year>(),        implementation<yearfrac>(),
};

// Stands after entries because objects at namespace scope in one file are initialised in the order
// of their definitions.
function_library const library{"date and time", entries, std::size(entries)};

} // namespace

function_library const& datetime_functions() {
    return library;
}

} // namespace Orvex::Spreadsheet::Expression
