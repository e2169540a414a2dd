/*
 * Maps an operator's symbol to a function that builds its node from a list of operands. creator_of
 * scans a fixed table whose rows point at instances of two templates.
 */
#include <orvex/array/operators.hpp>

#include <iterator>
#include <string_view>

namespace Orvex::Spreadsheet::Expression::Operators {

namespace {

template <class Op>
expression* binary(std::vector<expression_ptr> const& a) {
    return new Op(a[0], a[1]);
}

template <class Op>
expression* unary(std::vector<expression_ptr> const& a) {
    return new Op(a[0]);
}

struct creator_row {
    std::string_view symbol;
    function_creator create;
};

// The S suffix keeps the one-operand signs apart: "-" builds subtract from two operands, "-S"
// builds minus from one.
creator_row const creators[] = {
    {"+", &binary<add>},         {"-", &binary<subtract>},   {"*", &binary<multiply>},
    {"/", &binary<divide>},      {"^", &binary<power>},      {"&", &binary<ampersand>},
    {"=", &binary<equal>},       {"<>", &binary<not_equal>}, {"<", &binary<less>},
    {"<=", &binary<less_equal>}, {">", &binary<greater>},    {">=", &binary<greater_equal>},
    {":", &binary<colon>},       {" ", &binary<space>},      {"%", &unary<percent>},
    {"+S", &unary<plus>},        {"-S", &unary<minus>},
};

} // namespace

// The whole symbol must match, so "<" never finds "<="; an unknown symbol gives null.
function_creator creator_of(std::string_view symbol) {
    for (creator_row const& row : creators)
        if (row.symbol == symbol) return row.create;
    return nullptr;
}

} // namespace Orvex::Spreadsheet::Expression::Operators
