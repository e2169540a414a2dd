// A workbook of typed cells for the operator tests, operands written as short
// tokens of formula text, and results written as text.
#pragma once

#include "test_grid.hpp"

#include <orvex/array/operators.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <stdexcept>
#include <string>

namespace operator_tests {

using namespace test_grid;
namespace ops = Orvex::Spreadsheet::Expression::Operators;

// A worksheet whose listing of cells fails, so that building a range over it fails.
class failing_sheet : public Sheet {
public:
    using Sheet::Sheet;
    boost::carray<address2*> get_cells(unsigned, unsigned, unsigned, unsigned,
                                       bool) const override {
        throw std::logic_error("listing failed");
    }
};

inline expression_ptr cell_ref(Sheet& s, std::string const& a1) {
    rectangle const r = area(a1);
    return expression_ptr(new single_reference2(s, r.column1, r.row1));
}

inline expression_ptr range_ref(Sheet& s, std::string const& a1) {
    return expression_ptr(new static_range2(s, area(a1)));
}

// Operand tokens:
//   ""                     a missing argument
//   2  -1.5                a number
//   "abc"                  a text (doubled quotes inside)
//   TRUE FALSE             a truth value
//   #N/A ...               an error value
//   {1,2;3,4}  {}          an array constant, the empty one
//   A1  Sheet2!A1          a cell reference
//   B1:B2  Sheet2!A1:B2    a rectangular range
//   (A1,B1:B2)             a union
//   DATE                   the date-time 1900-01-02 12:00 (serial 2.5)
//   AUTO AUTO0 AUTOX       a computed range {7,8}, an empty one, one with an unset element
//   THROW                  a formula whose evaluation throws "sum: unexpected error"
//   NameA1 NameB1B2        defined names for the reference A1 and the range B1:B2
//   X Box                  defined names for the formulas A1+1 and A1:C3
//   GONE!A1 GONE!A1:B2     references into a worksheet that is gone
//   NaN                    a number that is not a number
//   BAD!A1 BAD!C3          references into a worksheet whose cells cannot be listed,
//   BAD!A1:C3 BAD!B2:D4    and ranges there that have not listed them yet
// Sheet1 holds A1 2, A2 "3", A3 "abc", A4 TRUE, A5 #DIV/0!, A6 the date-time
// above, A7 the formula A1+1, B1 10, B2 20, an empty cell C2 (and no cell at C1);
// Sheet2 holds A1 5. Formulas are evaluated in Sheet1!H20.
class OperatorTest : public ::testing::Test {
protected:
    OperatorTest() {
        s1.at(0, 0).set_value(num(2));
        s1.at(0, 1).set_value(expression_ptr(new string("3")));
        s1.at(0, 2).set_value(expression_ptr(new string("abc")));
        s1.at(0, 3).set_value(expression_ptr(new booleanx(true)));
        s1.at(0, 4).set_value(expression_ptr(new error(error::error_divby0)));
        s1.at(0, 5).set_value(expression_ptr(new datetime(2.5)));
        s1.at(0, 6).set_formula(expression_ptr(new ops::add(cell_ref(s1, "A1"), num(1))));
        s1.at(1, 0).set_value(num(10));
        s1.at(1, 1).set_value(num(20));
        s1.at(2, 1);
        s2.at(0, 0).set_value(num(5));

        auto computed = new auto_range(2, 1);
        (*computed)(0, 0) = num(7);
        (*computed)(1, 0) = num(8);
        tokens["AUTO"] = expression_ptr(computed);
        tokens["AUTO0"] = expression_ptr(new auto_range(0, 0));
        tokens["AUTOX"] = expression_ptr(new auto_range(1, 1));
        tokens["DATE"] = expression_ptr(new datetime(2.5));
        tokens["THROW"] = expression_ptr(new failing);
        tokens["NameA1"] = expression_ptr(new name("NameA1", cell_ref(s1, "A1")));
        tokens["NameB1B2"] = expression_ptr(new name("NameB1B2", range_ref(s1, "B1:B2")));
        defined["X"] = make("A1", "+", "1");
        defined["Box"] = make("A1", ":", "C3");
        tokens["NaN"] = num(std::nan(""));
        tokens["BAD!A1"] = cell_ref(bad, "A1");
        tokens["BAD!C3"] = cell_ref(bad, "C3");
        tokens["BAD!A1:C3"] = expression_ptr(new static_range2(bad, area("A1:C3"), nullptr, false));
        tokens["BAD!B2:D4"] = expression_ptr(new static_range2(bad, area("B2:D4"), nullptr, false));
        Sheet& gone = book.add("Gone");
        tokens["GONE!A1"] = cell_ref(gone, "A1");
        tokens["GONE!A1:B2"] = range_ref(gone, "A1:B2");
        book.remove("Gone");
    }

    expression_ptr operand(std::string const& token) {
        // A name node of its own at every place, over the shared target, as
        // formula text makes them.
        auto const name_of = defined.find(token);
        if (name_of != defined.end()) return expression_ptr(new name(token, name_of->second));
        auto const known = tokens.find(token);
        if (known != tokens.end()) return known->second;
        if (token.empty()) return expression_ptr(new missing);
        char const first = token[0];
        if (first == '"') {
            std::string text;
            for (std::size_t i = 1; i + 1 < token.size(); ++i)
                if (token[i] != '"' || token[++i] == '"') text += token[i];
            return expression_ptr(new string(text));
        }
        if (token == "TRUE" || token == "FALSE")
            return expression_ptr(new booleanx(token == "TRUE"));
        if (first == '#') return expression_ptr(new error(token));
        if (token == "{}") return expression_ptr(new array);
        if (first == '{') return expression_ptr(new array(token));
        if (std::isdigit(static_cast<unsigned char>(first)) || first == '-' || first == '.')
            return num(std::stod(token));
        if (first == '(') return union_of(token.substr(1, token.size() - 2));
        Sheet* sheet = &s1;
        std::string place = token;
        std::size_t const bang = token.find('!');
        if (bang != std::string::npos) {
            sheet = book.sheet(token.substr(0, bang));
            if (!sheet) throw std::invalid_argument("unknown sheet in " + token);
            place = token.substr(bang + 1);
        }
        if (place.find(':') != std::string::npos) return range_ref(*sheet, place);
        return cell_ref(*sheet, place);
    }

    // The operator of a symbol over operand tokens; "u+" and "u-" are the prefix
    // operators, "%" takes the left token, every other symbol both.
    expression_ptr make(std::string const& l, std::string const& op, std::string const& r) {
        if (op == "u+") return expression_ptr(new ops::plus(operand(r)));
        if (op == "u-") return expression_ptr(new ops::minus(operand(r)));
        if (op == "%") return expression_ptr(new ops::percent(operand(l)));
        return binary(op, operand(l), operand(r));
    }

    static expression_ptr binary(std::string const& op, expression_ptr l, expression_ptr r) {
        if (op == "+") return expression_ptr(new ops::add(l, r));
        if (op == "-") return expression_ptr(new ops::subtract(l, r));
        if (op == "*") return expression_ptr(new ops::multiply(l, r));
        if (op == "/") return expression_ptr(new ops::divide(l, r));
        if (op == "^") return expression_ptr(new ops::power(l, r));
        if (op == "&") return expression_ptr(new ops::ampersand(l, r));
        if (op == "=") return expression_ptr(new ops::equal(l, r));
        if (op == "<>") return expression_ptr(new ops::not_equal(l, r));
        if (op == "<") return expression_ptr(new ops::less(l, r));
        if (op == "<=") return expression_ptr(new ops::less_equal(l, r));
        if (op == ">") return expression_ptr(new ops::greater(l, r));
        if (op == ">=") return expression_ptr(new ops::greater_equal(l, r));
        if (op == ":") return expression_ptr(new ops::colon(l, r));
        if (op == ",") return expression_ptr(new ops::comma(l, r));
        if (op == " ") return expression_ptr(new ops::space(l, r));
        throw std::invalid_argument("unknown operator " + op);
    }

    // The result as text: numbers as written (NaN, inf, -inf), texts quoted,
    // TRUE, FALSE, error texts, "cell X", "range X:Y", "union X,Y", or
    // "throws <message>".
    std::string eval(expression const& e) {
        try {
            return describe(e(here));
        } catch (std::exception const& x) {
            return std::string("throws ") + x.what();
        }
    }
    std::string eval(std::string const& l, std::string const& op, std::string const& r) {
        return eval(*make(l, op, r));
    }

    std::string describe(expression const& v) {
        if (typeid(v) == typeid(number)) {
            double const d = static_cast<number const&>(v).c_double();
            if (std::isnan(d)) return "NaN";
            if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
            return number_text(d);
        }
        if (typeid(v) == typeid(string)) return quoted(static_cast<string const&>(v).text());
        if (typeid(v) == typeid(booleanx) || typeid(v) == typeid(error))
            return static_cast<value const&>(v).std_string();
        if (typeid(v) == typeid(single_reference2)) return "cell " + v.std_string(here);
        if (typeid(v) == typeid(static_range2)) return "range " + v.std_string(here);
        if (typeid(v) == typeid(ranges)) return "union " + v.std_string(here);
        return v.type();
    }

    Book book;
    Sheet& s1 = book.add("Sheet1");
    Sheet& s2 = book.add("Sheet2");
    failing_sheet bad{book, "BAD"};
    Cell& here = s1.at(7, 19);
    std::map<std::string, expression_ptr> tokens;
    std::map<std::string, expression_ptr> defined; // targets of defined names

private:
    expression_ptr union_of(std::string const& list) {
        boost::shared_ptr<ranges> out(new ranges);
        std::size_t start = 0;
        while (start <= list.size()) {
            std::size_t end = list.find(',', start);
            if (end == std::string::npos) end = list.size();
            out->push_back(
                boost::dynamic_pointer_cast<reference>(operand(list.substr(start, end - start))));
            start = end + 1;
        }
        return out;
    }
};

// One row of a table: left token, operator, right token, expected result.
struct row {
    char const* left;
    char const* op;
    char const* right;
    char const* expected;
};

inline std::string formula_text(row const& r) {
    std::string const op = r.op;
    if (op == "u+" || op == "u-") return op.substr(1) + r.right;
    if (op == "%") return std::string(r.left) + "%";
    return std::string(r.left) + op + r.right;
}

} // namespace operator_tests
