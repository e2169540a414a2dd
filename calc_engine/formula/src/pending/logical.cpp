// The logical functions, until their library's table replaces this list: formula
// text knows the names, and a call of one is #NAME? until then.
#include <orvex/formula/function_table.hpp>

namespace Orvex::Spreadsheet::FormulaParser {

PendingLibrary const& PendingLogical() {
    static PendingLibrary const library{
        "logical",
        {"AND", "FALSE", "IF", "NOT", "OR", "TRUE"},
        {},
    };
    return library;
}

} // namespace Orvex::Spreadsheet::FormulaParser
