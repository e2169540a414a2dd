#include <orvex/expression/range_registry.hpp>
#include <orvex/expression/row_bits.hpp>
#include <orvex/runtime/pooled.hpp>

// Boost 1.74's R-tree includes the deprecated <boost/detail/no_exceptions_support.hpp>, which
// only forwards to the header below and says so at every build: that one is included, and the
// forwarding header marked as read.
#include <boost/core/no_exceptions_support.hpp>
#define BOOST_DETAIL_NO_EXCEPTIONS_SUPPORT_HPP

#include <boost/container_hash/hash.hpp>
#include <boost/geometry/algorithms/covered_by.hpp>
#include <boost/geometry/algorithms/equals.hpp>
#include <boost/geometry/algorithms/intersects.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/geometry/strategies/strategies.hpp>
#include <boost/iterator/function_output_iterator.hpp>
#include <boost/make_shared.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <unordered_map>
#include <vector>

namespace Orvex::Spreadsheet::Expression {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

typedef boost::shared_ptr<single_reference2> ref_ptr;
typedef boost::shared_ptr<static_range2> range_ptr;

// Runs every notice even when one fails; the first failure is raised at the end.
class notices {
public:
    template <class F>
    void run(F&& f) {
        try {
            f();
        } catch (...) {
            if (!first_) first_ = std::current_exception();
        }
    }
    void rethrow() {
        if (first_) std::rethrow_exception(first_);
    }

private:
    std::exception_ptr first_;
};

bool whole_columns(rectangle const& r) {
    return r.row1 == 0 && r.row2 == max_rows - 1;
}
bool whole_rows(rectangle const& r) {
    return r.column1 == 0 && r.column2 == max_columns - 1;
}

// Rectangles with the axes swapped, so that one set of rules serves both directions.
rectangle transposed(rectangle const& r) {
    return {r.row1, r.column1, r.row2, r.column2};
}

// Insertion that shifts cells right: where a rectangle goes. False when it is
// pushed off the sheet.
bool inserted_right(rectangle const& block, rectangle& r, unsigned limit, bool whole) {
    if (whole || !(block.row1 <= r.row1 && r.row2 <= block.row2)) return true;
    unsigned long long const w = block.width();
    unsigned long long c1 = r.column1, c2 = r.column2;
    if (c1 >= block.column1) c1 += w;
    if (c2 >= block.column1) c2 += w;
    if (c1 >= limit) return false;
    r.column1 = static_cast<unsigned>(c1);
    r.column2 = static_cast<unsigned>(c2 >= limit ? limit - 1 : c2);
    return true;
}

// Deletion that shifts cells left: where a rectangle goes. False when it lay
// wholly inside the block. Spans over the whole sheet keep their edges.
bool deleted_left(rectangle const& block, rectangle& r, bool whole_span, bool whole_other) {
    bool const rows_within = block.row1 <= r.row1 && r.row2 <= block.row2;
    bool const columns_within = block.column1 <= r.column1 && r.column2 <= block.column2;
    if (rows_within && columns_within) return false;
    unsigned const w = block.width();
    if (rows_within) {
        if (whole_span) return true;
        unsigned c1 = r.column1, c2 = r.column2;
        if (c1 >= block.column1) c1 = c1 <= block.column2 ? block.column1 : c1 - w;
        if (c2 >= block.column1) c2 = c2 <= block.column2 ? block.column1 - 1 : c2 - w;
        r.column1 = c1;
        r.column2 = c2;
    } else if (columns_within && !whole_other) {
        unsigned r1 = r.row1, r2 = r.row2;
        if (block.row1 <= r1 && r1 <= block.row2) r1 = block.row2 + 1;
        if (block.row1 <= r2 && r2 <= block.row2) r2 = block.row1 - 1;
        r.row1 = r1;
        r.row2 = r2;
    }
    return true;
}

// The cells that a horizontal move touches: the block's rows from its first column on.
rectangle shifted_area(rectangle const& block, unsigned limit) {
    return {block.column1, block.row1, limit - 1, block.row2};
}

// The ranges of one grid by area.
typedef bg::model::point<int, 2, bg::cs::cartesian> area_point;
typedef bg::model::box<area_point> area_box;
typedef std::pair<area_box, static_range2*> area_entry;
typedef bgi::rtree<area_entry, bgi::rstar<16>> area_tree;

area_point point_of(unsigned column, unsigned row) {
    return area_point(static_cast<int>(column), static_cast<int>(row));
}

area_box box_of(rectangle const& r) {
    return area_box(point_of(std::min(r.column1, r.column2), std::min(r.row1, r.row2)),
                    point_of(std::max(r.column1, r.column2), std::max(r.row1, r.row2)));
}

// Areas that formula groups read, each with its owner and the owner's key.
struct footprint {
    footprint_owner* owner;
    unsigned key;
    bool operator==(footprint const& o) const { return owner == o.owner && key == o.key; }
};
typedef std::pair<area_box, footprint> footprint_entry;
typedef bgi::rtree<footprint_entry, bgi::quadratic<16>> footprint_tree;

struct area_index {
    grid_ref grid; // to unhook the registry from a grid that is still there
    area_tree tree;
    footprint_tree footprints;
};

} // namespace

namespace {

// A position of a grid as one number; never zero.
std::uint64_t position_key(unsigned grid, unsigned column, unsigned row) {
    return (static_cast<std::uint64_t>(grid) << 24 | static_cast<std::uint64_t>(column) << 16 |
            row) +
           1;
}

std::uint64_t key_of(single_reference2 const& r) {
    return position_key(r.grid_id(), r.get_column_index(), r.get_row_index());
}

// Registry entries by a key of their position: open addressing with linear
// probing, the key kept beside the entry so that a lookup touches no entry but
// the ones it answers. A key may hold more than one entry (entries that a move
// brought together stay apart, and keys of areas may collide). The table holds no
// count on its entries: each leaves it as it goes.
template <class T>
class entry_table {
public:
    using P = T*;

    std::size_t size() const { return size_; }
    void clear() {
        slots_.clear();
        size_ = 0;
    }

    // The first entry at a key that satisfies a test, or null.
    template <class Test>
    P const* find(std::uint64_t key, Test test) const {
        if (slots_.empty()) return nullptr;
        for (std::size_t i = home(key);; i = (i + 1) & mask()) {
            slot const& s = slots_[i];
            if (s.key == 0) return nullptr;
            if (s.key == key && test(*s.entry)) return &s.entry;
        }
    }
    // The first entry at a key, or null.
    P const* find(std::uint64_t key) const {
        return find(key, [](auto const&) { return true; });
    }
    // Every entry at a key.
    template <class F>
    void for_each_at(std::uint64_t key, F f) const {
        if (slots_.empty()) return;
        for (std::size_t i = home(key);; i = (i + 1) & mask()) {
            slot const& s = slots_[i];
            if (s.key == 0) return;
            if (s.key == key) f(s.entry);
        }
    }
    template <class F>
    void for_each(F f) const {
        for (slot const& s : slots_)
            if (s.key != 0) f(s.entry);
    }

    void insert(std::uint64_t key, P entry) {
        if ((size_ + 1) * 4 > slots_.size() * 3) grow();
        std::size_t i = home(key);
        while (slots_[i].key != 0)
            i = (i + 1) & mask();
        slots_[i].key = key;
        slots_[i].entry = std::move(entry);
        ++size_;
    }
    // Takes one entry out; the entries after it in its run close the gap.
    bool erase(std::uint64_t key, T const* entry) {
        if (slots_.empty()) return false;
        std::size_t i = home(key);
        for (;; i = (i + 1) & mask()) {
            slot const& s = slots_[i];
            if (s.key == 0) return false;
            if (s.key == key && s.entry == entry) break;
        }
        for (std::size_t j = (i + 1) & mask(); slots_[j].key != 0; j = (j + 1) & mask()) {
            std::size_t const k = home(slots_[j].key);
            bool const movable = i <= j ? (k <= i || k > j) : (k <= i && k > j);
            if (!movable) continue;
            slots_[i] = std::move(slots_[j]);
            i = j;
        }
        slots_[i].key = 0;
        slots_[i].entry = nullptr;
        --size_;
        return true;
    }

private:
    struct slot {
        std::uint64_t key = 0;
        P entry = nullptr;
    };
    std::size_t mask() const { return slots_.size() - 1; }
    std::size_t home(std::uint64_t key) const {
        key ^= key >> 33;
        key *= 0xff51afd7ed558ccdull;
        key ^= key >> 33;
        return static_cast<std::size_t>(key) & mask();
    }
    void grow() {
        std::vector<slot> old(slots_.empty() ? 16 : slots_.size() * 2);
        old.swap(slots_);
        size_ = 0;
        for (slot& s : old)
            if (s.key != 0) insert(s.key, std::move(s.entry));
    }
    std::vector<slot> slots_;
    std::size_t size_ = 0;
};

// The key of a range's place; never zero.
std::uint64_t area_key(unsigned grid, rectangle const& area) {
    std::size_t seed = 0;
    boost::hash_combine(seed, area.column1);
    boost::hash_combine(seed, area.row1);
    boost::hash_combine(seed, area.column2);
    boost::hash_combine(seed, area.row2);
    boost::hash_combine(seed, grid);
    return static_cast<std::uint64_t>(seed) | 1;
}

std::uint64_t key_of(static_range2 const& r) {
    return area_key(r.grid_id(), r.area());
}

// Which positions of one grid hold references, in blocks of rows and columns made
// on first use, so that a move finds the references of a rectangle at the cost of
// the blocks it crosses and the entries it meets.
class position_bits {
public:
    void set(unsigned column, unsigned row, bool on) {
        std::unique_ptr<block>& b =
            blocks_[row / block_rows * column_bands + column / block_columns];
        if (!b) {
            if (!on) return;
            b.reset(new block);
        }
        b->set(column % block_columns, row % block_rows, on);
    }
    // Calls f(column, row) for every marked position of a rectangle.
    template <class F>
    void each_in(rectangle const& area, F f) const {
        unsigned const last_column = std::min(area.column2, max_columns - 1);
        unsigned const last_row = std::min(area.row2, max_rows - 1);
        for (unsigned column = area.column1; column <= last_column; ++column)
            for (unsigned band = area.row1 / block_rows; band <= last_row / block_rows; ++band) {
                block const* const b = blocks_[band * column_bands + column / block_columns].get();
                if (!b) continue;
                unsigned const first = band * block_rows;
                b->each(column % block_columns, std::max(area.row1, first) - first,
                        std::min(last_row, first + block_rows - 1) - first,
                        [&](unsigned r) { f(column, first + r); });
            }
    }

private:
    static constexpr unsigned block_columns = 32, block_rows = 2048;
    static constexpr unsigned column_bands = max_columns / block_columns;
    typedef row_bits<block_columns, block_rows> block;
    std::array<std::unique_ptr<block>, column_bands*(max_rows / block_rows)> blocks_;
};

} // namespace

struct range_registry::entries {
    entry_table<single_reference2> references;
    entry_table<static_range2> ranges;
    std::unordered_map<unsigned, area_index> areas;
    std::unordered_map<unsigned, position_bits> ref_areas;

    void place(single_reference2& ref) {
        references.insert(key_of(ref), &ref);
        ref_areas[ref.grid_id()].set(ref.get_column_index(), ref.get_row_index(), true);
        ref.registered_ = true;
    }
    // False when the reference is not registered.
    bool unplace(single_reference2& r) {
        std::uint64_t const key = key_of(r);
        if (!r.registered_ || !references.erase(key, &r)) return false;
        r.registered_ = false;
        if (!references.find(key)) {
            auto const it = ref_areas.find(r.grid_id());
            if (it != ref_areas.end())
                it->second.set(r.get_column_index(), r.get_row_index(), false);
        }
        return true;
    }
    // The references of a grid within a rectangle.
    std::vector<ref_ptr> references_in(unsigned grid, rectangle const& area) const {
        std::vector<ref_ptr> out;
        auto const it = ref_areas.find(grid);
        if (it == ref_areas.end()) return out;
        it->second.each_in(area, [&](unsigned column, unsigned row) {
            references.for_each_at(position_key(grid, column, row), [&](single_reference2* r) {
                out.push_back(r->shared_from_this());
            });
        });
        return out;
    }
};

// What an insertion or deletion does to the entries of one grid, worked out
// before anything changes.
struct range_registry::move {
    struct ref_step {
        ref_ptr ref;
        unsigned column, row;
        bool deleted;
    };
    struct range_step {
        range_ptr range;
        rectangle area;
        bool deleted;
        bool touched; // lies in the shifted cells before or after
    };
    unsigned grid = 0;
    std::vector<ref_step> refs;
    std::vector<range_step> ranges;
    notices failures; // raised once the move is complete
};

range_registry::range_registry(bool suspended) : entries_(new entries), suspended_(suspended) {}

range_registry::~range_registry() {
    cleanup();
}

std::size_t range_registry::reference_count() const {
    return entries_->references.size();
}
std::size_t range_registry::range_count() const {
    return entries_->ranges.size();
}

boost::shared_ptr<single_reference2> range_registry::reg(address2& cell) {
    return reg(cell.get_grid(), cell.get_column_index(), cell.get_row_index());
}

boost::shared_ptr<single_reference2> range_registry::reg(cell_grid& grid, unsigned column,
                                                         unsigned row, bool for_position) {
    if (single_reference2* const* found = entries_->references.find(
            position_key(grid.grid_id(), column, row),
            [&](single_reference2 const& r) { return r.read_for_position_only() == for_position; }))
        return (*found)->shared_from_this();
    ref_ptr const r = make_pooled<single_reference2>(grid, column, row, this);
    if (for_position) r->read_for_position();
    entries_->place(*r);
    return r;
}

boost::shared_ptr<static_range2> range_registry::reg(address2& top_left, address2& bottom_right) {
    return reg(top_left.get_grid(),
               rectangle{top_left.get_column_index(), top_left.get_row_index(),
                         bottom_right.get_column_index(), bottom_right.get_row_index()});
}

boost::shared_ptr<static_range2> range_registry::reg(cell_grid& grid, rectangle const& area,
                                                     bool for_position) {
    unsigned const id = grid.grid_id();
    if (static_range2* const* found =
            entries_->ranges.find(area_key(id, area), [&](static_range2 const& r) {
                return r.grid_id() == id && r.area() == area &&
                       r.read_for_position_only() == for_position;
            }))
        return (*found)->shared_from_this();
    range_ptr const r = make_pooled<static_range2>(grid, area, this, !suspended_);
    if (for_position) r->read_for_position();
    enter(*r);
    return r;
}

// The areas of a grid, made on first use: the grid finds the registry from then on.
void range_registry::claim_grid(cell_grid* grid, unsigned id) {
    area_index& a = entries_->areas[id];
    if (!a.grid && grid) {
        a.grid = grid_ref(*grid);
        grid->registry_ = this;
    }
}

void range_registry::index_range(static_range2& r) {
    claim_grid(r.grid(), r.grid_id());
    entries_->areas[r.grid_id()].tree.insert(area_entry(box_of(r.area()), &r));
}

void range_registry::add_footprint(cell_grid& grid, rectangle const& area, footprint_owner* owner,
                                   unsigned key) {
    claim_grid(&grid, grid.grid_id());
    entries_->areas[grid.grid_id()].footprints.insert(
        footprint_entry(box_of(area), footprint{owner, key}));
}

void range_registry::remove_footprint(unsigned grid, rectangle const& area, footprint_owner* owner,
                                      unsigned key) {
    auto const it = entries_->areas.find(grid);
    if (it != entries_->areas.end())
        it->second.footprints.remove(footprint_entry(box_of(area), footprint{owner, key}));
}

void range_registry::mark_footprint_readers(unsigned grid, unsigned column, unsigned row,
                                            std::vector<address2*>& work) const {
    auto const it = entries_->areas.find(grid);
    if (it == entries_->areas.end() || it->second.footprints.empty()) return;
    area_point const p = point_of(column, row);
    footprint_tree const& tree = it->second.footprints;
    // A query that hands each hit to a function keeps no iterator state on the heap.
    tree.query(bgi::intersects(area_box(p, p)),
               boost::make_function_output_iterator([&](footprint_entry const& e) {
                   e.second.owner->mark_readers(e.second.key, column, row, work);
               }));
}

void range_registry::unindex_range(static_range2& r) {
    auto const it = entries_->areas.find(r.grid_id());
    if (it != entries_->areas.end()) it->second.tree.remove(area_entry(box_of(r.area()), &r));
}

void range_registry::covering(unsigned grid, unsigned column, unsigned row,
                              std::vector<static_range2*>& out) const {
    auto const it = entries_->areas.find(grid);
    if (it == entries_->areas.end()) return;
    area_tree const& tree = it->second.tree;
    area_point const p = point_of(column, row);
    tree.query(bgi::intersects(area_box(p, p)),
               boost::make_function_output_iterator(
                   [&out](area_entry const& e) { out.push_back(e.second); }));
}

void range_registry::ranges_at(unsigned grid, unsigned column, unsigned row,
                               std::vector<static_range2*>& out) const {
    if (!suspended_) covering(grid, column, row, out);
}

void range_registry::ranges_over(unsigned grid, rectangle const& area,
                                 std::vector<range_ptr>& out) const {
    auto const it = entries_->areas.find(grid);
    if (it == entries_->areas.end()) return;
    area_tree const& tree = it->second.tree;
    for (auto q = tree.qbegin(bgi::intersects(box_of(area))); q != tree.qend(); ++q)
        out.push_back(q->second->shared_from_this());
}

// Ranges collect their cells when first used; one used while suspended missed
// the cells created meanwhile and collects again.
void range_registry::refresh_static_ranges() {
    suspended_ = false;
    entries_->ranges.for_each([](static_range2* r) { r->unlist(); });
    entries_->references.for_each([](single_reference2* r) { r->attach(); });
}

void range_registry::unreg(boost::shared_ptr<single_reference2> const& r) {
    if (r) entries_->unplace(*r);
}

void range_registry::unreg(boost::shared_ptr<static_range2> const& r) {
    if (r) leave(*r);
}

void range_registry::enter(static_range2& r) {
    entries_->ranges.insert(key_of(r), &r);
    index_range(r);
    r.registered_ = true;
}

bool range_registry::leave(static_range2& r) {
    if (!r.registered_ || !entries_->ranges.erase(key_of(r), &r)) return false;
    r.registered_ = false;
    unindex_range(r);
    return true;
}

void range_registry::gone(single_reference2& r) {
    entries_->unplace(r);
}

void range_registry::gone(static_range2& r) {
    leave(r);
}

void range_registry::list_in_ranges(address2* cell) const {
    std::vector<static_range2*> found;
    covering(cell->get_worksheet_id(), cell->get_column_index(), cell->get_row_index(), found);
    for (static_range2* r : found)
        r->add_address_to_range(cell);
}

// Ranges that listed the cell (even one used while suspended) let it go.
void range_registry::unlist_from_ranges(address2* cell) const {
    std::vector<static_range2*> found;
    covering(cell->get_worksheet_id(), cell->get_column_index(), cell->get_row_index(), found);
    for (static_range2* r : found)
        r->remove_address_from_range(cell);
}

void range_registry::address_created(address2* cell) {
    if (suspended_) return;
    unsigned const grid = cell->get_worksheet_id();
    entries_->references.for_each_at(
        position_key(grid, cell->get_column_index(), cell->get_row_index()),
        [](single_reference2* r) { r->attach(); });
    if (cell->get_grid().holds_value(*cell)) list_in_ranges(cell);
}

void range_registry::address_filled(address2* cell) {
    if (!suspended_) list_in_ranges(cell);
}

void range_registry::address_emptied(address2* cell) {
    unlist_from_ranges(cell);
}

// The references at the position let the cell go, those made while suspended too: each took
// its cell as it was made.
void range_registry::address_deleted(address2* cell) {
    unlist_from_ranges(cell);
    unsigned const grid = cell->get_worksheet_id();
    entries_->references.for_each_at(
        position_key(grid, cell->get_column_index(), cell->get_row_index()),
        [cell](single_reference2* r) {
            if (r->cell_ == cell) r->detach_cell();
        });
}

void range_registry::grid_removed(cell_grid& grid) {
    unsigned const id = grid.grid_id();
    notices n;
    rectangle const sheet{0, 0, max_columns - 1, max_rows - 1};
    for (ref_ptr const& r : entries_->references_in(id, sheet)) {
        n.run([&] { r->tell_owners_deleted(r.get()); });
        entries_->unplace(*r);
        r->cleanup();
    }
    std::vector<range_ptr> ranges;
    ranges_over(id, sheet, ranges);
    for (range_ptr const& r : ranges) {
        n.run([&] { r->tell_owners_deleted(r.get()); });
        leave(*r);
        r->cleanup();
    }
    entries_->areas.erase(id);
    entries_->ref_areas.erase(id);
    if (grid.registry_ == this) grid.registry_ = nullptr;
    n.rethrow();
}

// The entries stay with their holders, #REF!, and go without telling the registry.
void range_registry::cleanup() {
    entries_->ranges.for_each([](static_range2* r) {
        r->registered_ = false;
        r->forget_owners();
        r->cleanup();
    });
    entries_->references.for_each([](single_reference2* r) {
        r->registered_ = false;
        r->forget_owners();
        r->cleanup();
    });
    entries_->ranges.clear();
    entries_->references.clear();
    for (auto& a : entries_->areas)
        if (cell_grid* const g = a.second.grid.get())
            if (g->registry_ == this) g->registry_ = nullptr;
    entries_->areas.clear();
    entries_->ref_areas.clear();
}

// ---- the move protocol ------------------------------------------------------------------

void range_registry::begin_move(
    cell_grid& grid, rectangle const& b, bool transpose, unsigned limit,
    std::function<bool(unsigned c, unsigned& to)> const& reference_to,
    std::function<bool(static_range2 const&, rectangle& area)> const& range_to) {
    rectangle const area = shifted_area(b, limit);
    std::unique_ptr<move> m(new move);
    m->grid = grid.grid_id();
    for (ref_ptr const& r : entries_->references_in(m->grid, transpose ? transposed(area) : area)) {
        unsigned const c = transpose ? r->get_row_index() : r->get_column_index();
        unsigned const rw = transpose ? r->get_column_index() : r->get_row_index();
        if (!area.contains(c, rw)) continue;
        unsigned to = c;
        move::ref_step step{r, r->get_column_index(), r->get_row_index(), !reference_to(c, to)};
        if (!step.deleted) (transpose ? step.row : step.column) = to;
        m->refs.push_back(step);
    }
    std::vector<range_ptr> candidates;
    ranges_over(m->grid, transpose ? transposed(area) : area, candidates);
    for (range_ptr const& r : candidates) {
        rectangle const before = transpose ? transposed(r->area()) : r->area();
        rectangle after = before;
        bool const kept = range_to(*r, after);
        bool const touched = before.intersects(area) || (kept && after.intersects(area));
        if (!touched && kept && after == before) continue;
        m->ranges.push_back({r, transpose ? transposed(after) : after, !kept, touched});
    }
    pending_ = std::move(m);
    apply(*pending_);
}

void range_registry::begin_insertion(cell_grid& grid, rectangle const& block,
                                     static_range2::insert_shift_direction direction) {
    bool const down = direction == static_range2::shift_down;
    unsigned const limit = down ? max_rows : max_columns;
    rectangle const b = down ? transposed(block) : block;
    begin_move(
        grid, b, down, limit,
        [&](unsigned c, unsigned& to) {
            unsigned long long const moved = c + static_cast<unsigned long long>(b.width());
            if (moved >= limit) return false;
            to = static_cast<unsigned>(moved);
            return true;
        },
        [&](static_range2 const& r, rectangle& area) {
            return inserted_right(b, area, limit,
                                  down ? whole_columns(r.area()) : whole_rows(r.area()));
        });
}

void range_registry::end_insertion(cell_grid&, rectangle const&,
                                   static_range2::insert_shift_direction) {
    finish();
}

void range_registry::begin_deletion(cell_grid& grid, rectangle const& block,
                                    static_range2::delete_shift_direction direction) {
    bool const up = direction == static_range2::shift_up;
    rectangle const b = up ? transposed(block) : block;
    begin_move(
        grid, b, up, up ? max_rows : max_columns,
        [&](unsigned c, unsigned& to) {
            if (c <= b.column2) return false;
            to = c - b.width();
            return true;
        },
        [&](static_range2 const& r, rectangle& area) {
            return deleted_left(b, area, up ? whole_columns(r.area()) : whole_rows(r.area()),
                                up ? whole_rows(r.area()) : whole_columns(r.area()));
        });
}

void range_registry::end_deletion(cell_grid&, rectangle const&,
                                  static_range2::delete_shift_direction) {
    finish();
}

// Before the cells move: entries that lose their cells tell their owners and
// leave; the others take their new positions and keys. A failing owner does not
// stop the move: its exception is raised when the move is complete.
void range_registry::apply(move& m) {
    notices& n = m.failures;
    for (auto& step : m.refs)
        if (step.deleted) n.run([&] { step.ref->tell_owners_deleted(step.ref.get()); });
    for (auto& step : m.ranges)
        if (step.deleted) n.run([&] { step.range->tell_owners_deleted(step.range.get()); });

    for (auto& step : m.refs) {
        if (!entries_->unplace(*step.ref)) continue;
        if (step.deleted) {
            step.ref->cleanup();
        } else {
            step.ref->column_ = step.column;
            step.ref->row_ = step.row;
            entries_->place(*step.ref);
        }
    }
    for (auto& step : m.ranges) {
        if (!leave(*step.range)) continue;
        if (step.deleted) {
            step.range->cleanup();
        } else {
            // Cells move under it: it collects them again when next used.
            step.range->unlist();
            step.range->area_ = step.area;
            enter(*step.range);
        }
    }
}

// After the cells moved: references find their cells, ranges collect theirs, and
// the owners of whatever moved or lies in the moved cells compute again.
void range_registry::finish() {
    std::unique_ptr<move> const pending(std::move(pending_));
    if (!pending) return;
    move& m = *pending;
    notices& n = m.failures;
    for (auto& step : m.refs) {
        if (step.deleted) continue;
        step.ref->attach();
        n.run([&] { step.ref->recalculate(); });
    }
    for (auto& step : m.ranges) {
        if (step.deleted) continue;
        if (step.touched) n.run([&] { step.range->recalculate(); });
    }
    n.rethrow();
}

} // namespace Orvex::Spreadsheet::Expression
