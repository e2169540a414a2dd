// How a worksheet-function library tells the formula language what it holds:
// one declarative table of entries per library.
#pragma once

#include <orvex/expression/expression.hpp>

#include <vector>

namespace Orvex::Spreadsheet::Expression {

// Any number of arguments.
constexpr int variable_arguments = 30;

struct function_entry {
    // The upper-case name that formula text calls (ERRORTYPE for ERROR.TYPE).
    char const* name;
    // Argument slots; variable_arguments for a list of any length.
    int slots;
    // A new object of the function's class over the call's arguments in source
    // order, already padded with missing values up to the slots.
    expression* (*create)(std::vector<expression_ptr> const& arguments);
    // Its cell computes again before every read (NOW, RAND, OFFSET...).
    bool is_volatile;
};

struct function_library {
    char const* name;
    function_entry const* entries;
    std::size_t count;

    function_entry const* begin() const { return entries; }
    function_entry const* end() const { return entries + count; }
};

} // namespace Orvex::Spreadsheet::Expression
