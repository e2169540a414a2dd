// The database functions, until their library's table replaces this list: formula
// text knows the names, and a call of one is #NAME? until then.
#include <orvex/formula/function_table.hpp>

namespace Orvex::Spreadsheet::FormulaParser {

PendingLibrary const& PendingDatabase() {
    static PendingLibrary const library{
        "database",
        {"DAVERAGE", "DCOUNT", "DGET", "DMAX", "DMIN", "DPRODUCT", "DSTDEV", "DSTDEVP", "DSUM",
         "DVAR", "DVARP"},
        {},
    };
    return library;
}

} // namespace Orvex::Spreadsheet::FormulaParser
