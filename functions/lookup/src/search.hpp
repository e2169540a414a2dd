// What the lookup functions share: whole-number arguments, reference arguments,
// the tables they search, the keys they compare and the searches themselves.
#pragma once

#include <orvex/conventions/text_match.hpp>
#include <orvex/functions/lookup.hpp>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <string>

namespace Orvex::Spreadsheet::Expression::Lookup::detail {

// Ends the computation with an invalid argument of the function of the traits.
[[noreturn]] void fail_with(int code, error::errors result, function_traits const& of,
                            char const* text);
// The same with the whole message.
[[noreturn]] void fail_with(int code, error::errors result, char const* message);

// The floor of a number in 64 bits, saturated far beyond the grid; "bad cast" for
// a number that is none.
long long whole(double x);
// An argument value as a whole number.
long long whole_argument(expression const& value);

// A reference argument: a single-cell reference itself, anything else evaluated once.
expression const& reference_argument(expression const& argument, context& c);

// What a search looks for: a number (a blank as 0), a text, a truth value or a
// date-time. Only elements of the same type compare; texts with their case
// folded (fold_case), a pattern by its wildcards * ? ~.
struct key {
    enum kinds { number_key, text_key, truth_key, date_key } kind = number_key;
    double x = 0;
    std::string text; // case folded
    boost::posix_time::ptime when;
    bool pattern = false;       // a text with wildcards, matched whole
    wildcard_pattern wildcards; // the text read as wildcards, where it is a pattern
};

// The key of a lookup value; false when its type is not searchable (date-times
// only where `dates`). A text with wildcards is a pattern where `wildcards`.
bool make_key(expression const& value, bool dates, bool wildcards, key& out);

// Compares an element with the key: false when its type is not the key's;
// otherwise `order` is negative when the key orders first, 0 when equal.
bool compare(key const& k, expression const& element, int& order);

// A table: an array, a computed range or a cell range (tested in that order); a
// cell reference reaches a table parameter as a range of its one cell.
struct table {
    array const* constant = nullptr;
    auto_range const* computed = nullptr;
    static_range2 const* cells = nullptr;

    explicit operator bool() const { return constant || computed || cells; }
    unsigned width() const;
    unsigned height() const;
    // The element at a position, evaluated in the context (an absent cell is blank).
    expression const& value_at(unsigned column, unsigned row, context& c) const;
    // A copy of the element as the table holds it; of a cell range, of the cell's value.
    expression* copy_at(unsigned column, unsigned row, context& c) const;
};
table table_of(expression const& value);

// A line of a table that a search walks: a column, a row, or every position in
// row-major order.
struct line {
    enum shapes { down, across, row_major } shape = down;
    unsigned fixed = 0; // the column walked down, the row walked across
    unsigned length(table const& t) const;
};

// What a search is after: the first element equal to the key, greater than it,
// or less than it.
enum class wanted { equal, greater, less };

struct search_result {
    bool found = false;
    unsigned position = 0;
    // The last element of the key's type before the one found (before the line's
    // end when none is): what an approximate search answers.
    bool before_found = false;
    unsigned before = 0;
};

// The first position of the line whose element, of the key's type, is what is
// wanted. A cell range is read through its cells with a value only, and keeps an
// index of a searched column or row while its values stay as they were (a
// pattern walks the line).
search_result search(table const& t, line const& l, key const& k, wanted w, context& c);

// Calls visit(position, value) for the elements of a line in order, until it
// answers false: of a cell range only the cells with a value.
void walk(table const& t, line const& l, context& c,
          function_ref<bool(unsigned, expression const&)> visit);

} // namespace Orvex::Spreadsheet::Expression::Lookup::detail
