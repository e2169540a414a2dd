// The process's array formula limits, set for one test and restored after it, and the files
// of array formulas that every reader's test opens under low ones.
#pragma once

#include <orvex/loader/workbook_loader.hpp>

#include <vector>

namespace loader_testing {

class ArrayLimitsFor {
public:
    using Limits = Orvex::Spreadsheet::Import::WorkbookLoader::ArrayLimits;

    explicit ArrayLimitsFor(Limits limits) {
        Orvex::Spreadsheet::Import::WorkbookLoader::SetArrayLimits(limits);
    }
    ~ArrayLimitsFor() { Orvex::Spreadsheet::Import::WorkbookLoader::SetArrayLimits(saved_); }
    ArrayLimitsFor(ArrayLimitsFor const&) = delete;
    ArrayLimitsFor& operator=(ArrayLimitsFor const&) = delete;

private:
    Limits const saved_ = Orvex::Spreadsheet::Import::WorkbookLoader::GetArrayLimits();
};

// Files whose array formulas, two columns wide and one a sheet, open under the limits
// `budget_limits` with `cells` cells showing them, or fail (0).
struct ArrayBudgetCase {
    char const* what;
    std::vector<unsigned> heights;
    unsigned cells;
};
inline ArrayLimitsFor::Limits const budget_limits{8, 20};
inline ArrayBudgetCase const array_budget_cases[] = {
    {"within the budget", {4, 2, 1}, 14},
    {"up to the budget exactly", {4, 4, 2}, 20},
    {"past the budget", {4, 4, 2, 1}, 0},
    {"one formula past its limit", {5}, 0},
};

} // namespace loader_testing
