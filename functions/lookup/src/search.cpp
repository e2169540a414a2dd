// The tables, keys and searches of the lookup functions, with the index that a
// searched column or row of a cell range keeps while its values stay the same.
#include "search.hpp"

#include <orvex/conventions/text_match.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Orvex::Spreadsheet::Expression::Lookup {

namespace {
computing_switch index_switch;
} // namespace

computing_switch& search_index() {
    return index_switch;
}

namespace detail {

void fail_with(int code, error::errors result, function_traits const& of, char const* text) {
    throw invalid_arg(code, result, of, text);
}

void fail_with(int code, error::errors result, char const* message) {
    throw invalid_arg(code, result, message);
}

long long whole(double x) {
    if (std::isnan(x)) throw_bad_cast();
    constexpr double bound = 9007199254740992.0; // 2^53: far beyond any count of the grid
    double const f = std::floor(x);
    return static_cast<long long>(std::max(-bound, std::min(bound, f)));
}

long long whole_argument(expression const& value) {
    return whole(xpr<number>(value).c_double());
}

expression const& reference_argument(expression const& argument, context& c) {
    if (is<single_reference2>(argument)) return argument;
    return argument(c);
}

bool make_key(expression const& value, bool dates, bool wildcards, key& out) {
    if (is<number>(value) || is<blank>(value)) {
        out.kind = key::number_key;
        out.x = xpr<number>(value).c_double();
    } else if (is<string>(value)) {
        out.kind = key::text_key;
        out.text = fold_case(as<string>(value).text());
        out.pattern = wildcards && has_wildcards(out.text);
        if (out.pattern) out.wildcards = wildcard_pattern(out.text);
    } else if (is<booleanx>(value)) {
        out.kind = key::truth_key;
        out.x = as<booleanx>(value).c_bool() ? 1 : 0;
    } else if (dates && is<datetime>(value)) {
        out.kind = key::date_key;
        out.when = as<datetime>(value).boost_ptime();
    } else {
        return false;
    }
    return true;
}

namespace {
template <class T>
int order_of(T const& a, T const& b) {
    return a < b ? -1 : b < a ? 1 : 0;
}
} // namespace

bool compare(key const& k, expression const& element, int& order) {
    switch (k.kind) {
    case key::number_key:
        if (!is<number>(element)) return false;
        order = order_of(k.x, as<number>(element).c_double());
        return true;
    case key::text_key:
        if (!is<string>(element)) return false;
        if (k.pattern)
            order = k.wildcards.matches(as<string>(element).text()) ? 0 : 1;
        else
            order = compare_folded(k.text, as<string>(element).text());
        return true;
    case key::truth_key:
        if (!is<booleanx>(element)) return false;
        order = order_of(k.x, as<booleanx>(element).c_bool() ? 1.0 : 0.0);
        return true;
    case key::date_key:
        if (!is<datetime>(element)) return false;
        order = order_of(k.when, as<datetime>(element).boost_ptime());
        return true;
    }
    return false;
}

// ---- tables ----------------------------------------------------------------------

table table_of(expression const& value) {
    table t;
    switch (value.tag()) {
    case kind::array:
        t.constant = &as<array>(value);
        break;
    case kind::auto_range:
        t.computed = &as<auto_range>(value);
        break;
    case kind::static_range:
        t.cells = &as<static_range2>(value);
        break;
    default:
        break;
    }
    return t;
}

unsigned table::width() const {
    return constant ? constant->width() : computed ? computed->width() : cells->width();
}
unsigned table::height() const {
    return constant ? constant->height() : computed ? computed->height() : cells->height();
}

expression const& table::value_at(unsigned column, unsigned row, context& c) const {
    if (constant) return constant->get(column, row)(c);
    if (computed) return computed->get(column, row)(c);
    address2* const cell = cells->cell_at(column, row);
    return cell ? cell->get_value(c) : blank::instance();
}

expression* table::copy_at(unsigned column, unsigned row, context& c) const {
    if (constant) return constant->get(column, row).clone();
    if (computed) return computed->get(column, row).clone();
    return value_at(column, row, c).clone();
}

unsigned line::length(table const& t) const {
    switch (shape) {
    case down:
        return t.height();
    case across:
        return t.width();
    case row_major:
        return t.width() * t.height();
    }
    return 0;
}

// ---- walks -----------------------------------------------------------------------

namespace {

// A one-column or one-row cell range walked in row-major order is its one line.
line simplified(table const& t, line l) {
    if (l.shape == line::row_major && t.cells) {
        if (t.width() == 1) return line{line::down, 0};
        if (t.height() == 1) return line{line::across, 0};
    }
    return l;
}

// The cells with a value of a cell range's line, in order, from the grid's walk over
// one column or row (costs the cells it holds), or the range's cells by row.
boost::carray<address2*> line_cells(static_range2 const& s, line const& l) {
    cell_grid* const g = s.grid();
    if (!g) return boost::carray<address2*>();
    rectangle const& a = s.area();
    switch (l.shape) {
    case line::down:
        return g->get_value_cells(a.column1 + l.fixed, a.row1, a.column1 + l.fixed, a.row2, true);
    case line::across:
        return g->get_value_cells(a.column1, a.row1 + l.fixed, a.column2, a.row1 + l.fixed, true);
    case line::row_major:
        break;
    }
    return s.get_addresses_ordered_by_row();
}

unsigned position_of(static_range2 const& s, line const& l, address2 const& cell) {
    rectangle const& a = s.area();
    unsigned const column = cell.get_column_index() - a.column1;
    unsigned const row = cell.get_row_index() - a.row1;
    switch (l.shape) {
    case line::down:
        return row;
    case line::across:
        return column;
    case line::row_major:
        break;
    }
    return row * a.width() + column;
}

} // namespace

void walk(table const& t, line const& l0, context& c,
          function_ref<bool(unsigned, expression const&)> visit) {
    line const l = simplified(t, l0);
    if (t.cells) {
        boost::carray<address2*> const cells = line_cells(*t.cells, l);
        for (address2* cell : cells)
            if (!visit(position_of(*t.cells, l, *cell), cell->get_value(c))) return;
        return;
    }
    unsigned const n = l.length(t);
    unsigned const w = t.width();
    for (unsigned i = 0; i < n; ++i) {
        unsigned column = 0, row = 0;
        switch (l.shape) {
        case line::down:
            column = l.fixed, row = i;
            break;
        case line::across:
            column = i, row = l.fixed;
            break;
        case line::row_major:
            column = i % w, row = i / w;
            break;
        }
        if (!visit(i, t.value_at(column, row, c))) return;
    }
}

namespace {

bool stops(int order, wanted w) {
    switch (w) {
    case wanted::equal:
        return order == 0;
    case wanted::greater:
        return order < 0;
    case wanted::less:
        return order > 0;
    }
    return false;
}

search_result plain_search(table const& t, line const& l, key const& k, wanted w, context& c) {
    search_result r;
    walk(t, l, c, [&](unsigned position, expression const& value) {
        int order = 0;
        if (!compare(k, value, order)) return true;
        if (!stops(order, w)) {
            r.before_found = true;
            r.before = position;
            return true;
        }
        r.found = true;
        r.position = position;
        return false;
    });
    return r;
}

// The elements of one type along a line, in order, with the first position of
// each value and the running maximum and minimum: the first element equal to,
// greater than or less than a key is then a look-up and a bisection.
template <class T, class Hash = std::hash<T>>
struct typed_line {
    std::vector<unsigned> positions;
    std::vector<T> values;
    std::vector<unsigned> max_at, min_at; // where the running extremes stand
    std::unordered_map<T, unsigned, Hash> first;

    void add(unsigned position, T value) {
        first.emplace(value, position);
        unsigned const i = static_cast<unsigned>(values.size());
        positions.push_back(position);
        values.push_back(std::move(value));
        max_at.push_back(i && !(values[max_at.back()] < values[i]) ? max_at.back() : i);
        min_at.push_back(i && !(values[i] < values[min_at.back()]) ? min_at.back() : i);
    }

    search_result find(T const& k, wanted w) const {
        search_result r;
        if (w == wanted::equal) {
            auto const it = first.find(k);
            if (it != first.end()) r.found = true, r.position = it->second;
            return r;
        }
        // The running maximum grows and the running minimum falls along the line.
        auto const beyond = [&](unsigned i) {
            return w == wanted::greater ? k < values[max_at[i]] : values[min_at[i]] < k;
        };
        unsigned lo = 0, hi = static_cast<unsigned>(values.size());
        while (lo < hi) {
            unsigned const mid = lo + (hi - lo) / 2;
            if (beyond(mid))
                hi = mid;
            else
                lo = mid + 1;
        }
        if (lo < values.size()) r.found = true, r.position = positions[lo];
        if (lo > 0) r.before_found = true, r.before = positions[lo - 1];
        return r;
    }
};

// Equal numbers hash alike (0 and -0 are equal).
struct number_hash {
    std::size_t operator()(double x) const { return std::hash<double>()(x == 0 ? 0.0 : x); }
};

// A line's values by type, as a read kept with the grid (kept_read): a change of one of its
// cells drops it, a change elsewhere keeps it.
class line_index final : public running_read {
public:
    // A line down a column from the row `first`, or across a row from the column `first`.
    line_index(unsigned first, bool down) : first_(first), down_(down) {}

    bool take(address2& cell, expression const& value, context&) override {
        unsigned const position =
            down_ ? cell.get_row_index() - first_ : cell.get_column_index() - first_;
        if (is<number>(value))
            numbers.add(position, as<number>(value).c_double());
        else if (is<string>(value))
            texts.add(position, fold_case(as<string>(value).text()));
        else if (is<booleanx>(value))
            truths.add(position, as<booleanx>(value).c_bool() ? 1 : 0);
        return true;
    }
    std::size_t held_bytes() const override {
        std::size_t n = sizeof *this;
        for (auto const* t : {&numbers, &truths})
            n += t->values.size() * (sizeof(double) + 3 * sizeof(unsigned) + 4 * sizeof(void*));
        for (std::string const& text : texts.values)
            n += 2 * (sizeof text + text.capacity()) + 3 * sizeof(unsigned) + 2 * sizeof(void*);
        return n;
    }

    search_result find(key const& k, wanted w) const {
        return k.kind == key::text_key    ? texts.find(k.text, w)
               : k.kind == key::truth_key ? truths.find(k.x, w)
                                          : numbers.find(k.x, w);
    }

private:
    typed_line<double, number_hash> numbers;
    typed_line<std::string> texts;
    typed_line<double, number_hash> truths;
    unsigned first_;
    bool down_;
};

} // namespace

search_result search(table const& t, line const& l0, key const& k, wanted w, context& c) {
    line const l = simplified(t, l0);
    cell_grid* const g = t.cells ? t.cells->grid() : nullptr;
    // A line of one cell (a cell reference as a table) gains nothing from an index.
    if (!g || l.shape == line::row_major || k.kind == key::date_key || k.pattern ||
        l.length(t) < 2 || !search_index().on())
        return plain_search(t, l, k, w, c);
    rectangle const& a = t.cells->area();
    bool const down = l.shape == line::down;
    // The line as a range of its own, whose cells the index takes. The first search of a line
    // since its values changed walks it; the second builds the index that the later ones use.
    static_range2 cells(*g,
                        down ? rectangle{a.column1 + l.fixed, a.row1, a.column1 + l.fixed, a.row2}
                             : rectangle{a.column1, a.row1 + l.fixed, a.column2, a.row1 + l.fixed},
                        nullptr, false);
    cells.set_unlinked();
    line_index start(down ? a.row1 : a.column1, down);
    std::shared_ptr<line_index> index;
    if (down) {
        // A column: a read kept over its cells.
        index = kept_read(cells, "lookup", c, start, keep_reads::second);
    } else {
        // A row: kept while the sheet's values stand.
        std::string const name = "lookup|r" + std::to_string(a.row1 + l.fixed) + "|" +
                                 std::to_string(a.column1) + "|" + std::to_string(a.column2);
        std::uint64_t const version = g->values_version();
        index = std::static_pointer_cast<line_index>(g->memo(name));
        if (!index) {
            auto note = std::make_shared<line_index>(start);
            note->noted = true;
            g->keep_memo(name, note, version);
        } else if (index->noted) {
            index = std::make_shared<line_index>(start);
            index->read_rows(cells, a.row1 + l.fixed, c);
            g->keep_memo(name, index, version);
        }
        if (index && index->noted) index = nullptr;
    }
    if (!index) return plain_search(t, l, k, w, c);
    return index->find(k, w);
}

} // namespace detail
} // namespace Orvex::Spreadsheet::Expression::Lookup
