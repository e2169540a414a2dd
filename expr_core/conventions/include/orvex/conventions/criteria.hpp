// Criteria of COUNTIF, SUMIF and the database functions: a criteria value such
// as 3, TRUE, ">=2", "<>abc", "ab*" or "=" becomes one test of cell values.
#pragma once

#include <orvex/conventions/text_match.hpp>
#include <orvex/expression/expression.hpp>

#include <string>
#include <string_view>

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

// The criteria value of an argument: an array's first element (blank for an
// empty array), a cell range's top-left cell's value, any other value itself.
expression const& criteria_value(expression const& value, context& c);

} // namespace Orvex::Spreadsheet::Expression
