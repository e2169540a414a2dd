// The root of every cell formula: caches the result behind a dirty flag and
// turns it into the one value the cell shows.
#pragma once

#include <orvex/expression/expr_core.hpp>
#include <orvex/expression/reference.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Orvex::Spreadsheet::Expression::Extension {

// Formula text that could not be parsed, kept as it was given (in the notation it
// was given in): the formula evaluates to #N/A and shows that text. R1C1 text is saved
// as it is; A1 text, which R1C1 may read as something else ("=R[1]C"), is saved as a
// formula of #N/A that carries it, which established programs compute to #N/A too.
class unparsed_formula final : public expression, public mem_manager<unparsed_formula, 1024> {
public:
    static constexpr enum kind own_kind = kind::unparsed_formula;
    enum kind tag() const override { return own_kind; }

    unparsed_formula(std::string text, bool r1c1) : text_(std::move(text)), r1c1_(r1c1) {}

    expression const& operator()(context&) const override;
    expression* create() const override;
    unparsed_formula* clone() const override { return new unparsed_formula(*this); }
    std::string type() const override { return "UnparsedFormula"; }
    std::string std_string(context&) const override { return text_; }
    std::string xml_string(context&) const override;
    // Adds the R1C1 text it is saved as.
    void append_saved(std::string& out) const;
    // The A1 text that saved text carries ("=NA()+N(\"=R[1]C\")" carries "=R[1]C"):
    // false when it carries none.
    static bool read_saved(std::string_view saved, std::string& text);
    // Puts the saved text of a parsed formula, from `from` on, in parentheses where it
    // would read back as carrying A1 text ("=(NA()+N(\"=x\"))").
    static void set_apart(std::string& out, std::size_t from);

    // The whole text, "=" included.
    std::string const& text() const { return text_; }
    bool r1c1() const { return r1c1_; }

private:
    std::string text_;
    bool r1c1_;
};

// A formula group's SpreadsheetML text, made once for all its members: the text
// between the references that move, and where each of them reads from a member.
class member_text {
public:
    virtual ~member_text();
    // Adds "=" and the formula as the member at the position writes it.
    virtual void append(std::string& out, unsigned column, unsigned row) const = 0;
};

// One formula shared by a block of cells (a filled-down column): a single tree whose
// references are placed at a member before it computes or prints there. Readers of
// the members are tracked for the block; a member written over simply leaves.
class formula_group {
public:
    formula_group(formula_group const&) = delete;
    formula_group& operator=(formula_group const&) = delete;

    // Points the shared tree's references at what they read from a member's position.
    virtual void place_at(unsigned column, unsigned row) = 0;
    void place(address2 const& cell) { place_at(cell.get_column_index(), cell.get_row_index()); }
    // The tree its members compute.
    virtual expression_ptr const& tree() const = 0;
    // Where the references were last placed; false before the first placement.
    bool placed(unsigned& column, unsigned& row) const {
        column = placed_column_;
        row = placed_row_;
        return placed_row_ != ~0u;
    }
    // Puts the group back where it was placed when this was made, once a print has
    // placed it elsewhere (a null group: nothing).
    class placement_kept {
    public:
        explicit placement_kept(formula_group* group)
            : group_(group), was_(group && group->placed(column_, row_)) {}
        placement_kept(placement_kept const&) = delete;
        placement_kept& operator=(placement_kept const&) = delete;
        ~placement_kept() {
            if (was_) group_->place_at(column_, row_);
        }

    private:
        formula_group* group_;
        unsigned column_ = 0, row_ = 0;
        bool was_;
    };
    // Appends the existing cells that the member's formula reads and that may hold
    // a formula.
    virtual void precedents(address2 const& cell, Expression::precedent_list& out) const = 0;
    // Gives a member a formula of its own, as if it had been written alone; what
    // it computed stays.
    virtual void separate(address2& cell) = 0;
    // Separates every member.
    virtual void dissolve() = 0;
    // Whether a member stands, or the formula reads, inside the area of the grid.
    virtual bool touches(cell_grid const& grid, rectangle const& area) const = 0;
    // The members' text as made from the tree at the member (of the group's sheet), for
    // a writer to print every member without walking the tree; null where it cannot be
    // made. It holds while the workbook stays as it is.
    virtual std::unique_ptr<member_text> text(address2& member);

    // The block's positions row by row (the order a filled block computes in): how
    // many, a member's, and the cell at one while it is still a member (else null).
    virtual std::size_t positions() const = 0;
    virtual std::size_t position_of(address2 const& cell) const = 0;
    virtual address2* member_at(std::size_t position) const = 0;
    // Members waiting to compute, a position before which none waits and one after
    // which none waits.
    std::size_t dirty_members() const { return dirty_members_; }
    std::size_t first_dirty() const { return first_dirty_; }
    std::size_t last_dirty() const { return last_dirty_; }
    // Enough members wait, close enough together, for a loop over their positions to
    // cost about what computing them costs.
    bool worth_a_run() const {
        return dirty_members_ >= 2 && first_dirty_ <= last_dirty_ &&
               last_dirty_ - first_dirty_ < 16 * dirty_members_;
    }
    // No member before the position waits any more.
    void passed(std::size_t position) {
        if (position > first_dirty_) first_dirty_ = position;
    }
    // A member's adapter starts or stops waiting to compute.
    void member_dirty(address2 const* cell, bool dirty);
    // The block is taken up by a computation in block order.
    bool queued() const { return queued_; }
    void set_queued(bool queued) { queued_ = queued; }

    // The tree computes for a member now.
    bool busy() const { return busy_; }
    void set_busy(bool busy) { busy_ = busy; }
    // Members hold the group; it goes with the last.
    void join() { ++members_; }
    void leave() {
        if (--members_ == 0) delete this;
    }

    // Every group alive has a number of its own, which its members keep instead of a
    // pointer; a number is found without a lock.
    std::uint32_t number() const { return number_; }
    static formula_group* numbered(std::uint32_t number) {
        return reinterpret_cast<formula_group*>(
            ~numbers_[number >> number_chunk_bits][number & (number_chunk - 1)]);
    }

protected:
    formula_group();
    virtual ~formula_group();
    unsigned placed_column_ = ~0u, placed_row_ = ~0u;

private:
    // The numbers' table: chunks that never move once made, under a lock for a number
    // taken or given back. A group's entry holds its address inverted, so that a leak
    // checker does not take the table for its holder; a free entry links to the next free
    // one (number * 2 + 1).
    static constexpr std::uint32_t number_chunk_bits = 12, number_chunk = 1u << number_chunk_bits;
    static constexpr std::uint32_t number_chunks = 1u << 14;
    static std::uintptr_t* numbers_[number_chunks];
    std::uint32_t number_;
    std::size_t members_ = 0;
    std::size_t dirty_members_ = 0;
    std::size_t first_dirty_ = ~std::size_t(0);
    std::size_t last_dirty_ = 0;
    bool busy_ = false;
    bool queued_ = false;
};

// A cell's formula: its own tree (own_adapter), or (member_adapter, a member of a
// formula group) the group's.
class adapter : public expression {
public:
    adapter(adapter const&);
    adapter& operator=(adapter const&) = delete;

    expression const& operator()(context& ctx) const override;
    expression* create() const override;
    std::string type() const override { return "Adapter"; }
    // "=" and the formula in SpreadsheetML form (an array formula's without its braces).
    std::string xml_string(context& ctx) const override;
    void append_xml_string(std::string& out, context& ctx) const override;

    expression const& get_expression() const { return cached_.get(); }
    bool has_result() const { return !cached_.empty(); }
    expression const& set_expression(expression_ptr e) const { return cached_.set(std::move(e)); }
    expression const& set_expression(expression* e) const { return cached_.set(e); }
    expression const& set_error(error::errors code) const { return cached_.set_error(code); }

    void set_dirty(bool dirty) const {
        if (dirty != is_dirty()) mark_dirty(dirty);
    }
    bool is_dirty() const { return cell_ & dirty_bit; }
    // A computation that other cells show (an array formula's): on a circle it still
    // computes, once the cells on it read as #REF!.
    virtual bool computes_for_others() const { return false; }
    // Cells that must compute before this one besides those its own references read.
    virtual void more_precedents(Expression::precedent_list&) const {}
    // Marks the cells that show the same computation as this one and appends those
    // newly marked to the worklist.
    virtual void mark_companions(std::vector<address2*>&) const {}
    // Where the cell shows part of an array formula of more than one cell: the rectangle
    // of that formula's cells. False for any other formula.
    virtual bool array_area(rectangle&) const { return false; }
    expression& get_formula() const { return *formula(); }
    expression_ptr const& formula() const;
    // The formula becomes #REF! and computes again (a formula of its own: a member's
    // cell takes one first).
    void set_formula_error_reference();
    // The adapter of the cell's own tree: this one, or for a member the one its cell takes
    // on leaving the group (null where the cell no longer holds this one).
    adapter* with_own_tree();
    address2* cell() const { return reinterpret_cast<address2*>(cell_ & ~flag_bits); }
    // The formula group this adapter is a member of, or null.
    formula_group* group() const;
    // Takes over another adapter's result and state (a member leaving its group).
    void take_result(adapter const& other);
    // Whether moving the cell changes what it shows: the formula reads where it is called
    // from (ROW(), COLUMN()), or the last result was taken from where the cell stands (a
    // range crossed by the cell's row or column).
    bool reads_position() const { return reads_caller() || (cell_ & reads_position_bit); }
    // The formula reads where it is called from.
    bool reads_caller() const { return cached_.owner_bits() & reads_caller_bit; }
    void set_reads_caller() { cached_.set_owner_bits(cached_.owner_bits() | reads_caller_bit); }
    // Its cell lets the adapter go (it may live on, shared with the rest of its block or
    // held elsewhere): a member's waiting no longer counts in its group.
    void leave_cell() const;

protected:
    adapter(address2* cell, bool member)
        : cell_(reinterpret_cast<std::uintptr_t>(cell) | dirty_bit |
                (member ? std::uintptr_t(member_bit) : 0)) {}
    // The formula's text behind "=" in A1 or SpreadsheetML form, added to out; text that
    // could not be parsed stands whole, as it was given.
    void text(std::string& out, context& ctx, bool xml, char const* open, char const* close) const;
    // The value the cell shows of what the formula yielded (the adapter keeps a copy).
    virtual expression const& convert(expression const& result, context& ctx) const = 0;
    virtual char const* failure_text() const = 0;
    // Stores the value the cell shows of the result, clean; where the conversion fails the
    // adapter stays dirty and failure_text() is thrown.
    expression const& store_result(expression const& result, context& ctx) const;
    // Every change of the dirty flag goes through here: a group counts its waiting members.
    void mark_dirty(bool dirty) const;
    // Tells the cell's worksheet that its formula waits to compute.
    void tell_dirty() const;
    void set_reads_position(bool reads) const { set_flag(reads_position_bit, reads); }
    // A member whose waiting counts in its group: one its cell has not let go.
    bool counted() const { return member() && !(cached_.owner_bits() & left_cell_bit); }

private:
    // The flags live in the low bits of the cell's address (cells are aligned to more).
    enum : std::uintptr_t { dirty_bit = 1, reads_position_bit = 2, member_bit = 4, flag_bits = 7 };
    // Kept beside the result, where the cell's address has no room left.
    enum : unsigned char { reads_caller_bit = 1, left_cell_bit = 2 };
    bool member() const { return cell_ & member_bit; }
    void set_flag(std::uintptr_t bit, bool on) const {
        if (on)
            cell_ |= bit;
        else
            cell_ &= ~bit;
    }

    mutable std::uintptr_t cell_;
    static_assert(alignof(address2) > flag_bits, "the flags need the cell's low address bits");

protected:
    mutable result_slot cached_;
};

// A formula with a tree of its own.
class own_adapter : public adapter {
protected:
    own_adapter(address2* cell, expression_ptr formula)
        : adapter(cell, false), formula_(std::move(formula)) {}
    own_adapter(own_adapter const&) = default;
    // The tree is replaced.
    void set_own_formula(expression_ptr formula) { formula_ = std::move(formula); }

private:
    friend class adapter;
    expression_ptr formula_;
};

// A member of a formula group: it keeps only its group's number (beside its result), the
// tree is the group's.
class member_adapter : public adapter {
protected:
    member_adapter(address2* cell, formula_group* group);
    member_adapter(member_adapter const& other);
    ~member_adapter() override;
};

inline formula_group* adapter::group() const {
    return member() ? formula_group::numbered(cached_.owner_word()) : nullptr;
}

inline expression_ptr const& adapter::formula() const {
    return member() ? group()->tree() : static_cast<own_adapter const*>(this)->formula_;
}

inline void adapter::mark_dirty(bool dirty) const {
    set_flag(dirty_bit, dirty);
    if (dirty) tell_dirty();
    if (counted()) group()->member_dirty(cell(), dirty);
}

} // namespace Orvex::Spreadsheet::Expression::Extension
