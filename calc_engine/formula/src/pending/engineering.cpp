// The engineering functions, until their library's table replaces this list: formula
// text knows the names, and a call of one is #NAME? until then.
#include <orvex/formula/function_table.hpp>

namespace Orvex::Spreadsheet::FormulaParser {

PendingLibrary const& PendingEngineering() {
    static PendingLibrary const library{
        "engineering",
        {"BIN2DEC", "BIN2HEX",   "BIN2OCT",    "COMPLEX",     "DEC2BIN",   "DEC2HEX", "DEC2OCT",
         "DELTA",   "ERF",       "ERFC",       "GESTEP",      "HEX2BIN",   "HEX2DEC", "HEX2OCT",
         "IMABS",   "IMAGINARY", "IMARGUMENT", "IMCONJUGATE", "IMCOS",     "IMDIV",   "IMEXP",
         "IMLN",    "IMLOG10",   "IMLOG2",     "IMPOWER",     "IMPRODUCT", "IMREAL",  "IMSIN",
         "IMSQRT",  "IMSUB",     "IMSUM",      "OCT2BIN",     "OCT2DEC",   "OCT2HEX"},
        {},
    };
    return library;
}

} // namespace Orvex::Spreadsheet::FormulaParser
