// The lookup library's table: every class with its number among the binary
// workbook format's built-in functions.
#include <orvex/functions/lookup.hpp>

#include <iterator>

namespace Orvex::Spreadsheet::Expression {

namespace {

function_entry const entries[] = {
    entry<Lookup::address>(219), entry<Lookup::areas>(75),     entry<Lookup::choose>(100),
    entry<Lookup::column>(9),    entry<Lookup::columns>(77),   entry<Lookup::hlookup>(101),
    entry<Lookup::index>(29),    entry<Lookup::indirect>(148), entry<Lookup::lookup>(28),
    entry<Lookup::match>(64),    entry<Lookup::offset>(78),    entry<Lookup::row>(8),
    entry<Lookup::rows>(76),     entry<Lookup::transpose>(83), entry<Lookup::vlookup>(102),
};

} // namespace

function_library const& lookup_functions() {
    static function_library const library{"lookup", entries, std::size(entries)};
    return library;
}

} // namespace Orvex::Spreadsheet::Expression
