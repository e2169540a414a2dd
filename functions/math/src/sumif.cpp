// SUMIF: the numbers of a sum range where the cells of a criteria range meet a criterion.
#include <orvex/expression/criteria.hpp>
#include <orvex/functions/math.hpp>

namespace Orvex::Spreadsheet::Expression::Math {

namespace {

static_range2 const& cell_range(expression const& value) {
    if (typeid(value) != typeid(static_range2)) throw_bad_cast();
    return static_cast<static_range2 const&>(value);
}

} // namespace

double sumif::compute(context& c, expression const& range, expression const& criteria,
                      expression const& sum_range) const {
    static_range2 const& tested = cell_range(range);
    std::string const text = xpr<string>(criteria).text();
    static_range2 const& summed =
        typeid(sum_range) == typeid(missing) ? tested : cell_range(sum_range);
    criterion const meets(text);
    if (meets.empty()) return 0;
    // A matching cell selects the sum cell at the same offset from the sum range's
    // top-left, also beyond a smaller sum range; absent cells add nothing.
    rectangle const& from = tested.area();
    rectangle const& to = summed.area();
    cell_grid* const grid = summed.grid();
    double total = 0;
    for (address2* cell : tested.get_addresses_ordered_by_row()) {
        if (!meets(cell->get_value(c))) continue;
        unsigned const column = to.column1 + (cell->get_column_index() - from.column1);
        unsigned const row = to.row1 + (cell->get_row_index() - from.row1);
        address2* const target =
            grid && column < max_columns && row < max_rows ? grid->find_cell(column, row) : nullptr;
        if (!target) continue;
        expression const& v = target->get_value(c);
        if (typeid(v) == typeid(number)) total += static_cast<number const&>(v).c_double();
    }
    return total;
}

} // namespace Orvex::Spreadsheet::Expression::Math
