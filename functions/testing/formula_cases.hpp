// Worksheet-function tests as formula text: each row is a formula, the value it
// gives and the cells it reads. A row is written into a new workbook, parsed and
// computed by the engine as a host would see it. Every function library's tests
// use it (link function_test_harness).
#pragma once

#include <orvex/expression/function_library.hpp>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace Orvex::Spreadsheet::Kernel {
class Cell;
class Workbook;
} // namespace Orvex::Spreadsheet::Kernel

namespace function_testing {

// A text of a row. The tables are static data: a literal is kept as written; a
// text built at run time (a long argument list, a generated formula) is copied
// into a store that lasts as long as the program.
struct text : std::string_view {
    constexpr text(char const* literal) : std::string_view(literal) {}
    text(std::string const& built);
    std::string str() const { return std::string(*this); }
};

// One setup cell: where ("B2", "Sheet2!A1") and what, written as into a cell:
// "=..." a formula; "" an existing empty cell; TRUE, FALSE; an error (#N/A); a
// number; "\"...\"" a text (so "\"4\"" is the text 4); anything else a text.
struct cell {
    text where;
    text content;
};

// The setup cells of a row, copied like the texts built at run time (braced
// lists do not outlive the table that names them).
class cell_list {
public:
    constexpr cell_list() = default;
    cell_list(std::initializer_list<cell> cells);
    cell_list(std::vector<cell> const& cells);
    cell const* begin() const { return first_; }
    cell const* end() const { return first_ + count_; }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    operator std::vector<cell>() const { return {begin(), end()}; }

private:
    cell const* first_ = nullptr;
    std::size_t count_ = 0;
};

// The formula ("=" optional) is computed in Sheet1!Z100 of a workbook with the
// sheets Sheet1 and Sheet2. The expected value: a number (matched within the
// relative tolerance), an error (#NUM!), "\"text\"", TRUE, FALSE, or the whole
// array the formula computes (before the cell takes its first element) as
// {1,2;3,4}.
struct formula_case {
    text formula;
    text expected;
    cell_list cells = {};
    double tolerance = 0;
};

// Adds worksheets of these names to a workbook, in order, and lets its ranges
// take them in.
void add_sheets(Orvex::Spreadsheet::Kernel::Workbook& book,
                std::initializer_list<char const*> names);

// The cell at a place of a workbook ("B2" on Sheet1, "Sheet2!B2"), created when
// missing; std::invalid_argument for a place that names no cell.
Orvex::Spreadsheet::Kernel::Cell& place(Orvex::Spreadsheet::Kernel::Workbook& book,
                                        std::string const& where);

// The computed value in the notation of `expected`; any other exception's text
// as "exception: <what>".
std::string compute(formula_case const& row);

// Whether a computed text matches the expected one.
bool matches(std::string const& computed, std::string const& expected, double tolerance);

// GoogleTest checks of one row and of a table; a failure names the formula.
void check(formula_case const& row);
void check_all(std::vector<formula_case> const& rows);

// Fails for each function of the library that no row's formula calls.
void expect_a_row_for_every_function(
    Orvex::Spreadsheet::Expression::function_library const& library,
    std::vector<std::vector<formula_case> const*> const& tables);

} // namespace function_testing
