// Criteria of COUNTIF, SUMIF and the database functions: a criteria value such
// as 3, TRUE, ">=2", "<>abc", "ab*" or "=" becomes one test of cell values.
#pragma once

#include <orvex/conventions/text_match.hpp>
#include <orvex/expression/collectors.hpp>
#include <orvex/expression/expression.hpp>

#include <string>
#include <string_view>
#include <unordered_map>

namespace Orvex::Spreadsheet::Expression {

// One criterion. A number (or date-time) matches equal numbers and the texts that
// read as them, a truth value equal truth values, an error value the same error.
// A text starts with an optional operator, "=", "<>", "<", "<=", ">" or ">="
// (equal without one), and its operand is:
// - a number when it reads as one (blanks around it, a date or a time too):
//   equal matches as the number does; an ordering tests numbers only;
// - TRUE or FALSE in any case: it tests truth values only;
// - any other text: it tests texts, case folded; equal and unequal take the
//   wildcards `*`, `?` and `~`;
// - nothing: "=" matches empty cells only, "<>" any cell that is not empty, the
//   empty text both empty cells and cells showing the empty text.
// Unequal matches every value that equal does not: of other kinds, errors and
// empty cells too. An empty cell matches no ordering. Reading a criterion never
// fails.
class criterion {
public:
    // A blank criteria value is the number 0.
    explicit criterion(expression const& value);
    explicit criterion(std::string_view text);

    // Whether a value meets it; blank is an empty cell.
    bool operator()(expression const& value) const;
    // Whether an empty cell (a position without a cell too) meets it.
    bool matches_empty() const {
        return kind_ == kind::empty || kind_ == kind::empty_or_no_text ||
               (relation_ == relation::unequal && kind_ != kind::not_empty);
    }

private:
    friend class criteria_groups;
    enum class kind { number, truth, error_code, text, empty, not_empty, empty_or_no_text };
    enum class relation { equal, unequal, less, less_equal, greater, greater_equal };

    void read_text(std::string_view text);
    // Whether a value equals the operand (numbers, truth values, errors, texts).
    bool equals(expression const& value) const;
    // Whether the comparison's sign (-1, 0, 1 as the value orders before, with or
    // after the operand) satisfies the relation.
    bool holds(int order) const;

    kind kind_ = kind::number;
    relation relation_ = relation::equal;
    double number_ = 0;
    bool truth_ = false;
    int error_ = 0;
    std::string text_;
    bool wildcards_ = false;
    wildcard_pattern pattern_; // text_ read as wildcards, where they count
};

// The values of a list of cells grouped by what an equality criterion on a number, a truth
// value or an error value tells apart: numbers (with the texts that read as them), truth
// values and error codes, each with how many cells hold it and, for SUMIF, the sum of the
// numbers of the cells beside them, added in the order of the list. Such a criterion then
// costs one look-up instead of a walk over the cells.
class criteria_groups {
public:
    // Whether the groups answer for the criterion: an equality or an inequality of a
    // number, a truth value or an error value (sum: an equality only).
    static bool counts(criterion const& c);
    static bool sums(criterion const& c);

    // The next cell's value, with the value of the cell beside it that SUMIF would add
    // where it matched (null: none).
    void add(expression const& value, expression const* beside = nullptr);
    // How many values were added.
    double values() const { return values_; }
    // How many of the values added meet the criterion (counts(c) holds).
    double count(criterion const& c) const;
    // The sum of the numbers beside the values that meet it (sums(c) holds), or the first
    // error value among them (error_result), as SUMIF would add them.
    double sum(criterion const& c) const;

private:
    struct key {
        criterion::kind kind;
        double value;
        bool operator==(key const& o) const { return kind == o.kind && value == o.value; }
    };
    struct key_hash {
        std::size_t operator()(key const& k) const;
    };
    struct group {
        double count = 0;
        double total = 0;
        int error = -1; // the first error value beside, or none
    };
    static bool key_of(expression const& value, key& k);
    static key key_of(criterion const& c);

    std::unordered_map<key, group, key_hash> groups_;
    double values_ = 0;
};

// A range's values grouped for criteria, as a read kept with the grid (kept_read): a
// criterion filled down over one range, or over a range that grows with the fill, costs each
// member a look-up and the rows it adds. With a grid beside, each value comes with the value
// of the cell at the same offset from `beside_origin` as the cell from `origin` (SUMIF's sum
// cell); that grid's cells there must hold no formula, whose reading would then come early.
class criteria_read final : public running_read {
public:
    criteria_read() = default;
    criteria_read(cell_grid& beside, unsigned origin_column, unsigned origin_row,
                  unsigned beside_column, unsigned beside_row)
        : beside_(&beside), column_(origin_column), row_(origin_row), beside_column_(beside_column),
          beside_row_(beside_row) {}

    bool take(address2& cell, expression const& value, context& c) override;
    criteria_groups const& groups() const { return groups_; }

private:
    criteria_groups groups_;
    cell_grid* beside_ = nullptr;
    unsigned column_ = 0, row_ = 0, beside_column_ = 0, beside_row_ = 0;
};

// The criteria value of an argument: an array's first element (blank for an
// empty array), a cell range's top-left cell's value, any other value itself.
expression const& criteria_value(expression const& value, context& c);

} // namespace Orvex::Spreadsheet::Expression
