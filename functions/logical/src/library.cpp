// The logical library's table: every class with its number among the binary
// workbook format's built-in functions.
#include <orvex/functions/logical.hpp>

#include <iterator>

namespace Orvex::Spreadsheet::Expression {

namespace {

function_entry const entries[] = {
    entry<Logical::andx>(36), entry<Logical::falsex>(35), entry<Logical::ifx>(1),
    entry<Logical::notx>(38), entry<Logical::orx>(37),    entry<Logical::truex>(34),
};

function_library const library{"logical", entries, std::size(entries)};

} // namespace

function_library const& logical_functions() {
    return library;
}

} // namespace Orvex::Spreadsheet::Expression
