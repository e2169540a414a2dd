/*
 * Turns what a formula computes into the one value its cell shows, and lets the cells of an array
 * formula share one computation. An ordinary formula's result is reduced to one value in convert.
 * For an array formula, an array_block holds the tree and a cell of its own outside the grid,
 * whose array_computation keeps the result whole; the member adapters ask the block for that
 * result and take the element at their offsets. Members and block point at each other: a member
 * joins on construction and leaves on destruction, and the last one to leave deletes the block.
 */
#include <orvex/array/array_formula.hpp>
#include <orvex/formula/adapter.hpp>
#include <orvex/formula/parser.hpp>
#include <orvex/kernel/cell.hpp>
#include <orvex/kernel/workbook.hpp>
#include <orvex/kernel/worksheet.hpp>
#include <orvex/runtime/never_destroyed.hpp>

#include <algorithm>

namespace Orvex::Spreadsheet::Expression::Extension {

namespace {

// One shared node that outlives the evaluations, so a blank result can be returned as a reference
// to it without allocating.
never_destroyed<number const> const the_zero(0);

expression const& zero() {
    return *the_zero;
}

expression const& failure(error::errors code) {
    return error::instance(code);
}

// A cell's own value: computed in its own context, blank where no cell is.
expression const& value_of(address2* cell) {
    return cell ? cell->get_value() : blank::instance();
}

} // namespace

// ---- standard_adapter --------------------------------------------------------------

standard_adapter::standard_adapter(address2* cell, expression_ptr formula)
    : standard_form(cell, std::move(formula)) {}
standard_adapter::standard_adapter(address2* cell, expression* formula)
    : standard_form(cell, expression_ptr(formula)) {}

group_member::group_member(address2* cell, formula_group* group) : standard_form(cell, group) {}

template <class Form>
std::string standard_form<Form>::std_string(context& ctx) const {
    // An ordinary formula prints with nothing around it; the array forms below pass braces to the
    // same text().
    std::string out;
    this->text(out, ctx, false, "", "");
    return out;
}

template <class Form>
expression const& standard_form<Form>::convert(expression const& r, context& ctx) const {
    // The common results stand as they are. What the formula computed depends on where
    // the cell stands where a range was crossed on the way, or where the result is a
    // range the cell crosses.
    bool const crossed = ctx.crossed_a_range();
    switch (r.tag()) {
    case kind::number:
    case kind::string:
    case kind::booleanx:
    case kind::error:
        // Written even when false, so a flag left by an earlier computation does not linger on a
        // result that no longer depends on the cell's place.
        this->set_reads_position(crossed);
        return r;
    default:
        break;
    }
    bool const range = is<static_range2>(r);
    this->set_reads_position(crossed || range);
    // Tested before the array and auto_range cases: a grid range or a union is narrowed by the
    // cell's own position, whereas those two give their top-left element wherever the cell stands.
    if (range || is<ranges>(r)) return one_value_of(r, this->cell());
    if (is<array>(r)) {
        auto const& a = static_cast<array const&>(r);
        if (a.empty()) return failure(error::error_value);
        return a.get(0, 0)(ctx);
    }
    // A computed range (MMULT, MINVERSE) shows its top-left element, as one cell
    // holds one value.
    if (is<auto_range>(r)) {
        auto const& a = static_cast<auto_range const&>(r);
        if (a.empty()) return failure(error::error_value);
        expression const& first = a.get(0, 0)(ctx);
        // The element is tested after it is evaluated, since it may itself come out blank; a blank
        // shows as 0, as it does for a whole result below.
        if (is<blank>(first) || is<missing>(first)) return zero();
        return first;
    }
    if (is<blank>(r) || is<missing>(r)) return zero();
    return r;
}

// The member templates are defined in this source file, so other sources link against these two
// instantiations; another Form would need its own line here.
template class standard_form<own_adapter>;
template class standard_form<member_adapter>;

// ---- array_adapter ----------------------------------------------------------------

array_adapter::array_adapter(address2* cell, unsigned column_offset, unsigned row_offset,
                             expression_ptr formula)
    : own_adapter(cell, std::move(formula)), column_offset_(column_offset),
      row_offset_(row_offset) {}
array_adapter::array_adapter(address2* cell, expression* formula)
    : own_adapter(cell, expression_ptr(formula)) {}

array_adapter::array_adapter(address2* cell, unsigned column_offset, unsigned row_offset,
                             array_block* block)
    : own_adapter(cell, block->tree()), column_offset_(column_offset), row_offset_(row_offset) {
    block->join(this);
    block_ = block;
}

// The copy takes the formula and the offsets but does not join the block: members_ holds one entry
// for each joined adapter, and an adapter outside it must not call leave.
array_adapter::array_adapter(array_adapter const& other)
    : own_adapter(other), column_offset_(other.column_offset_), row_offset_(other.row_offset_) {}

array_adapter::~array_adapter() {
    if (block_) block_->leave(this);
}

void array_adapter::more_precedents(precedent_list& out) const {
    // The block's computation counts as a precedent just while it is dirty, so it can be computed
    // ahead of this member.
    if (block_ && block_->computation().IsDirty()) out.add(&block_->computation());
}

bool array_adapter::array_area(rectangle& area) const {
    if (!block_ || block_->member_count() < 2 || !cell()) return false;
    unsigned const column = cell()->get_column_index(), row = cell()->get_row_index();
    // The member's offset leads back to the block's top-left cell: at column 5 with offset 2 and
    // width 3, the area spans columns 3 to 5. Both ends are clamped to the grid, as the unsigned
    // subtraction would otherwise wrap.
    area.column1 = column >= column_offset_ ? column - column_offset_ : 0;
    area.row1 = row >= row_offset_ ? row - row_offset_ : 0;
    area.column2 = std::min(area.column1 + (block_->width() - 1), max_columns - 1);
    area.row2 = std::min(area.row1 + (block_->height() - 1), max_rows - 1);
    return true;
}

expression const& array_adapter::operator()(context& ctx) const {
    if (!block_) return adapter::operator()(ctx);
    if (!is_dirty()) return cached_.get();
    // Reached while the block computes: a circle seen only at run time.
    if (block_->busy()) return error::instance(error::error_reference);
    // Fetched before reads_caller() is asked, so the block has computed even when the member then
    // evaluates the tree in its own place.
    expression const& r = block_->result();
    // A tree that reads where it is called from (ROW()) computes for each cell in its own
    // place, after the block (which computes what it reads first): the cell shows what
    // the array formula at its offset shows there, and moved, computes again.
    if (block_->reads_caller()) {
        expression const& own = adapter::operator()(ctx);
        set_reads_position(true);
        return own;
    }
    return store_result(r, ctx);
}

// ---- array_block -------------------------------------------------------------------

array_block::array_block(Kernel::Worksheet& sheet, expression_ptr tree, unsigned column,
                         unsigned row, unsigned width, unsigned height)
    : tree_(std::move(tree)), width_(width), height_(height),
      computation_(new (sheet) Kernel::Cell(column, row)) {
    boost::shared_ptr<array_computation> const content(new array_computation(computation_, this));
    computation_->LoadOutsideGrid(content, content.get());
    sheet.CountArrayFormula(true);
}

array_block::~array_block() {
    // The count is lowered first because the worksheet is reached through the computation cell,
    // which the next line deletes.
    computation_->GetWorksheet().CountArrayFormula(false);
    delete computation_;
}

void array_block::join(array_adapter* member) {
    member->member_index_ = members_.size();
    members_.push_back(member);
}

void array_block::leave(array_adapter* member) {
    // Removes in constant time by moving the last member into the gap: when A leaves A, B, C, C
    // takes index 0 and the list becomes C, B. The moved member's index must be updated, or its
    // own leave would remove the wrong entry.
    std::size_t const i = member->member_index_;
    members_[i] = members_.back();
    members_[i]->member_index_ = i;
    members_.pop_back();
    member->block_ = nullptr;
    // The block owns itself through its members, so it must live on the heap, and a caller must
    // not touch it after the last leave.
    if (members_.empty()) delete this;
}

bool array_block::busy() const {
    return computation_->IsComputing();
}

expression const& array_block::result() {
    return computation_->get_value();
}

void array_block::place_computation() const {
    // With no member on a cell there is no place to derive, and the computation keeps the position
    // it had.
    if (members_.empty() || !members_.front()->cell()) return;
    array_adapter const& m = *members_.front();
    address2 const& at = *m.cell();
    unsigned const column = at.get_column_index(), row = at.get_row_index();
    computation_->SetPosition(column >= m.column_offset() ? column - m.column_offset() : 0,
                              row >= m.row_offset() ? row - m.row_offset() : 0);
}

void array_block::mark_members(std::vector<address2*>& work) {
    // A cell is queued just when invalidate() returns true, which keeps a cell that reports no
    // change out of the work list.
    for (array_adapter* m : members_)
        if (m->cell() && m->cell()->invalidate()) work.push_back(m->cell());
}

bool array_block::intact() const {
    if (members_.empty() || !members_.front()->cell()) return false;
    array_adapter const& first = *members_.front();
    address2 const& at = *first.cell();
    std::uint64_t const layout = at.get_grid().layout_version();
    // The answer is reused while neither the grid's layout version nor the member count has
    // changed, sparing a walk over the members on each call.
    if (layout == intact_layout_ && members_.size() == intact_count_) return intact_;
    intact_layout_ = layout;
    intact_count_ = members_.size();
    // Set before the checks, so that an early return below leaves false as the remembered answer.
    intact_ = false;
    // A 3 by 2 block needs exactly 6 members; the product is taken in 64 bits so that large sides
    // cannot overflow it.
    if (static_cast<unsigned long long>(width_) * height_ != members_.size()) return false;
    long const column = static_cast<long>(at.get_column_index()) - first.column_offset();
    long const row = static_cast<long>(at.get_row_index()) - first.row_offset();
    for (array_adapter const* m : members_) {
        address2 const* const c = m->cell();
        // Each member must lie inside the block, on the same grid, and at its offset from the
        // top-left cell worked out from the first member. One cell moved away by itself makes the
        // block no longer intact.
        if (!c || m->column_offset() >= width_ || m->row_offset() >= height_ ||
            &c->get_grid() != &at.get_grid() ||
            static_cast<long>(c->get_column_index()) != column + m->column_offset() ||
            static_cast<long>(c->get_row_index()) != row + m->row_offset())
            return false;
    }
    intact_ = true;
    return true;
}

void array_block::replace_tree(expression_ptr tree) {
    // Done first, while the block, its members and the computation still hold the old tree.
    computation_->ReleaseReferences();
    tree_ = std::move(tree);
    for (array_adapter* m : members_)
        m->set_own_formula(tree_);
    // The computation's adapter holds its own pointer to the tree, so it must be switched along
    // with the members, or it would go on computing the old formula.
    static_cast<array_computation&>(*computation_->GetAdapter()).set_own_formula(tree_);
}

// ---- array_computation -------------------------------------------------------------

array_computation::array_computation(address2* cell, array_block* block)
    : own_adapter(cell, block->tree()), block_(block) {}

std::string array_computation::std_string(context& ctx) const {
    std::string out;
    text(out, ctx, false, "{", "}");
    return out;
}

expression const& array_computation::operator()(context& ctx) const {
    if (!is_dirty()) return adapter::operator()(ctx);
    // The members may have moved since the last computation, so the position is refreshed before
    // relative references are evaluated from it.
    block_->place_computation();
    // A named local, so that the extent stays in force until the evaluation in the return
    // statement has finished.
    shown_extent const shown(formula().get(), block_->width(), block_->height());
    return adapter::operator()(ctx);
}

void array_computation::mark_companions(std::vector<address2*>& work) const {
    // The members show parts of this one result, so when it goes stale their cells must be marked
    // too.
    block_->mark_members(work);
}

// Kept whole: each member takes its element.
expression const& array_computation::convert(expression const& r, context&) const {
    return r;
}

std::string array_adapter::std_string(context& ctx) const {
    std::string out;
    text(out, ctx, false, "{", "}");
    return out;
}

// The element a cell at (c, row) of an array formula shows of a w x h result: a
// single element everywhere, one row repeated down, one column repeated across.
bool array_adapter::element(unsigned w, unsigned h, unsigned& pc, unsigned& pr) const {
    return element_shown(w, h, column_offset_, row_offset_, pc, pr);
}

expression const& array_adapter::convert(expression const& r, context& ctx) const {
    // A union has no single width and height to split over the cells, so it reads #VALUE! here,
    // unlike in an ordinary formula.
    if (is<ranges>(r)) return failure(error::error_value);
    unsigned pc = 0, pr = 0;
    // An array constant is split over the cells like a computed array.
    if (is<array>(r)) {
        auto const& a = static_cast<array const&>(r);
        if (a.empty()) return failure(error::error_value);
        if (!element(a.width(), a.height(), pc, pr)) return failure(error::error_na);
        return a.get(pc, pr);
    }
    bool const grid = is<static_range2>(r);
    if (grid || is<auto_range>(r)) {
        auto const& rng = static_cast<range const&>(r);
        // For a result 3 wide and 1 high, the member at column offset 2, row offset 1 takes
        // element (2, 0); for one 2 wide and 2 high, column offset 2 has no element and reads
        // #N/A.
        if (!element(rng.width(), rng.height(), pc, pr)) return failure(error::error_na);
        if (grid) {
            auto const& sr = static_cast<static_range2 const&>(r);
            // Checked before cell_at, so an invalid range gives #REF! and no cell is looked up in
            // it.
            if (!sr.valid()) return failure(error::error_reference);
            return value_of(sr.cell_at(pc, pr));
        }
        return rng.get(pc, pr)(ctx);
    }
    if (is<blank>(r) || is<missing>(r)) return zero();
    return r;
}

} // namespace Orvex::Spreadsheet::Expression::Extension
