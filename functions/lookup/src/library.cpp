// The lookup library's classes, which the formula language's table calls by their names.
#include <orvex/functions/lookup.hpp>

#include <iterator>

namespace Orvex::Spreadsheet::Expression {

namespace {

// A lookup class is reachable through the library's table only when it has an entry here. The
// count is taken from the array itself, so adding a line is enough; the entries stand in
// alphabetical order.
function_implementation const entries[] = {
    implementation<Lookup::address>(), implementation<Lookup::areas>(),
    implementation<Lookup::choose>(),  implementation<Lookup::column>(),
    implementation<Lookup::columns>(), implementation<Lookup::hlookup>(),
    implementation<Lookup::index>(),   implementation<Lookup::indirect>(),
    implementation<Lookup::lookup>(),  implementation<Lookup::match>(),
    implementation<Lookup::offset>(),  implementation<Lookup::row>(),
    implementation<Lookup::rows>(),    implementation<Lookup::transpose>(),
    implementation<Lookup::vlookup>(),
};

} // namespace

// The table is built on the first call, once even if several threads arrive together, and the
// reference stays valid until the program's static objects are destroyed.
function_library const& lookup_functions() {
    static function_library const library{"lookup", entries, std::size(entries)};
    return library;
}

} // namespace Orvex::Spreadsheet::Expression
