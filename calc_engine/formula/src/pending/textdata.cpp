// The text functions, until their library's table replaces this list: formula
// text knows the names, and a call of one is #NAME? until then.
#include <orvex/formula/function_table.hpp>

namespace Orvex::Spreadsheet::FormulaParser {

PendingLibrary const& PendingTextData() {
    static PendingLibrary const library{
        "text",
        {"ASC",   "CHAR",   "CLEAN",      "CODE",  "CONCATENATE", "DOLLAR", "EXACT",   "FIND",
         "FIXED", "LEFT",   "LEN",        "LOWER", "MID",         "PROPER", "REPLACE", "REPT",
         "RIGHT", "SEARCH", "SUBSTITUTE", "T",     "TEXT",        "TRIM",   "UPPER",   "VALUE"},
        {},
    };
    return library;
}

} // namespace Orvex::Spreadsheet::FormulaParser
