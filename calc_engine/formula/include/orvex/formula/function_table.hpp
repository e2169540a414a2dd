// The names formula text can call: the operators and every worksheet function,
// with their argument slots, and the libraries that supply the functions' classes.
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

// Every callable name with its slots. An entry whose class no library supplies
// yet has no create function: calling it gives #NAME?. Filled once, thread-safely.
class ArityTable {
public:
    static ArityTable const& Get();

    // The entry of a name, matched by its whole text ignoring case; null when none.
    Expression::function_entry const* Find(std::string const& name) const;
    std::vector<Expression::function_entry> const& Entries() const { return entries_; }

private:
    ArityTable();
    std::vector<Expression::function_entry> entries_;
    std::vector<std::vector<std::uint32_t>> buckets_; // entry positions by hash
};

} // namespace Orvex::Spreadsheet::FormulaParser
