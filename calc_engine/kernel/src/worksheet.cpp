#include <orvex/kernel/workbook.hpp>
#include <orvex/kernel/worksheet.hpp>

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace Orvex::Spreadsheet::Kernel {

using namespace Expression;

namespace {
// Worksheets of every application of the process, on whatever thread, draw from it.
unsigned next_sheet_id() {
    static std::atomic<unsigned> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void check_position(unsigned column, unsigned row) {
    if (column >= Worksheet::columns)
        throw std::out_of_range("Worksheet: column index out of range");
    if (row >= Worksheet::rows)
        throw std::out_of_range("Worksheet: row index out of range");
}

int lowest_bit(std::uint32_t v) { return __builtin_ctz(v); }
int highest_bit(std::uint32_t v) { return 31 - __builtin_clz(v); }
} // namespace

Worksheet::Worksheet(Workbook* owner)
    : workbook_(owner), id_(next_sheet_id()), row_extent_(rows, 0), column_extent_(columns, 0) {}

Worksheet::~Worksheet() {
    detach_handles();
    if (style_id_)
        workbook_->StyleUsed(*style_id_, -1);
    for (auto& block : blocks_) {
        if (!block)
            continue;
        for (Cell*& slot : block->slots) {
            delete slot;
            slot = nullptr;
        }
    }
}

std::string Worksheet::GetStyleID() const { return style_id_ ? *style_id_ : "Default"; }

void Worksheet::SetStyleID(std::string const& id) {
    std::string const* const old = style_id_;
    style_id_ = id.empty() ? nullptr : workbook_->Intern(id);
    if (style_id_)
        workbook_->StyleUsed(*style_id_, +1);
    if (old)
        workbook_->StyleUsed(*old, -1);
}

// ---- slots -------------------------------------------------------------------------

Worksheet::Block& Worksheet::EnsureBlock(unsigned column, unsigned row) {
    auto& block = blocks_[BlockOf(column, row)];
    if (!block)
        block.reset(new Block);
    return *block;
}

Cell*& Worksheet::Slot(unsigned column, unsigned row) {
    return EnsureBlock(column, row).slots[SlotOf(column, row)];
}

Cell* Worksheet::FindCell(unsigned column, unsigned row) const {
    if (column >= columns || row >= rows)
        return nullptr;
    Block const* const block = blocks_[BlockOf(column, row)].get();
    return block ? block->slots[SlotOf(column, row)] : nullptr;
}

void Worksheet::Take(Cell* cell, unsigned column, unsigned row) {
    Block& block = EnsureBlock(column, row);
    block.slots[SlotOf(column, row)] = cell;
    block.occupied[row % block_rows] |= 1u << (column % block_columns);
    cell->SetPosition(column, row);
}

Cell* Worksheet::Release(unsigned column, unsigned row) {
    Block* const block = blocks_[BlockOf(column, row)].get();
    if (!block)
        return nullptr;
    Cell*& slot = block->slots[SlotOf(column, row)];
    Cell* const cell = slot;
    slot = nullptr;
    block->occupied[row % block_rows] &= ~(1u << (column % block_columns));
    return cell;
}

void Worksheet::Destroy(unsigned column, unsigned row) {
    if (Cell* const cell = Release(column, row)) {
        --cell_count_;
        layout_changed();
        delete cell;
    }
}

Cell* Worksheet::GetCell(unsigned column, unsigned row) {
    check_position(column, row);
    Cell*& slot = Slot(column, row);
    if (slot)
        return slot;
    Cell* const cell = new Cell(this, column, row);
    Take(cell, column, row);
    ++cell_count_;
    layout_changed();
    workbook_->address_created(cell);
    return cell;
}

address2* Worksheet::find_cell(unsigned column, unsigned row) const { return FindCell(column, row); }
address2* Worksheet::get_cell(unsigned column, unsigned row) { return GetCell(column, row); }

// The occupied slots of one row of a block, limited to the columns asked for.
std::uint32_t Worksheet::BandBits(Block const& block, unsigned row_in_block, unsigned band,
                                  unsigned column1, unsigned column2) {
    std::uint32_t bits = block.occupied[row_in_block];
    unsigned const first = band * block_columns;
    if (column1 > first)
        bits &= ~0u << (column1 - first);
    if (column2 < first + block_columns - 1)
        bits &= ~0u >> (first + block_columns - 1 - column2);
    return bits;
}

// Calls f(cell) for the cells of one row between two columns, left to right:
// the row's bits in each block band, never the empty slots.
template <class F>
void Worksheet::ForEachInRow(unsigned row, unsigned column1, unsigned column2, F f) const {
    for (unsigned band = column1 / block_columns; band <= column2 / block_columns; ++band) {
        Block const* const block = blocks_[(row / block_rows) * column_bands + band].get();
        if (!block)
            continue;
        std::uint32_t bits = BandBits(*block, row % block_rows, band, column1, column2);
        while (bits) {
            int const b = lowest_bit(bits);
            bits &= bits - 1;
            f(block->slots[(row % block_rows) * block_columns + b]);
        }
    }
}

boost::carray<address2*> Worksheet::get_cells(unsigned column1, unsigned row1, unsigned column2,
                                              unsigned row2, bool by_row) const {
    std::vector<address2*> found;
    if (column1 < columns && row1 < rows) {
        column2 = std::min(column2, columns - 1);
        row2 = std::min(row2, rows - 1);
        for (unsigned row = row1; row <= row2; ++row) {
            // Skip row bands without any block in the columns asked for.
            bool any = false;
            for (unsigned band = column1 / block_columns; band <= column2 / block_columns; ++band)
                any = any || blocks_[(row / block_rows) * column_bands + band];
            if (!any) {
                row = (row / block_rows + 1) * block_rows - 1;
                continue;
            }
            ForEachInRow(row, column1, column2, [&](Cell* c) { found.push_back(c); });
        }
    }
    if (!by_row)
        std::stable_sort(found.begin(), found.end(), [](address2* a, address2* b) {
            return a->get_column_index() < b->get_column_index();
        });
    boost::carray<address2*> out(static_cast<unsigned>(found.size()));
    std::copy(found.begin(), found.end(), out.begin());
    return out;
}

boost::carray<address2*> Worksheet::GetCellsInRange(Cell const* top_left, Cell const* bottom_right,
                                                   bool by_row) const {
    return get_cells(top_left->get_column_index(), top_left->get_row_index(),
                     bottom_right->get_column_index(), bottom_right->get_row_index(), by_row);
}

boost::carray<Cell const*> Worksheet::GetUsedCells() const {
    boost::carray<address2*> const all = get_cells(0, 0, columns - 1, rows - 1, false);
    std::vector<Cell const*> used;
    for (address2* a : all) {
        Cell const* const c = static_cast<Cell const*>(a);
        if (!c->IsEmpty())
            used.push_back(c);
    }
    boost::carray<Cell const*> out(static_cast<unsigned>(used.size()));
    std::copy(used.begin(), used.end(), out.begin());
    return out;
}

// ---- used area ---------------------------------------------------------------------

void Worksheet::ExtendUsedRange(unsigned row, unsigned column) {
    if (column_extent_[column] < row + 1) {
        column_extent_[column] = row + 1;
        used_rows_ = std::max(used_rows_, row + 1);
    }
    if (row_extent_[row] < column + 1) {
        row_extent_[row] = static_cast<std::uint16_t>(column + 1);
        used_columns_ = std::max(used_columns_, column + 1);
    }
}

// Lowers a row's extent to just past its last cell with content, looking left
// from the bound.
void Worksheet::RowExtentFrom(unsigned row, unsigned bound) {
    unsigned extent = 0;
    for (int band = static_cast<int>((std::max(bound, 1u) - 1) / block_columns); band >= 0 && !extent;
         --band) {
        Block const* const block = blocks_[(row / block_rows) * column_bands + band].get();
        if (!block)
            continue;
        std::uint32_t bits = block->occupied[row % block_rows];
        while (bits && !extent) {
            int const b = highest_bit(bits);
            bits &= ~(1u << b);
            unsigned const column = band * block_columns + b;
            if (column >= bound)
                continue;
            Cell const* const c = block->slots[(row % block_rows) * block_columns + b];
            if (!c->IsBlank())
                extent = column + 1;
        }
    }
    row_extent_[row] = static_cast<std::uint16_t>(extent);
}

void Worksheet::ColumnExtentFrom(unsigned column, unsigned bound) {
    unsigned extent = 0;
    for (unsigned row = bound; row-- > 0 && !extent;) {
        Block const* const block = blocks_[(row / block_rows) * column_bands + column / block_columns].get();
        if (!block) {
            row = row / block_rows * block_rows; // skip the band
            continue;
        }
        Cell const* const c = block->slots[SlotOf(column, row)];
        if (c && !c->IsBlank())
            extent = row + 1;
    }
    column_extent_[column] = extent;
}

void Worksheet::ShrinkRowExtent(unsigned row) { RowExtentFrom(row, row_extent_[row]); }
void Worksheet::ShrinkColumnExtent(unsigned column) {
    ColumnExtentFrom(column, column_extent_[column]);
}

void Worksheet::RecomputeUsedColumns() {
    unsigned used = 0;
    for (unsigned row = 0; row < used_rows_; ++row)
        used = std::max<unsigned>(used, row_extent_[row]);
    used_columns_ = used;
}

void Worksheet::RecomputeUsedRows() {
    unsigned used = 0;
    for (unsigned column = 0; column < columns; ++column)
        used = std::max(used, column_extent_[column]);
    used_rows_ = used;
}

// ---- moving cells ------------------------------------------------------------------

// 1 + the last row that holds a cell, blank or not, between two columns.
unsigned Worksheet::RowsWithCells(unsigned column1, unsigned column2) const {
    for (unsigned band = rows / block_rows; band-- > 0;) {
        for (unsigned r = block_rows; r-- > 0;) {
            bool any_block = false;
            for (unsigned cb = column1 / block_columns; cb <= column2 / block_columns; ++cb) {
                Block const* const block = blocks_[band * column_bands + cb].get();
                if (!block)
                    continue;
                any_block = true;
                if (BandBits(*block, r, cb, column1, column2))
                    return band * block_rows + r + 1;
            }
            if (!any_block)
                break;
        }
    }
    return 0;
}

void Worksheet::MoveCell(unsigned from_column, unsigned from_row, unsigned to_column,
                         unsigned to_row) {
    check_position(from_column, from_row);
    check_position(to_column, to_row);
    Cell* const cell = Release(from_column, from_row);
    Destroy(to_column, to_row);
    if (!cell)
        return;
    Take(cell, to_column, to_row);
    layout_changed();
    if (!cell->IsBlank())
        ExtendUsedRange(to_row, to_column);
}

void Worksheet::MoveCell(unsigned from_column, unsigned from_row, unsigned to_column,
                         unsigned to_row, std::vector<Cell*>& repositioned) {
    MoveCell(from_column, from_row, to_column, to_row);
    Cell* const cell = FindCell(to_column, to_row);
    if (cell && cell->ShowsItsPosition()) repositioned.push_back(cell);
}

// What the moved formulas show changed with their places: they, and whatever reads them,
// compute again.
void Worksheet::Reposition(std::vector<Cell*> const& repositioned) {
    for (Cell* cell : repositioned)
        cell->must_recalculate();
}

void Worksheet::RemoveCell(unsigned row, unsigned column) {
    check_position(column, row);
    Destroy(column, row);
}

// A block an insertion or deletion can move: both corners on the grid, in order,
// and a known direction.
bool Worksheet::MovableBlock(int direction, unsigned c0, unsigned r0, unsigned c1, unsigned r1) {
    check_position(c0, r0);
    check_position(c1, r1);
    return c0 <= c1 && r0 <= r1 && (direction == 0 || direction == 1);
}

void Worksheet::InsertCells(int direction, unsigned c0, unsigned r0, unsigned c1, unsigned r1) {
    if (!MovableBlock(direction, c0, r0, c1, r1))
        return;
    rectangle const block{c0, r0, c1, r1};
    unsigned const w = block.width(), h = block.height();
    if (direction == 0) {
        for (unsigned r = r0; r <= r1; ++r)
            if (row_extent_[r] > c0 && row_extent_[r] + w > columns)
                throw std::logic_error(
                    "Worksheet: insertion not possible as cells would be moved beyond worksheet size");
    } else {
        for (unsigned c = c0; c <= c1; ++c)
            if (column_extent_[c] > r0 && column_extent_[c] + h > rows)
                throw std::logic_error(
                    "Worksheet: insertion not possible as cells would be moved beyond worksheet size");
    }
    auto const shift = direction == 0 ? static_range2::shift_to_right : static_range2::shift_down;
    std::vector<Cell*> repositioned; // moved formulas that show where they stand
    workbook_->begin_insertion(*this, block, shift);
    if (direction == 0) {
        for (unsigned r = r0; r <= r1; ++r) {
            std::vector<Cell*> moving;
            ForEachInRow(r, c0, columns - 1, [&](Cell* c) { moving.push_back(c); });
            for (auto it = moving.rbegin(); it != moving.rend(); ++it) {
                unsigned const from = (*it)->get_column_index();
                if (from + w >= columns)
                    Destroy(from, r); // blank: nothing with content passes the edge
                else
                    MoveCell(from, r, from + w, r, repositioned);
            }
            if (row_extent_[r] > c0)
                row_extent_[r] = static_cast<std::uint16_t>(std::min(row_extent_[r] + w, columns));
        }
        for (unsigned c = columns; c-- > c0 + w;)
            column_extent_[c] = std::max(column_extent_[c], column_extent_[c - w]);
        for (unsigned c = c0; c < std::min(c0 + w, columns); ++c)
            ShrinkColumnExtent(c);
    } else {
        unsigned const last = RowsWithCells(c0, c1);
        for (unsigned r = last; r-- > r0;) {
            std::vector<Cell*> moving;
            ForEachInRow(r, c0, c1, [&](Cell* c) { moving.push_back(c); });
            for (Cell* cell : moving) {
                unsigned const column = cell->get_column_index();
                if (r + h >= rows)
                    Destroy(column, r);
                else
                    MoveCell(column, r, column, r + h, repositioned);
            }
        }
        for (unsigned c = c0; c <= c1; ++c)
            if (column_extent_[c] > r0)
                column_extent_[c] = std::min(column_extent_[c] + h, rows);
        for (unsigned r = std::min(last + h, rows); r-- > r0;)
            RowExtentFrom(r, columns);
    }
    RecomputeUsedColumns();
    RecomputeUsedRows();
    Reposition(repositioned);
    workbook_->end_insertion(*this, block, shift);
}

void Worksheet::DeleteCells(int direction, unsigned c0, unsigned r0, unsigned c1, unsigned r1) {
    if (!MovableBlock(direction, c0, r0, c1, r1))
        return;
    rectangle const block{c0, r0, c1, r1};
    unsigned const w = block.width(), h = block.height();
    auto const shift = direction == 0 ? static_range2::shift_to_left : static_range2::shift_up;
    std::vector<Cell*> repositioned;
    workbook_->begin_deletion(*this, block, shift);
    if (direction == 0) {
        for (unsigned r = r0; r <= r1; ++r) {
            std::vector<Cell*> cells;
            ForEachInRow(r, c0, columns - 1, [&](Cell* c) { cells.push_back(c); });
            for (Cell* cell : cells) {
                unsigned const from = cell->get_column_index();
                if (from <= c1)
                    Destroy(from, r);
                else
                    MoveCell(from, r, from - w, r, repositioned);
            }
            RowExtentFrom(r, row_extent_[r]);
        }
        for (unsigned c = c0; c < columns; ++c) {
            unsigned const bound =
                std::max(column_extent_[c], c + w < columns ? column_extent_[c + w] : 0u);
            ColumnExtentFrom(c, bound);
        }
    } else {
        unsigned const last = RowsWithCells(c0, c1);
        for (unsigned r = r0; r < std::max(last, r1 + 1); ++r) {
            std::vector<Cell*> cells;
            ForEachInRow(r, c0, c1, [&](Cell* c) { cells.push_back(c); });
            for (Cell* cell : cells) {
                unsigned const column = cell->get_column_index();
                if (r <= r1)
                    Destroy(column, r);
                else
                    MoveCell(column, r, column, r - h, repositioned);
            }
        }
        for (unsigned c = c0; c <= c1; ++c)
            ShrinkColumnExtent(c);
        for (unsigned r = r0; r < std::max(last, r1 + 1); ++r)
            RowExtentFrom(r, columns);
    }
    RecomputeUsedColumns();
    RecomputeUsedRows();
    Reposition(repositioned);
    workbook_->end_deletion(*this, block, shift);
}

} // namespace Orvex::Spreadsheet::Kernel
