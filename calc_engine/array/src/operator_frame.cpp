#include <orvex/array/array_formula.hpp>
#include <orvex/array/operators.hpp>

#include <orvex/expression/function.hpp>
#include <orvex/expression/reference.hpp>
#include <orvex/runtime/per_thread.hpp>

#include <boost/container/small_vector.hpp>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace Orvex::Spreadsheet::Expression::Operators {

operator_frame::operator_frame(operator_frame const& other)
    : formula(other), left_spine_(other.left_spine_), right_spine_(other.right_spine_),
      spines_known_(other.spines_known_), elementwise_(other.elementwise_) {}

operator_frame::~operator_frame() = default;

namespace {

// The operator a node is, or null.
operator_frame const* as_operator(expression const* e) {
    return e->tag() == kind::operation ? static_cast<operator_frame const*>(e) : nullptr;
}

operator_frame const* as_operator(expression_ptr const& e) {
    return as_operator(e.get());
}

// Whether LibreOffice reads a minus after this reference text as a part of the reference:
// a cell or name on a sheet written in quotes, or with characters past ASCII, where a blank
// before the minus keeps the two apart ('My Sheet'!R1C2 -1); a range is read right.
bool sheet_read_into_minus(std::string_view text) {
    std::size_t const bang = text.rfind('!');
    if (bang == std::string_view::npos || text.find(':', bang) != std::string_view::npos)
        return false;
    std::string_view const sheet = text.substr(0, bang);
    return (!sheet.empty() && sheet[0] == '\'') ||
           std::any_of(sheet.begin(), sheet.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

} // namespace

expression const& operator_frame::operator()(context& c) const {
    if (fresh_) return get_expression();
    bool nested = false;
    for (expression_ptr const& a : arguments_)
        nested = nested || as_operator(a);
    if (!nested) return compute_here(c);

    // Post-order over the operators below, on stacks shared by the walks of this
    // thread: a walk that starts inside another (through a call or a name) works
    // above the outer one's entries and leaves them as it found them.
    struct step {
        operator_frame const* node;
        bool expanded;
    };
    // Reached once per walk. A host's application of static storage or of the thread's own
    // may compute after the thread's objects are gone: then the walk has stacks of its own.
    struct stacks {
        std::vector<step> work;
        std::vector<operator_frame const*> computed;
    };
    per_thread<stacks>::use const held;
    stacks& shared = *held;
    std::vector<step>& work = shared.work;
    std::vector<operator_frame const*>& computed = shared.computed;
    std::size_t const work_base = work.size(), computed_base = computed.size();
    struct cleanup {
        stacks& s;
        std::size_t work_base, computed_base;
        ~cleanup() {
            for (std::size_t i = computed_base; i < s.computed.size(); ++i)
                s.computed[i]->fresh_ = false;
            s.computed.resize(computed_base);
            s.work.resize(work_base);
        }
    } const restore{shared, work_base, computed_base};

    work.push_back({this, false});
    while (work.size() > work_base) {
        step& top = work.back();
        operator_frame const* const node = top.node;
        if (node->fresh_) {
            work.pop_back();
            continue;
        }
        if (!top.expanded) {
            top.expanded = true;
            for (auto a = node->arguments_.rbegin(); a != node->arguments_.rend(); ++a)
                if (operator_frame const* o = as_operator(*a))
                    if (!o->fresh_) work.push_back({o, false});
            continue;
        }
        work.pop_back();
        if (node == this) return compute_here(c); // the cleanup lets go of the marks below
        node->compute_here(c);
        node->fresh_ = true;
        computed.push_back(node);
    }
    return get_expression(); // not reached: this is computed last
}

expression const& operator_frame::compute_here(context& c) const {
    if (!elementwise_) return compute(c);
    // Every operand is one value at each position.
    static argument_kinds const each_one(argument_kind::one_value);
    Extension::elementwise_call call(const_cast<operator_frame&>(*this), each_one, c);
    auto const evaluate = [&]() -> expression const& { return compute(c); };
    if (!call.iterated()) return call.once(evaluate);
    return set_expression(call.each(evaluate, Extension::shown_extent::of(this)));
}

expression const& operator_frame::operand_value(std::size_t i, context& c) const {
    expression const& once = (*arguments_[i])(c);
    return one_value_of(once(c), c);
}

expression const& operator_frame::operand_reference(std::size_t i, context& c) const {
    expression const* e = arguments_[i].get();
    if (!is<single_reference2>(*e)) e = &(*e)(c);
    if (is<single_reference2>(*e) && !as<single_reference2>(*e).valid())
        return error::instance(error::error_reference);
    return *e;
}

error const* operator_frame::first_error(expression const& a, expression const* b) {
    if (is<error>(a)) return &as<error>(a);
    if (b && is<error>(*b)) return &as<error>(*b);
    return nullptr;
}

result_slot operator_frame::conversion_failure(expression const& a, expression const* b) {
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
    if (auto const* o = as_operator(&e)) {
        o->spines(left, right);
        return;
    }
    switch (e.tag()) {
    case kind::static_range:
        left = right = FormulaParser::Bit(Op::range);
        break;
    case kind::number:
        if (as<number>(e).c_double() < 0) left = right = FormulaParser::Bit(Op::minus);
        break;
    default:
        break;
    }
}

} // namespace

bool operator_frame::bare(std::size_t i) const {
    Op const p = code();
    if (p == Op::none) return true;
    OpSet left, right;
    spines_of(*arguments_[i], left, right);
    // An operand with no open edge on the side that meets the operator needs no brackets.
    if (FormulaParser::IsPrefix(p)) return !left || FormulaParser::NoneAppliedAfter(p, left);
    if (p == Op::percent || i == 0) return !right || FormulaParser::AllApplyBefore(right, p);
    return !left || FormulaParser::NoneAppliedAfter(p, left);
}

void operator_frame::spines(OpSet& left, OpSet& right) const {
    know_spines();
    left = left_spine_;
    right = right_spine_;
}

// The spines of the operands that are operators are known already.
void operator_frame::work_out_spines() const {
    Op const p = code();
    OpSet l = 0, r = 0;
    if (p != Op::none) {
        l = r = FormulaParser::Bit(p);
        OpSet first_left, first_right;
        spines_of(*arguments_[0], first_left, first_right);
        if (FormulaParser::IsPrefix(p)) {
            if (bare(0)) r |= first_right;
        } else {
            if (bare(0)) l |= first_left;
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

void operator_frame::know_spines() const {
    if (spines_known_) return;
    std::vector<std::pair<operator_frame const*, bool>> work{{this, false}};
    while (!work.empty()) {
        auto& [node, expanded] = work.back();
        if (node->spines_known_) {
            work.pop_back();
        } else if (!expanded) {
            expanded = true;
            operator_frame const* const parent = node;
            for (expression_ptr const& a : parent->arguments_)
                if (operator_frame const* o = as_operator(a))
                    if (!o->spines_known_) work.emplace_back(o, false);
        } else {
            operator_frame const* const done = node;
            work.pop_back();
            done->work_out_spines();
        }
    }
}

// The text is laid out from an explicit stack of what is still to write: an
// operator's pieces, or a leaf (an operand that is no operator), which writes
// itself. Brackets go around an operand only where the parser would otherwise
// group it differently; a union is always bracketed, as in a call its comma
// would separate arguments, and a union on the left of a union is one list.
void operator_frame::text(std::string& out, context& c, bool xml) const {
    know_spines();
    struct piece {
        expression const* e; // to write; null for the literal
        char const* literal;
        bool bracketed; // an operand the parser would group differently bare
        bool inner;     // a union written without its own brackets
    };
    // A short formula's pieces stay on the stack.
    boost::container::small_vector<piece, 16> work{{this, nullptr, false, false}};
    piece pieces[5];
    std::size_t count = 0;
    auto literal = [&](char const* text) { pieces[count++] = {nullptr, text, false, false}; };
    auto operand = [&](operator_frame const& node, std::size_t i) {
        expression const* const e = node.arguments_[i].get();
        bool const inner = i == 0 && node.code() == Op::none && is<comma>(*e);
        pieces[count++] = {e, nullptr, !node.bare(i), inner};
    };
    while (!work.empty()) {
        piece const p = work.back();
        work.pop_back();
        if (!p.e) {
            out += p.literal;
            continue;
        }
        operator_frame const* const node = as_operator(p.e);
        if (!node) {
            if (p.bracketed) out += '(';
            std::size_t const start = out.size();
            if (xml)
                p.e->append_xml_string(out, c);
            else
                out += p.e->std_string(c);
            // An operand with no text (a missing value) still needs its place.
            if (p.bracketed)
                out += ')';
            else if (out.size() == start)
                out += "()";
            else if (xml && !work.empty() && !work.back().e &&
                     std::strcmp(work.back().literal, "-") == 0 &&
                     sheet_read_into_minus(std::string_view(out).substr(start)))
                out += ' ';
            continue;
        }
        count = 0;
        bool const open = p.bracketed || (node->code() == Op::none && !p.inner);
        if (open) literal("(");
        switch (node->position()) {
        case notation::prefix:
            literal(node->symbol());
            operand(*node, 0);
            break;
        case notation::postfix:
            operand(*node, 0);
            literal(node->symbol());
            break;
        case notation::infix:
            operand(*node, 0);
            literal(node->symbol());
            operand(*node, 1);
            break;
        }
        if (open) literal(")");
        while (count > 0)
            work.push_back(pieces[--count]);
    }
}

} // namespace Orvex::Spreadsheet::Expression::Operators
