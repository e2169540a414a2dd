// How operators of formula text group: shared by the parser, which builds trees
// by these rules, and by the operators, which print just the brackets the rules need.
#pragma once

#include <cstdint>
#include <string_view>

namespace Orvex::Spreadsheet::FormulaParser {

enum class Op : std::uint8_t {
    none,
    add,
    subtract,
    multiply,
    divide,
    power,
    ampersand,
    equal,
    not_equal,
    less,
    less_equal,
    greater,
    greater_equal,
    range,        // ":"
    intersection, // " "
    sheet,        // "!"
    percent,      // postfix "%"
    plus,         // prefix "+", written "+S" in the item tree
    minus,        // prefix "-", written "-S"
    count
};

// The operator of a text: "+" is add, "+S" plus; none for any other text.
Op OperatorCode(std::string_view text);
bool IsComparison(Op op);
bool IsPrefix(Op op);

// With `top` waiting for its right operand and `current` met next, whether top is
// applied first (it takes the operand between them).
bool AppliesBefore(Op top, Op current);

// A set of operators, one bit each.
typedef std::uint32_t OpSet;
constexpr OpSet Bit(Op op) {
    return OpSet(1) << static_cast<unsigned>(op);
}

// Whether every operator of the set is applied before `current`.
bool AllApplyBefore(OpSet ops, Op current);
// Whether `top` is applied before none of the operators of the set.
bool NoneAppliedAfter(Op top, OpSet ops);

} // namespace Orvex::Spreadsheet::FormulaParser
