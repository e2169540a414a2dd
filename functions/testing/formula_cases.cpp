/*
 * Runs worksheet formulas through the engine's own parser and workbook and compares the results as
 * text. For each row, check has compute build a fresh workbook, fill the setup cells through
 * place, write the formula into Z100 and turn its value into text with shown; matches then holds
 * that text against the expected one. The coverage check at the end evaluates nothing and only
 * searches the formula texts. The one state shared between rows is the stores behind kept, which
 * only grow, because text and cell_list point into them.
 */
#include "formula_cases.hpp"

#include <orvex/formula/adapter.hpp>
#include <orvex/formula/parser.hpp>
#include <orvex/kernel/workbook.hpp>
#include <orvex/kernel/worksheet.hpp>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <sstream>

namespace function_testing {

namespace {

using namespace Orvex::Spreadsheet;
using namespace Orvex::Spreadsheet::Expression;

std::string upper(std::string text) {
    // The cast matters: toupper is undefined for a negative char, which a UTF-8 byte can be.
    for (char& ch : text)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text;
}

// Succeeds only when strtod consumes the whole text, so "12" is a number and "12abc" is not. On
// failure out may still have been overwritten.
bool read_number(std::string const& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end != text.c_str() && !*end;
}

// The order of the tests decides the type. 4 becomes a number at once, while "4" in quotes fails
// strtod on its first character and ends as the text 4.
expression_ptr constant(std::string const& text) {
    double x = 0;
    if (read_number(text, x)) return expression_ptr(new number(x));
    std::string const u = upper(text);
    if (u == "TRUE" || u == "FALSE") return expression_ptr(new booleanx(u == "TRUE"));
    if (text[0] == '#') return expression_ptr(new error(text));
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return expression_ptr(new Expression::string(text.substr(1, text.size() - 2)));
    return expression_ptr(new Expression::string(text));
}

// Seventeen significant digits let any finite double be read back unchanged; 0.1 is written as
// 0.10000000000000001.
std::string number_text(double x) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", x);
    return text;
}

std::string shown(expression const& v) {
    if (is<number>(v)) return number_text(static_cast<number const&>(v).c_double());
    if (is<Expression::string>(v))
        return "\"" + static_cast<Expression::string const&>(v).text() + "\"";
    if (is<auto_range>(v) || is<array>(v)) {
        std::string out = "{";
        // Elements go through shown again, so texts inside an array keep their quotes. The
        // separator comes before the element: a comma within a row, a semicolon at the start of
        // each later row, nothing before the first.
        auto show_element = [&](unsigned column, unsigned row, expression const& e) {
            out += (column ? "," : row ? ";" : "") + shown(e);
        };
        if (is<auto_range>(v)) {
            auto const& r = static_cast<auto_range const&>(v);
            for (unsigned row = 0; row < r.height(); ++row)
                for (unsigned column = 0; column < r.width(); ++column)
                    show_element(column, row, r.get(column, row));
        } else {
            auto const& a = static_cast<array const&>(v);
            for (unsigned row = 0; row < a.height(); ++row)
                for (unsigned column = 0; column < a.width(); ++column)
                    show_element(column, row, a.get(column, row));
        }
        return out + "}";
    }
    if (is<blank>(v)) return "blank";
    if (auto const* x = dynamic_cast<value const*>(&v)) return x->std_string();
    return "<" + v.type() + ">";
}

// The tolerance is relative: 1e-6 with an expected 200 allows a difference of 0.0002. An expected
// 0 therefore matches only 0, whatever the tolerance.
bool close(double got, double expected, double tolerance) {
    return got == expected ||
           (std::isfinite(got) && std::fabs(got - expected) <= tolerance * std::fabs(expected));
}

// The first and last characters are skipped as the braces without being looked at. Even {} yields
// one empty element.
std::vector<std::string> split_elements(std::string const& array_text) {
    // {a,b;c} to "a", ",", "b", ";", "c": texts in quotes stay whole.
    std::vector<std::string> out(1);
    bool quoted = false;
    for (std::size_t i = 1; i + 1 < array_text.size(); ++i) {
        char const ch = array_text[i];
        if (ch == '"') quoted = !quoted;
        if (!quoted && (ch == ',' || ch == ';')) {
            out.push_back(std::string(1, ch));
            out.emplace_back();
        } else {
            out.back() += ch;
        }
    }
    return out;
}

bool is_name_char(char ch) {
    return std::isalnum(static_cast<unsigned char>(ch)) || ch == '.' || ch == '_';
}

// A match must not continue a longer name: T( occurs in TEXT(A1), but the X before it rules it out
// and the search moves on. Only the formula is upper-cased, so name must already be in capitals.
bool calls(std::string const& formula, std::string const& name) {
    std::string const text = upper(formula);
    for (std::size_t at = text.find(name + "("); at != std::string::npos;
         at = text.find(name + "(", at + 1))
        if (at == 0 || !is_name_char(text[at - 1])) return true;
    return false;
}

// What the texts and setup lists of the rows point into when they are not
// literals: a deque keeps its elements where they are as it grows.
template <class T>
T const& kept(T value) {
    // Each T has its own store, here one for strings and one for vectors of cells.
    static std::deque<T> store;
    return store.emplace_back(std::move(value));
}

} // namespace

text::text(std::string const& built) : std::string_view(kept(built)) {}

cell_list::cell_list(std::initializer_list<cell> cells) : cell_list(std::vector<cell>(cells)) {}

cell_list::cell_list(std::vector<cell> const& cells)
    : first_(kept(cells).data()), count_(cells.size()) {}

void add_sheets(Kernel::Workbook& book, std::initializer_list<char const*> names) {
    for (char const* name : names) {
        boost::shared_ptr<Kernel::Worksheet> ws(new Kernel::Worksheet(&book));
        ws->SetName(name);
        book.AddWorksheet(ws);
    }
    // Runs once, after the last sheet has been added, so the refresh covers them all.
    book.refresh_static_ranges();
}

Kernel::Cell& place(Kernel::Workbook& book, std::string const& where) {
    std::string sheet = "Sheet1", a1 = where;
    if (auto const bang = where.find('!'); bang != std::string::npos) {
        sheet = where.substr(0, bang);
        a1 = where.substr(bang + 1);
    }
    unsigned column = 0, row = 0;
    std::size_t i = 0;
    // Letters are base-26 digits running from 1 to 26: AB gives 1 * 26 + 2 = 28. GetCell counts
    // from 0, hence the subtraction at the return.
    for (; i < a1.size() && std::isalpha(static_cast<unsigned char>(a1[i])); ++i)
        column = column * 26 + static_cast<unsigned>(std::toupper(a1[i]) - 'A' + 1);
    for (; i < a1.size() && std::isdigit(static_cast<unsigned char>(a1[i])); ++i)
        row = row * 10 + static_cast<unsigned>(a1[i] - '0');
    auto const ws = book.GetWorksheet(sheet);
    // A leftover character, as in B2x or $B$2, leaves i short of the end and is refused.
    if (!ws || column == 0 || row == 0 || i != a1.size())
        throw std::invalid_argument("no such cell: " + where);
    return *ws->GetCell(column - 1, row - 1);
}

std::string compute(formula_case const& row) {
    try {
        Kernel::Workbook book;
        add_sheets(book, {"Sheet1", "Sheet2"});
        for (cell const& c : row.cells) {
            Kernel::Cell& target = place(book, c.where.str());
            // By now place has already created the cell, which is how an empty content gives an
            // existing empty cell.
            if (c.content.empty()) continue;
            if (c.content[0] == '=')
                FormulaParser::FormulaParser(&book).WriteFormula(target, false, c.content.str());
            else
                target.SetValue(constant(c.content.str()));
        }
        Kernel::Cell& here = place(book, "Z100");
        std::string const formula =
            row.formula.rfind('=', 0) == 0 ? row.formula.str() : "=" + row.formula.str();
        FormulaParser::FormulaParser(&book).WriteFormula(here, false, formula);
        // The cell's own value would be just one element, so the formula is evaluated again in the
        // context of Z100 to get the whole array. If the cell holds no adapter, the reference cast
        // throws and the row yields an exception text.
        if (!row.expected.empty() && row.expected[0] == '{') {
            auto const& a = dynamic_cast<Extension::adapter const&>(**here.c_ptr());
            Kernel::CellContext at(here);
            return shown(a.get_formula()(at));
        }
        return shown(here.get_value());
    } catch (std::exception const& e) {
        return std::string("exception: ") + e.what();
    }
}

bool matches(std::string const& computed, std::string const& expected, double tolerance) {
    // Settles errors, truth values and texts, which have to agree exactly. Numbers may still match
    // below: 0.1 and 0.10000000000000001 differ as text but read as the same double.
    if (computed == expected) return true;
    if (!expected.empty() && expected[0] == '{') {
        std::vector<std::string> const got = split_elements(computed);
        std::vector<std::string> const want = split_elements(expected);
        if (computed.empty() || computed[0] != '{' || got.size() != want.size()) return false;
        // Separators are elements too, so {1,2} and {1;2} have equal counts but fail at the comma
        // against the semicolon.
        for (std::size_t i = 0; i < got.size(); ++i)
            if (!matches(got[i], want[i], tolerance)) return false;
        return true;
    }
    double x = 0, y = 0;
    return read_number(computed, x) && read_number(expected, y) && close(x, y, tolerance);
}

void check(formula_case const& row) {
    std::string const computed = compute(row);
    std::string setup;
    for (cell const& c : row.cells)
        setup += " " + c.where.str() + "=" + c.content.str();
    // EXPECT_TRUE records a failure and carries on, so check_all still runs the remaining rows.
    EXPECT_TRUE(matches(computed, row.expected.str(), row.tolerance))
        << row.formula << " gave " << computed << ", expected " << row.expected
        << (setup.empty() ? "" : " (cells:" + setup + ")");
}

void check_all(std::vector<formula_case> const& rows) {
    for (formula_case const& row : rows)
        check(row);
}

void expect_a_row_for_every_function(function_library const& library,
                                     std::vector<std::vector<formula_case> const*> const& tables) {
    for (function_implementation const& entry : library) {
        bool found = false;
        for (auto const* table : tables)
            for (formula_case const& row : *table)
                found = found || calls(row.formula.str(), entry.name);
        EXPECT_TRUE(found) << library.name << ": no formula calls " << entry.name;
    }
}

} // namespace function_testing
