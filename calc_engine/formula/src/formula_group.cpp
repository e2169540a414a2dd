/*
 * Lets a block of cells share one expression tree whose references are moved to the member being
 * worked on. AreaAt derives what a reference reads from a member's position alone, so precedents,
 * footprints and reader marking leave the tree where it is. The constructor registers a footprint
 * with the workbook for each reference whose values matter, under the reference's index, and
 * mark_readers takes such an index to find the members affected. A member leaves through Separate,
 * which gives it its own tree and its old result while join and leave hold the group.
 */
#include "formula_group.hpp"

#include <orvex/kernel/cell.hpp>
#include <orvex/runtime/scope_exit.hpp>

#include <algorithm>
#include <unordered_map>

namespace Orvex::Spreadsheet::FormulaParser {

using namespace Expression;

namespace {

// Read for where it stands only (ROW, ROWS...): no member waits for its cells, nor
// computes again when their values change.
bool position_only(GroupReference const& r) {
    if (r.single) return static_cast<single_reference2 const&>(*r.node).read_for_position_only();
    return static_cast<static_range2 const&>(*r.node).read_for_position_only();
}

} // namespace

ParsedGroup::ParsedGroup(Kernel::Worksheet& sheet, rectangle const& block, expression_ptr tree,
                         std::vector<GroupReference> references)
    : sheet_(&sheet), workbook_(&sheet.GetWorkbook()), block_(block), tree_(std::move(tree)),
      references_(std::move(references)) {
    for (GroupReference const& r : references_)
        for (Coordinate const& c : r.corners)
            moves_ = moves_ || c.relative;
    workbook_->GroupCreated(this);
    // The key is the index in references_, so that vector must keep its order for the group's
    // life: the destructor removes under the same keys, and mark_readers looks them up.
    for (unsigned key = 0; key < references_.size(); ++key)
        if (!position_only(references_[key]))
            workbook_->add_footprint(*references_[key].sheet, Footprint(references_[key]), this,
                                     key);
}

ParsedGroup::~ParsedGroup() {
    for (unsigned key = 0; key < references_.size(); ++key)
        if (!position_only(references_[key]))
            workbook_->remove_footprint(references_[key].grid_id, Footprint(references_[key]), this,
                                        key);
    workbook_->GroupDestroyed(this);
}

// Corners come in the order left column, top row, right column, bottom row, so the even ones take
// the member's column and the odd ones its row.
rectangle ParsedGroup::AreaAt(GroupReference const& r, unsigned column, unsigned row) {
    int const c = static_cast<int>(column), w = static_cast<int>(row);
    return {static_cast<unsigned>(r.corners[0].at(c)), static_cast<unsigned>(r.corners[1].at(w)),
            static_cast<unsigned>(r.corners[2].at(c)), static_cast<unsigned>(r.corners[3].at(w))};
}

rectangle ParsedGroup::Footprint(GroupReference const& r) const {
    // Each coordinate is fixed or shifts with the member, so its extremes lie at the block's first
    // and last cells. Members in rows 2 to 10 that read one row up give rows 1 to 9.
    rectangle const first = AreaAt(r, block_.column1, block_.row1);
    rectangle const last = AreaAt(r, block_.column2, block_.row2);
    return {std::min(first.column1, last.column1), std::min(first.row1, last.row1),
            std::max(first.column2, last.column2), std::max(first.row2, last.row2)};
}

void ParsedGroup::place_at(unsigned column, unsigned row) {
    if (column == placed_column_ && row == placed_row_) return;
    placed_column_ = column;
    placed_row_ = row;
    // With only fixed references the nodes already stand right for every member; just the
    // remembered position changes.
    if (!moves_) return;
    for (GroupReference const& r : references_) {
        rectangle const area = AreaAt(r, column, row);
        if (r.single)
            static_cast<single_reference2*>(r.node.get())->reposition(area.column1, area.row1);
        else
            static_cast<static_range2*>(r.node.get())->reposition(area);
    }
}

void ParsedGroup::precedents(address2 const& cell, precedent_list& out) const {
    for (GroupReference const& r : references_) {
        if (position_only(r)) continue;
        rectangle const a = AreaAt(r, cell.get_column_index(), cell.get_row_index());
        if (r.single) {
            // A single reference to a cell that does not exist adds nothing, while a range is
            // passed on whole as an area.
            if (address2* const c = r.sheet->find_cell(a.column1, a.row1)) out.add(c);
        } else {
            out.add(*r.sheet, a);
        }
    }
}

Kernel::Cell* ParsedGroup::Member(unsigned column, unsigned row) const {
    Kernel::Cell* const cell = sheet_->FindCell(column, row);
    Extension::adapter const* const a = cell ? cell->GetAdapter() : nullptr;
    // A cell in the block may have been separated or given other content, so belonging is decided
    // by its adapter's group, not by its position.
    return a && a->group() == this ? cell : nullptr;
}

std::size_t ParsedGroup::positions() const {
    // Counts every place in the block, including those whose cell is no longer a member.
    return std::size_t(block_.column2 - block_.column1 + 1) * (block_.row2 - block_.row1 + 1);
}

std::size_t ParsedGroup::position_of(address2 const& cell) const {
    unsigned const column = cell.get_column_index(), row = cell.get_row_index();
    // Outside the block the answer is 0, which is also the number of the first cell.
    if (column < block_.column1 || column > block_.column2 || row < block_.row1 ||
        row > block_.row2)
        return 0;
    // Numbered row by row: in a block of columns 2 to 4 starting at row 5, column 3 of row 6 is 1
    // * 3 + 1 = 4. member_at reverses this, 4 % 3 giving column 3 and 4 / 3 giving row 6.
    return std::size_t(row - block_.row1) * (block_.column2 - block_.column1 + 1) +
           (column - block_.column1);
}

address2* ParsedGroup::member_at(std::size_t position) const {
    std::size_t const width = block_.column2 - block_.column1 + 1;
    return Member(block_.column1 + static_cast<unsigned>(position % width),
                  block_.row1 + static_cast<unsigned>(position / width));
}

namespace {

// The members on one axis, [first, last] within the block's, whose area from corner
// `low` to corner `high` holds position p.
bool readers_on_axis(Coordinate low, Coordinate high, int p, int& first, int& last) {
    // A relative corner stands at member + value, so low bounds the members from above and high
    // from below. With values -3 and -1 and p = 10, the members are 11 to 13, cut to the block. A
    // fixed corner either admits p for all members or for none.
    if (low.relative)
        last = std::min(last, p - low.value);
    else if (low.value > p)
        return false;
    if (high.relative)
        first = std::max(first, p - high.value);
    else if (high.value < p)
        return false;
    return first <= last;
}

} // namespace

void ParsedGroup::mark_readers(unsigned key, unsigned column, unsigned row,
                               std::vector<address2*>& work) {
    GroupReference const& r = references_[key];
    int c1 = static_cast<int>(block_.column1), c2 = static_cast<int>(block_.column2);
    int r1 = static_cast<int>(block_.row1), r2 = static_cast<int>(block_.row2);
    if (!readers_on_axis(r.corners[0], r.corners[2], static_cast<int>(column), c1, c2) ||
        !readers_on_axis(r.corners[1], r.corners[3], static_cast<int>(row), r1, r2))
        return;
    for (int y = r1; y <= r2; ++y)
        for (int x = c1; x <= c2; ++x)
            if (Kernel::Cell* const cell =
                    Member(static_cast<unsigned>(x), static_cast<unsigned>(y)))
                if (cell->invalidate()) work.push_back(cell);
}

expression_ptr ParsedGroup::OwnTree(unsigned column, unsigned row) const {
    std::unordered_map<expression const*, expression_ptr> own;
    own.reserve(references_.size());
    for (GroupReference const& r : references_) {
        rectangle const a = AreaAt(r, column, row);
        if (r.single)
            own[r.node.get()] = workbook_->reg(*r.sheet, a.column1, a.row1, position_only(r));
        else
            own[r.node.get()] = workbook_->reg(*r.sheet, a, position_only(r));
    }
    // Copies top down from an explicit stack: a chain of any length copies without
    // recursion. A copy starts with its original's arguments and replaces them.
    auto copy = [&](expression_ptr const& e, std::vector<formula*>& work) -> expression_ptr {
        // References are swapped before anything is cloned, since the shared nodes move with the
        // group. What is neither a reference nor a formula is shared, and a null argument stays
        // null.
        auto const found = own.find(e.get());
        if (found != own.end()) return found->second;
        auto const* const f = dynamic_cast<formula const*>(e.get());
        if (!f) return e;
        expression_ptr const out(f->clone());
        work.push_back(static_cast<formula*>(out.get()));
        return out;
    };
    std::vector<formula*> work;
    expression_ptr const root = copy(tree_, work);
    while (!work.empty()) {
        formula* const f = work.back();
        work.pop_back();
        // The clone's arguments still point into the shared tree here; each is replaced in place,
        // and copy queues any new clone so that its own arguments follow.
        for (expression_ptr& argument : f->args())
            argument = copy(argument, work);
    }
    return root;
}

void ParsedGroup::Separate(Kernel::Cell& cell) {
    Extension::adapter const* const old = cell.GetAdapter();
    if (!old || old->group() != this) return;
    boost::shared_ptr<Extension::adapter> const own(new Extension::standard_adapter(
        &cell, OwnTree(cell.get_column_index(), cell.get_row_index())));
    // The result is taken over before LoadFormula replaces the cell's adapter, so the member keeps
    // its value under the new tree.
    own->take_result(*old);
    if (reads_caller) own->set_reads_caller();
    cell.LoadFormula(own, own.get());
    FormulaParser::OwnReferences(cell);
}

bool ParsedGroup::touches(cell_grid const& grid, rectangle const& area) const {
    // Counts position-only references too, though they have no registered footprint: a change to
    // the grid there still concerns the group.
    if (sheet_ == &grid && block_.intersects(area)) return true;
    for (GroupReference const& r : references_)
        if (r.sheet == &grid && Footprint(r).intersects(area)) return true;
    return false;
}

void ParsedGroup::separate(address2& cell) {
    join(); // the last member leaving must not take the group while it works
    Expression::scope_exit const hold([this] { leave(); });
    Separate(static_cast<Kernel::Cell&>(cell));
}

void ParsedGroup::dissolve() {
    join();
    Expression::scope_exit const hold([this] { leave(); });
    // The hold must outlast the loop, which goes on reading block_ after the last member has left.
    for (unsigned row = block_.row1; row <= block_.row2; ++row)
        for (unsigned column = block_.column1; column <= block_.column2; ++column)
            if (Kernel::Cell* const cell = Member(column, row)) Separate(*cell);
}

} // namespace Orvex::Spreadsheet::FormulaParser
