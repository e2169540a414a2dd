// A workbook of a few sheets for the lookup library's kernel-level tests: cells
// written by place ("B2", "Sheet2!A1"), formulas through the parser.
#pragma once

#include "formula_cases.hpp"

#include <orvex/expression/expr_core.hpp>
#include <orvex/formula/parser.hpp>
#include <orvex/kernel/workbook.hpp>
#include <orvex/kernel/worksheet.hpp>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>

namespace lookup_test {

namespace Kernel = Orvex::Spreadsheet::Kernel;
namespace X = Orvex::Spreadsheet::Expression;

struct book {
    Kernel::Workbook workbook;

    explicit book(std::initializer_list<char const*> sheets = {"Sheet1", "Sheet2"}) {
        function_testing::add_sheets(workbook, sheets);
    }

    Kernel::Worksheet& sheet(std::string const& name = "Sheet1") {
        return *workbook.GetWorksheet(name);
    }

    Kernel::Cell& at(std::string const& where) { return function_testing::place(workbook, where); }

    void set(std::string const& where, double x) {
        at(where).SetValue(X::expression_ptr(new X::number(x)));
    }
    void set(std::string const& where, char const* text) {
        at(where).SetValue(X::expression_ptr(new X::string(text)));
    }
    void formula(std::string const& where, std::string const& text) {
        Orvex::Spreadsheet::FormulaParser::FormulaParser(&workbook).WriteFormula(at(where), false,
                                                                                 text);
    }

    // The value as text: a number's shortest text, a text in quotes, an error's text.
    void formulas(std::initializer_list<std::pair<char const*, char const*>> cells) {
        for (auto const& [where, text] : cells)
            formula(where, text);
    }

    // Read as a host reads: volatile cells compute again first.
    std::string value(std::string const& where) {
        workbook.MarkVolatileCellsDirty();
        X::expression const& v = at(where).get_value();
        if (X::is<X::number>(v)) {
            char text[40];
            std::snprintf(text, sizeof text, "%.15g", X::as<X::number>(v).c_double());
            return text;
        }
        if (X::is<X::string>(v)) return "\"" + X::as<X::string>(v).text() + "\"";
        if (auto const* x = dynamic_cast<X::value const*>(&v)) return x->std_string();
        return "<" + v.type() + ">";
    }
};

} // namespace lookup_test
