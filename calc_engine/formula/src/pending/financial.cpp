// The financial functions, until their library's table replaces this list: formula
// text knows the names, and a call of one is #NAME? until then.
#include <orvex/formula/function_table.hpp>

namespace Orvex::Spreadsheet::FormulaParser {

PendingLibrary const& PendingFinancial() {
    static PendingLibrary const library{
        "financial",
        {"ACCRINT",    "ACCRINTM", "AMORDEGRC", "AMORLINC", "COUPDAYBS", "COUPDAYS",  "COUPDAYSNC",
         "COUPNCD",    "COUPNUM",  "COUPPCD",   "CUMIPMT",  "CUMPRINC",  "DB",        "DDB",
         "DISC",       "DOLLARDE", "DOLLARFR",  "DURATION", "EFFECT",    "FV",        "FVSCHEDULE",
         "INTRATE",    "IPMT",     "IRR",       "ISPMT",    "MDURATION", "MIRR",      "NOMINAL",
         "NPER",       "NPV",      "PMT",       "PPMT",     "PRICE",     "PRICEDISC", "PRICEMAT",
         "PV",         "RATE",     "RECEIVED",  "SLN",      "SYD",       "TBILLEQ",   "TBILLPRICE",
         "TBILLYIELD", "VDB",      "XIRR",      "XNPV",     "YIELD",     "YIELDDISC", "YIELDMAT"},
        {},
    };
    return library;
}

} // namespace Orvex::Spreadsheet::FormulaParser
