// The statistical functions, until their library's table replaces this list: formula
// text knows the names, and a call of one is #NAME? until then.
#include <orvex/formula/function_table.hpp>

namespace Orvex::Spreadsheet::FormulaParser {

PendingLibrary const& PendingStatistical() {
    static PendingLibrary const library{
        "statistical",
        {"AVEDEV",   "AVERAGE", "AVERAGEA",  "BETADIST",    "CHIDIST",     "CHIINV",
         "CHITEST",  "CORREL",  "COUNT",     "COUNTA",      "COUNTBLANK",  "COUNTIF",
         "COVAR",    "DEVSQ",   "EXPONDIST", "FISHER",      "FISHERINV",   "GAMMADIST",
         "GEOMEAN",  "LARGE",   "MAX",       "MAXA",        "MEDIAN",      "MIN",
         "MINA",     "MODE",    "NORMDIST",  "PERCENTILE",  "PERCENTRANK", "PERMUT",
         "QUARTILE", "RANK",    "SMALL",     "STANDARDIZE", "STDEV",       "STDEVA",
         "STDEVP",   "STDEVPA", "TDIST",     "TTEST",       "VAR",         "VARA",
         "VARP",     "VARPA"},
        {"CONFIDENCE", "FORECAST", "HARMEAN", "INTERCEPT", "KURT", "NORMSDIST", "PEARSON", "PROB",
         "RSQ", "SKEW", "SLOPE", "STEYX", "TRIMMEAN"},
    };
    return library;
}

} // namespace Orvex::Spreadsheet::FormulaParser
