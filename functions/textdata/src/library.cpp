// The text library's classes, which the formula language's table calls by their names.
#include <orvex/functions/textdata.hpp>

#include <iterator>

namespace Orvex::Spreadsheet::Expression {

namespace {

// One row per function class, in alphabetical order of the class names. textdata_functions() hands
// out these rows and no others, so a new function class stays out of the library until it gets its
// row here.
function_implementation const entries[] = {
    implementation<TextData::asc>(),         implementation<TextData::charx>(),
    implementation<TextData::clean>(),       implementation<TextData::code>(),
    implementation<TextData::concatenate>(), implementation<TextData::dollar>(),
    implementation<TextData::exact>(),       implementation<TextData::find>(),
    implementation<TextData::fixed>(),       implementation<TextData::left>(),
    implementation<TextData::len>(),         implementation<TextData::lower>(),
    implementation<TextData::mid>(),         implementation<TextData::proper>(),
    implementation<TextData::replace>(),     implementation<TextData::rept>(),
    implementation<TextData::right>(),       implementation<TextData::search>(),
    implementation<TextData::substitute>(),  implementation<TextData::t>(),
    implementation<TextData::text>(),        implementation<TextData::trim>(),
    implementation<TextData::upper>(),       implementation<TextData::value>(),
};

} // namespace

function_library const& textdata_functions() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // good for callers to hold. std::size takes the count from the array, so adding a row needs no
    // second edit.
    static function_library const library{"text", entries, std::size(entries)};
    return library;
}

} // namespace Orvex::Spreadsheet::Expression
