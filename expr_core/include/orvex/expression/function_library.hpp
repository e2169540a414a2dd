// The function table's row, and how a worksheet-function library hands the engine
// its classes by the names of that table.
#pragma once

#include <orvex/expression/expression.hpp>

#include <cstddef>
#include <vector>

namespace Orvex::Spreadsheet::Expression {

// Any number of arguments.
constexpr int variable_arguments = 30;

// How a formula hands one argument to a function: in an array formula one element of
// a range or array at a time, or the whole of it; elsewhere one value of a range (the
// cell the formula's row or column crosses), or the whole of it.
enum class argument_kind : unsigned char {
    // One value at each position: a range or array argument is walked element by
    // element, each cell read as its value. Outside array formulas a range gives the
    // one cell the formula's row or column crosses.
    one_value,
    // A reference to one row at each position: a range is walked down its rows,
    // each given as its first cell (ROW), so the result is one column.
    one_row,
    // A reference to one column at each position: a range is walked across its
    // columns, each given as its first cell (COLUMN), so the result is one row.
    one_column,
    // The argument as it stands: the function reads the range or array itself (the
    // number lists of SUM, the range of COUNTIF).
    whole,
    // A whole array, in any formula: the function reads the range or array itself, and
    // the operators and one-value functions inside the argument go element by element
    // as in an array formula (the arrays of SUMPRODUCT and MMULT, the table of VLOOKUP).
    whole_array,
    // One value at each position in an array formula; elsewhere the argument as it
    // stands, which the function hands on as its result, a reference included (the
    // values IF and CHOOSE choose between).
    passed_on
};

// The kinds by their short names, for traits and tables.
inline constexpr argument_kind one_value = argument_kind::one_value;
inline constexpr argument_kind one_row = argument_kind::one_row;
inline constexpr argument_kind one_column = argument_kind::one_column;
inline constexpr argument_kind whole = argument_kind::whole;
inline constexpr argument_kind whole_array = argument_kind::whole_array;
inline constexpr argument_kind passed_on = argument_kind::passed_on;

// The kinds of a function's parameters in order; the last kind stands for every
// later argument (the rest of a list).
struct argument_kinds {
    static constexpr int most = 8;
    argument_kind kinds[most] = {};
    int count = 0;

    constexpr argument_kinds() = default;
    constexpr explicit argument_kinds(argument_kind all) : count(1) { kinds[0] = all; }

    constexpr argument_kind of(std::size_t i) const {
        if (count == 0) return argument_kind::one_value;
        return kinds[i < static_cast<std::size_t>(count) ? i : static_cast<std::size_t>(count) - 1];
    }
    // Whether some parameter takes its argument element by element.
    constexpr bool iterates() const {
        if (count == 0) return true;
        for (int i = 0; i < count; ++i)
            if (!is_whole(kinds[i])) return true;
        return false;
    }
    static constexpr bool is_whole(argument_kind k) {
        return k == argument_kind::whole || k == argument_kind::whole_array;
    }
    // Whether a parameter takes a reference rather than its cells' values.
    static constexpr bool is_place(argument_kind k) {
        return k == argument_kind::one_row || k == argument_kind::one_column;
    }
    // Whether some parameter takes rows or columns of cells: the call's value is
    // then their array wherever it is taken whole.
    constexpr bool takes_places() const {
        for (int i = 0; i < count; ++i)
            if (is_place(kinds[i])) return true;
        return false;
    }
};

// No number in the binary workbook format's table of built-in functions: an
// add-in function, which binary files call by name.
constexpr int add_in = -1;

// A row of the formula language's table of callable names: what formula text and
// binary workbook files need to know of a function, without its class.
struct function_entry {
    // The upper-case name that formula text calls (ERRORTYPE for ERROR.TYPE).
    char const* name;
    // Argument slots; variable_arguments for a list of any length.
    int slots;
    // Its cell computes again before every read (NOW, RAND, OFFSET...).
    bool is_volatile;
    // The original design reached it only from binary workbook files; formula
    // text calls it like any other.
    bool binary_only;
    // Its number among the binary workbook format's built-in functions, or add_in.
    int biff_number;
    // A second name formula text calls it by; null for none.
    char const* alias;
    // How an array formula hands it each argument.
    argument_kinds kinds = argument_kinds(argument_kind::one_value);
    // The most arguments a list takes; 0 for any number.
    int most_in_list = 0;
    // It reads where the references given to it stand and how large they are, never
    // the values of their cells (ROW, ROWS, AREAS).
    bool reads_position_only = false;

    // Whether a call may give it this many arguments.
    constexpr bool takes(std::size_t count) const {
        if (slots != variable_arguments) return count <= static_cast<std::size_t>(slots);
        return most_in_list == 0 || count <= static_cast<std::size_t>(most_in_list);
    }
};

// A new object of a function's class over a call's arguments in source order,
// already padded with missing values up to the slots.
using function_creator = expression* (*)(std::vector<expression_ptr> const& arguments);

// What a library gives for one of its classes: the name the table knows it by, what
// the class itself takes (checked against the table's row) and its creator.
struct function_implementation {
    char const* name;
    int slots;
    argument_kinds kinds;
    function_creator create;
};

// A library's list of its classes.
struct function_library {
    char const* name;
    function_implementation const* entries;
    std::size_t count;

    function_implementation const* begin() const { return entries; }
    function_implementation const* end() const { return entries + count; }
};

} // namespace Orvex::Spreadsheet::Expression
