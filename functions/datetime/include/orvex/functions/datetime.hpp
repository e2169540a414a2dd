// The date and time worksheet functions, one class each, on the serial numbers of
// the 1900 date system: building serial numbers (DATE, DATEVALUE, TIME, TIMEVALUE,
// NOW, TODAY), taking them apart (DAY to WEEKNUM), date arithmetic (DATEDIF,
// DAYS360, EDATE, EOMONTH, YEARFRAC) and working days (NETWORKDAYS, WORKDAY).
#pragma once

#include <orvex/expression/function.hpp>

#include <string>

namespace Orvex::Spreadsheet::Expression {

// The library's table, for the formula language and the binary workbook reader.
function_library const& datetime_functions();

namespace DateTime {

// A date argument, taken as its count of days from 1899-12-31 (`days()`); a
// number below 0 is no date.
using calendar_day = date_parameter<below_zero::no_date>;

// A text argument's plain text.
struct text_argument {
    std::string text;
};

} // namespace DateTime

template <>
struct parameter<DateTime::text_argument> {
    static DateTime::text_argument convert(expression const& v, predicate) {
        return {xpr<string>(v).text()};
    }
};

namespace DateTime {

// Date arguments refuse arrays: arrays reach the conversions whole (a number
// argument still takes an array's first element).
constexpr function_traits dated(function_traits t) {
    return t.arrays_whole();
}

// ---- Building serial numbers -------------------------------------------------------------

class date : public number_function<date, 3> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("DATE").catching_all();
    double compute(double year, double month, double day) const;
};

class datevalue : public number_function<datevalue, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("DATEVALUE").catching_all();
    double compute(text_argument date_text) const;
};

class time : public number_function<time, 3> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("TIME").catching_all();
    double compute(double hour, double minute, double second) const;
};

class timevalue : public number_function<timevalue, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("TIMEVALUE").catching_all();
    double compute(text_argument time_text) const;
};

// The date and time of the clock the workbook's host set.
class now : public list_function<now, 0> {
public:
    using list_function::list_function;
    static constexpr function_traits traits = function_traits("NOW").catching_all();
    double compute(context& c) const;
};

class today : public list_function<today, 0> {
public:
    using list_function::list_function;
    static constexpr function_traits traits = function_traits("TODAY").catching_all();
    double compute(context& c) const;
};

// ---- Parts of serial numbers ---------------------------------------------------------------

class day : public number_function<day, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("DAY").catching_all();
    double compute(double serial_number) const;
};

class month : public number_function<month, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("MONTH").catching_all();
    double compute(double serial_number) const;
};

class year : public number_function<year, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("YEAR").catching_all();
    double compute(double serial_number) const;
};

class hour : public number_function<hour, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("HOUR").catching_all();
    double compute(double serial_number) const;
};

class minute : public number_function<minute, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("MINUTE").catching_all();
    double compute(double serial_number) const;
};

class second : public number_function<second, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("SECOND").catching_all();
    double compute(double serial_number) const;
};

class weekday : public number_function<weekday, 2> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("WEEKDAY").catching_all();
    double compute(double serial_number, defaults_to<1> return_type) const;
};

class weeknum : public number_function<weeknum, 2> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = dated(function_traits("WEEKNUM"));
    double compute(calendar_day serial_number, defaults_to<1> return_type) const;
};

// ---- Date arithmetic -----------------------------------------------------------------------

class datedif : public number_function<datedif, 3> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = dated(function_traits("DATEDIF"));
    double compute(calendar_day start_date, calendar_day end_date, text_argument unit) const;
};

class days360 : public number_function<days360, 3> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("DAYS360").catching_all();
    double compute(double start_date, double end_date, defaults_to_false european) const;
};

class edate : public number_function<edate, 2> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = dated(function_traits("EDATE"));
    double compute(calendar_day start_date, double months) const;
};

class eomonth : public number_function<eomonth, 2> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = dated(function_traits("EOMONTH"));
    double compute(calendar_day start_date, double months) const;
};

class yearfrac : public number_function<yearfrac, 3> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = dated(function_traits("YEARFRAC"));
    double compute(calendar_day start_date, calendar_day end_date, defaults_to<0> basis) const;
};

// ---- Working days --------------------------------------------------------------------------

// Monday to Friday from the start to the end date, both counted, less the
// holidays among them; negative when the end lies before the start.
class networkdays : public value_function<networkdays, 3> {
public:
    using value_function::value_function;
    static constexpr function_traits traits =
        function_traits("NETWORKDAYS").taking(one_value, one_value, whole);
    double compute(context& c, expression const& start_date, expression const& end_date,
                   expression const& holidays) const;
};

// The working day `days` working days after the start (before it when negative).
class workday : public value_function<workday, 3> {
public:
    using value_function::value_function;
    static constexpr function_traits traits =
        function_traits("WORKDAY").taking(one_value, one_value, whole);
    double compute(context& c, expression const& start_date, expression const& days,
                   expression const& holidays) const;
};

} // namespace DateTime
} // namespace Orvex::Spreadsheet::Expression
