#include <orvex/expression/address.hpp>
#include <orvex/expression/range_registry.hpp>
#include <orvex/expression/reference.hpp>
#include <orvex/expression/reference_grammar.hpp>
#include <orvex/runtime/mem_manager.hpp>
#include <orvex/runtime/never_destroyed.hpp>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

namespace Orvex::Spreadsheet::Expression {

// ---- grid handles ------------------------------------------------------------------

grid_ref::grid_ref(cell_grid const& grid) {
    if (!grid.handle_) grid.handle_ = new node{const_cast<cell_grid*>(&grid), 1};
    node_ = grid.handle_;
    acquire();
}

grid_ref& grid_ref::operator=(grid_ref const& o) {
    if (node_ != o.node_) {
        node* const old = node_;
        node_ = o.node_;
        acquire();
        if (old && --old->count == 0) delete old;
    }
    return *this;
}

void grid_ref::release() {
    if (node_ && --node_->count == 0) delete node_;
    node_ = nullptr;
}

cell_grid::~cell_grid() {
    detach_handles();
}

void cell_grid::detach_handles() {
    if (!handle_) return;
    handle_->grid = nullptr;
    if (--handle_->count == 0) delete handle_;
    handle_ = nullptr;
}

void cell_grid::append_cells(unsigned column1, unsigned row1, unsigned column2, unsigned row2,
                             bool by_row, std::vector<address2*>& out) const {
    boost::carray<address2*> const cells = get_cells(column1, row1, column2, row2, by_row);
    out.insert(out.end(), cells.begin(), cells.end());
}

void cell_grid::append_value_cells(unsigned column1, unsigned row1, unsigned column2, unsigned row2,
                                   bool by_row, std::vector<address2*>& out) const {
    append_cells(column1, row1, column2, row2, by_row, out);
}

boost::carray<address2*> cell_grid::get_value_cells(unsigned column1, unsigned row1,
                                                    unsigned column2, unsigned row2,
                                                    bool by_row) const {
    std::vector<address2*> found;
    append_value_cells(column1, row1, column2, row2, by_row, found);
    boost::carray<address2*> out(static_cast<unsigned>(found.size()));
    std::copy(found.begin(), found.end(), out.begin());
    return out;
}

void cell_grid::get_formula_cells(unsigned column1, unsigned row1, unsigned column2, unsigned row2,
                                  std::vector<address2*>& out) const {
    append_cells(column1, row1, column2, row2, true, out);
}

std::shared_ptr<grid_memo> cell_grid::memo(std::string const& key) const {
    for (kept_memo const& m : memos_)
        if (m.key == key) return m.version == values_version_ ? m.memo : nullptr;
    return nullptr;
}

void cell_grid::keep_memo(std::string const& key, std::shared_ptr<grid_memo> memo,
                          std::uint64_t version) const {
    constexpr std::size_t kept = 16;
    memos_.erase(std::remove_if(memos_.begin(), memos_.end(),
                                [&](kept_memo const& m) {
                                    return m.key == key || m.version != values_version_;
                                }),
                 memos_.end());
    if (memos_.size() >= kept) memos_.erase(memos_.begin());
    memos_.push_back(kept_memo{key, version, std::move(memo)});
}

grid_memo::~grid_memo() = default;

context::~context() = default;

std::string process_directory() {
    return std::filesystem::current_path().string();
}

directory_provider const& context::get_directory_provider() {
    static never_destroyed<directory_provider const> const process(&process_directory);
    return *process;
}

boost::posix_time::ptime system_local_time() {
    return boost::posix_time::second_clock::local_time();
}

local_clock const& context::get_clock() {
    static never_destroyed<local_clock const> const system(&system_local_time);
    return *system;
}

expression* context::get_qualified_name(std::string const&, std::string const&) {
    return nullptr;
}

cell_grid* context::find_grid(std::string const& worksheet) {
    address2* const cell = get_address(0, 0, worksheet);
    return cell ? &cell->get_grid() : nullptr;
}

// ---- address2 ----------------------------------------------------------------------

address2::~address2() = default;

struct address2::links : mem_manager<address2::links, 1024> {
    boost::container::small_vector<std::uintptr_t, 3> items; // sorted
};

void address2::add_link(std::uintptr_t l) {
    links* held = get_links();
    if (!held) {
        std::unique_ptr<links> made(new links);
        set_links(made.get());
        held = made.release();
    }
    auto& items = held->items;
    auto const it = std::lower_bound(items.begin(), items.end(), l);
    if (it == items.end() || *it != l) items.insert(it, l);
}

void address2::remove_link(std::uintptr_t l) {
    links* const held = get_links();
    if (!held) return;
    auto& items = held->items;
    auto const it = std::lower_bound(items.begin(), items.end(), l);
    if (it != items.end() && *it == l) items.erase(it);
}

template <class F>
void address2::for_each_link(link_kind kind, F f) const {
    links const* const held = get_links();
    if (!held) return;
    for (std::uintptr_t const l : held->items)
        if ((l & 3) == kind) f(reinterpret_cast<void*>(l & ~std::uintptr_t(3)));
}

std::size_t address2::count_links(link_kind kind) const {
    std::size_t n = 0;
    for_each_link(kind, [&n](void*) { ++n; });
    return n;
}

std::string address2::get_worksheet_name() const {
    return get_grid().grid_name();
}
unsigned address2::get_worksheet_id() const {
    return get_grid().grid_id();
}

namespace {
bool shifted(unsigned base, int by, unsigned limit, unsigned& out) {
    long long const v = static_cast<long long>(base) + by;
    if (v < 0 || v >= static_cast<long long>(limit)) return false;
    out = static_cast<unsigned>(v);
    return true;
}
} // namespace

address2* address2::offset(int columns, int rows) {
    unsigned c = 0, r = 0;
    if (!shifted(get_column_index(), columns, max_columns, c) ||
        !shifted(get_row_index(), rows, max_rows, r))
        throw std::out_of_range("Worksheet: cell index out of range");
    return get_grid().get_cell(c, r);
}

address2* address2::find_offset(int columns, int rows) const {
    unsigned c = 0, r = 0;
    if (!shifted(get_column_index(), columns, max_columns, c) ||
        !shifted(get_row_index(), rows, max_rows, r))
        return nullptr;
    return get_grid().find_cell(c, r);
}

boost::carray<address2*> address2::get_addresses(address2 const& bottom_right, bool by_row) const {
    return get_grid().get_cells(get_column_index(), get_row_index(),
                                bottom_right.get_column_index(), bottom_right.get_row_index(),
                                by_row);
}

void address2::reg_ref(single_reference2* r) {
    add_link(link(r, dependent_reference));
}
void address2::unreg_ref(single_reference2* r) {
    remove_link(link(r, dependent_reference));
}
void address2::reg_rng(static_range2* r) {
    add_link(link(r, dependent_range));
}
void address2::unreg_rng(static_range2* r) {
    remove_link(link(r, dependent_range));
}

std::size_t address2::dependent_reference_count() const {
    return count_links(dependent_reference);
}
std::size_t address2::dependent_range_count() const {
    std::size_t n = count_links(dependent_range);
    if (range_registry const* const registry = get_grid().registry()) {
        std::vector<static_range2*> covering;
        registry->ranges_at(get_worksheet_id(), get_column_index(), get_row_index(), covering);
        n += covering.size();
    }
    return n;
}
std::size_t address2::owned_count() const {
    return count_links(owned);
}

void address2::precedents(precedent_list& out) const {
    auto const collect = [&out](void* r) { static_cast<owned_reference*>(r)->collect_cells(out); };
    for_each_link(owned, collect);
    for_each_link(owned_at_run_time, collect);
}

void address2::release_run_time_owned() {
    leave_owned(owned_at_run_time);
}

// Leaves the owners of the links of the kind and those after it (owned, then run-time owned).
void address2::leave_owned(link_kind from) {
    links* const held = get_links();
    if (!held) return;
    auto& items = held->items;
    auto const left = [from](std::uintptr_t l) { return (l & 3) >= from; };
    for (std::uintptr_t const l : items)
        if (left(l))
            reinterpret_cast<owned_reference*>(l & ~std::uintptr_t(3))->owners_.erase(this);
    items.erase(std::remove_if(items.begin(), items.end(), left), items.end());
}

void address2::depending_references_must_recalculate() {
    std::vector<address2*> work{this};
    address2::propagate(work);
}

void address2::mark_companions(std::vector<address2*>&) {}

void address2::must_recalculate() {
    if (!invalidate()) return;
    std::vector<address2*> work{this};
    address2::propagate(work);
}

void address2::release_owned() {
    leave_owned(owned);
}

void address2::detach() {
    if (range_registry* const registry = get_grid().registry()) registry->address_deleted(this);
    drop_links();
}

void address2::drop_links() {
    std::unique_ptr<links> const l(get_links());
    if (!l) return;
    set_links(nullptr);
    for (std::uintptr_t const item : l->items) {
        void* const p = reinterpret_cast<void*>(item & ~std::uintptr_t(3));
        switch (item & 3) {
        case dependent_reference:
            static_cast<single_reference2*>(p)->cell_destroyed();
            break;
        case dependent_range:
            static_cast<static_range2*>(p)->cell_destroyed(this);
            break;
        default:
            static_cast<owned_reference*>(p)->owners_.erase(this);
        }
    }
}

bool address2::operator<(address2 const& o) const {
    std::string const a = get_worksheet_name(), b = o.get_worksheet_name();
    if (a != b) return a < b;
    if (get_column_index() != o.get_column_index())
        return get_column_index() < o.get_column_index();
    return get_row_index() < o.get_row_index();
}

bool address2::operator==(address2 const& o) const {
    return get_column_index() == o.get_column_index() && get_row_index() == o.get_row_index() &&
           get_worksheet_name() == o.get_worksheet_name();
}

std::string address2::convert_index(unsigned index) {
    std::string letters;
    unsigned long long n = static_cast<unsigned long long>(index) + 1;
    do {
        --n;
        letters.insert(letters.begin(), static_cast<char>('A' + n % 26));
        n /= 26;
    } while (n != 0);
    return letters;
}

unsigned address2::convert_column(std::string letters) {
    unsigned long long v = 0;
    for (char ch : letters) {
        v = v * 26 + static_cast<unsigned>(std::toupper(static_cast<unsigned char>(ch)) - 64);
        if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
    }
    return static_cast<unsigned>(v - 1);
}

// ---- owners ------------------------------------------------------------------------

owned_reference::~owned_reference() {
    forget_owners();
}

void owned_reference::add_owner(address2* cell) {
    // An owner from the last computation owns it from now on as its formula's.
    if (!owners_.insert(cell).second)
        cell->remove_link(address2::link(this, address2::owned_at_run_time));
    cell->add_link(address2::link(this, address2::owned));
}

void owned_reference::add_run_time_owner(address2* cell) {
    if (owners_.insert(cell).second)
        cell->add_link(address2::link(this, address2::owned_at_run_time));
}

void owned_reference::remove_owner(address2* cell) {
    if (!owners_.erase(cell)) return;
    cell->remove_link(address2::link(this, address2::owned));
    cell->remove_link(address2::link(this, address2::owned_at_run_time));
}

void owned_reference::forget_owners() {
    for (address2* owner : owners_) {
        owner->remove_link(address2::link(this, address2::owned));
        owner->remove_link(address2::link(this, address2::owned_at_run_time));
    }
    owners_.clear();
}

std::vector<address2*> owned_reference::owners() const {
    return std::vector<address2*>(owners_.begin(), owners_.end());
}

void owned_reference::recalculate() {
    std::vector<address2*> work;
    for (address2* owner : owners_)
        if (owner->invalidate()) work.push_back(owner);
    address2::propagate(work);
}

void owned_reference::tell_owners_deleted(reference const* self) {
    // An owner replacing its formula may drop this object's owners; walk a copy.
    std::vector<address2*> const all = owners();
    for (address2* owner : all)
        if (owners_.count(owner)) owner->reference_deleted(self);
}

// Marks the owners of everything registered on the cells of the worklist, and
// theirs in turn; a cell is marked before its own dependents are visited.
void address2::propagate(std::vector<address2*>& work) {
    std::vector<static_range2*> covering;
    auto const mark_owners = [&work](auto const& r) {
        // A reference read for its position only does not see its cells change.
        if (r.read_for_position_only()) return;
        for (address2* owner : r.owners_)
            if (owner->invalidate()) work.push_back(owner);
    };
    while (!work.empty()) {
        address2* const cell = work.back();
        work.pop_back();
        cell->get_grid().values_changed();
        cell->mark_companions(work);
        if (links const* const held = cell->get_links())
            for (std::uintptr_t const item : held->items) {
                void* const p = reinterpret_cast<void*>(item & ~std::uintptr_t(3));
                if ((item & 3) == dependent_reference)
                    mark_owners(*static_cast<single_reference2*>(p));
                else if ((item & 3) == dependent_range)
                    mark_owners(*static_cast<static_range2*>(p));
            }
        if (range_registry const* const registry = cell->get_grid().registry()) {
            covering.clear();
            unsigned const grid = cell->get_worksheet_id(), column = cell->get_column_index(),
                           row = cell->get_row_index();
            registry->ranges_at(grid, column, row, covering);
            for (static_range2* r : covering)
                mark_owners(*r);
            registry->mark_footprint_readers(grid, column, row, work);
        }
    }
}

std::string sheet_prefix_a1(std::string const& sheet) {
    return reference_resolver(reference_grammar::a1).sheet_prefix(sheet);
}

std::string sheet_prefix_r1c1(std::string const& sheet) {
    return reference_resolver(reference_grammar::r1c1).sheet_prefix(sheet);
}

} // namespace Orvex::Spreadsheet::Expression
