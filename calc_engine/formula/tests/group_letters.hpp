// Cells named by the formula group they are members of: a letter for each group in the order
// first met, "." for a cell in none (or no cell).
#pragma once

#include <orvex/kernel/cell.hpp>

#include <algorithm>
#include <vector>

class GroupLetters {
public:
    char operator()(Orvex::Spreadsheet::Kernel::Cell const* cell) {
        void const* const group =
            cell && cell->GetAdapter() ? cell->GetAdapter()->group() : nullptr;
        if (!group) return '.';
        auto found = std::find(seen_.begin(), seen_.end(), group);
        if (found == seen_.end()) found = seen_.insert(seen_.end(), group);
        return static_cast<char>('a' + (found - seen_.begin()));
    }

private:
    std::vector<void const*> seen_;
};
