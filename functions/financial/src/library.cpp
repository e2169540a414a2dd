// The financial library's table: every class with its number among the binary
// workbook format's built-in functions (add_in: binary files call it by name).
#include <orvex/functions/financial.hpp>

#include <iterator>

namespace Orvex::Spreadsheet::Expression {

namespace {

using namespace Financial;

function_entry const entries[] = {
    entry<accrint>(add_in),
    entry<accrintm>(add_in),
    entry<amordegrc>(add_in),
    entry<amorlinc>(add_in),
    entry<coupdaybs>(add_in),
    entry<coupdays>(add_in),
    entry<coupdaysnc>(add_in),
    entry<coupncd>(add_in),
    entry<coupnum>(add_in),
    entry<couppcd>(add_in),
    entry<cumipmt>(add_in),
    entry<cumprinc>(add_in),
    entry<db>(247),
    entry<ddb>(144),
    entry<disc>(add_in),
    entry<dollarde>(add_in),
    entry<dollarfr>(add_in),
    entry<duration>(add_in),
    entry<effect>(add_in),
    entry<fv>(57),
    entry<fvschedule>(add_in),
    entry<intrate>(add_in),
    entry<ipmt>(167),
    entry<irr>(62),
    entry<ispmt>(350),
    entry<mduration>(add_in),
    entry<mirr>(61),
    entry<nominal>(add_in),
    entry<nper>(58),
    entry<npv>(11),
    entry<pmt>(59),
    entry<ppmt>(168),
    entry<price>(add_in),
    entry<pricedisc>(add_in),
    entry<pricemat>(add_in),
    entry<pv>(56),
    entry<rate>(60),
    entry<received>(add_in),
    entry<sln>(142),
    entry<syd>(143),
    entry<tbilleq>(add_in),
    entry<tbillprice>(add_in),
    entry<tbillyield>(add_in),
    entry<vdb>(222),
    entry<xirr>(add_in),
    entry<xnpv>(add_in),
    entry<yield>(add_in),
    entry<yielddisc>(add_in),
    entry<yieldmat>(add_in),
};

} // namespace

function_library const& financial_functions() {
    static function_library const library{"financial", entries, std::size(entries)};
    return library;
}

} // namespace Orvex::Spreadsheet::Expression
