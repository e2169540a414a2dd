// How the value model sees cells: grids of cells, cell addresses and the
// evaluation context. The kernel implements all three.
#pragma once

#include <orvex/expression/carray.hpp>
#include <orvex/expression/expression.hpp>

#include <boost/container/flat_set.hpp>
#include <boost/container/small_vector.hpp>
#include <boost/date_time/posix_time/ptime.hpp>
#include <boost/operators.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace Orvex::Spreadsheet::Expression {

class reference;
class single_reference2;
class static_range2;
class owned_reference;
class precedent_list;
class cell_grid;
class range_registry;

// The size of every worksheet.
constexpr unsigned max_columns = 256;
constexpr unsigned max_rows = 65536;

// A rectangle of cell positions on one grid, inclusive.
struct rectangle {
    unsigned column1 = 0, row1 = 0, column2 = 0, row2 = 0;

    unsigned width() const { return column2 - column1 + 1; }
    unsigned height() const { return row2 - row1 + 1; }
    bool contains(unsigned column, unsigned row) const {
        return column1 <= column && column <= column2 && row1 <= row && row <= row2;
    }
    bool intersects(rectangle const& o) const {
        return column1 <= o.column2 && o.column1 <= column2 && row1 <= o.row2 && o.row1 <= row2;
    }
    bool contains(rectangle const& o) const {
        return column1 <= o.column1 && o.column2 <= column2 && row1 <= o.row1 && o.row2 <= row2;
    }
    bool operator==(rectangle const& o) const {
        return column1 == o.column1 && row1 == o.row1 && column2 == o.column2 && row2 == o.row2;
    }
    bool operator!=(rectangle const& o) const { return !(*this == o); }
};

// The most elements a computed array may hold (a sixteenth of a sheet's cells): a larger
// one is #VALUE!, so that computing over a whole sheet costs no more than it may.
constexpr unsigned long long largest_computed_array =
    static_cast<unsigned long long>(max_columns) * max_rows / 16;

// A counted handle on a grid that outlives it: once the grid is gone the handle
// answers null, so references into a deleted worksheet never touch it.
class grid_ref {
public:
    grid_ref() = default;
    explicit grid_ref(cell_grid const& grid);
    grid_ref(grid_ref const& o) : node_(o.node_) { acquire(); }
    grid_ref& operator=(grid_ref const& o);
    ~grid_ref() { release(); }

    cell_grid* get() const { return node_ ? node_->grid : nullptr; }
    explicit operator bool() const { return get() != nullptr; }

private:
    friend class cell_grid;
    struct node {
        cell_grid* grid;
        std::size_t count;
    };
    void acquire() {
        if (node_) ++node_->count;
    }
    void release();
    node* node_ = nullptr;
};

// Something derived from a grid's cells that is kept with the grid.
class grid_memo {
public:
    virtual ~grid_memo();
    // What it holds, about: kept reads are bounded by what they hold together.
    virtual std::size_t held_bytes() const { return sizeof(grid_memo); }

    // The rows a kept read took its cells from (cell_grid::keep_read): a change of a cell
    // there, in the columns it was kept over, drops it.
    unsigned first_row = 0;
    unsigned last_row = 0;
};

// Columns a kept read took cells of: from the read's rows (grid_memo's first_row to
// last_row), moved by `rows_below` (a range beside, read at an offset).
struct read_columns {
    unsigned column1 = 0, column2 = 0;
    int rows_below = 0;
};

// What names a kept read (cell_grid::find_read): its kind (the address of something static
// of the reader's own: a text literal naming it serves), the rectangle it reads and what else
// it depends on, as up to 72 bytes compared as they are. Built in place, without allocation.
struct read_key {
    static constexpr std::size_t most_bytes = 72;

    read_key() = default;
    read_key(void const* kind_of) : kind(kind_of) {}

    // Appends plain data to what the read depends on; false when it does not fit (the
    // read is then not kept).
    bool add(void const* data, std::size_t n);
    template <class T>
    bool add(T const& value) {
        static_assert(std::is_trivially_copyable_v<T>, "a key holds plain data");
        return add(&value, sizeof value);
    }

    bool operator==(read_key const& o) const;
    std::size_t hash() const;

    void const* kind = nullptr;
    std::uint32_t size = 0;
    bool overflowed = false;
    alignas(std::uint64_t) unsigned char bytes[most_bytes] = {};
};

// A worksheet's cells, as references and ranges reach them by position.
class cell_grid {
public:
    cell_grid();
    cell_grid(cell_grid const&) = delete;
    cell_grid& operator=(cell_grid const&) = delete;
    virtual ~cell_grid();

    virtual std::string const& grid_name() const = 0;
    // Serial id, unique within the process.
    virtual unsigned grid_id() const = 0;
    // The cell at a position, or null when none exists; never creates one.
    virtual address2* find_cell(unsigned column, unsigned row) const = 0;
    // The cell at a position, created when missing; std::out_of_range off the sheet.
    virtual address2* get_cell(unsigned column, unsigned row) = 0;
    // The existing cells of a rectangle, by row then column, or by column then row.
    // One column or one row costs the cells it holds.
    virtual boost::carray<address2*> get_cells(unsigned column1, unsigned row1, unsigned column2,
                                               unsigned row2, bool by_row) const = 0;
    // The same cells, added to out: a grid that lists them itself (by default they
    // come through get_cells) fills a caller's buffer without a list of its own.
    virtual void append_cells(unsigned column1, unsigned row1, unsigned column2, unsigned row2,
                              bool by_row, std::vector<address2*>& out) const;
    // The cells of a rectangle that hold a value or a formula, in the same orders: what
    // a range lists and a walk over its values visits. A grid that tells the cells
    // without one apart (empty, or a style only) leaves them out, at the cost of the
    // cells listed, and tells its registry when a cell gains or loses its value
    // (range_registry::address_filled and address_emptied); by default every existing
    // cell is listed.
    virtual void append_value_cells(unsigned column1, unsigned row1, unsigned column2,
                                    unsigned row2, bool by_row, std::vector<address2*>& out) const;
    boost::carray<address2*> get_value_cells(unsigned column1, unsigned row1, unsigned column2,
                                             unsigned row2, bool by_row) const;
    // Whether a cell of the grid is one that append_value_cells lists.
    virtual bool holds_value(address2 const&) const { return true; }
    // Appends the existing cells of a rectangle that may hold a formula, by row then
    // column: what an evaluation must look at before computing a formula that reads
    // the rectangle. A grid that keeps an index of its formula cells lists those
    // alone, at the cost of the rectangle's columns and the cells listed; any other
    // lists every existing cell.
    virtual void get_formula_cells(unsigned column1, unsigned row1, unsigned column2, unsigned row2,
                                   std::vector<address2*>& out) const;
    // Those of get_formula_cells that may wait to compute: a grid that knows which of its
    // formula cells are clean may leave them out. Any other lists them all.
    virtual void get_dirty_formula_cells(unsigned column1, unsigned row1, unsigned column2,
                                         unsigned row2, std::vector<address2*>& out) const {
        get_formula_cells(column1, row1, column2, row2, out);
    }

    // Grows whenever cells are created, moved or removed, or gain or lose their value:
    // ranges that no registry keeps current collect their cells again when it changed.
    std::uint64_t layout_version() const { return layout_version_; }

    // The registry whose ranges cover parts of this grid, or null while none does.
    range_registry* registry() const { return registry_; }

    // Grows whenever a cell is created, moved, removed, written or marked to
    // compute again: what was derived from the cells' values before is stale.
    std::uint64_t values_version() const { return values_version_; }
    // Any value may have changed: every kept read goes too.
    void values_changed() {
        ++values_version_;
        if (reads_) drop_reads();
    }

    // What readers derive from the cells and keep with the grid (a lookup index),
    // under a key: null when none is kept or the values changed since it was made.
    std::shared_ptr<grid_memo> memo(std::string const& key) const;
    // Keeps a memo made from the values of `version`; a few are kept, the oldest
    // goes first.
    void keep_memo(std::string const& key, std::shared_ptr<grid_memo> memo,
                   std::uint64_t version) const;

    // Reads of the grid's cells kept for the next read of the same key (see kept_read in
    // collectors.hpp). A kept read is dropped by a change of a cell it took (its memo's rows
    // first_row to last_row, in the columns it was kept over), by any change of the grid's
    // layout, and when the reads kept together hold more than the grid's data warrants: the
    // one used longest ago goes first.
    //
    // The read kept under the key, or null; marks it as just used.
    std::shared_ptr<grid_memo> find_read(read_key const& key) const;
    // Keeps a read over the columns `columns`, under the key, replacing any kept there.
    void keep_read(read_key const& key, std::shared_ptr<grid_memo> read,
                   read_columns const* columns, std::size_t count) const;
    // How many reads are kept (for tests).
    std::size_t kept_read_count() const;
    // Whether a read of the key was asked for before, noting it: a key asked for once (a
    // window that moves with its formula) is read plainly and costs nothing to keep. Keys
    // are noted by their hash, so a collision only keeps a read sooner.
    bool read_asked_before(read_key const& key) const;

    // A cell's value changed, or it is marked to compute again: the reads that took it go.
    void cell_changed(unsigned column, unsigned row) {
        ++values_version_;
        if (reads_) drop_reads_at(column, row);
    }

protected:
    void layout_changed() {
        ++layout_version_;
        ++values_version_;
        if (reads_) drop_reads();
    }
    // A cell was created or removed at a position, or gained or lost its value: the reads
    // that took the position go, the others stay.
    void layout_changed_at(unsigned column, unsigned row) {
        ++layout_version_;
        cell_changed(column, row);
    }
    // The number of cells with a value the grid holds, about: kept reads may hold in
    // proportion. None by default.
    virtual std::size_t value_cell_count() const { return 0; }
    // Handles answer null from now on; a grid calls it when it starts to go away.
    void detach_handles();

private:
    friend class grid_ref;
    friend class range_registry;
    mutable grid_ref::node* handle_ = nullptr;
    range_registry* registry_ = nullptr;
    std::uint64_t layout_version_ = 0;
    std::uint64_t values_version_ = 0;
    struct kept_memo {
        std::string key;
        std::uint64_t version;
        std::shared_ptr<grid_memo> memo;
    };
    mutable std::vector<kept_memo> memos_;
    class read_store;
    void drop_reads() const;
    void drop_reads_at(unsigned column, unsigned row) const;
    mutable std::unique_ptr<read_store> reads_;
};

// A cell as references and ranges see it. Besides its position and content it
// keeps the references registered on it (told when it changes), the ranges made
// outside a registry that listed it, and the references and ranges its formula
// owns. The ranges of a registry find the cell through the registry's area index
// instead. A cell that goes away detaches itself from all of them.
class address2 : public boost::totally_ordered<address2> {
public:
    address2() = default;
    // Links belong to one cell object: copies start without any.
    address2(address2 const&) {}
    address2& operator=(address2 const&) { return *this; }
    virtual ~address2();

    virtual unsigned get_column_index() const = 0;
    virtual unsigned get_row_index() const = 0;
    virtual cell_grid& get_grid() const = 0;
    std::string get_worksheet_name() const;
    unsigned get_worksheet_id() const;

    // The content slot.
    virtual expression_ptr* ptr() = 0;
    virtual expression_ptr const* c_ptr() const = 0;
    // The content evaluated with the cell itself as context.
    virtual expression const& get_value() = 0;
    // The content evaluated in another context.
    virtual expression const& get_value(context&) = 0;

    // The cell at a distance on the same grid, created when missing.
    address2* offset(int columns, int rows);
    // The cell at a distance, or null when none exists there.
    address2* find_offset(int columns, int rows) const;
    // The cell at a position of a named worksheet of the same workbook, created when missing.
    virtual address2* get_address(unsigned column, unsigned row, std::string const& worksheet) = 0;
    // The existing cells from this cell (top-left) to the bottom-right one.
    boost::carray<address2*> get_addresses(address2 const& bottom_right, bool by_row) const;

    // Marks the cell's formula to compute again; true when it was not marked yet.
    // The cell must not tell its dependents itself: the caller walks them.
    virtual bool invalidate() = 0;
    // A reference of this cell's formula lost its target: the cell replaces it by #REF!.
    virtual void reference_deleted(reference const*) = 0;

    // Marks this cell and every cell that depends on it, without recursion.
    void must_recalculate();
    // The cell was marked or changed: marks the cells that show the same computation
    // (the other cells of an array formula) and appends those newly marked to the
    // worklist. None by default.
    virtual void mark_companions(std::vector<address2*>& work);

    void reg_ref(single_reference2*);
    void unreg_ref(single_reference2*);
    void reg_rng(static_range2*);
    void unreg_rng(static_range2*);

    bool operator<(address2 const&) const;
    bool operator==(address2 const&) const;

    static std::string convert_index(unsigned index);
    static unsigned convert_column(std::string letters);

    // Dependents registered on this cell (for tests and diagnostics).
    std::size_t dependent_reference_count() const;
    std::size_t dependent_range_count() const;
    std::size_t owned_count() const;
    // The existing cells that the references and ranges this cell's formula owns
    // point at and that may hold a formula: what must compute before it.
    void precedents(precedent_list& out) const;
    // Leaves the owners of the ranges that its formula's last computation built and
    // owned (owned_reference::add_run_time_owner); a computation about to start owns
    // those it builds anew.
    void release_run_time_owned();

protected:
    // Tells every dependent that the cell has changed.
    void depending_references_must_recalculate();
    // Leaves the owners of every reference and range this cell's formula held;
    // the cell calls it when its formula is replaced.
    void release_owned();
    // Forgets every link and leaves the registry's ranges; a cell calls it when it
    // goes away. Nothing points at the cell afterwards.
    void detach();

public:
    // A cell's links (defined where address2 is): made on its first link, gone with the cell.
    struct links;

protected:
    // Where the cell keeps its links: null until set_links gives it some. address2 makes
    // and deletes them; the cell only holds the pointer, wherever it likes (most cells of a
    // large sheet have none). Setting null never throws.
    virtual links* get_links() const = 0;
    virtual void set_links(links* l) = 0;

private:
    friend class owned_reference;
    friend class range_registry;
    void drop_links();
    // Every link of the cell in one sorted list, the kind in the low bits of each
    // pointer: most cells hold a few and need no allocation of their own.
    enum link_kind : std::uintptr_t {
        dependent_reference = 0,
        dependent_range = 1,
        owned = 2,
        owned_at_run_time = 3
    };
    static std::uintptr_t link(void const* p, link_kind kind) {
        return reinterpret_cast<std::uintptr_t>(p) | kind;
    }
    void leave_owned(link_kind from);
    void add_link(std::uintptr_t l);
    void remove_link(std::uintptr_t l);
    std::size_t count_links(link_kind kind) const;
    template <class F>
    void for_each_link(link_kind kind, F f) const;
    static void propagate(std::vector<address2*>& work);
};

// Answers INFO("directory") with a directory's text; throws when it cannot. An
// empty provider answers nothing.
typedef std::function<std::string()> directory_provider;

// The process's current working directory.
std::string process_directory();

// Answers NOW and TODAY with the local date and time; throws when it cannot. An
// empty clock answers nothing.
typedef std::function<boost::posix_time::ptime()> local_clock;

// The system's local date and time, to the second.
boost::posix_time::ptime system_local_time();

// The cell in whose name an expression is evaluated.
class context {
public:
    context() = default;
    context(context const&) {}
    virtual ~context();

    virtual address2& get_current_address() = 0;
    // The cell at a position of a named worksheet, created when missing.
    virtual address2* get_address(unsigned column, unsigned row, std::string const& worksheet) = 0;
    // The expression a defined name stands for, or null.
    virtual expression* get_name(std::string const& text) = 0;
    // The expression a name qualified by a worksheet stands for ("Sheet2!MyRange"): the
    // worksheet's own name (the sheet "": the workbook's), or null. None by default.
    virtual expression* get_qualified_name(std::string const& worksheet, std::string const& text);
    // What INFO("directory") asks: the host's provider; the process's working
    // directory unless a host set one.
    virtual directory_provider const& get_directory_provider();
    // What NOW and TODAY read: the host's clock; the system's local time unless a
    // host set one.
    virtual local_clock const& get_clock();
    // The grid of a named worksheet of the same workbook, or null when there is
    // none; creates no cell where the context knows its workbook's sheets.
    virtual cell_grid* find_grid(std::string const& worksheet);
    // The registry of the references and ranges of the workbook's formulas, or null (none
    // by default).
    virtual range_registry* get_registry() { return nullptr; }
    // A reference's SpreadsheetML text has just been added to out: its position from
    // begin to out's end, after any sheet name. A printer that follows where each
    // reference lands listens.
    virtual void reference_written(expression const& /*reference*/, std::string const& /*out*/,
                                   std::size_t /*begin*/) {}

    // Whether what was computed in this context since the mark was last cleared took a
    // cell of a range as the context cell's row or column crosses it: moving the cell
    // changes what it computes.
    bool crossed_a_range() const { return crossed_; }
    void set_crossed_a_range(bool crossed) { crossed_ = crossed; }

private:
    bool crossed_ = false;
};

// What a formula reads that may have to compute before it: cells, and areas of grids. A
// list that keeps areas holds each area of more than `listed_cells` cells once, however
// many cells it covers, for a walk that takes an area many formulas read once; any other
// area it holds as the area's formula cells that may wait to compute
// (cell_grid::get_dirty_formula_cells), as a list that keeps no areas holds every area: a
// small area costs little to look at again for each formula that reads it, and a walk takes
// no step of its own for it (a moving window filled down reads as many areas as it has
// members).
class precedent_list {
public:
    struct area {
        cell_grid const* grid;
        rectangle where;
    };
    static constexpr unsigned long long listed_cells = 256;

    explicit precedent_list(bool keep_areas) : keep_areas_(keep_areas) {}

    void add(address2* cell) { cells_.push_back(cell); }
    void add(cell_grid const& grid, rectangle const& where) {
        if (keep_areas_ &&
            static_cast<unsigned long long>(where.width()) * where.height() > listed_cells)
            areas_.push_back(area{&grid, where});
        else
            grid.get_dirty_formula_cells(where.column1, where.row1, where.column2, where.row2,
                                         cells_);
    }
    void clear() {
        cells_.clear();
        areas_.clear();
    }
    std::vector<address2*> const& cells() const { return cells_; }
    std::vector<area> const& areas() const { return areas_; }

private:
    std::vector<address2*> cells_;
    std::vector<area> areas_;
    bool keep_areas_;
};

// A reference or range that cell formulas own: the owners are told when it
// changes. Owners and owned keep links both ways, so either may go first.
class owned_reference {
public:
    owned_reference() = default;
    // Owners are not copied: a copy is told of nothing.
    owned_reference(owned_reference const&) {}
    owned_reference& operator=(owned_reference const&) { return *this; }

    void add_owner(address2* cell);
    // The cell's formula computed this reference or range (the range operator over
    // references that only evaluation knows): it owns it until it computes again.
    // Nothing changes where the cell owns it already.
    void add_run_time_owner(address2* cell);
    void remove_owner(address2* cell);
    // Marks every owner, and whatever depends on them, to compute again.
    void recalculate();
    std::vector<address2*> owners() const;
    std::size_t owner_count() const { return owners_.size(); }

    // The existing cells this reference or range covers that may hold a formula
    // (see cell_grid::get_formula_cells), or its area.
    virtual void collect_cells(precedent_list& out) const = 0;

protected:
    virtual ~owned_reference();
    // Each owner replaces this reference in its formula by #REF!.
    void tell_owners_deleted(reference const* self);

private:
    friend class address2;
    friend class range_registry;
    // Parts from every owner without telling it (the registry, closing in bulk).
    void forget_owners();
    // Most references have one owner: it is kept in place.
    boost::container::flat_set<address2*, std::less<address2*>,
                               boost::container::small_vector<address2*, 1>>
        owners_;
};

// Writes a sheet name for A1 formula text: quoted, with apostrophes doubled, when
// it could not be read back bare.
std::string sheet_prefix_a1(std::string const& sheet);
// Writes a sheet name for R1C1 formula text, quoted as A1 text quotes it.
std::string sheet_prefix_r1c1(std::string const& sheet);

} // namespace Orvex::Spreadsheet::Expression
