// Criteria of COUNTIF, SUMIF and the database functions: a criteria value such
// as 3, TRUE, ">=2", "<>abc", "ab*" or "=" becomes one test of cell values.
#pragma once

#include <orvex/conventions/text_match.hpp>
#include <orvex/expression/collectors.hpp>
#include <orvex/expression/expression.hpp>
#include <orvex/expression/ordered_counts.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// The values of a list of cells grouped by what a criterion tells apart, so that a criterion
// costs a look-up or a logarithm instead of a walk over the cells: numbers (with the texts that
// read as them), truth values, error codes and texts (case folded), each group with how many
// cells hold it and where; the numbers and the texts also in order, for the orderings; and how
// many cells are empty.
class criteria_groups {
public:
    // Whether the groups answer for the criterion: any but a text with wildcards (sum: an
    // equality of a number, a truth value, an error value or a text).
    static bool counts(criterion const& c);
    static bool sums(criterion const& c);

    // The value of the next cell, at its position.
    void add(unsigned column, unsigned row, expression const& value);
    // How many values were added.
    double values() const { return values_; }
    // How many of the values added meet the criterion (counts(c) holds).
    double count(criterion const& c) const;

    // Where the cells beside the groups' cells are read for SUMIF: the cell at the same offset
    // from (column, row) of `grid` as a group's cell from the range's top-left (origin_column,
    // origin_row). The same for every sum asked of the groups.
    struct beside {
        cell_grid& grid;
        unsigned column, row;
        unsigned origin_column, origin_row;
    };
    // The sum of the numbers beside the values that meet the criterion (sums(c) holds), added
    // in the order of the list as SUMIF adds them, or the first error value among them
    // (error_result). Each cell beside is read once, when a criterion first selects it.
    double sum(criterion const& c, beside const& at, context& context);
    // What the groups hold, roughly.
    std::size_t held_bytes() const;

private:
    struct key {
        criterion::kind kind;
        double value;
        bool operator==(key const& o) const { return kind == o.kind && value == o.value; }
    };
    struct key_hash {
        std::size_t operator()(key const& k) const;
    };
    struct position {
        unsigned column, row;
    };
    struct group {
        double count = 0;
        std::vector<position> cells;
    };
    // A group's sum beside, as far as it was read.
    struct partial {
        double total = 0;
        std::size_t read = 0; // cells of the group summed
        int error = -1;       // the first error value beside, or none
    };
    struct folded_less {
        bool operator()(std::string const& a, std::string const& b) const;
    };
    static bool key_of(expression const& value, key& k);
    static key key_of(criterion const& c);
    // The group of an equality criterion, or null.
    group const* find(criterion const& c, std::size_t& index) const;
    // The numbers in order, brought up to every number added.
    ordered_counts<double> const& numbers() const;

    std::vector<group> groups_;
    std::unordered_map<key, std::size_t, key_hash> by_key_;
    ordered_counts<std::string, folded_less> texts_;
    std::vector<std::size_t> text_groups_; // by the texts' ids
    // Numbers and date-times (not texts) in order, for the orderings, taken in order only
    // when one is asked about.
    std::vector<double> unordered_;
    mutable ordered_counts<double> ordered_;
    mutable std::size_t ordered_count_ = 0;
    double blanks_ = 0;
    double values_ = 0;
    std::size_t text_bytes_ = 0; // of the distinct texts
    std::vector<partial> sums_;  // by group
};

// A range's values grouped for criteria, as a read kept with the grid (kept_read): a
// criterion filled down over one range, or over a range that grows with the fill, costs each
// member a look-up or a logarithm and the rows it adds.
class criteria_read final : public running_read {
public:
    bool take(address2& cell, expression const& value, context& c) override;
    std::size_t held_bytes() const override { return sizeof *this + groups_.held_bytes(); }
    criteria_groups const& groups() const { return groups_; }
    // criteria_groups::sum; the read counts as going on meanwhile (a read of the same range
    // that a cell beside reaches does without it).
    double sum(criterion const& c, criteria_groups::beside const& at, context& context);

private:
    criteria_groups groups_;
};

// The criteria value of an argument: an array's first element (blank for an
// empty array), a cell range's top-left cell's value, any other value itself.
expression const& criteria_value(expression const& value, context& c);

} // namespace Orvex::Spreadsheet::Expression
