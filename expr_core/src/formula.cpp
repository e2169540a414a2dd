/*
 * Implements the tree handling shared by formulas, and names that stand for another expression.
 * Destroying a formula hands its arguments to a per-thread queue, and release_blocks walks a tree
 * with its own work list, both to keep deep trees off the call stack. A name evaluates through its
 * target and writes itself with a sheet prefix where it has one.
 */
#include <orvex/expression/formula.hpp>
#include <orvex/expression/reference.hpp>
#include <orvex/runtime/never_destroyed.hpp>

#include <boost/container/small_vector.hpp>

#include <stdexcept>

namespace Orvex::Spreadsheet::Expression {

namespace {

// Arguments let go of while a tree is being taken apart: released one at a time
// from here, so that a deep tree goes away without deep recursion.
struct release_queue {
    ~release_queue();
    std::vector<expression_ptr> pending;
    bool draining = false;
};

ORVEX_DESTROYED_WITH_THREAD(thread_local release_queue released;)
// Trees let go of after the thread's queue itself went away release directly.
thread_local bool queue_gone = false;

release_queue::~release_queue() {
    queue_gone = true;
}

} // namespace

// Only the outermost destructor on a thread drains the queue. For A(B(C)), ~A queues B and starts
// draining; releasing B runs ~B, which queues C and returns, and the same loop then takes C.
formula::~formula() {
    if (queue_gone) return;
    release_queue& q = released;
    for (expression_ptr& argument : arguments_) {
        try {
            q.pending.push_back(std::move(argument));
        } catch (...) {
            argument.reset(); // no room to queue it: released here
        }
    }
    if (q.draining) return;
    q.draining = true;
    while (!q.pending.empty()) {
        // The entry is moved out and popped before its release, because that release can run
        // another ~formula that pushes onto this same vector.
        expression_ptr last = std::move(q.pending.back());
        q.pending.pop_back();
        last.reset();
    }
    q.draining = false;
}

expression* formula::create() const {
    throw std::runtime_error("formula: virtual constructor not supported");
}

void formula::release_blocks(expression const& tree) {
    boost::container::small_vector<expression const*, 32> work{&tree};
    while (!work.empty()) {
        expression const* const e = work.back();
        work.pop_back();
        kind const k = e->tag();
        if (k == kind::name) {
            static_cast<name const*>(e)->release_block();
            continue;
        }
        // Values and references keep no result; most leaves are one of them.
        if (k >= kind::number && k <= kind::ranges) continue;
        auto const* const f = dynamic_cast<formula const*>(e);
        if (!f) continue;
        if (f->result_.holds_block()) f->result_.reset();
        for (expression_ptr const& a : f->arguments_)
            if (a) work.push_back(a.get());
    }
}

name::name(std::string text, expression* target) : text_(std::move(text)), target_(target) {}
name::name(std::string text, expression_ptr target)
    : text_(std::move(text)), target_(std::move(target)) {}

name::name(std::string text, expression_ptr target, cell_grid const& sheet)
    : text_(std::move(text)), target_(std::move(target)), qualifier_(qualifier::sheet),
      sheet_(sheet) {}
name::name(std::string text, expression_ptr target, std::string sheet)
    : text_(std::move(text)), target_(std::move(target)), qualifier_(qualifier::text),
      sheet_text_(std::move(sheet)) {}

std::string name::written(bool r1c1) const {
    switch (qualifier_) {
    case qualifier::none:
        return text_;
    case qualifier::sheet:
        // A sheet that is gone makes the whole text "#REF!", matching the reference error that
        // evaluation gives.
        if (cell_grid const* const grid = sheet_.get())
            return (r1c1 ? sheet_prefix_r1c1 : sheet_prefix_a1)(grid->grid_name()) + text_;
        return "#REF!";
    case qualifier::text:
        break;
    }
    return (r1c1 ? sheet_prefix_r1c1 : sheet_prefix_a1)(sheet_text_) + text_;
}

std::string name::std_string(context&) const {
    return written(false);
}

std::string name::xml_string(context&) const {
    return written(true);
}

expression const& name::operator()(context& c) const {
    if (qualifier_ == qualifier::sheet && !sheet_) return error::instance(error::error_reference);
    // A single cell reference is handed back unevaluated, so that callers can still tell that the
    // argument is a cell. Other results are put in result_, unless the target evaluated to itself.
    if (is<single_reference2>(*target_)) return *target_;
    expression const& r = (*target_)(c);
    if (&r == target_.get()) return r; // values and ranges are themselves
    return result_.set_copy(r);
}

expression* name::create() const {
    throw std::runtime_error("name: virtual constructor not supported");
}

} // namespace Orvex::Spreadsheet::Expression
