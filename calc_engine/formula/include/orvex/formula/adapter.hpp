// The adapters the formula language makes: a cell formula's, and one cell's of an
// array formula.
#pragma once

#include <orvex/kernel/adapter.hpp>

namespace Orvex::Spreadsheet::Kernel {
class Cell;
class Worksheet;
} // namespace Orvex::Spreadsheet::Kernel

#include <cstdint>
#include <vector>

namespace Orvex::Spreadsheet::Expression::Extension {

// What a plain cell formula shows of its result, for both forms of one.
template <class Form>
class standard_form : public Form {
public:
    using Form::Form;
    std::string std_string(context& ctx) const override;

protected:
    expression const& convert(expression const& result, context& ctx) const override;
    char const* failure_text() const override { return "standard_adapter: unexpected error"; }
};
extern template class standard_form<own_adapter>;
extern template class standard_form<member_adapter>;

class standard_adapter : public standard_form<own_adapter>,
                         public mem_manager<standard_adapter, 1024> {
public:
    static constexpr enum kind own_kind = kind::standard_adapter;
    enum kind tag() const override { return own_kind; }

    standard_adapter(address2* cell, expression_ptr formula);
    standard_adapter(address2* cell, expression* formula);

    standard_adapter* clone() const override { return new standard_adapter(*this); }
};

// A member of a formula group: its cell's formula is the group's tree placed there.
class group_member final : public standard_form<member_adapter>,
                           public mem_manager<group_member, 1024> {
public:
    static constexpr enum kind own_kind = kind::group_member;
    enum kind tag() const override { return own_kind; }

    group_member(address2* cell, formula_group* group);

    group_member* clone() const override { return new group_member(*this); }
};

class array_adapter;

// An array formula: one tree over a rectangle of cells, computed once for all of
// them; each cell of it (a member) keeps only its offset and shows its element. The
// computation is a cell of its own outside the grid, standing where the rectangle's
// top-left cell stands: it owns the tree's references, computes when they change and
// marks every member, and the members compute after it. The rectangle stays whole: the
// worksheet refuses a write, insertion or deletion that takes in part of it. Members that a
// file's array formula was read with apart keep their offsets; a member that leaves (a
// cell removed) leaves the others; the block goes with its last member.
class array_block {
public:
    array_block(Kernel::Worksheet& sheet, expression_ptr tree, unsigned column, unsigned row,
                unsigned width, unsigned height);
    array_block(array_block const&) = delete;
    array_block& operator=(array_block const&) = delete;

    expression_ptr const& tree() const { return tree_; }
    unsigned width() const { return width_; }
    unsigned height() const { return height_; }
    std::size_t member_count() const { return members_.size(); }
    // The cell that computes the tree, for the readers of its references.
    Kernel::Cell& computation() const { return *computation_; }

    // The tree's result, computed first when it is stale.
    expression const& result();
    // The result is being computed: a member read meanwhile is on a circle.
    bool busy() const;
    // Marks every member, and appends those newly marked.
    void mark_members(std::vector<address2*>& work);
    // Every cell of the rectangle is a member, each at its offset from the top-left one.
    bool intact() const;
    // Takes a new tree (the old one named a sheet or name that has come): the computation
    // leaves the references of the old one.
    void replace_tree(expression_ptr tree);
    // The tree reads where it is called from (ROW()): each member computes it in its place.
    bool reads_caller() const { return reads_caller_; }
    void set_reads_caller(bool reads) { reads_caller_ = reads; }

private:
    friend class array_adapter;
    friend class array_computation;
    ~array_block();
    void join(array_adapter* member);
    void leave(array_adapter* member);
    // Where the rectangle's top-left cell stands now, seen from a member.
    void place_computation() const;

    expression_ptr tree_;
    unsigned width_, height_;
    std::vector<array_adapter*> members_;
    Kernel::Cell* computation_;
    mutable std::uint64_t intact_layout_ = ~std::uint64_t(0);
    mutable std::size_t intact_count_ = 0;
    mutable bool intact_ = false;
    bool reads_caller_ = false;
};

// The content of an array formula's computation cell: the tree's result, kept whole.
class array_computation final : public own_adapter, public mem_manager<array_computation, 1024> {
public:
    static constexpr enum kind own_kind = kind::array_computation;
    enum kind tag() const override { return own_kind; }

    array_computation(address2* cell, array_block* block);

    array_computation* clone() const override { return new array_computation(*this); }
    std::string std_string(context& ctx) const override;
    expression const& operator()(context& ctx) const override;
    void mark_companions(std::vector<address2*>& work) const override;
    bool computes_for_others() const override { return true; }
    array_block& block() const { return *block_; }

protected:
    expression const& convert(expression const& result, context& ctx) const override;
    char const* failure_text() const override { return "matrix_adapter: unexpected error"; }

private:
    friend class array_block;
    array_block* block_;
};

// One cell of an array formula, at an offset inside the formula's rectangle: a
// member of its block, or (without one) a formula of its own computed for the cell.
class array_adapter : public own_adapter, public mem_manager<array_adapter, 1024> {
public:
    static constexpr enum kind own_kind = kind::array_adapter;
    enum kind tag() const override { return own_kind; }

    array_adapter(address2* cell, unsigned column_offset, unsigned row_offset,
                  expression_ptr formula);
    array_adapter(address2* cell, expression* formula);
    // A member of the block, whose tree is its formula.
    array_adapter(address2* cell, unsigned column_offset, unsigned row_offset, array_block* block);
    // A copy is a formula of its own at the same offset, over the same tree.
    array_adapter(array_adapter const& other);
    ~array_adapter() override;

    array_adapter* clone() const override { return new array_adapter(*this); }
    std::string std_string(context& ctx) const override;
    expression const& operator()(context& ctx) const override;
    void more_precedents(Expression::precedent_list& out) const override;
    // The block's rectangle as its offsets place it from this cell, where more than this one
    // cell is a member.
    bool array_area(rectangle& area) const override;

    unsigned column_offset() const { return column_offset_; }
    unsigned row_offset() const { return row_offset_; }
    array_block* block() const { return block_; }

protected:
    expression const& convert(expression const& result, context& ctx) const override;
    char const* failure_text() const override { return "matrix_adapter: unexpected error"; }

private:
    friend class array_block;
    bool element(unsigned width, unsigned height, unsigned& column, unsigned& row) const;

    unsigned column_offset_ = 0;
    unsigned row_offset_ = 0;
    array_block* block_ = nullptr;
    std::size_t member_index_ = 0;
};

} // namespace Orvex::Spreadsheet::Expression::Extension
