// The database worksheet functions: a statistic of one field's numbers in the
// records of a database range that a criteria range selects.
#pragma once

#include <orvex/expression/criteria.hpp>
#include <orvex/expression/function.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Orvex::Spreadsheet::Expression {

// The library's table, for the formula language and the binary workbook reader.
function_library const& database_functions();

namespace Database {

// The tests of one criteria row, by lower-cased header text: the first test
// added under a header counts; a numeric and a text test may share a header.
struct criteria_row {
    std::map<std::string, std::shared_ptr<comparator<double>>> numeric_tests;
    std::map<std::string, std::shared_ptr<comparator<std::string>>> text_tests;

    bool empty() const { return numeric_tests.empty() && text_tests.empty(); }
};

// Adds the test of one criteria cell's text under its column's header. The
// operator is the first character ("<", "=", ">"; equal otherwise, on the whole
// text); an operand of only digits, points and blanks is a number, which must
// read whole ("bad cast" otherwise); any other operand is a lower-cased text.
void add_criterion(criteria_row& row, std::string const& text, std::string const& header);

// The numbers of the field in the selected records, in record order, from the
// three argument values (database range, field, criteria range). A field text
// that no header matches throws the invalid argument of the code, naming the
// function.
std::vector<double> selected_values(expression const& database, expression const& field,
                                    expression const& criteria, context& c, int field_not_found,
                                    char const* name);

// The evaluation all eleven share; Derived computes its statistic from the list.
template <class Derived, int FieldNotFound>
class database_function : public list_function<Derived, 3> {
public:
    using list_function<Derived, 3>::list_function;

    double compute(context& c) const {
        formula::arguments const& a = this->args();
        expression const& database = guarded_argument_value(*a.at(0), c);
        expression const& field = guarded_argument_value(*a.at(1), c);
        expression const& criteria = guarded_argument_value(*a.at(2), c);
        return static_cast<Derived const&>(*this).statistic(
            selected_values(database, field, criteria, c, FieldNotFound, Derived::traits.name));
    }
};

class daverage : public database_function<daverage, 1004> {
public:
    using database_function::database_function;
    static constexpr function_traits traits = function_traits("DAVERAGE").catching_all();
    double statistic(std::vector<double> const& x) const;
};

class dcount : public database_function<dcount, 1006> {
public:
    using database_function::database_function;
    static constexpr function_traits traits = function_traits("DCOUNT").catching_all();
    double statistic(std::vector<double> const& x) const;
};

class dget : public database_function<dget, 1009> {
public:
    using database_function::database_function;
    static constexpr function_traits traits = function_traits("DGET").catching_all();
    double statistic(std::vector<double> const& x) const;
};

class dmax : public database_function<dmax, 1010> {
public:
    using database_function::database_function;
    static constexpr function_traits traits = function_traits("DMAX").catching_all();
    double statistic(std::vector<double> const& x) const;
};

class dmin : public database_function<dmin, 1011> {
public:
    using database_function::database_function;
    static constexpr function_traits traits = function_traits("DMIN").catching_all();
    double statistic(std::vector<double> const& x) const;
};

class dproduct : public database_function<dproduct, 1012> {
public:
    using database_function::database_function;
    static constexpr function_traits traits = function_traits("DPRODUCT").catching_all();
    double statistic(std::vector<double> const& x) const;
};

class dstdev : public database_function<dstdev, 1013> {
public:
    using database_function::database_function;
    static constexpr function_traits traits = function_traits("DSTDEV").catching_all();
    double statistic(std::vector<double> const& x) const;
};

class dstdevp : public database_function<dstdevp, 1014> {
public:
    using database_function::database_function;
    static constexpr function_traits traits = function_traits("DSTDEVP").catching_all();
    double statistic(std::vector<double> const& x) const;
};

class dsum : public database_function<dsum, 1015> {
public:
    using database_function::database_function;
    static constexpr function_traits traits = function_traits("DSUM").catching_all();
    double statistic(std::vector<double> const& x) const;
};

class dvar : public database_function<dvar, 1016> {
public:
    using database_function::database_function;
    static constexpr function_traits traits = function_traits("DVAR").catching_all();
    double statistic(std::vector<double> const& x) const;
};

class dvarp : public database_function<dvarp, 1017> {
public:
    using database_function::database_function;
    static constexpr function_traits traits = function_traits("DVARP").catching_all();
    double statistic(std::vector<double> const& x) const;
};

} // namespace Database
} // namespace Orvex::Spreadsheet::Expression
