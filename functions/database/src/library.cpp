// The database library's classes, which the formula language's table calls by their names.
#include <orvex/functions/database.hpp>

#include <iterator>

namespace Orvex::Spreadsheet::Expression {

namespace {

function_implementation const entries[] = {
    implementation<Database::daverage>(), implementation<Database::dcount>(),
    implementation<Database::dget>(),     implementation<Database::dmax>(),
    implementation<Database::dmin>(),     implementation<Database::dproduct>(),
    implementation<Database::dstdev>(),   implementation<Database::dstdevp>(),
    implementation<Database::dsum>(),     implementation<Database::dvar>(),
    implementation<Database::dvarp>(),
};

function_library const library{"database", entries, std::size(entries)};

} // namespace

function_library const& database_functions() {
    return library;
}

} // namespace Orvex::Spreadsheet::Expression
