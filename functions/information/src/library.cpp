// The information library's table: every class with its number among the binary
// workbook format's built-in functions (add_in: binary files call it by name).
#include <orvex/functions/information.hpp>

#include <iterator>

namespace Orvex::Spreadsheet::Expression {

namespace {

// The table knows ERROR.TYPE as ERRORTYPE, the name binary files use, while its
// texts print ERROR.TYPE.
constexpr function_entry errortype_row() {
    function_entry row = entry<Information::errortype>(261, also_called("ERROR.TYPE"));
    row.name = "ERRORTYPE";
    return row;
}

constexpr function_entry errortype_entry = errortype_row();

function_entry const entries[] = {
    entry<Information::cell>(125),      errortype_entry,
    entry<Information::info>(244),      entry<Information::isblank>(129),
    entry<Information::iserr>(126),     entry<Information::iserror>(3),
    entry<Information::iseven>(add_in), entry<Information::islogical>(198),
    entry<Information::isna>(2),        entry<Information::isnontext>(190),
    entry<Information::isnumber>(128),  entry<Information::isodd>(add_in),
    entry<Information::isref>(105),     entry<Information::istext>(127),
    entry<Information::n>(131),         entry<Information::na>(10),
    entry<Information::type>(86),
};

function_library const library{"information", entries, std::size(entries)};

} // namespace

function_library const& information_functions() {
    return library;
}

} // namespace Orvex::Spreadsheet::Expression
