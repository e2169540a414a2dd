// The logical worksheet functions, one class each.
#pragma once

#include <orvex/expression/function.hpp>

namespace Orvex::Spreadsheet::Expression {

// The library's table, for the formula language and the binary workbook reader.
function_library const& logical_functions();

namespace Logical {

// Every argument is read even after a false one, because an error further on must still win:
// AND(FALSE,1/0) is #DIV/0!, not FALSE. The result is true when the gathered values hold no false;
// arguments that yield no truth value at all give #VALUE! rather than TRUE.
class andx : public list_function<andx> {
public:
    using list_function::list_function;
    static constexpr function_traits traits = function_traits("AND");
    bool compute(context& c) const;
};

// Shares its gathering step with AND, so a true value does not end the reading early: OR(TRUE,1/0)
// is #DIV/0!.
class orx : public list_function<orx> {
public:
    using list_function::list_function;
    static constexpr function_traits traits = function_traits("OR");
    bool compute(context& c) const;
};

class notx : public value_function<notx, 1> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("NOT");
    bool compute(context& c, expression const& logical) const;
};

// Evaluates only the argument the condition chooses.
class ifx : public list_function<ifx, 3> {
public:
    using list_function::list_function;
    // The branches are handed on instead of being reduced to one value, so a chosen range reaches
    // the enclosing function whole: SUM(IF(TRUE,A1:B2,0)) adds the cells of A1:B2.
    static constexpr function_traits traits = function_traits("IF").taking(one_value, passed_on);
    result_slot compute(context& c) const;
};

class truex : public list_function<truex, 0> {
public:
    using list_function::list_function;
    static constexpr function_traits traits = function_traits("TRUE");
    bool compute(context&) const { return true; }
};

class falsex : public list_function<falsex, 0> {
public:
    using list_function::list_function;
    static constexpr function_traits traits = function_traits("FALSE");
    bool compute(context&) const { return false; }
};

} // namespace Logical
} // namespace Orvex::Spreadsheet::Expression
