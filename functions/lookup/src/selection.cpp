// INDEX picks an element, row or column of an array, or a cell, row or column
// of a reference; OFFSET builds a reference at a distance; CHOOSE picks one of
// its arguments and evaluates no other.
#include "search.hpp"

#include <orvex/runtime/never_destroyed.hpp>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace Orvex::Spreadsheet::Expression::Lookup {

using namespace detail;

// ---- INDEX -------------------------------------------------------------------------

namespace {

// Row, column and area numbers, a missing row or column standing for `missing_as`.
long long position_argument(expression const& v, long long missing_as) {
    // Fractions are floored by whole_argument, so 2.9 reads as 2 and -0.5 as -1, which the callers
    // then turn down as negative.
    return is<missing>(v) ? missing_as : whole_argument(v);
}

// The row and column INDEX reads from its arguments for an area of the shape: a
// written but empty row or column is 0 (all of them); with one index the column
// is 1, or, in a single row, the index is the column.
void index_position(expression const* const* v, std::size_t n, unsigned width, unsigned height,
                    long long& row, long long& column) {
    // With no index at all both numbers are 1, the top left element.
    row = n < 2 ? 1 : position_argument(*v[1], 0);
    column = n < 3 ? 1 : position_argument(*v[2], 0);
    // For one row of five columns and the single index 3, row 3 and column 1 become row 1 and
    // column 3. A written but empty index gives row 1 and column 0, the whole row.
    if (n == 2 && height == 1 && width > 1) std::swap(row, column);
}

// Of an array constant or an array a function computed (an auto_range).
template <class A>
expression* array_part(A const& a, long long row, long long column) {
    // The callers have checked that row and column lie between 0 and the array's height and width;
    // the casts and subtractions below rely on it. The caller owns the expression returned.
    if (row == 0 && column == 0) return new A(a);
    if (row > 0 && column > 0)
        return a.get(static_cast<unsigned>(column - 1), static_cast<unsigned>(row - 1)).clone();
    // One row or one column, sharing the elements.
    bool const whole_row = column == 0;
    // Just one of row and column is 0 here. For an array 3 wide and 2 high, row 2 and column 0
    // give n = 3 and a 3 by 1 result filled from a(0, 1), a(1, 1) and a(2, 1).
    unsigned const n = whole_row ? a.width() : a.height();
    // The pointer frees the result should copying an element throw.
    std::unique_ptr<A> out(whole_row ? new A(n, 1) : new A(1, n));
    for (unsigned i = 0; i < n; ++i) {
        unsigned const col = whole_row ? i : static_cast<unsigned>(column - 1);
        unsigned const r = whole_row ? static_cast<unsigned>(row - 1) : i;
        (whole_row ? (*out)(i, 0) : (*out)(0, i)) = a(col, r);
    }
    return out.release();
}

// A reference to the cell or rectangle of a grid; one cell is a single reference.
expression* reference_to(cell_grid& grid, rectangle const& area) {
    if (area.column1 == area.column2 && area.row1 == area.row2)
        return new single_reference2(grid, area.column1, area.row1);
    return new static_range2(grid, area);
}

// An axis numbered 0 keeps its full extent, the other shrinks to one line. The upper bounds are
// the caller's to check, since nothing here compares row or column with the area.
expression* range_part(static_range2 const& range, long long row, long long column) {
    cell_grid* const grid = range.grid();
    if (!grid) fail_with(8001, error::error_reference, index::traits, "invalid argument");
    rectangle const& a = range.area();
    if (row == 0 && column == 0) return range.clone();
    rectangle part = a;
    // Grid indexes count from 0 and the arguments from 1: in B2:D5, whose row1 is 1, row 2 gives 1
    // + 1 = 2, and with column 0 the part is B3:D3.
    if (row > 0) part.row1 = part.row2 = a.row1 + static_cast<unsigned>(row - 1);
    if (column > 0) part.column1 = part.column2 = a.column1 + static_cast<unsigned>(column - 1);
    return reference_to(*grid, part);
}

} // namespace

namespace {
// Fills the places of arguments not given, so that they take the same is<missing> path as
// arguments left empty.
never_destroyed<missing const> const omitted;
} // namespace

expression const& index::evaluate(context& c) const {
    std::array<expression const*, 4> v{};
    std::size_t const n = std::min<std::size_t>(arguments_.size(), 4);
    // A cell reference is kept as it is, because the result has to be built from its grid and
    // position and not from the cell's value.
    v[0] = n > 0 ? &reference_argument(*arguments_[0], c) : &*omitted;
    for (std::size_t i = 1; i < 4; ++i)
        v[i] = i < n ? &argument_value(*arguments_[i], c) : &*omitted;
    // All four entries of v are set before this point, since the handler reads them.
    try {
        if (is<missing>(*v[0])) return set_error(error::error_value);
        char const* const invalid = "invalid argument";
        long long row = 0, column = 0;
        // Serves both array types. The indexes are read first and checked after, so a negative
        // number raises error_value and one past the edge error_reference.
        auto const from_array = [&](auto const& a) -> expression const& {
            index_position(v.data(), n, a.width(), a.height(), row, column);
            long long const area = position_argument(*v[3], 1);
            if (row < 0 || column < 0 || area < 1)
                fail_with(8000, error::error_value, traits, invalid);
            // An array is a single area, so any area number above 1 is out of reach.
            if (row > a.height() || column > a.width() || area > 1)
                fail_with(8001, error::error_reference, traits, invalid);
            return store(array_part(a, row, column));
        };
        if (is<array>(*v[0])) return from_array(as<array>(*v[0]));
        if (is<auto_range>(*v[0])) return from_array(as<auto_range>(*v[0]));
        ranges const areas = xpr<ranges>(*v[0]);
        long long const area = position_argument(*v[3], 1);
        if (area < 1) fail_with(8000, error::error_value, traits, invalid);
        if (area > static_cast<long long>(areas.size()))
            fail_with(8001, error::error_reference, traits, invalid);
        reference const& chosen = *areas[static_cast<std::size_t>(area - 1)];
        auto const* const block = is<static_range2>(chosen) ? &as<static_range2>(chosen) : nullptr;
        // A chosen area that is not a static range counts as 1 by 1, which keeps a single index as
        // the row.
        index_position(v.data(), n, block ? block->width() : 1, block ? block->height() : 1, row,
                       column);
        if (row < 0 || column < 0) fail_with(8000, error::error_value, traits, invalid);
        if (is<single_reference2>(chosen)) {
            // A cell is an area of one row and one column.
            if (row > 1 || column > 1) fail_with(8001, error::error_reference, traits, invalid);
            single_reference2 const& cell = as<single_reference2>(chosen);
            cell_grid* const grid = cell.grid();
            if (!grid) fail_with(8001, error::error_reference, traits, invalid);
            return store(
                new single_reference2(*grid, cell.get_column_index(), cell.get_row_index()));
        }
        if (!is<static_range2>(chosen))
            fail_with(8002, error::error_value, traits, "unsupported reference type");
        static_range2 const& range = as<static_range2>(chosen);
        // This has to come before range_part, which would otherwise build a reference outside the
        // range.
        if (row > range.height() || column > range.width())
            fail_with(8001, error::error_reference, traits, invalid);
        return store(range_part(range, row, column));
    } catch (...) {
        // Without arguments v[0] still holds the omitted value, so one entry is passed on.
        return fail(v.data(), n == 0 ? 1 : n);
    }
}

// ---- OFFSET ------------------------------------------------------------------------

expression const& offset::evaluate(context& c) const {
    // Five entries are read with at(), so a height or width left out has to be present as a
    // missing value.
    std::array<expression const*, 5> v;
    v[0] = &reference_argument(*arguments_.at(0), c);
    for (std::size_t i = 1; i < 5; ++i)
        v[i] = &argument_value(*arguments_.at(i), c);
    try {
        char const* const invalid = "invalid argument";
        long long default_height = 1, default_width = 1;
        // The size of a range given as base is the default size of the result; any other base
        // defaults to one cell.
        if (auto const* r = dynamic_cast<range const*>(v[0])) {
            default_height = r->height();
            default_width = r->width();
        }
        long long const rows = whole_argument(*v[1]);
        long long const cols = whole_argument(*v[2]);
        long long const height = is<missing>(*v[3]) ? default_height : whole_argument(*v[3]);
        long long const width = is<missing>(*v[4]) ? default_width : whole_argument(*v[4]);
        // Zero and negative sizes differ in code, and the handler below turns 8011 into
        // error_reference and other codes into error_value.
        if (height == 0 || width == 0) fail_with(8011, error::error_reference, traits, invalid);
        if (height < 0 || width < 0) fail_with(8028, error::error_value, traits, invalid);
        cell_grid* grid = nullptr;
        long long column = 0, row = 0;
        if (is<single_reference2>(*v[0])) {
            single_reference2 const& base = as<single_reference2>(*v[0]);
            grid = base.grid();
            column = base.get_column_index();
            row = base.get_row_index();
        } else if (is<static_range2>(*v[0])) {
            static_range2 const& base = as<static_range2>(*v[0]);
            grid = base.grid();
            column = base.area().column1;
            row = base.area().row1;
        } else {
            throw_bad_cast();
        }
        if (!grid) fail_with(8011, error::error_reference, traits, invalid);
        // Signed 64-bit sums let a move off the left or top edge show as a negative number. They
        // cannot overflow, as whole() limits each argument to 2^53. From C3, at column 2 and row
        // 2, rows 1, cols -1, height 2 and width 3 give columns 1 to 3 and rows 3 to 4, that is
        // B4:D5.
        long long const column1 = column + cols, row1 = row + rows;
        long long const column2 = column1 + width - 1, row2 = row1 + height - 1;
        // Sizes are at least 1 here, so the second corner is never before the first and testing
        // the low end of one and the high end of the other covers both. The casts below depend on
        // this test.
        if (column1 < 0 || row1 < 0 || column2 >= max_columns || row2 >= max_rows)
            fail_with(8011, error::error_reference, traits, invalid);
        rectangle const area{static_cast<unsigned>(column1), static_cast<unsigned>(row1),
                             static_cast<unsigned>(column2), static_cast<unsigned>(row2)};
        return set_expression(expression_ptr(reference_to(*grid, area)));
    } catch (invalid_arg const& e) {
        // This handler must stand before the general one, which would otherwise catch these too.
        return set_error(e.code() == 8011 ? error::error_reference : error::error_value);
    } catch (...) {
        return fail(v.data(), v.size());
    }
}

// ---- CHOOSE ------------------------------------------------------------------------

expression const& choose::evaluate(context& c) const {
    // Only the index is evaluated up front; the choices wait until one is picked.
    std::array<expression const*, 1> v{&argument_value(*arguments_.at(0), c)};
    try {
        long long const i = whole_argument(*v[0]);
        // Entry 0 is the index itself, so i is also the place of the choice: with four arguments 1
        // to 3 are valid.
        if (i < 1 || i >= static_cast<long long>(arguments_.size()))
            fail_with(8009, error::error_value, traits, "index_num out of range");
        // The value chosen, a reference as it stands.
        return store(guarded_handed_on(*arguments_[static_cast<std::size_t>(i)], c).clone());
    } catch (...) {
        // A failure while evaluating the chosen argument ends here too, with the index as the one
        // value passed on.
        return fail(v.data(), v.size());
    }
}

} // namespace Orvex::Spreadsheet::Expression::Lookup
