// The criteria filter of the database functions. A database range is a table
// whose first row holds the headers; a criteria range holds headers and, in each
// row below, criteria that must all hold; a record is selected when any one
// criteria row holds for it. Only existing cells are read, none is created: a
// call costs the existing cells of the field column times the criteria cells.
#include <orvex/conventions/criteria.hpp>
#include <orvex/conventions/text_match.hpp>
#include <orvex/functions/database.hpp>

#include <cmath>

namespace Orvex::Spreadsheet::Expression::Database {

namespace {

error::errors const value_error = error::error_value;

// A value's text form, as a header reads it.
std::string text_of(expression const& v, context& c) {
    if (auto const* x = dynamic_cast<value const*>(&v)) return x->std_string();
    return v.std_string(c);
}

// The computed value of the cell at a position; blank where no cell exists.
expression const& value_at(cell_grid& grid, unsigned column, unsigned row, context& c) {
    address2* const cell = grid.find_cell(column, row);
    return cell ? cell->get_value(c) : blank::instance();
}

// The texts of a range's first row, one per column.
std::vector<std::string> headers_of(static_range2 const& range, cell_grid& grid, context& c) {
    rectangle const& area = range.area();
    std::vector<std::string> headers;
    headers.reserve(range.width());
    for (unsigned column = area.column1; column <= area.column2; ++column)
        headers.push_back(text_of(value_at(grid, column, area.row1, c), c));
    return headers;
}

// The column of the first header equal to the text, case folded; the count of
// headers when none is.
unsigned column_of(std::string const& text, std::vector<std::string> const& headers) {
    unsigned column = 0;
    while (column < headers.size() && !equal_folded(headers[column], text))
        ++column;
    return column;
}

cell_grid& grid_of(static_range2 const& range) {
    cell_grid* const grid = range.grid();
    if (!grid) throw error_result(error::error_reference);
    return *grid;
}

// One criterion with the database column it tests.
struct column_test {
    unsigned column;
    criterion test;
};

// The criteria: whether some row has none (it selects every record), and the
// rows with criteria. A criterion under a header the database lacks holds
// always and is left out.
struct criteria_set {
    bool selects_all = false;
    std::vector<std::vector<column_test>> rows;
};

criteria_set read_criteria(static_range2 const& criteria, std::vector<std::string> const& headers,
                           context& c) {
    cell_grid& grid = grid_of(criteria);
    rectangle const& area = criteria.area();
    std::vector<std::string> const criteria_headers = headers_of(criteria, grid, c);
    criteria_set out;
    unsigned last_row = area.row1;
    bool started = false;
    for (address2* cell :
         grid.get_value_cells(area.column1, area.row1 + 1, area.column2, area.row2, true)) {
        expression const& v = cell->get_value(c);
        // An empty criteria cell is no criterion.
        if (is<blank>(v) || (is<string>(v) && as<string>(v).text().empty())) continue;
        if (cell->get_row_index() != last_row || !started) {
            last_row = cell->get_row_index();
            out.rows.emplace_back();
            started = true;
        }
        unsigned const column =
            column_of(criteria_headers[cell->get_column_index() - area.column1], headers);
        if (column < headers.size()) out.rows.back().push_back({column, criterion(v)});
    }
    out.selects_all = out.rows.size() < area.height() - 1;
    return out;
}

// Whether the record in a database row meets every criterion of a criteria row.
bool meets(std::vector<column_test> const& row, cell_grid& grid, unsigned first_column,
           unsigned record, context& c) {
    for (column_test const& t : row)
        if (!t.test(value_at(grid, first_column + t.column, record, c))) return false;
    return true;
}

[[noreturn]] void field_not_found(int code, function_traits const& of) {
    throw invalid_arg(code, value_error, of, "field not found in database range");
}

// The zero-based column of the field: a number counts from 1 (rounded down;
// outside the database it is a column past the last); any other value is a
// header text.
unsigned field_column(expression const& field, std::vector<std::string> const& headers,
                      int not_found, function_traits const& of) {
    if (is<number>(field)) {
        double const f = std::floor(as<number>(field).c_double());
        return f >= 1 && f <= headers.size() ? static_cast<unsigned>(f) - 1
                                             : static_cast<unsigned>(headers.size());
    }
    unsigned const column = column_of(xpr<string>(field).text(), headers);
    if (column == headers.size()) field_not_found(not_found, of);
    return column;
}

} // namespace

void for_each_selected(expression const& database, expression const& field,
                       expression const& criteria, context& c, int field_not_found,
                       function_traits const& of, element_visitor visit, double* records) {
    if (!is<static_range2>(database) || !is<static_range2>(criteria)) {
        expression const* const values[] = {&database, &field, &criteria};
        throw error_result(first_error_of(values, 3));
    }
    static_range2 const& table = as<static_range2>(database);
    cell_grid& grid = grid_of(table);
    std::vector<std::string> const headers = headers_of(table, grid, c);
    bool const whole_records = records && is<missing>(field);
    unsigned column = 0;
    try {
        if (!whole_records) column = field_column(field, headers, field_not_found, of);
    } catch (std::bad_cast const&) {
        expression const* const values[] = {&database, &field, &criteria};
        throw error_result(first_error_of(values, 3));
    }

    if (column >= table.width())
        throw invalid_arg(1001, value_error, "get_data: column out of range");
    static_range2 const& criteria_range = as<static_range2>(criteria);
    if (criteria_range.height() < 2)
        throw invalid_arg(1002, value_error,
                          "get_data: criteria must be a range with at least 2 rows");
    // A database of only its header row is a table without records yet.
    if (table.height() < 2) return;
    criteria_set const tests = read_criteria(criteria_range, headers, c);
    rectangle const& area = table.area();

    if (whole_records) {
        // Every row below the headers is a record, empty ones too.
        for (unsigned record = area.row1 + 1; record <= area.row2; ++record) {
            bool selected = tests.selects_all;
            for (std::size_t i = 0; !selected && i < tests.rows.size(); ++i)
                selected = meets(tests.rows[i], grid, area.column1, record, c);
            if (selected) ++*records;
        }
        return;
    }
    // Only a record whose field cell holds a value gives one.
    unsigned const field_at = area.column1 + column;
    for (address2* cell :
         grid.get_value_cells(field_at, area.row1 + 1, field_at, area.row2, true)) {
        unsigned const record = cell->get_row_index();
        bool selected = tests.selects_all;
        for (std::size_t i = 0; !selected && i < tests.rows.size(); ++i)
            selected = meets(tests.rows[i], grid, area.column1, record, c);
        if (selected && !visit(cell->get_value(c))) return;
    }
}

} // namespace Orvex::Spreadsheet::Expression::Database
