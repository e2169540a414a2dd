// SUMIF: the numbers of a sum range where the cells of a criteria range meet a criterion.
#include <orvex/conventions/criteria.hpp>
#include <orvex/functions/math.hpp>

#include <algorithm>

namespace Orvex::Spreadsheet::Expression::Math {

namespace {

// The number a selected sum cell adds, as SUM reads a cell: texts, truth values and empty
// cells none; an error value is the result.
void add_cell(expression const& v, double& total) {
    double x = 0;
    if (aggregate_element(v, aggregate_reading::numbers, x)) total += x;
}

} // namespace

double sumif::compute(context& c, expression const& range, expression const& criteria,
                      expression const& sum_range) const {
    expression const& sums = is<missing>(sum_range) ? range : sum_range;
    if (!is<static_range2>(range) || !is<static_range2>(sums)) {
        expression const* const values[] = {&range, &sum_range};
        throw error_result(first_error_of(values, 2));
    }
    criterion const meets(criteria_value(criteria, c));
    // A matching cell selects the sum cell at the same offset from the sum range's
    // top-left, also beyond a smaller sum range; absent cells add nothing.
    static_range2 const& tested = as<static_range2>(range);
    static_range2 const& summed = as<static_range2>(sums);
    rectangle const& from = tested.area();
    rectangle const& to = summed.area();
    cell_grid* const grid = summed.grid();
    cell_grid* const tested_grid = tested.grid();
    if (!grid || !tested_grid) throw error_result(error::error_reference);
    // The sum cells the tested cells select, clipped to the grid.
    unsigned const last_column = std::min(max_columns - 1, to.column1 + from.width() - 1);
    unsigned const last_row = std::min(max_rows - 1, to.row1 + from.height() - 1);
    double total = 0;
    if (meets.matches_empty()) {
        // Empty positions match too: walk the sum cells that hold a value and test
        // the cell at the same offset, present or not.
        for (address2* target :
             grid->get_value_cells(to.column1, to.row1, last_column, last_row, true)) {
            address2* const cell =
                tested_grid->find_cell(from.column1 + (target->get_column_index() - to.column1),
                                       from.row1 + (target->get_row_index() - to.row1));
            if (meets(cell ? cell->get_value(c) : blank::instance()))
                add_cell(target->get_value(c), total);
        }
        return total;
    }
    // A range read again (filled down, or growing with the fill) is grouped once, where the
    // sum cells stand on the same sheet (a change of theirs drops the grouping); each group's
    // sum cells are read when a criterion first selects it, as a walk would read them.
    if (criteria_groups::sums(meets) && grid == tested_grid && keeps_reads(tested)) {
        read_key key("sumif");
        key.add(to.column1);
        key.add(to.row1);
        // The sum cells are read at the tested cells' rows moved by the ranges' offset.
        read_columns const sum_cells{to.column1, last_column,
                                     static_cast<int>(to.row1) - static_cast<int>(from.row1)};
        if (auto const kept =
                kept_read(tested, key, c, criteria_read(), keep_reads::second, &sum_cells, 1))
            return kept->sum(meets, {*grid, to.column1, to.row1, from.column1, from.row1}, c);
    }
    for (address2* cell : tested.get_addresses_ordered_by_row()) {
        if (!meets(cell->get_value(c))) continue;
        unsigned const column = to.column1 + (cell->get_column_index() - from.column1);
        unsigned const row = to.row1 + (cell->get_row_index() - from.row1);
        address2* const target =
            column < max_columns && row < max_rows ? grid->find_cell(column, row) : nullptr;
        if (target) add_cell(target->get_value(c), total);
    }
    return total;
}

} // namespace Orvex::Spreadsheet::Expression::Math
