// The information worksheet functions, one class each: the tests of a value's
// kind, N, NA, TYPE and ERROR.TYPE, and CELL and INFO.
#pragma once

#include <orvex/expression/function.hpp>

namespace Orvex::Spreadsheet::Expression {

// The library's table, for the formula language and the binary workbook reader.
function_library const& information_functions();

namespace Information {

// ---- The kind of one value -----------------------------------------------------------

class isblank : public value_function<isblank, 1> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("ISBLANK");
    bool compute(context& c, expression const& value) const;
};

// TRUE for an error other than #N/A. An array is not searched: {#N/A} gives FALSE here and in
// ISNA.
class iserr : public value_function<iserr, 1> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("ISERR");
    bool compute(context& c, expression const& value) const;
};

// Looks at the value itself, #N/A included, so the array {#N/A} gives FALSE.
class iserror : public value_function<iserror, 1> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("ISERROR");
    bool compute(context& c, expression const& value) const;
};

// Tests the floor after conversion to a number: 2.9 floors to 2 and -1.5 to -2, both even. The
// text "4" converts; "x" gives #VALUE!, and a value that is not finite #NUM!.
class iseven : public value_function<iseven, 1> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("ISEVEN");
    bool compute(context& c, expression const& value) const;
};

class islogical : public value_function<islogical, 1> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("ISLOGICAL");
    bool compute(context& c, expression const& value) const;
};

// Shares its lookup of the error code with ISERR, so for an error value exactly one of the two is
// TRUE.
class isna : public value_function<isna, 1> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("ISNA");
    bool compute(context& c, expression const& value) const;
};

// The negation of ISTEXT, so blanks and errors give TRUE; an error is not passed on.
class isnontext : public value_function<isnontext, 1> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("ISNONTEXT");
    bool compute(context& c, expression const& value) const;
};

// Does no conversion: the text "4" and a date-time value give FALSE, although TYPE counts the
// date-time as 1.
class isnumber : public value_function<isnumber, 1> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("ISNUMBER");
    bool compute(context& c, expression const& value) const;
};

// Negates the test ISEVEN uses, so failures are the same in both: -0.5 floors to -1 and is odd,
// while #DIV/0! comes back as itself.
class isodd : public value_function<isodd, 1> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("ISODD");
    bool compute(context& c, expression const& value) const;
};

// An empty text is still a text: a cell holding ="" gives TRUE, a blank cell FALSE.
class istext : public value_function<istext, 1> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("ISTEXT");
    bool compute(context& c, expression const& value) const;
};

// Texts are turned away before the conversion, which would otherwise read "12" as 12. Only an
// array's first element counts: {"7",2} gives 0 and {3,"7"} gives 3.
class n : public value_function<n, 1> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("N");
    double compute(context& c, expression const& value) const;
};

class type : public value_function<type, 1> {
public:
    using value_function::value_function;
    // Taken whole, a range of several cells reaches compute as a range and ends in #VALUE!, where
    // N would read the cell that the formula's row crosses.
    static constexpr function_traits traits =
        function_traits("TYPE").taking(whole).reading_cells_as_values();
    double compute(context& c, expression const& value) const;
};

// Adds 1 to the error's enumerator, so the results depend on the order of error::errors: #NULL! is
// 0 there and gives 1. A value without an error code gives #N/A.
class errortype : public value_function<errortype, 1> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("ERROR.TYPE");
    double compute(context& c, expression const& value) const;
};

// Takes a reference unevaluated: true for a cell, a range or a union.
class isref : public list_function<isref, 1> {
public:
    using list_function::list_function;
    static constexpr function_traits traits = function_traits("ISREF");
    bool compute(context& c) const;
};

class na : public list_function<na, 0> {
public:
    using list_function::list_function;
    static constexpr function_traits traits = function_traits("NA");
    result_slot compute(context&) const { return result_slot(error::error_na); }
};

// ---- The referenced cell and the environment --------------------------------------------

// The address, column, row or value of a one-cell reference.
class cell : public list_function<cell, 2> {
public:
    using list_function::list_function;
    static constexpr function_traits traits = function_traits("CELL").taking(one_value, whole);
    result_slot compute(context& c) const;
};

// Folds the key's case but does not trim it, so " system" is unknown and gives #VALUE!.
class info : public value_function<info, 1> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("INFO");
    std::string compute(context& c, expression const& type_text) const;
};

} // namespace Information
} // namespace Orvex::Spreadsheet::Expression
