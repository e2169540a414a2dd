/*
 * Expression nodes for what a formula names but cannot reach, and the formula behind a defined
 * name. An unknown function, an undefined name and a reference to an absent sheet each compute to
 * an error. For a defined name, SetTree lists the names it uses and the things it waits for;
 * Settle, which needs those lists, spreads them to the names that depend on it and refuses
 * circles. Computing then runs the used names before their users and keeps each result for the
 * rest of the pass.
 */
#include <orvex/formula/unresolved.hpp>

#include <orvex/conventions/text_match.hpp>

#include <orvex/expression/function.hpp>
#include <orvex/kernel/circle_search.hpp>
#include <orvex/runtime/scope_exit.hpp>

#include <cstdint>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace Orvex::Spreadsheet::FormulaParser {

using namespace Expression;

UnknownFunction::UnknownFunction(std::string name, arguments list)
    : formula(list.begin(), list.end()), name_(std::move(name)) {}

// The arguments are not computed, so an error inside one does not replace #NAME?; they are kept
// for the text of the call.
expression const& UnknownFunction::operator()(context&) const {
    return error::instance(error::error_name);
}

expression* UnknownFunction::create() const {
    throw std::runtime_error("UnknownFunction: virtual constructor not supported");
}

std::string UnknownFunction::std_string(context& c) const {
    return call_text(name_.c_str(), arguments_, c, false);
}

std::string UnknownFunction::xml_string(context& c) const {
    return call_text(name_.c_str(), arguments_, c, true);
}

expression const& UndefinedName::operator()(context&) const {
    return error::instance(error::error_name);
}

expression* UndefinedName::create() const {
    throw std::runtime_error("UndefinedName: virtual constructor not supported");
}

expression const& UnboundReference::operator()(context&) const {
    return error::instance(error::error_reference);
}

expression* UnboundReference::create() const {
    throw std::runtime_error("UnboundReference: virtual constructor not supported");
}

std::string UnboundReference::std_string(context&) const {
    std::string out = sheet_prefix_a1(sheet_);
    append_a1(out, area_.column1, area_.row1);
    if (!single_) {
        out += ':';
        append_a1(out, area_.column2, area_.row2);
    }
    return out;
}

std::string UnboundReference::xml_string(context&) const {
    std::string out = sheet_prefix_r1c1(sheet_);
    if (single_)
        append_r1c1(out, area_.column1, area_.row1);
    else
        append_r1c1(out, area_);
    return out;
}

namespace {
// Per thread: the computation that names of one formula's evaluation share. A formula that
// names computes them in a pass of its own; what computes inside it shares that pass.
thread_local unsigned name_depth = 0;
// A formula whose pass_ equals this number has already been reached in the current pass.
thread_local std::uint64_t name_pass = 0;
} // namespace

// The text a node waits for, or null when it waits for nothing. The flag tells a sheet (true) from
// a name (false) and means something only when the result is not null.
std::string const* Awaited(expression const& node, bool& sheet) {
    switch (node.tag()) {
    case kind::name: {
        auto const& n = static_cast<Expression::name const&>(node);
        sheet = true;
        return n.qualified_by_text() && !n.sheet_text().empty() ? &n.sheet_text() : nullptr;
    }
    case kind::undefined_name:
        sheet = false;
        return &static_cast<UndefinedName const&>(node).name();
    case kind::unbound_reference:
        sheet = true;
        return &static_cast<UnboundReference const&>(node).sheet();
    default:
        return nullptr;
    }
}

namespace {

// Adds an entry unless one of the same kind with equal text is there; the first spelling stays. A
// sheet and a name with the same text are two entries.
void await(DefinedFormula::Awaiting& waits, bool sheet, std::string const& what) {
    for (auto const& w : waits)
        if (w.first == sheet && equal_folded(w.second, what)) return;
    waits.emplace_back(sheet, what);
}

} // namespace

void DefinedFormula::SetTree(expression_ptr tree, bool calls_volatile) {
    tree_ = std::move(tree);
    volatile_ = calls_volatile;
    uses_.clear();
    waits_.clear();
    // A name used several times enters uses_ once. The pointers there own nothing: the name nodes
    // in the tree hold their targets, so uses_ must be emptied whenever the tree is let go.
    std::unordered_set<DefinedFormula*> seen;
    std::vector<expression*> work{tree_.get()};
    while (!work.empty()) {
        expression* const e = work.back();
        work.pop_back();
        if (!e) continue;
        bool sheet = false;
        if (std::string const* const what = Awaited(*e, sheet)) await(waits_, sheet, *what);
        if (is<Expression::name>(*e)) {
            expression* const target = static_cast<Expression::name*>(e)->target().get();
            if (target && is<DefinedFormula>(*target)) {
                auto* const used = static_cast<DefinedFormula*>(target);
                if (seen.insert(used).second) uses_.push_back(used);
            } else {
                // The target of any other name is searched as if it stood in this formula. A
                // DefinedFormula is not entered, as Settle brings over what it waits for.
                work.push_back(target);
            }
        } else if (auto* f = dynamic_cast<formula*>(e)) {
            for (expression_ptr const& argument : f->args())
                work.push_back(argument.get());
        }
    }
}

// Leaves the formula without a tree but refused, so that it computes to #REF! and not to #NAME?,
// and its text comes from OwnText.
void DefinedFormula::CountFromNoCell() {
    tree_.reset();
    uses_.clear();
    waits_.clear();
    volatile_ = false;
    refused_ = true;
}

// Needs SetTree done for the names and for those they use. If Total uses Net and Net uses a
// volatile Rate, Rate completes first, then Net and Total become volatile in turn.
void DefinedFormula::Settle(std::vector<DefinedFormula*> const& names) {
    using Search = Kernel::CircleSearch<DefinedFormula*>;
    // The names, each leading to the names it uses.
    struct Walk {
        std::unordered_map<DefinedFormula*, std::uint32_t> slots;
        std::vector<DefinedFormula*> circular;
        std::uint32_t const* find(DefinedFormula* n) const {
            auto const found = slots.find(n);
            return found == slots.end() ? nullptr : &found->second;
        }
        void add(DefinedFormula* n, std::uint32_t slot) { slots.emplace(n, slot); }
        static bool enters(DefinedFormula*) { return true; }
        static void successors(DefinedFormula* n, std::vector<DefinedFormula*>& out) {
            out.insert(out.end(), n->uses_.begin(), n->uses_.end());
        }
        void complete(Search::Group const& group, bool circle) {
            for (std::size_t i = 0; i < group.size(); ++i) {
                DefinedFormula* const member = group[i];
                // Members of a circle are only gathered here and changed after the search. A name
                // that uses one of them without being in the circle is not refused; it reads #REF!
                // from that name.
                if (circle) {
                    circular.push_back(member);
                    continue;
                }
                // Its uses are settled before it: a group completes after those it reaches.
                for (DefinedFormula const* used : member->uses_) {
                    member->volatile_ = member->volatile_ || used->volatile_;
                    for (auto const& [sheet, what] : used->waits_)
                        await(member->waits_, sheet, what);
                }
            }
        }
    } walk;
    Search search;
    // One walk serves all the starts, so a name reached from an earlier start is not searched
    // again.
    for (DefinedFormula* start : names)
        if (!walk.find(start)) search.run(start, walk);
    // Let go last: a formula that goes may take the last hold on a name of the circle.
    std::vector<expression_ptr> gone;
    for (DefinedFormula* n : walk.circular) {
        n->refused_ = true;
        n->uses_.clear();
        n->waits_.clear();
        gone.push_back(std::move(n->tree_));
    }
}

expression const& DefinedFormula::operator()(context& c) const {
    if (!tree_) return error::instance(refused_ ? error::error_reference : error::error_name);
    // Only the outermost name opens a pass. If the last was 7, this one is 8, and names computed
    // inside it see 8 and reuse each other's results.
    if (name_depth++ == 0) ++name_pass;
    Expression::scope_exit const scope([] { --name_depth; });
    if (pass_ == name_pass) {
        // Reached again while it computes (a name read at run time): a circle.
        if (computing_ || (!result_ && !reference_)) return error::instance(error::error_reference);
        return Result();
    }
    if (uses_.empty()) {
        Compute(c);
        return Result();
    }
    // The names it reaches that this pass has not computed, deepest first.
    std::vector<DefinedFormula const*> order;
    std::vector<std::pair<DefinedFormula const*, std::size_t>> work{{this, 0}};
    pass_ = name_pass;
    while (!work.empty()) {
        auto& [n, next] = work.back();
        if (next < n->uses_.size()) {
            DefinedFormula const* const used = n->uses_[next++];
            // A name without a tree is left out, since it answers with its error when read.
            if (used->pass_ != name_pass && used->tree_) {
                used->pass_ = name_pass;
                used->result_ = Expression::result_slot();
                used->reference_ = nullptr;
                // This may move the stack's storage and leave n and next dangling, so next is
                // advanced beforehand and the loop binds both again.
                work.emplace_back(used, 0);
            }
            continue;
        }
        // Copied before the pop, because n refers into the entry that goes.
        order.push_back(n);
        work.pop_back();
    }
    // Each formula finds the names it uses already computed, and reading them returns the kept
    // result by the pass_ test above.
    for (DefinedFormula const* n : order)
        n->Compute(c);
    return Result();
}

void DefinedFormula::Compute(context& c) const {
    pass_ = name_pass;
    computing_ = true;
    // Clears the mark when the tree throws as well; left set, it would make a later read in the
    // same pass look like a circle.
    Expression::scope_exit const done([this] { computing_ = false; });
    result_ = Expression::result_slot();
    reference_ = nullptr;
    expression const& r = (*tree_)(c);
    // A reference stays in the formula that made it: the name that reads it copies it.
    if (dynamic_cast<Expression::reference const*>(&r))
        reference_ = &r;
    else
        result_.set_copy(r);
}

// Meaningful only after Compute, which fills either reference_ or result_ and empties the other.
expression const& DefinedFormula::Result() const {
    return reference_ ? *reference_ : result_.get();
}

expression* DefinedFormula::create() const {
    throw std::runtime_error("DefinedFormula: virtual constructor not supported");
}

// The text as given, without its leading "=": "=Rate*2" becomes "Rate*2". It is used only when
// there is no tree to write.
std::string DefinedFormula::OwnText() const {
    return !text_.empty() && text_[0] == '=' ? text_.substr(1) : text_;
}

std::string DefinedFormula::std_string(context& c) const {
    return tree_ ? tree_->std_string(c) : OwnText();
}

std::string DefinedFormula::xml_string(context& c) const {
    return tree_ ? tree_->xml_string(c) : OwnText();
}

} // namespace Orvex::Spreadsheet::FormulaParser
