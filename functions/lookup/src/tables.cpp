// VLOOKUP, HLOOKUP, LOOKUP and MATCH: searches down a column, along a row, or
// through every position of a table.
#include "search.hpp"

#include <array>

namespace Orvex::Spreadsheet::Expression::Lookup {

using namespace detail;

namespace {

// An array that holds elements stands for its first one; the result must be a value.
expression const& reduced(expression const& v) {
    expression const* const first = first_element(v);
    expression const& out = first ? *first : v;
    if (!dynamic_cast<value const*>(&out)) throw_bad_cast();
    return out;
}

// The codes of a table search: index below 1, index beyond the table, not
// found, lookup value of a type that is not searched.
struct table_codes {
    int low, high, not_found, unsupported;
    char const* index_text;
    char const* not_found_text;
    char const* unsupported_text;
};

constexpr table_codes vlookup_codes{8022,
                                    8023,
                                    8024,
                                    8025,
                                    "col_index_num out of range",
                                    "lookup_value not found",
                                    "lookup_value has unsupported type"};
constexpr table_codes hlookup_codes{8018,
                                    8019,
                                    8020,
                                    8021,
                                    "row_index_num out of range",
                                    "lookup_value not found",
                                    "lookup_value has unsupported type"};

// VLOOKUP (down) and HLOOKUP (across): the first column or row is searched, the
// result read from the index-th column or row at the place found. An exact
// search reads wildcards in a text and finds no blank; an approximate one
// answers the last key of the lookup value's type before the first greater one.
template <class F>
expression const& table_search(F const& f, context& c, bool down, table_codes const& codes) {
    std::array<expression const*, 4> v;
    typename F::template one_cell_ranges<4> cells;
    f.template argument_values<false>(c, v, cells);
    table const t = table_of(*v[1]);
    try {
        v[0] = &reduced(*v[0]);
        long long const k = whole_argument(*v[2]);
        bool const approximate = is<missing>(*v[3]) || xpr<booleanx>(*v[3]).c_bool();
        if (!t) return f.set_error(error::error_value);
        key wanted_key;
        if (!approximate && is<blank>(*v[0]))
            fail_with(codes.not_found, error::error_na, F::traits, codes.not_found_text);
        if (!make_key(*v[0], true, !approximate, wanted_key)) {
            error::errors const e =
                is<error>(*v[0]) ? as<error>(*v[0]).get_error_type() : error::error_na;
            fail_with(codes.unsupported, e, F::traits, codes.unsupported_text);
        }
        long long const bound = down ? t.width() : t.height();
        if (k < 1) fail_with(codes.low, error::error_value, F::traits, codes.index_text);
        if (k > bound) fail_with(codes.high, error::error_reference, F::traits, codes.index_text);
        line const first{down ? line::down : line::across, 0};
        search_result const r =
            search(t, first, wanted_key, approximate ? wanted::greater : wanted::equal, c);
        if (approximate ? !r.before_found : !r.found)
            fail_with(codes.not_found, error::error_na, F::traits, codes.not_found_text);
        unsigned const place = approximate ? r.before : r.position;
        unsigned const at = static_cast<unsigned>(k - 1);
        return f.store(down ? t.copy_at(at, place, c) : t.copy_at(place, at, c));
    } catch (invalid_arg const& e) {
        return f.set_error(e.code() >= 8018 && e.code() <= 8025 ? e.result() : error::error_na);
    } catch (...) {
        return f.fail(v.data(), v.size());
    }
}

} // namespace

expression const& vlookup::evaluate(context& c) const {
    return table_search(*this, c, true, vlookup_codes);
}

expression const& hlookup::evaluate(context& c) const {
    return table_search(*this, c, false, hlookup_codes);
}

// ---- LOOKUP ------------------------------------------------------------------------

namespace {

// A vector: one row or one column (or nothing).
bool is_vector(table const& t) {
    return t.width() <= 1 || t.height() <= 1;
}

// The result vector: an array (or a blank, no elements, beside an array), a cell range
// or a computed range, whatever the lookup vector is (a computed condition picks from a
// cell range). Elements are read where they stand.
table result_vector(table const& lookup_vector, expression const& given) {
    table out;
    if (is<array>(given)) {
        out.constant = &as<array>(given);
    } else if (is<static_range2>(given)) {
        out.cells = &as<static_range2>(given);
    } else if (is<auto_range>(given)) {
        out.computed = &as<auto_range>(given);
    } else if (!lookup_vector.constant || !is<blank>(given)) {
        throw_bad_cast();
    }
    return out;
}

} // namespace

expression const& lookup::evaluate(context& c) const {
    std::array<expression const*, 3> v;
    one_cell_ranges<3> cells;
    argument_values<false>(c, v, cells);
    // A cell range as lookup value stands for the computed value of its first cell.
    if (is<static_range2>(*v[0])) {
        address2* const first = as<static_range2>(*v[0]).cell_at(0, 0);
        v[0] = first ? &first->get_value(c) : &blank::instance();
    }
    if (expression const* const element = first_element(*v[0])) v[0] = element;
    try {
        if (!dynamic_cast<value const*>(v[0])) throw_bad_cast();
        table const t = table_of(*v[1]);
        if (!t) return set_error(error::error_value);
        table const out = result_vector(t, is<missing>(*v[2]) ? *v[1] : *v[2]);
        key k;
        if (is<blank>(*v[0]) || !make_key(*v[0], true, false, k))
            fail_with(8016, error::error_na, traits, "lookup_value has unsupported type");
        // Without a result vector a table is searched along its first row when it is
        // wider than tall, else down its first column; the answer stands in its last
        // row or column.
        bool const whole_table = !is_vector(t) && is<missing>(*v[2]);
        bool const across = whole_table && t.width() > t.height();
        if (!is_vector(t) && !whole_table)
            fail_with(8014, error::error_na, traits, "lookup_vector has invalid dimension");
        if (out && !whole_table && !is_vector(out))
            fail_with(8015, error::error_na, traits, "result_vector has invalid dimension");
        // Only elements of the key's type count. An array or computed range answers
        // the last one not greater than the key anywhere; a cell range the last one
        // before the first greater one.
        bool remembered = false;
        unsigned p = 0;
        line const along = !whole_table ? line{line::row_major, 0}
                           : across     ? line{line::across, 0}
                                        : line{line::down, 0};
        if (t.cells) {
            // The last one before the first greater one: what a search for a greater one
            // passed last (by the line's index where it keeps one).
            search_result const r = search(t, along, k, wanted::greater, c);
            remembered = r.before_found;
            p = r.before;
        } else {
            walk(t, along, c, [&](unsigned position, expression const& value) {
                int order = 0;
                if (!compare(k, value, order)) return true;
                if (order >= 0) remembered = true, p = position;
                return true;
            });
        }
        if (!remembered) fail_with(8012, error::error_na, traits, "lookup_value not found");
        if (whole_table)
            return store(across ? t.copy_at(p, t.height() - 1, c) : t.copy_at(t.width() - 1, p, c));
        unsigned const size = out ? out.width() * out.height() : 0;
        if (p >= size) fail_with(8012, error::error_na, traits, "lookup_value not found");
        return store(out.copy_at(p % out.width(), p / out.width(), c));
    } catch (invalid_arg const&) {
        return set_error(error::error_na);
    } catch (...) {
        return fail(v.data(), v.size());
    }
}

// ---- MATCH -------------------------------------------------------------------------

expression const& match::evaluate(context& c) const {
    std::array<expression const*, 3> v;
    one_cell_ranges<3> cells;
    argument_values<false>(c, v, cells);
    if (expression const* const element = first_element(*v[0])) v[0] = element;
    try {
        if (!dynamic_cast<value const*>(v[0])) throw_bad_cast();
        long long const m = is<missing>(*v[2]) ? 1 : whole_argument(*v[2]);
        table const t = table_of(*v[1]);
        if (!t) return set_error(error::error_value);
        key k;
        if (is<error>(*v[0]))
            fail_with(8029, as<error>(*v[0]).get_error_type(), traits,
                      "lookup_value has unsupported type");
        if (!make_key(*v[0], false, m == 0, k))
            fail_with(8027, error::error_na, traits, "lookup_value has unsupported type");
        // One row or one column only.
        if (t.width() > 1 && t.height() > 1)
            fail_with(8026, error::error_na, traits, "lookup_array has invalid dimension");
        line const all{line::row_major, 0};
        search_result const r = search(t, all, k,
                                       m > 0   ? wanted::greater
                                       : m < 0 ? wanted::less
                                               : wanted::equal,
                                       c);
        if (m == 0 ? !r.found : !r.before_found)
            fail_with(8026, error::error_na, traits, "lookup_value not found");
        return store(static_cast<double>(m == 0 ? r.position : r.before) + 1);
    } catch (invalid_arg const& e) {
        return set_error(e.code() == 8029 ? e.result() : error::error_na);
    } catch (...) {
        return fail(v.data(), v.size());
    }
}

} // namespace Orvex::Spreadsheet::Expression::Lookup
