// Evaluates math functions built by name from the library tables, with
// arguments that are constants or references into one small workbook, and
// compares the results with expected texts.
#pragma once

#include "test_grid.hpp"

#include <orvex/functions/math.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace math_test {

using namespace test_grid;
using Orvex::Spreadsheet::Expression::array;
using Orvex::Spreadsheet::Expression::string;

// The workbook every case reads. Sheet1 holds:
//   A1:A4 1, 2, 3, 4            B1:B4 10, 20, 30, 40
//   C1 "abc"  C2 TRUE  C3 an empty cell  C4 #N/A  C5 "4"  C6 #DIV/0!
//   D1:D3 2, an empty cell, "x"          E1, E3: 2, "x" (no cell at E2)
//   F1:F3 TRUE, an empty cell, 3         G1:G5 1, #DIV/0!, 3, #N/A, 5
//   H1:H3 2, 3, 4                        I1:I3 "a", "b", "c"
//   J1:J3 empty cells                    K1:L2 1, 2; 3, 4
//   M1:M7 "ABC", "abc", "Abc", "abcd", "a*", TRUE, "true"   N1:N7 1, 2, 4, 8, 16, 32, 64
//   P1:P4 "3", #N/A, "x", 3              Q1:Q4 100, 200, 300, 400
//   R1:R4 "5", TRUE, the date 1900-01-05, 7 (sum cells for A1:A4)
// Formulas evaluate in the name of cell IV60000. Other sheets: Sheet2 (empty).
Sheet& sheet();
Sheet& other_sheet();
Cell& here();

expression_ptr n(double v);
expression_ptr s(std::string const& text);
expression_ptr b(bool v);
expression_ptr e(std::string const& error_text);
expression_ptr a(std::string const& array_text);
expression_ptr none();    // an omitted argument
expression_ptr nothing(); // a blank value
expression_ptr ref(std::string const& a1);
expression_ptr rng(std::string const& a1_area);
expression_ptr rng(rectangle const& area);
expression_ptr both(expression_ptr first, expression_ptr second); // a union
// A list of one call's arguments.
typedef std::vector<expression_ptr> args;

// One call: its formula text (for messages), the name, the arguments and the
// expected result: a number, an error text, "\"text\"", TRUE or FALSE, or a
// computed range as {1,2;3,4}. Numbers match within the relative tolerance.
struct call_case {
    std::string call;
    std::string name;
    args arguments;
    std::string expected;
    double tolerance = 0;
};

// A new function object of the named class over the arguments, from the tables.
expression_ptr make(std::string const& name, args const& arguments);
// The value as text: numbers with 17 digits, errors, "text", TRUE, {a,b;c,d}, blank.
std::string show(expression const& value);
// Whether the result matches the expected text.
bool matches(expression const& result, std::string const& expected, double tolerance);

void check(call_case const& c);
void check_all(std::vector<call_case> const& cases);

} // namespace math_test
