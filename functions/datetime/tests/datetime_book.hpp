// A workbook of one sheet whose cells the date tests write and read directly.
#pragma once

#include "formula_cases.hpp"

#include <orvex/formula/parser.hpp>
#include <orvex/kernel/cell.hpp>
#include <orvex/kernel/workbook.hpp>
#include <orvex/kernel/worksheet.hpp>

#include <cstdio>
#include <string>

namespace datetime_tests {

using namespace Orvex::Spreadsheet;

struct book {
    Kernel::Workbook kernel;

    book() { function_testing::add_sheets(kernel, {"Sheet1"}); }
    Kernel::Cell& at(unsigned column, unsigned row) {
        return *kernel.GetWorksheetAt(0)->GetCell(column, row);
    }
    void write(Kernel::Cell& cell, std::string const& formula) {
        FormulaParser::FormulaParser(&kernel).WriteFormula(cell, false, formula);
    }
    void set(Kernel::Cell& cell, double x) {
        cell.SetValue(Expression::expression_ptr(new Expression::number(x)));
    }
    // The cell's value as its text: a number with 17 significant digits.
    std::string shown(Kernel::Cell& cell) {
        Expression::expression const& v = cell.get_value();
        if (typeid(v) == typeid(Expression::number)) {
            char text[40];
            std::snprintf(text, sizeof text, "%.17g",
                          static_cast<Expression::number const&>(v).c_double());
            return text;
        }
        return static_cast<Expression::value const&>(v).std_string();
    }
};

} // namespace datetime_tests
