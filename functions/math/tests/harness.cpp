/*
 * Runs a call case from name to verdict: make finds the function in the library table and builds
 * it over the arguments, check evaluates it in the cell here() returns, and matches compares the
 * result with the expected text. The cells come from one static workbook that is built by the
 * first call of sheet(), so ref, rng, here and other_sheet all go through that function. Because
 * the workbook is shared, a test that changed a cell would change what later cases read. show
 * gives both the exact texts that matches compares and the wording of failure messages.
 */
#include "harness.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace math_test {

namespace {

Book& book() {
    static Book b;
    return b;
}

// Writes only the top-left cell of the area, so a1 is meant to name a single cell.
void put(Sheet& sh, std::string const& a1, expression_ptr v) {
    rectangle const r = area(a1);
    sh.at(r.column1, r.row1).set_value(std::move(v));
}

// Calling at without setting a value is enough to make the cell exist, which differs from a
// position with no cell.
void empty_cell(Sheet& sh, std::string const& a1) {
    rectangle const r = area(a1);
    sh.at(r.column1, r.row1);
}

Sheet& build() {
    Sheet& sh = book().add("Sheet1");
    book().add("Sheet2");
    double const a_column[] = {1, 2, 3, 4}, b_column[] = {10, 20, 30, 40};
    for (int i = 0; i < 4; ++i) {
        put(sh, "A" + std::to_string(i + 1), n(a_column[i]));
        put(sh, "B" + std::to_string(i + 1), n(b_column[i]));
    }
    put(sh, "C1", s("abc"));
    put(sh, "C2", b(true));
    empty_cell(sh, "C3");
    put(sh, "C4", e("#N/A"));
    put(sh, "C5", s("4"));
    put(sh, "C6", e("#DIV/0!"));
    put(sh, "D1", n(2));
    empty_cell(sh, "D2");
    put(sh, "D3", s("x"));
    // Column E repeats D without the middle cell: D2 exists but is empty, E2 does not exist. Cases
    // can use the pair to tell the two situations apart.
    put(sh, "E1", n(2));
    put(sh, "E3", s("x"));
    put(sh, "F1", b(true));
    empty_cell(sh, "F2");
    put(sh, "F3", n(3));
    put(sh, "G1", n(1));
    put(sh, "G2", e("#DIV/0!"));
    put(sh, "G3", n(3));
    put(sh, "G4", e("#N/A"));
    put(sh, "G5", n(5));
    for (int i = 0; i < 3; ++i) {
        put(sh, "H" + std::to_string(i + 1), n(i + 2));
        put(sh, "I" + std::to_string(i + 1), s(std::string(1, static_cast<char>('a' + i))));
        empty_cell(sh, "J" + std::to_string(i + 1));
    }
    put(sh, "K1", n(1));
    put(sh, "L1", n(2));
    put(sh, "K2", n(3));
    put(sh, "L2", n(4));
    char const* const texts[] = {"ABC", "abc", "Abc", "abcd", "a*"};
    for (int i = 0; i < 5; ++i)
        put(sh, "M" + std::to_string(i + 1), s(texts[i]));
    put(sh, "M6", b(true));
    put(sh, "M7", s("true"));
    // Powers of two make a sum over N reveal which rows were selected: 7 can only be 1 + 2 + 4,
    // the rows of M1:M3.
    for (int i = 0; i < 7; ++i)
        put(sh, "N" + std::to_string(i + 1), n(1 << i));
    put(sh, "P1", s("3"));
    put(sh, "P2", e("#N/A"));
    put(sh, "P3", s("x"));
    put(sh, "P4", n(3));
    for (int i = 0; i < 4; ++i)
        put(sh, "Q" + std::to_string(i + 1), n(100 * (i + 1)));
    put(sh, "R1", s("5"));
    put(sh, "R2", b(true));
    put(sh, "R3", expression_ptr(new datetime(5)));
    put(sh, "R4", n(7));
    sh.at(255, 59999); // the cell formulas evaluate in
    return sh;
}

// The whole text must be a number. "12x" records a test failure and still returns 12; a text
// without a leading number returns 0.
double parse_number(std::string const& text) {
    char* end = nullptr;
    double const v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end) ADD_FAILURE() << "expected text is no number: " << text;
    return v;
}

// The tolerance is relative, so an expected 0 is met only by 0 itself. With tolerance 0 the
// numbers must be equal, and a NaN result fails both tests.
bool close(double got, double expected, double tolerance) {
    if (got == expected) return true;
    return std::isfinite(got) && std::fabs(got - expected) <= tolerance * std::fabs(expected);
}

} // namespace

Sheet& sheet() {
    static Sheet& sh = build();
    return sh;
}

Sheet& other_sheet() {
    // Sheet2 is added while the workbook is built, so that must happen before the lookup.
    sheet();
    return *book().sheet("Sheet2");
}

Cell& here() {
    return sheet().at(255, 59999);
}

expression_ptr n(double v) {
    return expression_ptr(new number(v));
}
expression_ptr s(std::string const& text) {
    return expression_ptr(new string(text));
}
expression_ptr b(bool v) {
    return expression_ptr(new booleanx(v));
}
expression_ptr e(std::string const& error_text) {
    return expression_ptr(new error(error_text));
}
expression_ptr a(std::string const& array_text) {
    return expression_ptr(new array(array_text));
}
expression_ptr none() {
    return expression_ptr(new missing);
}
expression_ptr nothing() {
    return expression_ptr(new blank);
}

expression_ptr ref(std::string const& a1) {
    rectangle const r = area(a1);
    return expression_ptr(new single_reference2(sheet(), r.column1, r.row1));
}

expression_ptr rng(std::string const& a1_area) {
    return rng(area(a1_area));
}
expression_ptr rng(rectangle const& r) {
    return expression_ptr(new static_range2(sheet(), r));
}

// The casts are unchecked: both arguments must really be references, such as those from ref or
// rng, not constants from n or s.
expression_ptr both(expression_ptr first, expression_ptr second) {
    boost::shared_ptr<ranges> u(new ranges);
    u->push_back(boost::static_pointer_cast<reference>(first));
    u->push_back(boost::static_pointer_cast<reference>(second));
    return u;
}

expression_ptr make(std::string const& name, args const& arguments) {
    for (function_implementation const& entry : Orvex::Spreadsheet::Expression::math_functions())
        if (name == entry.name) return expression_ptr(entry.create(arguments));
    // An unknown name fails the test but still returns an error value, so the caller has an object
    // to evaluate.
    ADD_FAILURE() << "no function " << name;
    return expression_ptr(new error(error::error_name));
}

// Types are compared exactly, so an object of a derived class is shown as its type name in angle
// brackets.
std::string show(expression const& v) {
    if (typeid(v) == typeid(number)) {
        char text[40];
        // 17 significant digits tell any two different doubles apart, so 0.1 shows as
        // 0.10000000000000001.
        std::snprintf(text, sizeof text, "%.17g", static_cast<number const&>(v).c_double());
        return text;
    }
    if (typeid(v) == typeid(string)) return "\"" + static_cast<string const&>(v).text() + "\"";
    if (typeid(v) == typeid(auto_range)) {
        auto_range const& r = static_cast<auto_range const&>(v);
        std::string out = "{";
        for (unsigned row = 0; row < r.height(); ++row)
            for (unsigned column = 0; column < r.width(); ++column)
                out += (column ? "," : row ? ";" : "") + show(r.get(column, row));
        return out + "}";
    }
    if (typeid(v) == typeid(blank)) return "blank";
    if (typeid(v) == typeid(error) || typeid(v) == typeid(booleanx))
        return static_cast<value const&>(v).std_string();
    return "<" + v.type() + ">";
}

bool matches(expression const& result, std::string const& expected, double tolerance) {
    // Errors, quoted texts and truth values must equal the shown text exactly; the tolerance plays
    // no part.
    if (expected.empty() || expected[0] == '#' || expected[0] == '"' || expected == "TRUE" ||
        expected == "FALSE")
        return show(result) == expected;
    if (expected[0] == '{') {
        if (typeid(result) != typeid(auto_range)) return false;
        auto_range const& r = static_cast<auto_range const&>(result);
        // Strips the braces, then splits at semicolons and commas without regard to quotes, so an
        // item must not contain either character.
        std::string cells = expected.substr(1, expected.size() - 2);
        unsigned row = 0, column = 0;
        std::stringstream rows(cells);
        for (std::string line; std::getline(rows, line, ';'); ++row) {
            std::stringstream items(line);
            column = 0;
            for (std::string item; std::getline(items, item, ','); ++column)
                if (row >= r.height() || column >= r.width() ||
                    !matches(r.get(column, row), item, tolerance))
                    return false;
            // Catches a row that is too short: {1,2} against three columns stops at 2. The row
            // count is compared the same way after the loop.
            if (column != r.width()) return false;
        }
        return row == r.height();
    }
    // The type test comes first because the cast is unchecked.
    return typeid(result) == typeid(number) &&
           close(static_cast<number const&>(result).c_double(), parse_number(expected), tolerance);
}

void check(call_case const& c) {
    expression_ptr const f = make(c.name, c.arguments);
    expression const& result = (*f)(here());
    EXPECT_TRUE(matches(result, c.expected, c.tolerance))
        << c.call << " gave " << show(result) << ", expected " << c.expected;
}

// check uses EXPECT_TRUE, so a failed case does not keep the following ones from running.
void check_all(std::vector<call_case> const& cases) {
    for (call_case const& c : cases)
        check(c);
}

} // namespace math_test
