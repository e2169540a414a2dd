// The classes that compute the function table's rows: the operators' and the
// worksheet-function libraries', joined to the rows by name once.
#pragma once

#include <orvex/expression/function_library.hpp>
#include <orvex/language/function_table.hpp>

#include <vector>

namespace Orvex::Spreadsheet::FormulaParser {

// The worksheet-function libraries (libraries.cpp).
std::vector<Expression::function_library const*> const& Libraries();

class Implementations {
public:
    // ArityTable::Get() joined to Libraries().
    static Implementations const& Get();
    // Every row of the table gets the class of its name or alias. A row without a
    // class, a class without a row or listed twice, and a class whose slots or
    // argument kinds differ from its row's throw std::logic_error naming it.
    Implementations(ArityTable const& table,
                    std::vector<Expression::function_library const*> const& libraries);

    // The creator of an entry of the table.
    Expression::function_creator CreatorOf(Expression::function_entry const& entry) const {
        return creators_[table_.Position(entry)];
    }

private:
    ArityTable const& table_;
    std::vector<Expression::function_creator> creators_; // by position in the table
};

} // namespace Orvex::Spreadsheet::FormulaParser
