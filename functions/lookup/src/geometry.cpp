// AREAS, COLUMN, COLUMNS, ROW and ROWS answer the shape and place of a reference
// or an array; TRANSPOSE turns a range or an array over. None has error handlers:
// unsuitable arguments give error values, other failures pass through.
#include "search.hpp"

namespace Orvex::Spreadsheet::Expression::Lookup {

using namespace detail;

namespace {

template <class F>
expression const& copy_of_error(F const& f, expression const& v) {
    return f.set_error(as<error>(v).get_error_type());
}

// COLUMN (across) and ROW: the first column or row number of a reference.
template <class F>
expression const& place(F const& f, context& c, bool across) {
    expression const& v = reference_argument(*f.args().at(0), c);
    auto const number_of = [&](unsigned column, unsigned row) -> expression const& {
        return f.store(static_cast<double>(across ? column : row) + 1);
    };
    if (is<missing>(v)) {
        address2& here = c.get_current_address();
        return number_of(here.get_column_index(), here.get_row_index());
    }
    if (is<single_reference2>(v)) {
        auto const& r = as<single_reference2>(v);
        return number_of(r.get_column_index(), r.get_row_index());
    }
    if (is<static_range2>(v))
        return number_of(as<static_range2>(v).area().column1, as<static_range2>(v).area().row1);
    if (is<error>(v)) return copy_of_error(f, v);
    return f.set_error(error::error_value);
}

// COLUMNS (across) and ROWS: the width or height of a reference, an array or a
// computed range.
template <class F>
expression const& extent(F const& f, context& c, bool across) {
    expression const& v = reference_argument(*f.args().at(0), c);
    if (is<single_reference2>(v)) return f.store(1.0);
    if (table const t = table_of(v))
        return f.store(static_cast<double>(across ? t.width() : t.height()));
    if (is<error>(v)) return copy_of_error(f, v);
    if (is<ranges>(v)) return f.set_error(across ? error::error_value : error::error_reference);
    return f.set_error(error::error_value);
}

} // namespace

expression const& areas::evaluate(context& c) const {
    expression const& v = reference_argument(*arguments_.at(0), c);
    if (is<single_reference2>(v) || is<static_range2>(v)) return store(1.0);
    if (is<ranges>(v)) return store(static_cast<double>(as<ranges>(v).size()));
    return set_error(error::error_value);
}

expression const& column::evaluate(context& c) const {
    return place(*this, c, true);
}
expression const& row::evaluate(context& c) const {
    return place(*this, c, false);
}
expression const& columns::evaluate(context& c) const {
    return extent(*this, c, true);
}
expression const& rows::evaluate(context& c) const {
    return extent(*this, c, false);
}

bool too_large(unsigned width, unsigned height) {
    return static_cast<unsigned long long>(width) * height > largest_computed_array;
}

expression const& transpose::evaluate(context& c) const {
    // A cell reference is the range of its one cell, turned into an array of one.
    one_cell_range cell;
    expression const& v = range_argument_value(*arguments_.at(0), c, cell);
    if (auto const* r = is<static_range2>(v) ? &as<static_range2>(v) : nullptr) {
        rectangle const& a = r->area();
        if (too_large(r->width(), r->height())) return set_error(error::error_value);
        boost::shared_ptr<auto_range> out(new auto_range(r->height(), r->width(), blank::shared()));
        for (address2* cell : r->get_addresses_ordered_by_row())
            (*out)(cell->get_row_index() - a.row1, cell->get_column_index() - a.column1) =
                expression_ptr(cell->get_value(c).clone());
        return set_expression(out);
    }
    table const t = table_of(v);
    if (t.constant || t.computed) {
        unsigned const w = t.width(), h = t.height();
        if (too_large(w, h)) return set_error(error::error_value);
        boost::shared_ptr<auto_range> out(new auto_range(h, w));
        for (unsigned i = 0; i < w; ++i)
            for (unsigned j = 0; j < h; ++j)
                (*out)(j, i) = expression_ptr(t.value_at(i, j, c).clone());
        return set_expression(out);
    }
    return store(v.clone());
}

} // namespace Orvex::Spreadsheet::Expression::Lookup
