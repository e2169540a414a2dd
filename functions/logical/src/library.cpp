// The logical library's classes, which the formula language's table calls by their names.
#include <orvex/functions/logical.hpp>

#include <iterator>

namespace Orvex::Spreadsheet::Expression {

namespace {

function_implementation const entries[] = {
    implementation<Logical::andx>(), implementation<Logical::falsex>(),
    implementation<Logical::ifx>(),  implementation<Logical::notx>(),
    implementation<Logical::orx>(),  implementation<Logical::truex>(),
};

function_library const library{"logical", entries, std::size(entries)};

} // namespace

function_library const& logical_functions() {
    return library;
}

} // namespace Orvex::Spreadsheet::Expression
