// The names formula text can call: the operators and the worksheet functions, with
// their argument slots, as data; the classes that compute them are not known here.
#pragma once

#include <orvex/expression/function_library.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Orvex::Spreadsheet::FormulaParser {

// Sum of (upper-cased byte - 64) * 33^i in wrapping 32-bit arithmetic.
std::uint32_t HashName(std::string const& name);

// Every worksheet function, one row each, in the libraries' order (function_words.cpp).
std::vector<Expression::function_entry> const& FunctionWords();

// Every callable name with its slots: the operators, then every function row under
// its name and its alias; besides, the rows by their numbers among the binary
// workbook format's built-in functions. Filled once, thread-safely.
class ArityTable {
public:
    // The operators and FunctionWords().
    static ArityTable const& Get();
    // The operators and these function rows.
    explicit ArityTable(std::vector<Expression::function_entry> const& functions);

    // The entry of a name, matched by its whole text ignoring case, a leading "_xlfn."
    // left out; null when none.
    Expression::function_entry const* Find(std::string const& name) const;
    // The row that binary workbook files call by this number; null when none (an
    // add-in function is called by name).
    Expression::function_entry const* FindBiffNumber(int number) const;
    // The operators first (OperatorCount() of them), then the functions' rows.
    std::vector<Expression::function_entry> const& Entries() const { return entries_; }
    static std::size_t OperatorCount();
    // Where an entry of this table stands in Entries().
    std::size_t Position(Expression::function_entry const& entry) const {
        return static_cast<std::size_t>(&entry - entries_.data());
    }

private:
    void Add(Expression::function_entry const& entry);

    std::vector<Expression::function_entry> entries_;
    std::vector<std::vector<std::uint32_t>> buckets_; // entry positions by hash
    std::vector<std::int32_t> by_number_;             // entry positions, -1 for none
};

} // namespace Orvex::Spreadsheet::FormulaParser
