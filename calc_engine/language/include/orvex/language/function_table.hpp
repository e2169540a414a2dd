// The names formula text can call: the operators and the worksheet functions of
// the libraries' tables, with their argument slots.
#pragma once

#include <orvex/expression/function_library.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Orvex::Spreadsheet::FormulaParser {

// Sum of (upper-cased byte - 64) * 33^i in wrapping 32-bit arithmetic.
std::uint32_t HashName(std::string const& name);

// The worksheet-function libraries the parser consults (libraries.cpp).
std::vector<Expression::function_library const*> const& Libraries();

// Every callable name with its slots, built from the libraries' tables: every
// row, under its name and its alias; besides, the rows by their numbers among
// the binary workbook format's built-in functions. Filled once, thread-safely.
class ArityTable {
public:
    // The table of Libraries().
    static ArityTable const& Get();
    // The operators and the rows of the libraries.
    explicit ArityTable(std::vector<Expression::function_library const*> const& libraries);

    // The entry of a name, matched by its whole text ignoring case, a leading "_xlfn."
    // left out; null when none.
    Expression::function_entry const* Find(std::string const& name) const;
    // The row that binary workbook files call by this number; null when none (an
    // add-in function is called by name).
    Expression::function_entry const* FindBiffNumber(int number) const;
    std::vector<Expression::function_entry> const& Entries() const { return entries_; }

private:
    void Add(Expression::function_entry const& entry);

    std::vector<Expression::function_entry> entries_;
    std::vector<std::vector<std::uint32_t>> buckets_; // entry positions by hash
    std::vector<std::int32_t> by_number_;             // entry positions, -1 for none
};

} // namespace Orvex::Spreadsheet::FormulaParser
