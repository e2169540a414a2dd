// The information library's classes, which the formula language's table calls by their names.
#include <orvex/functions/information.hpp>

#include <iterator>

namespace Orvex::Spreadsheet::Expression {

namespace {

// One entry for each class of the header's Information namespace. A new class needs its entry here
// too, or the table handed out below does not contain it.
function_implementation const entries[] = {
    implementation<Information::cell>(),     implementation<Information::errortype>(),
    implementation<Information::info>(),     implementation<Information::isblank>(),
    implementation<Information::iserr>(),    implementation<Information::iserror>(),
    implementation<Information::iseven>(),   implementation<Information::islogical>(),
    implementation<Information::isna>(),     implementation<Information::isnontext>(),
    implementation<Information::isnumber>(), implementation<Information::isodd>(),
    implementation<Information::isref>(),    implementation<Information::istext>(),
    implementation<Information::n>(),        implementation<Information::na>(),
    implementation<Information::type>(),
};

// The count follows the array by itself. Keep this definition after the array, since objects in
// one source file that need dynamic initialization get it in order of definition.
function_library const library{"information", entries, std::size(entries)};

} // namespace

function_library const& information_functions() {
    // The table has static storage, so the reference does not dangle after the call.
    return library;
}

} // namespace Orvex::Spreadsheet::Expression
