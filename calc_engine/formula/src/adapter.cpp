#include <orvex/formula/adapter.hpp>

#include <stdexcept>

namespace Orvex::Spreadsheet::Expression::Extension {

namespace {

expression const& zero() {
    static number const z(0);
    return z;
}

expression const& failure(error::errors code) {
    return error::instance(code);
}

// A cell's own value: computed in its own context, blank where no cell is.
expression const& value_of(address2* cell) {
    return cell ? cell->get_value() : blank::instance();
}

} // namespace

// ---- standard_adapter --------------------------------------------------------------

standard_adapter::standard_adapter(address2* cell, expression_ptr formula, formula_group* group)
    : adapter(cell, std::move(formula), group) {}
standard_adapter::standard_adapter(address2* cell, expression* formula)
    : adapter(cell, expression_ptr(formula)) {}

std::string standard_adapter::std_string(context& ctx) const {
    std::string out;
    text(out, ctx, false, "", "");
    return out;
}

expression const& standard_adapter::convert(expression const& r, context& ctx) const {
    // The common results stand as they are, told apart without comparing type names.
    if (surely_is<number>(r) || surely_is<string>(r) || surely_is<booleanx>(r) ||
        surely_is<error>(r)) {
        reads_position_ = false;
        return r;
    }
    reads_position_ = is<static_range2>(r);
    if (is<ranges>(r)) return failure(error::error_value);
    if (reads_position_) {
        auto const& range = static_cast<static_range2 const&>(r);
        unsigned column = 0, row = 0;
        if (!cell_ || !range.valid() ||
            !range.prolonged_intersect_row_or_column(*cell_, column, row))
            return failure(error::error_value);
        return value_of(range.grid()->find_cell(column, row));
    }
    if (is<array>(r)) {
        auto const& a = static_cast<array const&>(r);
        if (a.empty()) return failure(error::error_value);
        return a.get(0, 0)(ctx);
    }
    // A computed range (MMULT, MINVERSE) shows its top-left element, as one cell
    // holds one value.
    if (is<auto_range>(r)) {
        auto const& a = static_cast<auto_range const&>(r);
        if (a.empty()) return failure(error::error_value);
        expression const& first = a.get(0, 0)(ctx);
        if (is<blank>(first) || is<missing>(first)) return zero();
        return first;
    }
    if (is<blank>(r) || is<missing>(r)) return zero();
    return r;
}

// ---- matrix_adapter ----------------------------------------------------------------

matrix_adapter::matrix_adapter(address2* cell, unsigned column_offset, unsigned row_offset,
                               expression_ptr formula)
    : adapter(cell, std::move(formula)), column_offset_(column_offset), row_offset_(row_offset) {}
matrix_adapter::matrix_adapter(address2* cell, expression* formula)
    : adapter(cell, expression_ptr(formula)) {}

std::string matrix_adapter::std_string(context& ctx) const {
    std::string out;
    text(out, ctx, false, "{", "}");
    return out;
}

// The element a cell at (c, row) of an array formula shows of a w x h result: a
// single element everywhere, one row repeated down, one column repeated across.
bool matrix_adapter::element(unsigned w, unsigned h, unsigned& pc, unsigned& pr) const {
    unsigned const c = column_offset_, row = row_offset_;
    if (w * static_cast<unsigned long long>(h) == 1)
        pc = 0, pr = 0;
    else if (c < w && row < h)
        pc = c, pr = row;
    else if (c < w && h == 1)
        pc = c, pr = 0;
    else if (row < h && w == 1)
        pc = 0, pr = row;
    else
        return false;
    return true;
}

expression const& matrix_adapter::convert(expression const& r, context& ctx) const {
    if (is<ranges>(r)) return failure(error::error_value);
    unsigned pc = 0, pr = 0;
    // An array constant is split over the cells like a computed array.
    if (is<array>(r)) {
        auto const& a = static_cast<array const&>(r);
        if (a.empty()) return failure(error::error_value);
        if (!element(a.width(), a.height(), pc, pr)) return failure(error::error_na);
        return a.get(pc, pr);
    }
    bool const grid = is<static_range2>(r);
    if (grid || is<auto_range>(r)) {
        auto const& rng = static_cast<range const&>(r);
        if (!element(rng.width(), rng.height(), pc, pr)) return failure(error::error_na);
        if (grid) {
            auto const& sr = static_cast<static_range2 const&>(r);
            if (!sr.valid()) return failure(error::error_reference);
            return value_of(sr.cell_at(pc, pr));
        }
        return rng.get(pc, pr)(ctx);
    }
    if (is<blank>(r) || is<missing>(r)) return zero();
    return r;
}

} // namespace Orvex::Spreadsheet::Expression::Extension
