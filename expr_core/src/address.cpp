/*
 * Ties cells, the references that read them and the grids that hold them together, so that a
 * change in one cell marks the cells computed from it. A cell keeps one sorted list of tagged
 * pointers for two relations: references and ranges that watch it, and references its own formula
 * owns. Marking runs from a changed cell to its watchers, on to their owners, and repeats through
 * a worklist in propagate. Ownership is recorded on both sides, in the cell's list and in the
 * reference's owner set, so a change to one must be matched in the other. Grids also keep computed
 * reads within a byte budget and hand out counted handles that outlive them.
 */
#include <orvex/expression/address.hpp>
#include <orvex/expression/range_registry.hpp>
#include <orvex/expression/reference.hpp>
#include <orvex/expression/reference_grammar.hpp>
#include <orvex/runtime/mem_manager.hpp>
#include <orvex/runtime/never_destroyed.hpp>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <list>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace Orvex::Spreadsheet::Expression {

// ---- grid handles ------------------------------------------------------------------

grid_ref::grid_ref(cell_grid const& grid) {
    // The node starts at a count of 1, which is the grid's own share and is given back in
    // detach_handles; acquire adds the share of this handle. With one handle the count is 2.
    if (!grid.handle_) grid.handle_ = new node{const_cast<cell_grid*>(&grid), 1};
    node_ = grid.handle_;
    acquire();
}

grid_ref& grid_ref::operator=(grid_ref const& o) {
    // Handles to the same grid share a node, so self-assignment falls out here too and the count
    // stays as it is. The old node is kept aside because node_ is overwritten before its share is
    // dropped.
    if (node_ != o.node_) {
        node* const old = node_;
        node_ = o.node_;
        acquire();
        if (old && --old->count == 0) delete old;
    }
    return *this;
}

// Clearing node_ makes a second release do nothing.
void grid_ref::release() {
    if (node_ && --node_->count == 0) delete node_;
    node_ = nullptr;
}

// Handles that are still held keep the node alive and find a null grid in it; the last share to
// go, the grid's or a handle's, deletes the node.
void cell_grid::detach_handles() {
    if (!handle_) return;
    handle_->grid = nullptr;
    if (--handle_->count == 0) delete handle_;
    handle_ = nullptr;
}

void cell_grid::append_cells(unsigned column1, unsigned row1, unsigned column2, unsigned row2,
                             bool by_row, std::vector<address2*>& out) const {
    // The cells go after what out already holds, so a caller can gather several areas in one
    // vector.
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
    // The array takes its size when it is made, so the cells are gathered in a vector first and
    // counted.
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
    // keep_memo leaves at most one memo under a key, so the first match decides: one stored for
    // another values_version_ counts as missing.
    for (kept_memo const& m : memos_)
        if (m.key == key) return m.version == values_version_ ? m.memo : nullptr;
    return nullptr;
}

void cell_grid::keep_memo(std::string const& key, std::shared_ptr<grid_memo> memo,
                          std::uint64_t version) const {
    constexpr std::size_t kept = 16;
    // Besides the memo being replaced, those of other versions go, since memo would not return
    // them. New ones are added at the end, so with 16 current memos kept, a seventeenth key pushes
    // out the one stored longest ago.
    memos_.erase(std::remove_if(memos_.begin(), memos_.end(),
                                [&](kept_memo const& m) {
                                    return m.key == key || m.version != values_version_;
                                }),
                 memos_.end());
    if (memos_.size() >= kept) memos_.erase(memos_.begin());
    memos_.push_back(kept_memo{key, version, std::move(memo)});
}

grid_memo::~grid_memo() = default;

// ---- kept reads --------------------------------------------------------------------

bool read_key::add(void const* data, std::size_t n) {
    // size stays at or below most_bytes, so the subtraction cannot wrap. An overflow sticks: later
    // adds are refused even if they would fit, because a key with a part left out could equal that
    // of a different read.
    if (overflowed || n > most_bytes - size) {
        overflowed = true;
        return false;
    }
    std::memcpy(bytes + size, data, n);
    size += static_cast<std::uint32_t>(n);
    return true;
}

bool read_key::operator==(read_key const& o) const {
    return kind == o.kind && size == o.size && overflowed == o.overflowed &&
           std::memcmp(bytes, o.bytes, size) == 0;
}

// The overflow flag is left out of the hash, which is sound because equal keys still hash alike.
// The kind enters by its address, so a hash has meaning within one run of the process.
std::size_t read_key::hash() const {
    // FNV-1a over the kind and the bytes.
    std::uint64_t h = 14695981039346656037ull ^ reinterpret_cast<std::uintptr_t>(kind);
    h *= 1099511628211ull;
    for (std::uint32_t i = 0; i < size; ++i) {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
    return static_cast<std::size_t>(h);
}

// The reads a grid keeps, found by key, by column and by last use. The list owns the entries and
// the two indexes point into it; list nodes do not move, so those pointers last until the entry is
// erased. An entry must leave through remove, which updates the indexes and the byte total
// together.
class cell_grid::read_store {
public:
    struct entry;
    typedef std::list<entry>::iterator position;
    struct entry {
        read_key key;
        std::shared_ptr<grid_memo> read;
        // What this entry adds to the store's total; remove takes off exactly this amount, so the
        // two must change together.
        std::size_t bytes = 0;
        // The columns it is listed under, each with its place in that column's list and
        // the offset of its rows there.
        struct listed {
            unsigned column;
            // Added to the read's first_row and last_row to get the rows that matter in this
            // column.
            int rows_below;
            std::size_t place;
        };
        boost::container::small_vector<listed, 1> columns;
        // Its own position in used, which lets find_read and remove reach the list node without a
        // search.
        position self;
    };
    // Hashing and comparing go through the pointer, so a key built by a caller finds the equal key
    // inside an entry.
    struct key_hash {
        std::size_t operator()(read_key const* k) const { return k->hash(); }
    };
    struct key_equal {
        bool operator()(read_key const* a, read_key const* b) const { return *a == *b; }
    };

    std::list<entry> used; // the one used last first
    // The hashes of keys asked for, forgotten all at once past a few thousand.
    std::unordered_set<std::size_t> asked;
    std::unordered_map<read_key const*, entry*, key_hash, key_equal> by_key;
    std::vector<std::vector<entry*>> by_column;
    std::size_t bytes = 0;

    void remove(entry& e) {
        for (auto const& at : e.columns) {
            std::vector<entry*>& list = by_column[at.column];
            // The last entry of the column fills the gap, which avoids shifting the rest, and its
            // recorded place is corrected. Taking a from {a, b, c} gives {c, b}: the size is now
            // 2, so the listing of c with place 2 is the one set to 0.
            entry* const moved = list.back();
            list[at.place] = moved;
            list.pop_back();
            if (moved != &e)
                for (auto& other : moved->columns)
                    if (other.column == at.column && other.place == list.size())
                        other.place = at.place;
        }
        bytes -= e.bytes;
        // The map's key points into the entry, so it must be erased while the entry still exists;
        // after the next line e is gone.
        by_key.erase(&e.key);
        used.erase(e.self);
    }
    void list_under(entry& e, unsigned column, int rows_below) {
        if (column >= max_columns) return;
        // The outer vector grows to the highest column listed so far, which is why drop_reads_at
        // checks its size first.
        if (by_column.size() <= column) by_column.resize(column + 1);
        for (auto const& at : e.columns)
            if (at.column == column && at.rows_below == rows_below) return;
        // The size before the push is the index the entry is about to get.
        e.columns.push_back(entry::listed{column, rows_below, by_column[column].size()});
        by_column[column].push_back(&e);
    }
    // The entry's place in a column's list, among those of the column.
    static entry::listed const* at_column(entry const& e, unsigned column, std::size_t place) {
        // Place must match the index in the column's list exactly: drop_reads_at uses the answer
        // without testing it for null.
        for (auto const& at : e.columns)
            if (at.column == column && at.place == place) return &at;
        return nullptr;
    }
};

std::shared_ptr<grid_memo> cell_grid::find_read(read_key const& key) const {
    if (!reads_) return nullptr;
    auto const found = reads_->by_key.find(&key);
    if (found == reads_->by_key.end()) return nullptr;
    read_store::entry& e = *found->second;
    // Splicing moves the node to the front without copying it, so e.self and the pointers in both
    // indexes stay valid.
    reads_->used.splice(reads_->used.begin(), reads_->used, e.self);
    // A kept read may have grown or shrunk since it was last counted. The difference is unsigned,
    // but a wrapped one still adds up: with a total of 1000, an entry going from 300 to 250 leaves
    // 950.
    std::size_t const now = e.read->held_bytes();
    reads_->bytes += now - e.bytes;
    e.bytes = now;
    return e.read;
}

void cell_grid::keep_read(read_key const& key, std::shared_ptr<grid_memo> read,
                          read_columns const* columns, std::size_t count) const {
    // An overflowed key lacks some of its bytes and could answer for another read, so nothing is
    // kept under it.
    if (key.overflowed) return;
    if (!reads_) reads_.reset(new read_store);
    read_store& store = *reads_;
    // The older read under the key goes first, with its column listings and its bytes, so that the
    // key names one entry.
    if (auto const found = store.by_key.find(&key); found != store.by_key.end())
        store.remove(*found->second);
    store.used.emplace_front();
    read_store::entry& e = store.used.front();
    e.self = store.used.begin();
    e.key = key;
    // The size is asked for before the pointer is moved away on the next line. The sum also
    // charges for the entry itself and some pointers of bookkeeping.
    e.bytes = read->held_bytes() + sizeof(read_store::entry) + 4 * sizeof(void*);
    e.read = std::move(read);
    // Both ends of a column span are included, and list_under drops a repeated column with the
    // same offset.
    for (std::size_t i = 0; i < count; ++i)
        for (unsigned column = columns[i].column1; column <= columns[i].column2; ++column)
            store.list_under(e, column, columns[i].rows_below);
    // The map hashes through the pointer, so e.key must be filled in by now and must not change
    // afterwards.
    store.by_key.emplace(&e.key, &e);
    store.bytes += e.bytes;
    // A megabyte, and as much again as the grid's cells hold.
    std::size_t const budget = (std::size_t(1) << 20) + 64 * value_cell_count();
    // Reads unused for longest go first. The newest stays even if it exceeds the budget by itself.
    // A grid with 10,000 value cells has a budget of 1,048,576 + 640,000 = 1,688,576 bytes.
    while (store.bytes > budget && store.used.size() > 1)
        store.remove(store.used.back());
}

cell_grid::cell_grid() = default;

// Handles may outlive the grid, so they are cut off here and find null instead of a dead pointer.
cell_grid::~cell_grid() {
    detach_handles();
}

std::size_t cell_grid::kept_read_count() const {
    return reads_ ? reads_->used.size() : 0;
}

// Answers false the first time and true on a repeat, recording the key as it asks. Just the hash
// is remembered, so a collision can give true for a new key, and after the set is emptied at 4096
// a known key gives false again.
bool cell_grid::read_asked_before(read_key const& key) const {
    constexpr std::size_t most_asked = 4096;
    if (!reads_) reads_.reset(new read_store);
    std::unordered_set<std::size_t>& asked = reads_->asked;
    if (asked.size() >= most_asked) asked.clear();
    return !asked.insert(key.hash()).second;
}

// The hashes of keys asked for live in the store as well, so they are forgotten with the reads.
void cell_grid::drop_reads() const {
    reads_.reset();
}

// Needs reads_ to exist; the caller checks that.
void cell_grid::drop_reads_at(unsigned column, unsigned row) const {
    if (column >= reads_->by_column.size()) return;
    std::vector<read_store::entry*>& list = reads_->by_column[column];
    for (std::size_t i = 0; i < list.size();) {
        read_store::entry& e = *list[i];
        grid_memo const& read = *e.read;
        // Signed and wide, so a negative offset compares correctly. A read of rows 5 to 9 listed
        // with an offset of 2 covers rows 7 to 11 here, and a change in row 8 drops it.
        long long const shift = read_store::at_column(e, column, i)->rows_below;
        if (read.first_row + shift <= row && row <= read.last_row + shift)
            reads_->remove(e); // the last one takes its place
        else
            ++i;
    }
}

context::~context() = default;

std::string process_directory() {
    return std::filesystem::current_path().string();
}

directory_provider const& context::get_directory_provider() {
    // Made on the first call and shared from then on. It holds the function, not a path fixed at
    // that moment.
    static never_destroyed<directory_provider const> const process(&process_directory);
    return *process;
}

boost::posix_time::ptime system_local_time() {
    // This clock counts in whole seconds, so the time has no fraction.
    return boost::posix_time::second_clock::local_time();
}

local_clock const& context::get_clock() {
    static never_destroyed<local_clock const> const system(&system_local_time);
    return *system;
}

expression* context::get_qualified_name(std::string const&, std::string const&) {
    return nullptr;
}

// Reaches the grid through its cell at column 0, row 0; null if the context gives no such cell.
cell_grid* context::find_grid(std::string const& worksheet) {
    address2* const cell = get_address(0, 0, worksheet);
    return cell ? &cell->get_grid() : nullptr;
}

// ---- address2 ----------------------------------------------------------------------

address2::~address2() = default;

// Each item is a pointer with its link_kind in the low two bits, which relies on the objects being
// aligned to at least 4 bytes. An object at 0x1000 with kind 2 is stored as 0x1002; masking with 3
// gives the kind, and clearing those bits gives the pointer.
struct address2::links : mem_manager<address2::links, 1024> {
    boost::container::small_vector<std::uintptr_t, 3> items; // sorted
};

void address2::add_link(std::uintptr_t l) {
    links* held = get_links();
    if (!held) {
        // The unique_ptr frees the new list if set_links throws; after that the cell owns it until
        // drop_links.
        std::unique_ptr<links> made(new links);
        set_links(made.get());
        held = made.release();
    }
    auto& items = held->items;
    auto const it = std::lower_bound(items.begin(), items.end(), l);
    // A link already there is not added again, so registering twice is undone by one removal.
    if (it == items.end() || *it != l) items.insert(it, l);
}

void address2::remove_link(std::uintptr_t l) {
    links* const held = get_links();
    if (!held) return;
    auto& items = held->items;
    auto const it = std::lower_bound(items.begin(), items.end(), l);
    // A missing link is ignored, which lets owners remove both kinds without knowing which one is
    // set. An emptied list stays allocated for reuse.
    if (it != items.end() && *it == l) items.erase(it);
}

template <class F>
void address2::for_each_link(link_kind kind, F f) const {
    // Walks the live list, so f must not add or remove links of this cell.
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
    // Worked out in 64 bits so that neither end wraps: base 3 moved by -5 gives -2 and is refused,
    // as is a result equal to limit. On failure out is left alone.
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

// Takes the same steps as offset, but answers null where that one throws.
address2* address2::find_offset(int columns, int rows) const {
    unsigned c = 0, r = 0;
    if (!shifted(get_column_index(), columns, max_columns, c) ||
        !shifted(get_row_index(), rows, max_rows, r))
        return nullptr;
    return get_grid().find_cell(c, r);
}

// This cell is the top left corner. The sheet of bottom_right is not looked at; the cells come
// from this cell's grid.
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
    // Ranges reach a cell in two ways, by a link on the cell or by the grid's registry, and both
    // are counted.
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
    // The run-time kind comes last, so the formula's own references are kept.
    leave_owned(owned_at_run_time);
}

// Leaves the owners of the links of the kind and those after it (owned, then run-time owned).
void address2::leave_owned(link_kind from) {
    // Relies on the order of link_kind: the dependent kinds come before owned, and owned before
    // owned_at_run_time.
    links* const held = get_links();
    if (!held) return;
    auto& items = held->items;
    auto const left = [from](std::uintptr_t l) { return (l & 3) >= from; };
    // The owner sets are edited directly, because remove_owner would call back into remove_link
    // and change items during this walk. The links themselves go afterwards in one pass.
    for (std::uintptr_t const l : items)
        if (left(l))
            reinterpret_cast<owned_reference*>(l & ~std::uintptr_t(3))->owners_.erase(this);
    items.erase(std::remove_if(items.begin(), items.end(), left), items.end());
}

void address2::depending_references_must_recalculate() {
    // The cell itself is not invalidated, so its dependents are visited whatever state it is in.
    std::vector<address2*> work{this};
    address2::propagate(work);
}

void address2::mark_companions(std::vector<address2*>&) {}

void address2::must_recalculate() {
    // If invalidate answers false, the walk is not started and the dependents are left as they
    // are.
    if (!invalidate()) return;
    std::vector<address2*> work{this};
    address2::propagate(work);
}

void address2::release_owned() {
    // Covers run-time owned references too, since their kind comes after owned.
    leave_owned(owned);
}

void address2::detach() {
    // The registry is told while the cell still has its links and its position.
    if (range_registry* const registry = get_grid().registry()) registry->address_deleted(this);
    drop_links();
}

void address2::drop_links() {
    std::unique_ptr<links> const l(get_links());
    if (!l) return;
    // The list is taken off the cell before anyone is told, so a reference that unregisters in
    // response finds no list and cannot disturb the walk below.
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
        // Both owned kinds end here: the reference forgets this cell as an owner.
        default:
            static_cast<owned_reference*>(p)->owners_.erase(this);
        }
    }
}

bool address2::operator<(address2 const& o) const {
    // Sheets are ordered by name as plain text, so Sheet10 comes before Sheet2. Within a sheet the
    // column decides before the row: A9 comes before B1.
    std::string const a = get_worksheet_name(), b = o.get_worksheet_name();
    if (a != b) return a < b;
    if (get_column_index() != o.get_column_index())
        return get_column_index() < o.get_column_index();
    return get_row_index() < o.get_row_index();
}

bool address2::operator==(address2 const& o) const {
    // Sheets are compared by name, as in the ordering, and not by grid object. The cheap index
    // tests come first.
    return get_column_index() == o.get_column_index() && get_row_index() == o.get_row_index() &&
           get_worksheet_name() == o.get_worksheet_name();
}

std::string address2::convert_index(unsigned index) {
    std::string letters;
    // Letters have no zero digit, hence the decrement before each division. Index 27 starts as 28:
    // 27 % 26 gives B and leaves 1, then 0 gives A, so the result is AB. The wide type keeps the
    // largest index from wrapping at the + 1.
    unsigned long long n = static_cast<unsigned long long>(index) + 1;
    do {
        --n;
        letters.insert(letters.begin(), static_cast<char>('A' + n % 26));
        n /= 26;
    } while (n != 0);
    return letters;
}

unsigned address2::convert_column(std::string letters) {
    // The reverse of convert_index, for letters in either case: AB gives 1, then 1 * 26 + 2 = 28,
    // and returns 27. An empty string returns the largest unsigned value.
    unsigned long long v = 0;
    for (char ch : letters) {
        v = v * 26 + static_cast<unsigned>(std::toupper(static_cast<unsigned char>(ch)) - 64);
        // Held at the 32-bit limit, so a long run of letters gives a huge index and does not wrap
        // round to a small one.
        if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
    }
    return static_cast<unsigned>(v - 1);
}

// ---- owners ------------------------------------------------------------------------

owned_reference::~owned_reference() {
    // The owners hold tagged pointers to this object, which must be gone before it is.
    forget_owners();
}

void owned_reference::add_owner(address2* cell) {
    // An owner from the last computation owns it from now on as its formula's.
    if (!owners_.insert(cell).second)
        cell->remove_link(address2::link(this, address2::owned_at_run_time));
    // With the run-time link taken off above, the cell holds one link to this object, and
    // release_run_time_owned will no longer drop it.
    cell->add_link(address2::link(this, address2::owned));
}

void owned_reference::add_run_time_owner(address2* cell) {
    // A cell that already owns it keeps the kind it has, so a formula's reference is not turned
    // into a run-time one.
    if (owners_.insert(cell).second)
        cell->add_link(address2::link(this, address2::owned_at_run_time));
}

void owned_reference::remove_owner(address2* cell) {
    if (!owners_.erase(cell)) return;
    // The owner set does not say which kind of link the cell holds, so both are removed; the
    // absent one is ignored.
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
    // The owners are marked first and then share one walk, so dependents they have in common are
    // handled together.
    std::vector<address2*> work;
    for (address2* owner : owners_)
        if (owner->invalidate()) work.push_back(owner);
    address2::propagate(work);
}

void owned_reference::tell_owners_deleted(reference const* self) {
    // An owner replacing its formula may drop this object's owners; walk a copy.
    std::vector<address2*> const all = owners();
    // An owner that has left since the copy was made is skipped without being touched.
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
    // A worklist instead of recursion keeps long chains off the call stack. If B1 reads A1 and C1
    // reads B1, a change starts with A1, which puts B1 on the list, which puts C1 there. A cell
    // whose invalidate answers false is not added by mark_owners, which is what ends a circle of
    // references.
    while (!work.empty()) {
        address2* const cell = work.back();
        work.pop_back();
        // The grid is told of each cell taken from the list, before the cell's dependents are
        // marked.
        cell->get_grid().cell_changed(cell->get_column_index(), cell->get_row_index());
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
            // The vector is reused between cells, so the ranges of the previous one must be
            // cleared out.
            covering.clear();
            unsigned const grid = cell->get_worksheet_id(), column = cell->get_column_index(),
                           row = cell->get_row_index();
            registry->ranges_at(grid, column, row, covering);
            for (static_range2* r : covering)
                mark_owners(*r);
            // Readers known by footprint are put on the same worklist, so their dependents follow
            // in this loop.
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
