// The database library's table: every class with its number among the binary
// workbook format's built-in functions.
#include <orvex/functions/database.hpp>

#include <iterator>

namespace Orvex::Spreadsheet::Expression {

namespace {

function_entry const entries[] = {
    entry<Database::daverage>(42), entry<Database::dcount>(40),   entry<Database::dget>(235),
    entry<Database::dmax>(44),     entry<Database::dmin>(43),     entry<Database::dproduct>(189),
    entry<Database::dstdev>(45),   entry<Database::dstdevp>(195), entry<Database::dsum>(41),
    entry<Database::dvar>(47),     entry<Database::dvarp>(196),
};

function_library const library{"database", entries, std::size(entries)};

} // namespace

function_library const& database_functions() {
    return library;
}

} // namespace Orvex::Spreadsheet::Expression
