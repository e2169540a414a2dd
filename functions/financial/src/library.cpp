// The financial library's classes, which the formula language's table calls by their names.
#include <orvex/functions/financial.hpp>

#include <iterator>

namespace Orvex::Spreadsheet::Expression {

namespace {

using namespace Financial;

// One entry for each function class, built from the class by the implementation template and kept
// in alphabetical order. A class takes part in the library only through its entry here, so a new
// function needs a line in this table besides its compute method. The array takes its length from
// the list.
function_implementation const entries[] = {
    implementation<accrint>(),    implementation<accrintm>(),  implementation<amordegrc>(),
    implementation<amorlinc>(),   implementation<coupdaybs>(), implementation<coupdays>(),
    implementation<coupdaysnc>(), implementation<coupncd>(),   implementation<coupnum>(),
    implementation<couppcd>(),    implementation<cumipmt>(),   implementation<cumprinc>(),
    implementation<db>(),         implementation<ddb>(),       implementation<disc>(),
    implementation<dollarde>(),   implementation<dollarfr>(),  implementation<duration>(),
    implementation<effect>(),     implementation<fv>(),        implementation<fvschedule>(),
    implementation<intrate>(),    implementation<ipmt>(),      implementation<irr>(),
    implementation<ispmt>(),      implementation<mduration>(), implementation<mirr>(),
    implementation<nominal>(),    implementation<nper>(),      implementation<npv>(),
    implementation<pmt>(),        implementation<ppmt>(),      implementation<price>(),
    implementation<pricedisc>(),  implementation<pricemat>(),  implementation<pv>(),
    implementation<rate>(),       implementation<received>(),  implementation<sln>(),
    implementation<syd>(),        implementation<tbilleq>(),   implementation<tbillprice>(),
    implementation<tbillyield>(), implementation<vdb>(),       implementation<xirr>(),
    implementation<xnpv>(),       implementation<yield>(),     implementation<yielddisc>(),
    implementation<yieldmat>(),
};

} // namespace

// Gives access to the table above, which is otherwise private to its namespace.
function_library const& financial_functions() {
    // Built on the first call and shared by all callers; the language makes this initialisation
    // happen once even with several threads. The size is taken from the array, so it follows added
    // entries.
    static function_library const library{"financial", entries, std::size(entries)};
    return library;
}

} // namespace Orvex::Spreadsheet::Expression
