#include <orvex/array/operators.hpp>

#include <orvex/expression/range_registry.hpp>
#include <orvex/expression/reference.hpp>

#include <algorithm>
#include <memory>

namespace Orvex::Spreadsheet::Expression::Operators {

namespace {

typedef boost::shared_ptr<reference> reference_ptr;

// A value's own text; a reference's text as seen from the context.
std::string text_of(expression const& e, context& c) {
    if (is<string>(e)) return as<string>(e).text();
    if (value const* v = dynamic_cast<value const*>(&e)) return v->std_string();
    return e.std_string(c);
}

// A copy of a reference, made by the reference itself.
reference_ptr copy_of(reference const& r) {
    if (is<single_reference2>(r)) return reference_ptr(as<single_reference2>(r).clone());
    if (is<static_range2>(r)) return reference_ptr(as<static_range2>(r).clone());
    std::unique_ptr<expression> e(r.clone());
    reference* const copy = dynamic_cast<reference*>(e.get());
    if (!copy) throw std::logic_error("reference: copied as no reference");
    e.release();
    return reference_ptr(copy);
}

bool same_cell(single_reference2 const& x, single_reference2 const& y) {
    return x.grid_id() == y.grid_id() && x.get_column_index() == y.get_column_index() &&
           x.get_row_index() == y.get_row_index();
}

bool contains(static_range2 const& range, single_reference2 const& cell) {
    return range.contains(cell.grid_id(), cell.get_column_index(), cell.get_row_index());
}

// What two members of unions have in common, or null.
reference_ptr common_part(reference const& u, reference const& v) {
    bool const u_cell = is<single_reference2>(u), v_cell = is<single_reference2>(v);
    bool const u_range = is<static_range2>(u), v_range = is<static_range2>(v);
    if (u_cell && v_cell && same_cell(as<single_reference2>(u), as<single_reference2>(v)))
        return copy_of(u);
    if (u_cell && v_range && contains(as<static_range2>(v), as<single_reference2>(u)))
        return copy_of(u);
    if (u_range && v_cell && contains(as<static_range2>(u), as<single_reference2>(v)))
        return copy_of(v);
    if (u_range && v_range) {
        static_range2 const& x = as<static_range2>(u);
        rectangle common;
        if (!x.intersect(as<static_range2>(v), common)) return reference_ptr();
        if (common.width() == 1 && common.height() == 1)
            return reference_ptr(new single_reference2(*x.grid(), common.column1, common.row1));
        return reference_ptr(new static_range2(*x.grid(), common));
    }
    return reference_ptr();
}

} // namespace

expression const& ampersand::compute(context& c) const {
    return on_values(c, [&c](expression const& l, expression const& r) -> result_slot {
        // Two texts, the common case, are no error values.
        if (!is<string>(l) || !is<string>(r))
            if (error const* e = first_error(l, &r)) return error_copy(*e);
        std::string joined = text_of(l, c);
        std::string const right = text_of(r, c);
        if (!longest_text_guard().admits(joined, right)) return error_result(error::error_value);
        joined += right;
        return shared_text(std::move(joined));
    });
}

namespace {

// Where a reference operand lies: its grid and rectangle. Bad cast for what is no
// cell reference or range.
struct place {
    cell_grid* grid;
    unsigned grid_id;
    rectangle area;
};

place place_of(expression const& e) {
    if (is<single_reference2>(e)) {
        auto const& r = as<single_reference2>(e);
        unsigned const column = r.get_column_index(), row = r.get_row_index();
        return {r.grid(), r.grid_id(), rectangle{column, row, column, row}};
    }
    if (is<static_range2>(e)) {
        auto const& r = as<static_range2>(e);
        return {r.grid(), r.grid_id(), r.area()};
    }
    throw_bad_cast();
}

} // namespace

expression const& colon::compute(context& c) const {
    // The range built last time stays in the result until this one replaces it: the same
    // area finds it registered still. Released, a range leaves its registry.
    return on_references(c, [&c](expression const& a, expression const& b) -> result_slot {
        place const from = place_of(a), to = place_of(b);
        if (!from.grid || !to.grid) return error_result(error::error_reference);
        if (from.grid_id != to.grid_id) return error_result(error::error_value);
        rectangle const area{
            std::min(from.area.column1, to.area.column1), std::min(from.area.row1, to.area.row1),
            std::max(from.area.column2, to.area.column2), std::max(from.area.row2, to.area.row2)};
        // Registered, the range hears of its cells, those made later included, and the
        // cell computing it owns it until it computes again: a change inside reaches
        // the cell.
        range_registry* const registry = c.get_registry();
        if (registry && !registry->suspended()) {
            boost::shared_ptr<static_range2> const range = registry->reg(*from.grid, area);
            range->add_run_time_owner(&c.get_current_address());
            return expression_ptr(range);
        }
        return expression_ptr(
            boost::shared_ptr<static_range2>(new static_range2(*from.grid, area)));
    });
}

expression const& comma::compute(context& c) const {
    return on_references(c, [](expression const& a, expression const& b) -> result_slot {
        boost::shared_ptr<ranges> out(new ranges);
        for (expression const* e : {&a, &b}) {
            if (is<single_reference2>(*e) || is<static_range2>(*e))
                out->push_back(copy_of(as<reference>(*e)));
            else if (is<ranges>(*e))
                for (reference_ptr const& member : as<ranges>(*e))
                    out->push_back(copy_of(*member));
            else
                return error_result(error::error_value);
        }
        return expression_ptr(out);
    });
}

expression const& space::compute(context& c) const {
    return on_references(c, [](expression const& a, expression const& b) -> result_slot {
        ranges const u = xpr<ranges>(a);
        ranges const v = xpr<ranges>(b);
        boost::shared_ptr<ranges> pieces(new ranges);
        for (reference_ptr const& x : u)
            for (reference_ptr const& y : v)
                if (reference_ptr piece = common_part(*x, *y)) pieces->push_back(std::move(piece));
        if (pieces->empty()) return error_result(error::error_null);
        if (pieces->size() == 1) return expression_ptr(pieces->front());
        return expression_ptr(pieces);
    });
}

} // namespace Orvex::Spreadsheet::Expression::Operators
