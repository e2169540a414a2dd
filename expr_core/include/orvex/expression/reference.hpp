// References to cells: one cell, a rectangle, a computed block, a union, a name.
#pragma once

#include <orvex/expression/address.hpp>
#include <orvex/expression/carray.hpp>
#include <orvex/expression/iterator.hpp>
#include <orvex/expression/reference_grammar.hpp>
#include <orvex/expression/result_slot.hpp>
#include <orvex/expression/values.hpp>

#include <boost/enable_shared_from_this.hpp>
#include <boost/operators.hpp>

#include <algorithm>
#include <vector>

namespace Orvex::Spreadsheet::Expression {

class range_registry;
class static_range2;
class auto_range;
class ranges;

class reference : public expression {};

// One cell, by position. A reference made by a registry follows its cell when
// cells are inserted or deleted; one made without a registry keeps its position.
// A reference whose worksheet is gone evaluates to #REF!.
class single_reference2 : public reference,
                          public owned_reference,
                          public boost::enable_shared_from_this<single_reference2>,
                          public boost::totally_ordered<single_reference2>,
                          public mem_manager<single_reference2, 1024> {
public:
    static constexpr enum kind own_kind = kind::single_reference;
    enum kind tag() const override { return own_kind; }

    single_reference2(address2& target, range_registry* registry);
    explicit single_reference2(address2& target);
    single_reference2(cell_grid& grid, unsigned column, unsigned row,
                      range_registry* registry = nullptr);
    // Same position and registry; not registered on the cell, no owners.
    single_reference2(single_reference2 const&);
    ~single_reference2() override;

    expression const& operator()(context&) const override;
    expression* create() const override;
    single_reference2* clone() const override;
    std::string type() const override { return "single reference"; }
    std::string std_string(context&) const override;
    std::string xml_string(context&) const override;
    void append_xml_string(std::string& out, context&) const override;
    // A1 text with the worksheet always written.
    std::string std_string() const;

    cell_grid* grid() const { return grid_.get(); }
    unsigned grid_id() const { return grid_id_; }
    bool valid() const { return static_cast<bool>(grid_); }
    unsigned get_column_index() const { return column_; }
    unsigned get_row_index() const { return row_; }
    std::string get_worksheet_name() const;
    // The referenced cell, or null when it does not exist.
    address2* get_address() const;
    // The referenced cell's content; blank when absent.
    expression_ptr const& content() const;
    range_registry* registry() const { return registry_; }

    static_range2 xpr_static_range2() const;
    auto_range xpr_auto_range() const;
    ranges xpr_ranges() const;

    bool operator<(single_reference2 const&) const;
    bool operator==(single_reference2 const&) const;

    // Drops the worksheet and the cell: the reference is #REF! from now on.
    void cleanup();
    void collect_cells(precedent_list& out) const override;
    // Points a reference made without a registry at another position of its grid.
    void reposition(unsigned column, unsigned row) {
        column_ = column;
        row_ = row;
    }
    // Read for where it stands and how large it is only (ROW, ROWS...): no evaluation
    // waits for its cells, and a change of their values reaches no owner; a move or a
    // deletion still does.
    void read_for_position() { position_only_ = true; }
    bool read_for_position_only() const { return position_only_; }

private:
    friend class address2;
    friend class range_registry;
    // Registers on the cell now at the position, if any (registry references only).
    void attach();
    void detach_cell();
    void cell_destroyed() { cell_ = nullptr; }

    grid_ref grid_;
    unsigned grid_id_ = 0;
    unsigned column_ = 0;
    unsigned row_ = 0;
    bool position_only_ = false;
    bool registered_ = false; // in its registry's tables
    range_registry* registry_ = nullptr;
    address2* cell_ = nullptr; // the registered cell, registry references only
};

class range : public reference {
public:
    virtual expression const& get(unsigned column, unsigned row) const = 0;
    virtual unsigned size() const = 0;
    virtual bool empty() const = 0;
    virtual unsigned width() const = 0;
    virtual unsigned height() const = 0;
};

// A rectangle of cells on one grid. Reading a position never creates a cell:
// absent positions read as blank. The cells that hold a value or formula are listed
// (by row) when the range is collected (cell_grid::append_value_cells); it then
// registers on them, so their changes reach its owners. Walks cost the listed cells,
// never the area nor the cells without a value.
class static_range2 : public range,
                      public owned_reference,
                      public boost::enable_shared_from_this<static_range2>,
                      public boost::totally_ordered<static_range2>,
                      public mem_manager<static_range2, 1024> {
public:
    static constexpr enum kind own_kind = kind::static_range;
    enum kind tag() const override { return own_kind; }

    enum insert_shift_direction { shift_to_right = 0, shift_down = 1 };
    enum delete_shift_direction { shift_to_left = 0, shift_up = 1 };

    typedef expression_iterator<static_range2> const_iterator;
    typedef const_iterator iterator;
    typedef std::reverse_iterator<const_iterator> const_reverse_iterator;

    // Between two corner cells of one grid, top-left first.
    static_range2(address2 const& top_left, address2 const& bottom_right,
                  range_registry* registry = nullptr, bool collect = true);
    static_range2(cell_grid& grid, rectangle const& area, range_registry* registry = nullptr,
                  bool collect = true);
    // Same rectangle and registry, not registered, no owners; collects when used.
    static_range2(static_range2 const&);
    ~static_range2() override;

    expression const& operator()(context&) const override;
    expression* create() const override;
    static_range2* clone() const override;
    std::string type() const override { return "static_range"; }
    std::string std_string(context&) const override;
    std::string xml_string(context&) const override;
    void append_xml_string(std::string& out, context&) const override;
    std::string std_string() const;

    expression const& get(unsigned column, unsigned row) const override;
    unsigned size() const override { return area_.width() * area_.height(); }
    bool empty() const override { return size() == 0; }
    unsigned width() const override { return area_.width(); }
    unsigned height() const override { return area_.height(); }

    // The content slot at a position; a shared blank where no cell exists.
    expression_ptr const& operator()(unsigned column, unsigned row) const;
    expression_ptr const& operator[](unsigned i) const;
    expression const& get(unsigned i) const;
    // The cell at a position, or null.
    address2* cell_at(unsigned column, unsigned row) const;

    cell_grid* grid() const { return grid_.get(); }
    unsigned grid_id() const { return grid_id_; }
    bool valid() const { return static_cast<bool>(grid_); }
    std::string get_worksheet_name() const;
    rectangle const& area() const { return area_; }
    range_registry* registry() const { return registry_; }

    // The listed cells (those with a value), in row order and in column order.
    boost::carray<address2*> get_addresses_ordered_by_row() const;
    boost::carray<address2*> get_addresses_ordered_by_column() const;
    // Calls visit(cell) for the listed cells in row order, from the range's own
    // list; false stops the walk. The list is read afresh at every step, so a
    // visit that makes the range collect again cannot leave the walk on a freed one.
    template <class F>
    void for_each_existing(F visit) const {
        if (stale()) collect();
        for (std::size_t i = 0; i < by_row_.size(); ++i)
            if (!visit(by_row_[i])) return;
    }
    // Calls visit(cell) for the cells with a value in rows `from` to `to` of the grid (within
    // the range's), in row order; false stops the walk. The range's list is walked from the
    // first row asked for. A range placed anew for every member of a group, asked for some
    // of its rows, reads them from the grid instead of collecting its list, a chunk of rows
    // at a time: such a walk costs the rows it reads.
    template <class F>
    void for_each_in_rows(unsigned from, unsigned to, F visit) const {
        from = std::max(from, area_.row1);
        to = std::min(to, area_.row2);
        if (from > to) return;
        if (stale() && (registry_ || linked_ || (from == area_.row1 && to == area_.row2)))
            collect();
        if (!stale()) {
            std::size_t i = 0;
            if (from > area_.row1)
                i = static_cast<std::size_t>(
                    std::lower_bound(by_row_.begin(), by_row_.end(), from,
                                     [](address2 const* cell, unsigned row) {
                                         return cell->get_row_index() < row;
                                     }) -
                    by_row_.begin());
            if (to == area_.row2) {
                for (; i < by_row_.size(); ++i)
                    if (!visit(by_row_[i])) return;
                return;
            }
            for (; i < by_row_.size(); ++i) {
                address2* const cell = by_row_[i];
                if (cell->get_row_index() > to || !visit(cell)) return;
            }
            return;
        }
        cell_grid* const g = grid_.get();
        if (!g) return;
        std::vector<address2*> cells;
        for (unsigned row = from; row <= to;) {
            unsigned const last = to - row < rows_per_chunk ? to : row + rows_per_chunk - 1;
            cells.clear();
            g->append_value_cells(area_.column1, row, area_.column2, last, true, cells);
            for (address2* const cell : cells)
                if (!visit(cell)) return;
            if (last == to) return;
            row = last + 1;
        }
    }
    unsigned existing_count() const;
    // Content of the i-th listed cell in row order.
    expression const& get_nonblank_address(unsigned i) const;
    expression const& item_at(unsigned i) const { return get_nonblank_address(i); }

    const_iterator begin() const;
    const_iterator end() const;
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    auto_range xpr_auto_range() const;
    ranges xpr_ranges() const;

    bool contains(address2 const&) const;
    bool contains(unsigned grid_id, unsigned column, unsigned row) const;
    // The common rectangle of two ranges on one grid.
    bool intersect(static_range2 const&, rectangle& common) const;
    // Implicit intersection of a one-row or one-column range with a cell's column
    // or row: the position of the crossing cell.
    bool prolonged_intersect_row_or_column(address2 const& a, unsigned& column,
                                           unsigned& row) const;
    bool get_column(unsigned i, rectangle& column) const;
    bool get_row(unsigned i, rectangle& row) const;

    bool operator<(static_range2 const&) const;
    bool operator==(static_range2 const&) const;

    // Collects the cells with a value again and registers on them.
    void refresh();
    void add_address_to_range(address2* cell);
    void remove_address_from_range(address2* cell);
    // Drops the worksheet and the cell lists: #REF! from now on.
    void cleanup();
    void collect_cells(precedent_list& out) const override;
    // A range made without a registry that lists its cells without registering on
    // them: it collects again whenever the grid's cells changed, and its readers
    // learn of changes elsewhere (a formula group).
    void set_unlinked();
    // Moves a range made without a registry to another rectangle of its grid.
    void reposition(rectangle const& area);
    // Read for where it stands and how large it is only (ROW, ROWS...): no evaluation
    // waits for its cells, and a change of their values reaches no owner; a move or a
    // deletion still does.
    void read_for_position() { position_only_ = true; }
    bool read_for_position_only() const { return position_only_; }

private:
    friend class address2;
    friend class range_registry;
    static constexpr unsigned rows_per_chunk = 1024;
    void collect() const;
    bool stale() const;
    void unlist() const;
    void cell_destroyed(address2* cell);

    grid_ref grid_;
    unsigned grid_id_ = 0;
    rectangle area_;
    range_registry* registry_ = nullptr;
    mutable std::vector<address2*> by_row_;
    mutable std::vector<address2*> by_column_; // built on demand
    mutable bool collected_ = false;
    mutable bool by_column_valid_ = false;
    bool linked_ = true; // registers on its cells (outside a registry)
    bool position_only_ = false;
    bool registered_ = false; // in its registry's tables
    mutable std::uint64_t version_ = 0;
};

// A computed block of width x height expressions, row-major; copies share elements.
class auto_range : public range,
                   public mem_manager<auto_range, 1024>,
                   public boost::carray2d<expression_ptr> {
public:
    typedef expression_iterator<auto_range> const_iterator;
    typedef const_iterator iterator;
    typedef std::reverse_iterator<const_iterator> const_reverse_iterator;

    static constexpr enum kind own_kind = kind::auto_range;
    enum kind tag() const override { return own_kind; }

    auto_range() = default;
    auto_range(unsigned width, unsigned height);
    explicit auto_range(expression_ptr e);
    auto_range(unsigned width, unsigned height, expression_ptr e);
    auto_range(auto_range const&) = default;
    auto_range& operator=(auto_range const&) = default;

    expression const& operator()(context&) const override { return *this; }
    expression* create() const override;
    auto_range* clone() const override;
    std::string type() const override { return "auto_range"; }
    std::string std_string(context&) const override;

    expression const& get(unsigned column, unsigned row) const override;
    expression const& get(unsigned i) const;
    expression const& item_at(unsigned i) const { return get(i); }
    unsigned size() const override { return boost::carray2d<expression_ptr>::size(); }
    bool empty() const override { return size() == 0; }
    unsigned width() const override { return boost::carray2d<expression_ptr>::width(); }
    unsigned height() const override { return boost::carray2d<expression_ptr>::height(); }

    expression_ptr& operator()(unsigned column, unsigned row);
    expression_ptr const& operator()(unsigned column, unsigned row) const;

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    number xpr_number() const;
    string xpr_string() const;
    booleanx xpr_booleanx() const;
    datetime xpr_datetime() const;
    error xpr_error() const;
    blank xpr_blank() const;
    ranges xpr_ranges() const;

private:
    void check(unsigned column, unsigned row) const;
    expression const& first() const;
};

// A union of references, in the order written.
class ranges : public reference,
               public std::vector<boost::shared_ptr<reference>>,
               public mem_manager<ranges, 1024> {
public:
    static constexpr enum kind own_kind = kind::ranges;
    enum kind tag() const override { return own_kind; }

    ranges() = default;
    explicit ranges(Expression::reference* r);
    explicit ranges(boost::shared_ptr<Expression::reference> r);
    ranges(ranges const&) = default;
    ranges& operator=(ranges const&) = default;

    expression const& operator()(context&) const override { return *this; }
    ranges* create() const override { return new ranges; }
    ranges* clone() const override { return new ranges(*this); }
    std::string type() const override { return "ranges"; }
    std::string std_string(context&) const override;
    std::string xml_string(context&) const override;
};

// A defined name in formula text and the expression it stands for.
class name : public reference, public mem_manager<name, 1024> {
public:
    static constexpr enum kind own_kind = kind::name;
    enum kind tag() const override { return own_kind; }

    name(std::string text, expression* target);
    name(std::string text, expression_ptr target);
    // A name qualified by the worksheet whose own it is ("Sheet2!MyRange"): it prints the
    // sheet's current name, and reads #REF! once the sheet is gone.
    name(std::string text, expression_ptr target, cell_grid const& sheet);
    // A name qualified by a sheet text that names no worksheet, or by "" (the workbook's
    // own name where the sheet's own hides it: "''!MyRange").
    name(std::string text, expression_ptr target, std::string sheet);
    name(name const&) = default;
    name& operator=(name const&) = default;

    // A single-cell reference is returned unevaluated; anything else is evaluated.
    expression const& operator()(context&) const override;
    expression* create() const override;
    name* clone() const override { return new name(*this); }
    std::string type() const override { return "name"; }
    std::string std_string(context&) const override;
    std::string xml_string(context&) const override;

    std::string const& text() const { return text_; }
    expression& get_expression() const { return *target_; }
    expression_ptr const& target() const { return target_; }
    // The copy of the target's value is an array or a computed range.
    bool holds_block() const { return result_.holds_block(); }
    // Lets go of that copy.
    void release_block() const {
        if (result_.holds_block()) result_.reset();
    }
    bool qualified() const { return qualifier_ != qualifier::none; }
    // The worksheet it is qualified by, while that exists (else null).
    cell_grid const* sheet() const { return sheet_.get(); }
    // Qualified by a text rather than a worksheet: sheet_text() is that text.
    bool qualified_by_text() const { return qualifier_ == qualifier::text; }
    std::string const& sheet_text() const { return sheet_text_; }

private:
    enum class qualifier : unsigned char { none, sheet, text };
    std::string written(bool r1c1) const;

    std::string text_;
    expression_ptr target_;
    qualifier qualifier_ = qualifier::none;
    grid_ref sheet_;
    std::string sheet_text_;
    // A copy of what the target computed: a formula that uses the name twice
    // keeps the first value while the target computes for the second.
    mutable result_slot result_;
};

} // namespace Orvex::Spreadsheet::Expression
