// A kernel workbook to parse formulas into, and readable forms of what the
// parser builds: item trees with brackets, expression trees as nested types.
#pragma once

#include <orvex/formula/parser.hpp>

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

namespace parser_tests {

using namespace Orvex::Spreadsheet;
using namespace Orvex::Spreadsheet::Expression;
using FormulaParser::Item;
using Kernel::Cell;
using Kernel::Worksheet;

// Sheets "Sheet1", "Sheet2", "My Sheet" and "It's"; formulas go into Sheet1!H20.
struct Book {
    Kernel::Workbook book;
    Worksheet* s1 = add("Sheet1");
    Worksheet* s2 = add("Sheet2");
    Worksheet* spaced = add("My Sheet");
    Worksheet* apostrophe = add("It's");

    Book() { book.refresh_static_ranges(); }

    Worksheet* add(std::string const& name) {
        boost::shared_ptr<Worksheet> ws(new Worksheet(&book));
        ws->SetName(name);
        book.AddWorksheet(ws);
        return ws.get();
    }
    Cell& cell(unsigned column = 7, unsigned row = 19) { return *s1->GetCell(column, row); }
    void put(Worksheet* ws, unsigned column, unsigned row, expression_ptr v) {
        ws->GetCell(column, row)->SetValue(std::move(v));
    }
    // Writes the formula into the cell, as Range::Formula does.
    Cell& write(std::string const& text, unsigned column = 7, unsigned row = 19) {
        Cell& c = cell(column, row);
        FormulaParser::FormulaParser(&book).WriteFormula(c, false, text);
        return c;
    }
    // The cell's value as text (texts quoted), after writing the formula.
    std::string value(std::string const& text, unsigned column = 7, unsigned row = 19) {
        return shown(write(text, column, row).get_value());
    }
    std::string formula(Cell& c) {
        Kernel::CellContext at(c);
        return (*c.c_ptr())->std_string(at);
    }

    static std::string shown(expression const& v) {
        if (typeid(v) == typeid(Expression::string))
            return quoted(static_cast<Expression::string const&>(v).text());
        if (auto const* x = dynamic_cast<Expression::value const*>(&v)) return x->std_string();
        return v.type();
    }
};

inline std::string symbol_of(Item const& op) {
    if (op.text == "+S" || op.text == "-S") return op.text.substr(0, 1);
    return op.text;
}

// (1+(2*3)), (-2), (50%), SUM[1,2], {A1,B1}; the empty argument is _.
inline std::string render(Item const& item, bool root = false) {
    if (item.kind != Item::node)
        return item.text.empty() && item.kind == Item::constant ? "_" : item.text;
    auto const& c = item.Children();
    if (!c.empty() && c.back()->kind == Item::function_name) {
        std::string out = c.back()->text + "[";
        for (std::size_t i = 0; i + 1 < c.size(); ++i)
            out += (i ? "," : "") + render(*c[i]);
        return out + "]";
    }
    if (!c.empty() && c.back()->kind == Item::operator_) {
        std::string const op = symbol_of(*c.back());
        if (c.size() == 3) return "(" + render(*c[0]) + op + render(*c[1]) + ")";
        if (op == "%") return "(" + render(*c[0]) + "%)";
        return "(" + op + render(*c[0]) + ")";
    }
    if (root && c.size() == 1) return render(*c[0]);
    std::string out = "{";
    for (std::size_t i = 0; i < c.size(); ++i)
        out += (i ? "," : "") + render(*c[i]);
    return out + "}";
}

// The item tree of a text, rendered; "null" for no tree, else the failure's message.
inline std::string item_tree(std::string const& text, bool r1c1 = false,
                             FormulaParser::Hashtable<std::string> const* names = nullptr) {
    FormulaParser::ItemTreeBuilder b(text, r1c1, names);
    try {
        auto const root = FormulaParser::FormulaParser::BuildItemTree(b);
        return root ? render(*root, true) : "null";
    } catch (std::exception const& e) {
        return e.what();
    }
}

// Nested class names with the texts of the leaves: equal for equal trees.
inline std::string shape(expression const& e, context& c) {
    std::string out = typeid(e).name();
    if (auto const* a = dynamic_cast<Extension::adapter const*>(&e))
        return out + "<" + shape(a->get_formula(), c) + ">";
    if (auto const* f = dynamic_cast<formula const*>(&e)) {
        out += "(";
        for (auto const& arg : f->args())
            out += shape(*arg, c) + ";";
        return out + ")";
    }
    if (auto const* n = dynamic_cast<Expression::name const*>(&e))
        return out + "[" + n->text() + ":" + shape(*n->target(), c) + "]";
    return out + "[" + e.std_string(c) + "]";
}

} // namespace parser_tests
