// How a worksheet-function library tells the formula language and the binary
// workbook reader what it holds: one declarative table of entries per library.
#pragma once

#include <orvex/expression/expression.hpp>

#include <cstddef>
#include <vector>

namespace Orvex::Spreadsheet::Expression {

// Any number of arguments.
constexpr int variable_arguments = 30;

// No number in the binary workbook format's table of built-in functions: an
// add-in function, which binary files call by name.
constexpr int add_in = -1;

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
    // The original design reached it only from binary workbook files; formula
    // text calls it like any other.
    bool binary_only;
    // Its number among the binary workbook format's built-in functions, or add_in.
    int biff_number;
    // A second name formula text calls it by; null for none.
    char const* alias;
};

// What a table row adds to the class: the mark of a function that the original
// design reached only from binary workbook files, or a second name formula text
// calls it by.
struct entry_option {
    bool binary_only;
    char const* alias;
};

inline constexpr entry_option binary_only{true, nullptr};
constexpr entry_option also_called(char const* alias) {
    return {false, alias};
}

struct function_library {
    char const* name;
    function_entry const* entries;
    std::size_t count;

    function_entry const* begin() const { return entries; }
    function_entry const* end() const { return entries + count; }
};

} // namespace Orvex::Spreadsheet::Expression
