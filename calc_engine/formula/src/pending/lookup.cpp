// The lookup functions, until their library's table replaces this list: formula
// text knows the names, and a call of one is #NAME? until then.
#include <orvex/formula/function_table.hpp>

namespace Orvex::Spreadsheet::FormulaParser {

PendingLibrary const& PendingLookup() {
    static PendingLibrary const library{
        "lookup",
        {"ADDRESS", "AREAS", "CHOOSE", "COLUMN", "COLUMNS", "HLOOKUP", "INDEX", "INDIRECT",
         "LOOKUP", "MATCH", "OFFSET", "ROW", "ROWS", "TRANSPOSE", "VLOOKUP"},
        {},
    };
    return library;
}

} // namespace Orvex::Spreadsheet::FormulaParser
