#include <orvex/language/precedence.hpp>

namespace Orvex::Spreadsheet::FormulaParser {

Op OperatorCode(std::string_view t) {
    if (t.size() == 1) {
        switch (t[0]) {
        case '+':
            return Op::add;
        case '-':
            return Op::subtract;
        case '*':
            return Op::multiply;
        case '/':
            return Op::divide;
        case '^':
            return Op::power;
        case '&':
            return Op::ampersand;
        case '=':
            return Op::equal;
        case '<':
            return Op::less;
        case '>':
            return Op::greater;
        case ':':
            return Op::range;
        case ' ':
            return Op::intersection;
        case '!':
            return Op::sheet;
        case '%':
            return Op::percent;
        default:
            return Op::none;
        }
    }
    if (t == "<>") return Op::not_equal;
    if (t == "<=") return Op::less_equal;
    if (t == ">=") return Op::greater_equal;
    if (t == "+S") return Op::plus;
    if (t == "-S") return Op::minus;
    return Op::none;
}

bool IsComparison(Op op) {
    return op == Op::equal || op == Op::not_equal || op == Op::less || op == Op::less_equal ||
           op == Op::greater || op == Op::greater_equal;
}

bool IsPrefix(Op op) {
    return op == Op::plus || op == Op::minus;
}

namespace {

// How tightly an operator binds, tightest first: the sheet of a reference, ":", the
// blank, prefix "+" and "-", "%", "^", "*" and "/", "+" and "-", "&", the comparisons.
int Level(Op op) {
    switch (op) {
    case Op::sheet:
        return 0;
    case Op::range:
        return 1;
    case Op::intersection:
        return 2;
    case Op::plus:
    case Op::minus:
        return 3;
    case Op::percent:
        return 4;
    case Op::power:
        return 5;
    case Op::multiply:
    case Op::divide:
        return 6;
    case Op::add:
    case Op::subtract:
        return 7;
    case Op::ampersand:
        return 8;
    default:
        return 9; // the comparisons
    }
}

} // namespace

bool AppliesBefore(Op top, Op current) {
    // A prefix operator comes where an operand is due: top has no right operand yet.
    if (IsPrefix(current)) return false;
    // A postfix operator has its operand already.
    if (top == Op::percent) return true;
    // Operators of one level group from the left.
    return Level(top) <= Level(current);
}

namespace {
// For each operator, the operators applied before it (before[current]) and those it is
// applied before (after[top]).
struct Tables {
    OpSet before[static_cast<unsigned>(Op::count)] = {};
    OpSet after[static_cast<unsigned>(Op::count)] = {};
    Tables() {
        for (unsigned a = 0; a < static_cast<unsigned>(Op::count); ++a)
            for (unsigned b = 0; b < static_cast<unsigned>(Op::count); ++b)
                if (AppliesBefore(static_cast<Op>(a), static_cast<Op>(b))) {
                    if (a) before[b] |= Bit(static_cast<Op>(a));
                    if (b) after[a] |= Bit(static_cast<Op>(b));
                }
    }
};
Tables const& tables() {
    static Tables const t;
    return t;
}
OpSet const known = ~(~OpSet(0) << static_cast<unsigned>(Op::count)) & ~Bit(Op::none);
} // namespace

bool AllApplyBefore(OpSet ops, Op current) {
    return (ops & known & ~tables().before[static_cast<unsigned>(current)]) == 0;
}

bool NoneAppliedAfter(Op top, OpSet ops) {
    return (ops & tables().after[static_cast<unsigned>(top)]) == 0;
}

} // namespace Orvex::Spreadsheet::FormulaParser
