// The date and time functions, until their library's table replaces this list: formula
// text knows the names, and a call of one is #NAME? until then.
#include <orvex/formula/function_table.hpp>

namespace Orvex::Spreadsheet::FormulaParser {

PendingLibrary const& PendingDateTime() {
    static PendingLibrary const library{
        "date and time",
        {"DATE", "DATEVALUE", "DAY", "DAYS360", "EDATE", "EOMONTH", "HOUR", "MINUTE", "MONTH",
         "NOW", "SECOND", "TIME", "TIMEVALUE", "TODAY", "WEEKDAY", "YEAR"},
        {"DATEDIF", "NETWORKDAYS", "WEEKNUM", "WORKDAY", "YEARFRAC"},
    };
    return library;
}

} // namespace Orvex::Spreadsheet::FormulaParser
