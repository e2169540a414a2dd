#include <orvex/formula/operators.hpp>

#include <orvex/expression/reference.hpp>

namespace Orvex::Spreadsheet::Expression::Operators {

namespace {

bool is_error(expression const& e) {
    return typeid(e) == typeid(error);
}

} // namespace

operator_frame::~operator_frame() = default;

expression const& operator_frame::operand_value(std::size_t i, context& c) const {
    expression const& once = (*arguments_[i])(c);
    return once(c);
}

expression const& operator_frame::operand_reference(std::size_t i, context& c) const {
    expression const* e = arguments_[i].get();
    if (typeid(*e) != typeid(single_reference2)) e = &(*e)(c);
    if (typeid(*e) == typeid(single_reference2) &&
        !static_cast<single_reference2 const&>(*e).valid())
        return error::instance(error::error_reference);
    return *e;
}

error const* operator_frame::first_error(expression const& a, expression const* b) {
    if (is_error(a)) return &static_cast<error const&>(a);
    if (b && is_error(*b)) return static_cast<error const*>(b);
    return nullptr;
}

expression_ptr operator_frame::conversion_failure(expression const& a, expression const* b) {
    if (error const* e = first_error(a, b)) return error_copy(*e);
    return error_result(error::error_value);
}

namespace {

using FormulaParser::Op;
using FormulaParser::OpSet;

// The open edges of an operand's A1 text: an operator's own, a range's ":", and the
// sign of a negative number, which reads back as a prefix minus.
void spines_of(expression const& e, OpSet& left, OpSet& right) {
    left = right = 0;
    if (auto const* o = dynamic_cast<operator_frame const*>(&e))
        o->spines(left, right);
    else if (typeid(e) == typeid(static_range2))
        left = right = FormulaParser::Bit(Op::range);
    else if (typeid(e) == typeid(number) && static_cast<number const&>(e).c_double() < 0)
        left = right = FormulaParser::Bit(Op::minus);
}

} // namespace

bool operator_frame::bare(std::size_t i) const {
    Op const p = code();
    if (p == Op::none)
        return true;
    OpSet left, right;
    spines_of(*arguments_[i], left, right);
    if (FormulaParser::IsPrefix(p))
        return FormulaParser::NoneAppliedAfter(p, left);
    if (p == Op::percent || i == 0)
        return FormulaParser::AllApplyBefore(right, p);
    return FormulaParser::NoneAppliedAfter(p, left);
}

void operator_frame::spines(OpSet& left, OpSet& right) const {
    if (!spines_known_) {
        Op const p = code();
        OpSet l = 0, r = 0;
        if (p != Op::none) {
            l = r = FormulaParser::Bit(p);
            OpSet first_left, first_right;
            spines_of(*arguments_[0], first_left, first_right);
            if (FormulaParser::IsPrefix(p)) {
                if (bare(0))
                    r |= first_right;
            } else {
                if (bare(0))
                    l |= first_left;
                OpSet second_left, second_right;
                if (arguments_.size() > 1 && bare(1)) {
                    spines_of(*arguments_[1], second_left, second_right);
                    r |= second_right;
                }
            }
        }
        left_spine_ = l;
        right_spine_ = r;
        spines_known_ = true;
    }
    left = left_spine_;
    right = right_spine_;
}

// The A1 text brackets an operand only where the parser would otherwise group it
// differently; a union is always bracketed, as in a call its comma would separate
// arguments. The SpreadsheetML text brackets every binary operator.
std::string operator_frame::text(context& c, bool xml, char const* symbol, notation n) const {
    auto operand = [&](std::size_t i) {
        if (xml)
            return arguments_[i]->xml_string(c);
        std::string t = arguments_[i]->std_string(c);
        if (t.empty() || !bare(i))
            t = "(" + t + ")";
        return t;
    };
    switch (n) {
    case notation::prefix:
        return symbol + operand(0);
    case notation::postfix:
        return operand(0) + symbol;
    case notation::infix:
        break;
    }
    if (xml)
        return "(" + operand(0) + symbol + operand(1) + ")";
    if (code() != Op::none)
        return operand(0) + symbol + operand(1);
    // A union on the left of a union is written as one list.
    std::string left = operand(0);
    if (typeid(*arguments_[0]) == typeid(comma))
        left = left.substr(1, left.size() - 2);
    return "(" + left + symbol + operand(1) + ")";
}

} // namespace Orvex::Spreadsheet::Expression::Operators
