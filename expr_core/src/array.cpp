/*
 * Converts text such as {1,2;3,4} into a grid of element pointers and back, and lets the whole
 * grid stand for a single value through its first element. The constructor and the assignment from
 * text both parse into a separate list of rows first, so text that fails to parse leaves an
 * existing array unchanged. An element may be a null pointer until it is set: operator() hands out
 * that pointer as it is, while get and the two text writers throw on it.
 */
#include <orvex/expression/array.hpp>
#include <orvex/expression/xpr.hpp>

#include <boost/algorithm/string/trim.hpp>

#include <stdexcept>
#include <vector>

namespace Orvex::Spreadsheet::Expression {

namespace {

[[noreturn]] void invalid_syntax() {
    throw std::runtime_error("array: invalid syntax");
}
[[noreturn]] void dimensions_mismatch() {
    throw std::runtime_error("array: dimensions don't match with existing array");
}

// Drops the outer quotes by walking from index 1 to the last but one. The test i + 2 < size keeps
// the closing quote from being taken as the second half of a pair. For "a""b" the quote at index 2
// is copied and the one at 3 skipped, which gives a"b.
std::string unquote(std::string const& text) {
    std::string out;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        out += text[i];
        if (text[i] == '"' && i + 2 < text.size() && text[i + 1] == '"') ++i;
    }
    return out;
}

// Needs non-empty text, which end_element ensures. The first character decides for quoted text and
// error values; TRUE and FALSE match in capitals only, and whatever is left must read as a number.
arrayable_ptr make_element(std::string const& text) {
    if (text[0] == '"') {
        if (text.size() < 2 || text.back() != '"') invalid_syntax();
        return arrayable_ptr(new string(unquote(text)));
    }
    if (text[0] == '#') return arrayable_ptr(new error(text));
    if (text == "TRUE") return arrayable_ptr(new booleanx(true));
    if (text == "FALSE") return arrayable_ptr(new booleanx(false));
    double v = 0;
    try {
        v = number::literal(text);
    } catch (std::bad_cast const&) {
        invalid_syntax();
    }
    return arrayable_ptr(new number(v));
}

typedef std::vector<std::vector<arrayable_ptr>> rows_t;

// Rows split at ";" and elements at "," or blanks; separators inside double
// quotes belong to the element. Every row must be as long as the first.
rows_t parse(std::string const& source) {
    std::string const text = boost::algorithm::trim_copy(source);
    if (text.size() < 2 || text.front() != '{' || text.back() != '}') invalid_syntax();
    rows_t rows;
    std::vector<arrayable_ptr> row;
    std::string element;
    bool in_quote = false;
    bool any = false;
    // An empty element is passed over, so in "1, 2" the comma ends the 1 and the blank after it
    // adds nothing.
    auto end_element = [&] {
        if (!element.empty()) row.push_back(make_element(element));
        element.clear();
    };
    auto end_row = [&] {
        rows.push_back(std::move(row));
        row.clear();
    };
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        char const ch = text[i];
        if (ch != ' ') any = true;
        if (in_quote) {
            element += ch;
            // A doubled quote closes the text here and the next character opens it again. Both
            // characters stay in the element, where unquote reduces them to one.
            if (ch == '"') in_quote = false;
        } else if (ch == '"') {
            element += ch;
            in_quote = true;
        } else if (ch == ',' || ch == ' ') {
            end_element();
        } else if (ch == ';') {
            end_element();
            end_row();
        } else {
            element += ch;
        }
    }
    if (in_quote) invalid_syntax();
    // Braces around nothing but blanks give no rows and so a 0 by 0 array. Separators alone, as in
    // {;}, get past this and fail the width check below with two rows of width 0.
    if (!any) return rows;
    end_element();
    end_row();
    std::size_t const width = rows.front().size();
    for (auto const& r : rows)
        if (r.size() != width || width == 0) dimensions_mismatch();
    return rows;
}

void store(array& a, rows_t const& rows) {
    for (unsigned r = 0; r < rows.size(); ++r)
        for (unsigned c = 0; c < rows[r].size(); ++c)
            a(c, r) = rows[r][c];
}

unsigned row_count(rows_t const& rows) {
    return static_cast<unsigned>(rows.size());
}
unsigned column_count(rows_t const& rows) {
    return rows.empty() ? 0 : static_cast<unsigned>(rows.front().size());
}

} // namespace

array::array(unsigned width, unsigned height) : boost::carray2d<arrayable_ptr>(width, height) {}

array::array(std::string const& text) {
    rows_t const rows = parse(text);
    // The grid must have its final size before store runs, because store writes through
    // operator(), which checks each index against width() and height().
    boost::carray2d<arrayable_ptr>::operator=(
        boost::carray2d<arrayable_ptr>(column_count(rows), row_count(rows)));
    store(*this, rows);
}

// Never resizes: a 2 by 2 array takes {1,2;3,4} but throws on {1,2,3}. The sizes are compared
// before the first element is written.
array& array::operator=(std::string const& text) {
    rows_t const rows = parse(text);
    if (column_count(rows) != width() || row_count(rows) != height()) dimensions_mismatch();
    store(*this, rows);
    return *this;
}

arrayable_ptr& array::operator()(unsigned column, unsigned row) {
    if (column >= width()) throw std::out_of_range("array: column index out of range");
    if (row >= height()) throw std::out_of_range("array: row index out of range");
    return boost::carray2d<arrayable_ptr>::operator()(column, row);
}

arrayable_ptr const& array::operator()(unsigned column, unsigned row) const {
    return const_cast<array&>(*this)(column, row);
}

expression const& array::get(unsigned column, unsigned row) const {
    arrayable_ptr const& element = (*this)(column, row);
    if (!element) throw std::runtime_error("array: element not set");
    return element->as_expression();
}

// Counts in row-major order: with a width of 3, index 4 is column 1 of row 1. The width is tested
// first because the modulo and the division would otherwise be by zero.
expression const& array::get(unsigned i) const {
    if (width() == 0) throw std::out_of_range("array: column index out of range");
    return get(i % width(), i / width());
}

void array::check_filled() const {
    for (auto const& element : static_cast<boost::carray<arrayable_ptr> const&>(*this))
        if (!element) throw std::runtime_error("array: element not set");
}

array* array::create() const {
    throw std::runtime_error("array: virtual constructor not supported");
}
array* array::clone() const {
    return new array(*this);
}

namespace {
// A number's exact value where files keep it.
std::string element_text(arrayable const& e, bool exact = false) {
    expression const& x = e.as_expression();
    // Text is written through quoted, since parse takes a bare word only as a boolean, an error or
    // a number.
    if (is<string>(x)) return quoted(e.std_string());
    if (exact && is<number>(x)) return formula_number_text(as<number>(x).c_double());
    return e.std_string();
}
} // namespace

std::string array::std_string() const {
    if (empty()) return "{ }";
    check_filled();
    std::string out = "{ ";
    for (unsigned r = 0; r < height(); ++r) {
        if (r) out += "; ";
        for (unsigned c = 0; c < width(); ++c) {
            if (c) out += ", ";
            out += element_text(*(*this)(c, r));
        }
    }
    return out + " }";
}

// Unlike std_string, writes no blanks and puts numbers out through formula_number_text. An array
// with no elements comes out as {}, which parse accepts.
std::string array::exact_string() const {
    check_filled();
    std::string out = "{";
    for (unsigned r = 0; r < height(); ++r) {
        if (r) out += ";";
        for (unsigned c = 0; c < width(); ++c) {
            if (c) out += ",";
            out += element_text(*(*this)(c, r), true);
        }
    }
    return out + "}";
}

namespace {
expression const& first_element(array const& a) {
    // An empty array fails as a conversion here, before get could report an index out of range.
    if (a.empty()) throw_bad_cast();
    return a.get(0, 0);
}
} // namespace

number array::xpr_number() const {
    return xpr<number>(first_element(*this));
}
string array::xpr_string() const {
    return xpr<string>(first_element(*this));
}
booleanx array::xpr_booleanx() const {
    return xpr<booleanx>(first_element(*this));
}
error array::xpr_error() const {
    return xpr<error>(first_element(*this));
}

bool array::operator==(array const& o) const {
    if (size() != o.size()) return false;
    for (unsigned i = 0; i < size(); ++i)
        if ((*this)[i] != o[i]) return false;
    return true;
}

} // namespace Orvex::Spreadsheet::Expression
