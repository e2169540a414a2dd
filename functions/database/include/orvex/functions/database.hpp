// The database worksheet functions: a statistic of one field's values in the
// records of a database range that a criteria range selects.
#pragma once

#include <orvex/expression/function.hpp>

#include <vector>

namespace Orvex::Spreadsheet::Expression {

// The library's table, for the formula language and the binary workbook reader.
function_library const& database_functions();

namespace Database {

// Visits the field values of the records that the criteria range selects, in
// record order, from the three argument values (database range, field, criteria
// range); records without a field cell are left out. A criteria range holds
// headers and, in each row below, criteria cells read as COUNTIF reads its
// criterion; a row's criteria, several under one header too, must all hold, and
// a record is selected when one row holds for it (a row without criteria selects
// every record). A field text that no header matches throws the invalid
// argument of the code, naming the function of the traits. With `records`, a field
// left out counts there every selected record, empty ones too, and visits none.
void for_each_selected(expression const& database, expression const& field,
                       expression const& criteria, context& c, int field_not_found,
                       function_traits const& of, element_visitor visit, double* records = nullptr);

// The evaluation the database functions share: the three arguments evaluated
// in order and their selected field values walked.
template <class Derived, int FieldNotFound>
class database_walk : public list_function<Derived, 3> {
public:
    using list_function<Derived, 3>::list_function;

protected:
    void walk(context& c, element_visitor visit, double* records = nullptr) const {
        formula::arguments const& a = this->args();
        one_cell_range database_cell, criteria_cell;
        expression const& database = guarded_range_argument_value(*a.at(0), c, database_cell);
        expression const& field = guarded_argument_value(*a.at(1), c);
        expression const& criteria = guarded_range_argument_value(*a.at(2), c, criteria_cell);
        for_each_selected(database, field, criteria, c, FieldNotFound, Derived::traits, visit,
                          records);
    }
};

// A statistic of the selected field values' numbers: texts, truth values and
// empty cells are left out, an error value is the result. Derived computes its
// statistic from the list.
template <class Derived, int FieldNotFound>
class database_function : public database_walk<Derived, FieldNotFound> {
public:
    using database_walk<Derived, FieldNotFound>::database_walk;

    double compute(context& c) const {
        std::vector<double> x;
        this->walk(c, [&x](expression const& v) {
            if (is<number>(v))
                x.push_back(as<number>(v).c_double());
            else if (is<datetime>(v))
                x.push_back(as<datetime>(v).c_double());
            else if (is<error>(v))
                throw error_result(as<error>(v).get_error_type());
            return true;
        });
        return static_cast<Derived const&>(*this).statistic(x);
    }
};

class daverage : public database_function<daverage, 1004> {
public:
    using database_function::database_function;
    static constexpr function_traits traits = function_traits("DAVERAGE").catching_all();
    double statistic(std::vector<double> const& x) const;
};

// The count of the selected field values that are numbers; 0 when none is. Without a
// field, the count of the selected records, as in Gnumeric and LibreOffice.
class dcount : public database_walk<dcount, 1006> {
public:
    using database_walk::database_walk;
    static constexpr function_traits traits = function_traits("DCOUNT").catching_all();
    double compute(context& c) const;
};

// The field value of the one selected record, whatever its kind.
class dget : public database_walk<dget, 1009> {
public:
    using database_walk::database_walk;
    static constexpr function_traits traits = function_traits("DGET").catching_all();
    result_slot compute(context& c) const;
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
