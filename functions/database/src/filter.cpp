// The criteria filter of the database functions. A database range is a table
// whose first row holds the headers; a criteria range holds headers and, in each
// row below, conditions that must all hold; a record is selected when any one
// criteria row holds for it. Only existing cells are read, none is created: a
// call costs the existing cells of the field column times the criteria cells.
#include <orvex/functions/database.hpp>

#include <boost/lexical_cast.hpp>

#include <cmath>

namespace Orvex::Spreadsheet::Expression::Database {

namespace {

error::errors const value_error = error::error_value;

// A value's text form, as a header or a text test reads it.
std::string text_of(expression const& v, context& c) {
    if (auto const* x = dynamic_cast<value const*>(&v)) return x->std_string();
    return v.std_string(c);
}

// The computed value of the cell at a position; blank where no cell exists.
expression const& value_at(cell_grid& grid, unsigned column, unsigned row, context& c) {
    address2* const cell = grid.find_cell(column, row);
    return cell ? cell->get_value(c) : blank::instance();
}

// The lower-cased texts of a range's first row, one per column.
std::vector<std::string> headers_of(static_range2 const& range, cell_grid& grid, context& c) {
    rectangle const& area = range.area();
    std::vector<std::string> headers;
    headers.reserve(range.width());
    for (unsigned column = area.column1; column <= area.column2; ++column)
        headers.push_back(lower_case(text_of(value_at(grid, column, area.row1, c), c)));
    return headers;
}

cell_grid& grid_of(static_range2 const& range) {
    cell_grid* const grid = range.grid();
    if (!grid) throw error_result(error::error_reference);
    return *grid;
}

// One test with the database column it reads.
template <class T>
struct column_test {
    unsigned column;
    std::shared_ptr<comparator<T>> test;
};

// A criteria row whose tests know their database columns; a test under a header
// the database lacks holds always and is left out.
struct resolved_row {
    std::vector<column_test<double>> numeric;
    std::vector<column_test<std::string>> text;
};

template <class T>
void resolve(std::map<std::string, std::shared_ptr<comparator<T>>> const& tests,
             std::vector<std::string> const& headers, std::vector<column_test<T>>& out) {
    for (auto const& [header, test] : tests)
        for (unsigned column = 0; column < headers.size(); ++column)
            if (headers[column] == header) {
                out.push_back({column, test});
                break;
            }
}

// The criteria: whether some row has no test (it selects every record), and the
// rows with tests.
struct criteria_set {
    bool selects_all = false;
    std::vector<resolved_row> rows;
};

criteria_set read_criteria(static_range2 const& criteria, std::vector<std::string> const& headers,
                           context& c) {
    cell_grid& grid = grid_of(criteria);
    rectangle const& area = criteria.area();
    std::vector<std::string> const criteria_headers = headers_of(criteria, grid, c);
    criteria_set out;
    std::vector<criteria_row> rows;
    unsigned last_row = area.row1;
    for (address2* cell :
         grid.get_cells(area.column1, area.row1 + 1, area.column2, area.row2, true)) {
        if (cell->get_row_index() != last_row) {
            last_row = cell->get_row_index();
            rows.emplace_back();
        }
        std::string const text = text_of(cell->get_value(c), c);
        if (text.empty()) continue;
        try {
            add_criterion(rows.back(), text,
                          criteria_headers[cell->get_column_index() - area.column1]);
        } catch (std::bad_cast const&) {
            // A number that does not read adds no test.
        }
    }
    std::size_t rows_with_tests = 0;
    for (criteria_row const& row : rows) {
        if (row.empty()) continue;
        ++rows_with_tests;
        resolved_row r;
        resolve(row.numeric_tests, headers, r.numeric);
        resolve(row.text_tests, headers, r.text);
        out.rows.push_back(std::move(r));
    }
    out.selects_all = rows_with_tests < area.height() - 1;
    return out;
}

// Whether the record in a database row meets every test of a criteria row.
bool meets(resolved_row const& row, cell_grid& grid, unsigned first_column, unsigned record,
           context& c) {
    for (auto const& t : row.numeric) {
        expression const& v = value_at(grid, first_column + t.column, record, c);
        if (!is<number>(v) || !(*t.test)(as<number>(v).c_double())) return false;
    }
    for (auto const& t : row.text) {
        expression const& v = value_at(grid, first_column + t.column, record, c);
        if (!(*t.test)(lower_case(text_of(v, c)))) return false;
    }
    return true;
}

[[noreturn]] void field_not_found(int code, char const* name) {
    throw invalid_arg(code, value_error, lower_case(name) + ": field not found in database range");
}

// The zero-based column of the field: a number counts from 1 (rounded down;
// outside the database it is a column past the last); any other value is a
// header text.
unsigned field_column(expression const& field, std::vector<std::string> const& headers,
                      int not_found, char const* name) {
    if (is<number>(field)) {
        double const f = std::floor(as<number>(field).c_double());
        return f >= 1 && f <= headers.size() ? static_cast<unsigned>(f) - 1
                                             : static_cast<unsigned>(headers.size());
    }
    std::string const text = lower_case(xpr<string>(field).text());
    for (unsigned column = 0; column < headers.size(); ++column)
        if (headers[column] == text) return column;
    field_not_found(not_found, name);
}

} // namespace

void add_criterion(criteria_row& row, std::string const& text, std::string const& header) {
    char const op = text.empty() ? '=' : text[0];
    bool const has_operator = op == '<' || op == '=' || op == '>';
    std::string const operand = has_operator ? text.substr(1) : text;
    if (operand.find_first_not_of("0123456789. ") == std::string::npos)
        row.numeric_tests.emplace(
            header,
            make_comparator<double>(has_operator ? op : '=', boost::lexical_cast<double>(operand)));
    else
        row.text_tests.emplace(
            header, make_comparator<std::string>(has_operator ? op : '=', lower_case(operand)));
}

std::vector<double> selected_values(expression const& database, expression const& field,
                                    expression const& criteria, context& c, int field_not_found,
                                    char const* name) {
    if (!is<static_range2>(database) || !is<static_range2>(criteria)) {
        expression const* const values[] = {&database, &field, &criteria};
        throw error_result(first_error_of(values, 3));
    }
    static_range2 const& table = as<static_range2>(database);
    cell_grid& grid = grid_of(table);
    std::vector<std::string> const headers = headers_of(table, grid, c);
    unsigned column;
    try {
        column = field_column(field, headers, field_not_found, name);
    } catch (std::bad_cast const&) {
        expression const* const values[] = {&database, &field, &criteria};
        throw error_result(first_error_of(values, 3));
    }

    if (table.height() < 2)
        throw invalid_arg(1000, value_error,
                          "get_data: database must be a range with at least 2 rows");
    if (column >= table.width())
        throw invalid_arg(1001, value_error, "get_data: column out of range");
    static_range2 const& criteria_range = as<static_range2>(criteria);
    if (criteria_range.height() < 2)
        throw invalid_arg(1002, value_error,
                          "get_data: criteria must be a range with at least 2 rows");
    criteria_set const tests = read_criteria(criteria_range, headers, c);

    // Only a record whose field cell exists can add a number.
    rectangle const& area = table.area();
    unsigned const field_at = area.column1 + column;
    std::vector<double> out;
    for (address2* cell : grid.get_cells(field_at, area.row1 + 1, field_at, area.row2, true)) {
        unsigned const record = cell->get_row_index();
        bool selected = tests.selects_all;
        for (std::size_t i = 0; !selected && i < tests.rows.size(); ++i)
            selected = meets(tests.rows[i], grid, area.column1, record, c);
        if (!selected) continue;
        expression const& v = cell->get_value(c);
        if (is<number>(v)) out.push_back(as<number>(v).c_double());
    }
    return out;
}

} // namespace Orvex::Spreadsheet::Expression::Database
