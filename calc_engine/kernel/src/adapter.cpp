#include <orvex/kernel/adapter.hpp>
#include <orvex/kernel/cell.hpp>
#include <orvex/kernel/worksheet.hpp>

#include <orvex/expression/formula.hpp>
#include <orvex/expression/reference_grammar.hpp>
#include <orvex/runtime/mem_manager.hpp>
#include <orvex/runtime/scope_exit.hpp>

#include <mutex>
#include <new>
#include <stdexcept>
#include <string_view>

namespace Orvex::Spreadsheet::Expression::Extension {

expression const& unparsed_formula::operator()(context&) const {
    return error::instance(error::error_na);
}

expression* unparsed_formula::create() const {
    throw std::runtime_error("unparsed_formula: virtual constructor not supported");
}

namespace {
// A1 text in a string, added to #N/A. A parsed formula that would be saved so gets
// parentheses (set_apart): only kept text is saved in this form.
constexpr std::string_view saved_open = "=NA()+N(\"", saved_close = "\")";
} // namespace

std::string unparsed_formula::xml_string(context&) const {
    std::string out;
    append_saved(out);
    return out;
}

void unparsed_formula::append_saved(std::string& out) const {
    // Only formula text is carried: what reads back from the string starts with "=".
    if (r1c1_ || text_.empty() || text_[0] != '=') {
        out += text_;
        return;
    }
    out += saved_open;
    for (char const c : text_) {
        out += c;
        if (c == '"') out += '"';
    }
    out += saved_close;
}

bool unparsed_formula::read_saved(std::string_view saved, std::string& text) {
    if (saved.substr(0, saved_open.size()) != saved_open) return false;
    // The string from the quote that ends the opening on.
    std::string_view const quoted = saved.substr(saved_open.size() - 1);
    std::string inner;
    std::size_t const close = read_quoted(quoted, '"', inner);
    if (close == std::string_view::npos || quoted.substr(close) != saved_close || inner.empty() ||
        inner[0] != '=')
        return false;
    text = std::move(inner);
    return true;
}

void unparsed_formula::set_apart(std::string& out, std::size_t from) {
    std::string kept;
    if (!read_saved(std::string_view(out).substr(from), kept)) return;
    out.insert(from + 1, 1, '(');
    out += ')';
}

member_text::~member_text() = default;

namespace {

// Guards the numbers' table; made once, never goes (groups may outlive static objects).
struct group_numbers {
    std::mutex lock;
    Expression::fork_guard guard{lock, Expression::fork_guard::outer};
    std::uint32_t made = 0;  // numbers handed out so far
    std::uintptr_t free = 0; // the first free number as a free entry, or 0
};

group_numbers& numbers() {
    static group_numbers* const n = new group_numbers;
    return *n;
}

} // namespace

std::uintptr_t* formula_group::numbers_[number_chunks];

formula_group::formula_group() {
    group_numbers& n = numbers();
    std::lock_guard<std::mutex> hold(n.lock);
    if (n.free) {
        number_ = static_cast<std::uint32_t>(n.free >> 1);
    } else {
        if (n.made == number_chunk * number_chunks) throw std::bad_alloc();
        number_ = n.made;
        std::uintptr_t*& chunk = numbers_[number_ >> number_chunk_bits];
        if (!chunk) chunk = new std::uintptr_t[number_chunk];
        ++n.made;
    }
    std::uintptr_t& entry = numbers_[number_ >> number_chunk_bits][number_ & (number_chunk - 1)];
    if (n.free) n.free = entry;
    entry = ~reinterpret_cast<std::uintptr_t>(this);
}

formula_group::~formula_group() {
    group_numbers& n = numbers();
    std::lock_guard<std::mutex> hold(n.lock);
    numbers_[number_ >> number_chunk_bits][number_ & (number_chunk - 1)] = n.free;
    n.free = std::uintptr_t(number_) << 1 | 1;
}

void formula_group::member_dirty(address2 const* cell, bool dirty) {
    if (dirty) {
        ++dirty_members_;
        std::size_t const at = cell ? position_of(*cell) : 0;
        if (at < first_dirty_) first_dirty_ = at;
        if (at > last_dirty_) last_dirty_ = at;
    } else if (--dirty_members_ == 0) {
        first_dirty_ = ~std::size_t(0);
        last_dirty_ = 0;
    }
}

std::unique_ptr<member_text> formula_group::text(address2&) {
    return nullptr;
}

adapter::adapter(adapter const& o) : expression(o), cell_(o.cell_), cached_(o.cached_) {
    cached_.set_owner_bits(o.cached_.owner_bits());
}

member_adapter::member_adapter(address2* cell, formula_group* group) : adapter(cell, true) {
    cached_.set_owner_word(group->number());
    group->join();
    group->member_dirty(cell, true);
}

member_adapter::member_adapter(member_adapter const& o) : adapter(o) {
    cached_.set_owner_word(o.cached_.owner_word());
    group()->join();
    if (is_dirty() && counted()) group()->member_dirty(cell(), true);
}

member_adapter::~member_adapter() {
    formula_group* const g = group();
    if (is_dirty() && counted()) g->member_dirty(cell(), false);
    g->leave();
}

void adapter::leave_cell() const {
    if (!counted()) return;
    if (is_dirty()) group()->member_dirty(cell(), false);
    cached_.set_owner_bits(cached_.owner_bits() | left_cell_bit);
}

void adapter::tell_dirty() const {
    // Cells are the only addresses.
    if (auto* const c = static_cast<Kernel::Cell*>(cell()))
        c->GetWorksheet().FormulaDirtied(c->get_column_index(), c->get_row_index());
}

void adapter::take_result(adapter const& other) {
    if (other.has_result()) cached_.set_copy(other.get_expression());
    set_dirty(other.is_dirty() || !other.has_result());
    set_reads_position(other.cell_ & reads_position_bit);
    if (other.reads_caller()) set_reads_caller();
}

expression* adapter::create() const {
    throw std::runtime_error("adapter: virtual constructor not supported");
}

std::string adapter::xml_string(context& ctx) const {
    std::string out;
    append_xml_string(out, ctx);
    return out;
}

void adapter::append_xml_string(std::string& out, context& ctx) const {
    text(out, ctx, true, "", "");
}

void adapter::text(std::string& out, context& ctx, bool xml, char const* open,
                   char const* close) const {
    if (*open) out += open;
    // A formula group prints from this cell; where it was placed, it stays.
    formula_group::placement_kept const keep(group());
    if (formula_group* const g = group()) g->place(*cell());
    expression_ptr const& tree = formula();
    expression const& f = *tree;
    if (is<unparsed_formula>(f)) {
        if (xml)
            as<unparsed_formula>(f).append_saved(out);
        else
            out += as<unparsed_formula>(f).text();
    } else {
        std::size_t const from = out.size();
        out += '=';
        if (xml) {
            tree->append_xml_string(out, ctx);
            unparsed_formula::set_apart(out, from);
        } else {
            out += tree->std_string(ctx);
        }
    }
    if (*close) out += close;
}

adapter* adapter::with_own_tree() {
    formula_group* const g = group();
    if (!g) return this;
    address2* const c = cell();
    expression_ptr const held = *c->ptr(); // this lives until the cell has its own
    if (held.get() != this) return nullptr;
    g->separate(*c);
    auto* const own = dynamic_cast<adapter*>(c->ptr()->get());
    return own && !own->member() ? own : nullptr;
}

void adapter::set_formula_error_reference() {
    if (group()) {
        if (adapter* const own = with_own_tree()) own->set_formula_error_reference();
        return;
    }
    static_cast<own_adapter*>(this)->set_own_formula(
        expression_ptr(new error(error::error_reference)));
    set_dirty(true);
}

// Computes the formula, and what it yields once more (a reference gives its cell's
// value), outside any handler: a failure there leaves the adapter dirty and
// passes unchanged.
expression const& adapter::operator()(context& ctx) const {
    if (!is_dirty()) return cached_.get();
    formula_group* const running = group();
    Expression::scope_exit const done([running] {
        if (running) running->set_busy(false);
    });
    if (running) {
        running->place(*cell());
        running->set_busy(true);
    }
    // What the last computation built it builds again.
    if (address2* const own = cell()) own->release_run_time_owned();
    ctx.set_crossed_a_range(false);
    std::uint64_t const blocks = result_slot::blocks_taken();
    expression const& r = (*formula())(ctx)(ctx);
    bool const made_blocks = result_slot::blocks_taken() != blocks;
    expression const& stored = store_result(r, ctx);
    // The cell keeps what it shows; the arrays computed on the way would otherwise stay in
    // the tree's nodes until its next computation, one set of them for every such formula.
    if (made_blocks) Expression::formula::release_blocks(*formula());
    return stored;
}

expression const& adapter::store_result(expression const& result, context& ctx) const {
    set_dirty(false);
    try {
        return cached_.set_copy(convert(result, ctx));
    } catch (std::exception const&) {
        set_dirty(true);
        throw std::runtime_error(failure_text());
    } catch (...) {
        set_dirty(true); // a failure of no exception class, which passes as it came
        throw;
    }
}

} // namespace Orvex::Spreadsheet::Expression::Extension
