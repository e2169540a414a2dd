/*
 * Pairs every row of the function table with the creator that makes its expression, and throws
 * std::logic_error when the two sides do not fit. The operators stand first in the table and get
 * theirs from Operators::creator_of; the functions after them are looked up by name among the rows
 * of all libraries. creators_ keeps the table's order, so index i means the same row in both.
 */
#include <orvex/formula/implementations.hpp>

#include <orvex/array/operators.hpp>
#include <orvex/runtime/never_destroyed.hpp>

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Orvex::Spreadsheet::FormulaParser {

using Expression::function_entry;
using Expression::function_implementation;

namespace {

bool same_kinds(Expression::argument_kinds const& a, Expression::argument_kinds const& b) {
    if (a.count != b.count) return false;
    for (int i = 0; i < a.count; ++i)
        if (a.kinds[i] != b.kinds[i]) return false;
    return true;
}

[[noreturn]] void refuse(std::string const& what) {
    throw std::logic_error("function table: " + what);
}

} // namespace

Implementations::Implementations(ArityTable const& table,
                                 std::vector<Expression::function_library const*> const& libraries)
    : table_(table), creators_(table.Entries().size(), nullptr) {
    std::vector<function_entry> const& entries = table.Entries();
    std::size_t const operators = ArityTable::OperatorCount();
    for (std::size_t i = 0; i < operators; ++i)
        if (!(creators_[i] = Expression::Operators::creator_of(entries[i].name)))
            refuse(std::string("no class computes the operator \"") + entries[i].name + "\"");

    struct listed {
        function_implementation const* row;
        char const* library;
        bool used;
    };
    std::map<std::string_view, listed> classes;
    for (Expression::function_library const* library : libraries)
        for (function_implementation const& row : *library)
            if (!classes.emplace(row.name, listed{&row, library->name, false}).second)
                refuse(std::string(row.name) + " is listed twice");

    for (std::size_t i = operators; i < entries.size(); ++i) {
        function_entry const& entry = entries[i];
        auto found = classes.find(entry.name);
        // The alias is tried only when no library lists the row's own name.
        if (found == classes.end() && entry.alias) found = classes.find(entry.alias);
        if (found == classes.end()) refuse(std::string("no class computes ") + entry.name);
        function_implementation const& row = *found->second.row;
        // The table and the library each state the arguments. A row of 2 slots against a class of
        // 3 stops here, before any formula can pass the class a wrong argument list.
        if (row.slots != entry.slots || !same_kinds(row.kinds, entry.kinds))
            refuse(std::string(row.name) + " of " + found->second.library +
                   " takes other arguments than its row says");
        found->second.used = true;
        creators_[i] = row.create;
    }
    // The check the other way round: a class no row asked for, perhaps for a misspelt name, is an
    // error too.
    for (auto const& [name, row] : classes)
        if (!row.used) refuse(std::string(name) + " of " + row.library + " has no row");
}

Implementations const& Implementations::Get() {
    // Built at the first call, so a mismatch shows there as an exception.
    static Expression::never_destroyed<Implementations const> const implementations(
        ArityTable::Get(), Libraries());
    return *implementations;
}

} // namespace Orvex::Spreadsheet::FormulaParser
