// The registry of the references and ranges of one workbook's cell formulas.
#pragma once

#include <orvex/expression/reference.hpp>

#include <functional>
#include <memory>
#include <vector>

namespace Orvex::Spreadsheet::Expression {

// Reads cells through areas that the registry indexes for it (a formula shared by
// a block of cells): told when a cell inside one of them changes.
class footprint_owner {
public:
    // The cell at the position, inside the area kept under `key`, changed: marks the
    // readers that must compute again (address2::invalidate) and appends those newly
    // marked to the worklist.
    virtual void mark_readers(unsigned key, unsigned column, unsigned row,
                              std::vector<address2*>& work) = 0;

protected:
    ~footprint_owner() = default;
};

// Creates and shares the references and ranges of cell formulas, keeps them
// keyed by position and worksheet while something holds them (an entry leaves
// as its last holder lets go of it: the formulas and names that named it), feeds ranges the cells
// created inside them, and moves them when cells are inserted or deleted. Ranges are indexed by
// area per worksheet: a cell finds the ranges that cover it at the cost of a lookup, never by a
// walk over the sheet's ranges or a list of its own. While suspended (from construction until
// refresh_static_ranges) ranges do not collect their cells.
class range_registry {
public:
    explicit range_registry(bool suspended = true);
    range_registry(range_registry const&) = delete;
    range_registry& operator=(range_registry const&) = delete;
    virtual ~range_registry();

    // The shared reference to a position; created when none is registered there.
    // Those read for their position only (`for_position`) are shared apart.
    virtual boost::shared_ptr<single_reference2> reg(address2& cell);
    boost::shared_ptr<single_reference2> reg(cell_grid& grid, unsigned column, unsigned row,
                                             bool for_position = false);
    // The shared range over a rectangle.
    virtual boost::shared_ptr<static_range2> reg(address2& top_left, address2& bottom_right);
    boost::shared_ptr<static_range2> reg(cell_grid& grid, rectangle const& area,
                                         bool for_position = false);

    // Ends the suspension; every range collects its cells, every reference finds its cell.
    virtual void refresh_static_ranges();
    bool suspended() const { return suspended_; }

    // Takes an entry out before its holders let go: a later `reg` makes another.
    virtual void unreg(boost::shared_ptr<single_reference2> const&);
    virtual void unreg(boost::shared_ptr<static_range2> const&);

    // A cell was created, or came to stand at its position outside the move protocol:
    // references at its position take it in, and so do the ranges around it where its grid
    // lists it (cell_grid::holds_value).
    virtual void address_created(address2* cell);
    // A cell is about to go away, or to leave its position, outside the move protocol: the
    // ranges let it go and the references at its position no longer follow it.
    virtual void address_deleted(address2* cell);
    // A cell of a grid that lists only the cells with a value gained one: the ranges
    // around it list it. Ignored while suspended, like a created cell.
    virtual void address_filled(address2* cell);
    // Such a cell lost its value: the ranges that list it let it go.
    virtual void address_emptied(address2* cell);

    // The move protocol. The grid brackets its move of cells with these calls; the
    // block is the rectangle of cells inserted or deleted.
    virtual void begin_insertion(cell_grid& grid, rectangle const& block,
                                 static_range2::insert_shift_direction direction);
    virtual void end_insertion(cell_grid& grid, rectangle const& block,
                               static_range2::insert_shift_direction direction);
    virtual void begin_deletion(cell_grid& grid, rectangle const& block,
                                static_range2::delete_shift_direction direction);
    virtual void end_deletion(cell_grid& grid, rectangle const& block,
                              static_range2::delete_shift_direction direction);

    // A worksheet goes away: everything registered into it becomes #REF! and
    // leaves, and the formulas that used it are told.
    virtual void grid_removed(cell_grid& grid);

    // The ranges that cover a position (none while suspended).
    void ranges_at(unsigned grid, unsigned column, unsigned row,
                   std::vector<static_range2*>& out) const;

    // Areas read by footprint owners; an owner removes each area it added, exactly
    // as it added it, before it goes.
    void add_footprint(cell_grid& grid, rectangle const& area, footprint_owner* owner,
                       unsigned key);
    void remove_footprint(unsigned grid, rectangle const& area, footprint_owner* owner,
                          unsigned key);
    // Tells the owners of the areas over a position that its cell changed.
    void mark_footprint_readers(unsigned grid, unsigned column, unsigned row,
                                std::vector<address2*>& work) const;

    std::size_t reference_count() const;
    std::size_t range_count() const;

protected:
    // Detaches every entry from the cells and from their owners, in bulk; the
    // workbook may then destroy cells and entries in any order, and its cells go
    // without telling anyone. Entries read #REF! afterwards.
    virtual void cleanup();

private:
    friend class single_reference2;
    friend class static_range2;
    struct entries;
    struct move;
    void enter(static_range2& r);
    // False when the range is not registered.
    bool leave(static_range2& r);
    // An entry that is still registered goes (its last holder let go).
    void gone(single_reference2& r);
    void gone(static_range2& r);
    // Both sides of the move protocol, worked out along columns (a move down or up is
    // one right or left of the transposed block `b`): where a reference at column c
    // goes (false: it is deleted) and where a range's area goes (likewise).
    void begin_move(cell_grid& grid, rectangle const& b, bool transpose, unsigned limit,
                    std::function<bool(unsigned c, unsigned& to)> const& reference_to,
                    std::function<bool(static_range2 const&, rectangle& area)> const& range_to);
    void apply(move& m);
    void finish(); // the pending move, if any
    void claim_grid(cell_grid* grid, unsigned id);
    void index_range(static_range2& r);
    void unindex_range(static_range2& r);
    void ranges_over(unsigned grid, rectangle const& area,
                     std::vector<boost::shared_ptr<static_range2>>& out) const;
    void covering(unsigned grid, unsigned column, unsigned row,
                  std::vector<static_range2*>& out) const;
    // The ranges around a cell take it into their lists, or let it go.
    void list_in_ranges(address2* cell) const;
    void unlist_from_ranges(address2* cell) const;
    std::unique_ptr<entries> entries_;
    std::unique_ptr<move> pending_;
    bool suspended_;
};

} // namespace Orvex::Spreadsheet::Expression
