/*
 * Stores a worksheet's cells sparsely and keeps the indexes over them in step as cells come, go,
 * change and shift. A position leads to a block, then to a slot holding a cell's number, or 0 for
 * none; the cells themselves lie in pages that CellPages hands out. GetCell, Take and Release fill
 * and empty the slots, and with them the occupied bits, content counts and the formula and blank
 * indexes that the range walks read. Insertions and deletions first refuse what cannot move, then
 * dissolve formula groups, tell the workbook's registry and shift cell by cell through Relocate.
 * Meanwhile shifting_ keeps single cells from reporting to the registry.
 */
#include <orvex/expression/reference_grammar.hpp>
#include <orvex/kernel/adapter.hpp>
#include <orvex/kernel/workbook.hpp>
#include <orvex/kernel/worksheet.hpp>
#include <orvex/runtime/scope_exit.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <new>
#include <stdexcept>
#include <string>

namespace Orvex::Spreadsheet::Kernel {

using namespace Expression;

namespace {
// Worksheets of every application of the process, on whatever thread, draw from it.
unsigned next_sheet_id() {
    // Relaxed order is enough: the threads share nothing but the number, which the atomic addition
    // keeps distinct. The first sheet gets 1.
    static std::atomic<unsigned> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Throws before the caller has touched anything; FindCell, by contrast, answers null for a
// position off the grid.
void check_position(unsigned column, unsigned row) {
    if (column >= Worksheet::columns)
        throw std::out_of_range("Worksheet: column index out of range");
    if (row >= Worksheet::rows) throw std::out_of_range("Worksheet: row index out of range");
}

// The result for 0 is undefined, so a caller tests the word first.
int lowest_bit(std::uint32_t v) {
    return __builtin_ctz(v);
}
// Counts from the top: for 8 there are 60 leading zeros, so the bit is 63 - 60 = 3. Undefined for
// 0 as well.
int highest_bit64(std::uint64_t v) {
    return 63 - __builtin_clzll(v);
}
} // namespace

// Being made for a workbook does not put the sheet into it: the workbook admits it later, and then
// only if this owner is that workbook.
Worksheet::Worksheet(Workbook* owner) : cells_(this), workbook_(owner), id_(next_sheet_id()) {}

// ---- the cells' memory -------------------------------------------------------------

Worksheet::CellPages::~CellPages() {
    // The link tables hang from the page headers, so they must go while the runs that hold the
    // pages are still allocated. A page that never had links has a null table, which delete[]
    // accepts.
    for (char* const page : pages_)
        delete[] PageLinks(reinterpret_cast<std::uintptr_t>(page));
    // Memory from the aligned operator new must go back through the aligned delete, with the same
    // alignment.
    for (auto const& run : runs_)
        ::operator delete(run.first, std::align_val_t(Cell::page_bytes));
}

// Hands out room for one cell: a freed block first, then the next unused place in the current
// page, then a new page, and a new run once the current one has no page left.
void* Worksheet::CellPages::Take() {
    if (free_) {
        void* const block = free_;
        // A free block keeps the pointer to the next free one in its own first bytes, so the list
        // needs no memory of its own.
        free_ = *static_cast<void**>(block);
        return block;
    }
    if (fresh_ == end_) {
        if (next_page_ == run_end_) NewRun();
        // Room for the page's entry is made before the page is claimed, so the push_back below
        // cannot throw halfway. Capacity grows 0, 4, 12, 28.
        if (pages_.size() == pages_.capacity()) pages_.reserve(2 * pages_.size() + 4);
        char* const page = next_page_;
        next_page_ += Cell::page_bytes;
        prefaulted_.reach(next_page_);
        *reinterpret_cast<Worksheet**>(page) = owner_;
        *reinterpret_cast<std::uint32_t*>(page + number_at) =
            static_cast<std::uint32_t>(pages_.size());
        // Page memory comes uninitialized: the table pointer must be null before SetLinks or the
        // destructor reads it. The number written just above is the page's index in pages_, taken
        // before the page is pushed.
        PageLinks(reinterpret_cast<std::uintptr_t>(page)) = nullptr;
        pages_.push_back(page);
        fresh_ = page + header;
        end_ = fresh_ + per_page * sizeof(Cell);
    }
    void* const block = fresh_;
    fresh_ += sizeof(Cell);
    return block;
}

// Links live beside the cells, in a table per page made when the first cell of that page gets
// some; sheets whose cells have no links pay one null pointer a page.
void Worksheet::CellPages::SetLinks(Cell const* cell, Expression::address2::links* links) {
    Expression::address2::links**& all = PageLinks(PageOf(cell));
    if (!all) {
        // Clearing links where the page has no table is already done, so no table is made for it.
        if (!links) return;
        all = new Expression::address2::links* [per_page] {};
    }
    all[PlaceOf(cell)] = links;
}

// Allocates several pages at once, aligned to the page size so that each page in the run starts on
// a multiple of it.
void Worksheet::CellPages::NewRun() {
    static constexpr std::size_t most = Expression::largest_chunk / Cell::page_bytes;
    std::size_t const bytes = next_run_ * Cell::page_bytes;
    // Reserved before the allocation: were emplace_back to throw after it, nothing would own the
    // run.
    if (runs_.size() == runs_.capacity()) runs_.reserve(2 * runs_.size() + 4);
    char* const run =
        static_cast<char*>(::operator new(bytes, std::align_val_t(Cell::page_bytes), std::nothrow));
    // Nothing has been recorded yet, so after a failure the next call to Take tries again from the
    // same state.
    if (!run) throw std::bad_alloc();
    runs_.emplace_back(run, bytes);
    next_page_ = run;
    run_end_ = run + bytes;
    prefaulted_.start(run, run_end_);
    // Runs double in size up to the largest chunk, so a big sheet needs few allocations while a
    // small one takes little.
    next_run_ = std::min(next_run_ * 2, most);
}

Worksheet::~Worksheet() {
    detach_handles();
    // The usage count belongs to the workbook: it is given back only while that workbook is there
    // and not closing. A sheet that outlives its workbook has had both pointers cleared by Detach.
    if (style_id_ && workbook_ && !workbook_->Closing()) workbook_->StyleUsed(*style_id_, -1);
    if (!store_) return;
    for (auto& block : store_->blocks) {
        if (!block) continue;
        for (auto& tile : block->tiles) {
            if (!tile) continue;
            for (std::uint32_t& slot : tile->slots) {
                // Cells are destroyed one by one here, in the destructor's body, because cells_,
                // which holds their memory, is itself destroyed only after the body ends.
                if (slot) delete cells_.CellOf(slot);
                slot = 0;
            }
        }
    }
}

// In a workbook the rename goes through its index, whose key refers to name_ and must be taken out
// before the string changes. Nothing is checked here: whether the name is empty, well-formed or
// taken is tested in Workbook::RenameWorksheet.
void Worksheet::SetName(std::string name) {
    if (workbook_)
        workbook_->NameWorksheet(*this, std::move(name));
    else
        name_ = std::move(name);
}

Workbook& Worksheet::GetWorkbook() const {
    // A sheet the host still holds can outlive its place in the workbook; Detach then leaves this
    // pointer null.
    if (!workbook_)
        throw std::runtime_error("Worksheet: worksheet no longer belongs to a workbook");
    return *workbook_;
}

// No style of its own is stored as null and reads as "Default".
std::string Worksheet::GetStyleID() const {
    return style_id_ ? *style_id_ : "Default";
}

void Worksheet::SetStyleID(std::string const& id) {
    Workbook& book = GetWorkbook();
    std::string const* const old = style_id_;
    // The interned string belongs to the workbook, not to the sheet, which is why Detach clears
    // the pointer when the two part.
    style_id_ = id.empty() ? nullptr : book.Intern(id);
    // The new style is counted before the old one is released, so setting the same id again takes
    // its count from 1 to 2 and back to 1, never through 0.
    if (style_id_) book.StyleUsed(*style_id_, +1);
    if (old) book.StyleUsed(*old, -1);
}

// ---- slots -------------------------------------------------------------------------

Worksheet::Block& Worksheet::EnsureBlock(unsigned column, unsigned row) {
    // Store and block are made on first need, so an untouched sheet or region costs no block. The
    // position must already have been checked: it is used as an index as it stands.
    if (!store_) store_.reset(new Store);
    auto& block = store_->blocks[BlockOf(column, row)];
    if (!block) block.reset(new Block);
    return *block;
}

// Looks without making anything: null for a place off the grid, in a block not yet made or with an
// empty slot.
Cell* Worksheet::FindCell(unsigned column, unsigned row) const {
    if (column >= columns || row >= rows) return nullptr;
    if (!store_) return nullptr;
    Block const* const block = store_->blocks[BlockOf(column, row)].get();
    return block ? CellAt(*block, SlotOf(column, row)) : nullptr;
}

// Puts a released cell at a new place, the reverse of Release. The place must be empty, since the
// slot is simply overwritten; Relocate destroys what stood there first.
void Worksheet::Take(Cell* cell, unsigned column, unsigned row) {
    Block& block = EnsureBlock(column, row);
    block.Make(SlotOf(column, row)) = CellPages::NumberOf(cell);
    Occupy(block, column, row, true);
    cell->SetPosition(column, row);
    // counted_ and formula_ travel with the cell, so the indexes at the new place are rebuilt from
    // them without looking at the content.
    if (cell->counted_) Count(column, row, true);
    IndexBlank(column, row, !cell->counted_);
    if (cell->formula_) IndexFormula(column, row, true);
    // Last, when slot, position and indexes agree, because what is told may look the cell up.
    // During an insertion or deletion the registry moves the readers itself.
    if (!shifting_) Arrived(*cell);
}

// Takes a cell out of its slot and the indexes without deleting it or changing cell_count_; the
// caller either passes it to Take or deletes it. Returns null if there was none.
Cell* Worksheet::Release(unsigned column, unsigned row) {
    Block* const block = store_ ? store_->blocks[BlockOf(column, row)].get() : nullptr;
    if (!block) return nullptr;
    Cell* const cell = CellAt(*block, SlotOf(column, row));
    // Told while the cell still stands in its slot, before any index changes.
    if (cell && !shifting_) Leaving(*cell);
    if (cell) block->Make(SlotOf(column, row)) = 0;
    Occupy(*block, column, row, false);
    if (cell && cell->counted_) Count(column, row, false);
    if (cell) IndexBlank(column, row, false);
    if (cell && cell->formula_) IndexFormula(column, row, false);
    return cell;
}

// What reads the place hears of the cell that comes: the references waiting there take it in,
// and where it holds a value the ranges around it list it and their readers compute again.
void Worksheet::Arrived(Cell& cell) {
    // The waiting references take the cell in first; the recalculation after it then reaches their
    // readers too.
    if (workbook_) workbook_->address_created(&cell);
    if (cell.counted_) cell.depending_references_must_recalculate();
}

// The same for a cell about to leave its place: where it held a value, what reads the place
// computes again; the ranges let it go and the references there no longer follow it.
void Worksheet::Leaving(Cell& cell) {
    // The reverse order of Arrived: once address_deleted has run, the references no longer follow
    // the cell, and their readers could not be reached through it.
    if (cell.counted_) cell.depending_references_must_recalculate();
    if (workbook_) workbook_->address_deleted(&cell);
}

// Removes and deletes the cell at a place, and does nothing for an empty one, so callers need not
// look first.
void Worksheet::Destroy(unsigned column, unsigned row) {
    if (Cell* const cell = Release(column, row)) {
        --cell_count_;
        layout_changed_at(column, row);
        delete cell;
    }
}

// Never returns null: a place without a cell gets a blank one, which occupies a slot and counts as
// a cell but not as content. Use FindCell to look without making one.
Cell* Worksheet::GetCell(unsigned column, unsigned row) {
    check_position(column, row);
    Block& block = EnsureBlock(column, row);
    std::uint32_t& slot = block.Make(SlotOf(column, row));
    if (slot) return cells_.CellOf(slot);
    // A new cell holds no content, so it takes its slot without counting or indexing
    // a formula.
    Cell* const cell = new (*this) Cell(column, row);
    // The slot stays 0 until the cell is constructed, so if allocation or construction throws, the
    // place is still empty.
    slot = CellPages::NumberOf(cell);
    Occupy(block, column, row, true);
    // A blank cell is one that exists without content; the index lets walks that want values leave
    // it out. ContentChanged takes it out again once content arrives.
    IndexBlank(column, row, true);
    ++cell_count_;
    layout_changed_at(column, row);
    Arrived(*cell);
    return cell;
}

address2* Worksheet::find_cell(unsigned column, unsigned row) const {
    return FindCell(column, row);
}
address2* Worksheet::get_cell(unsigned column, unsigned row) {
    return GetCell(column, row);
}

// Occupancy is kept twice: a word per row with a bit per column, for walks along rows, and bits
// per column through set(), for walks down columns. Both must change together or the two walks
// would list different cells.
void Worksheet::Occupy(Block& block, unsigned column, unsigned row, bool taken) {
    unsigned const c = column % block_columns, r = row % block_rows;
    if (taken)
        block.occupied[r] |= 1u << c;
    else
        block.occupied[r] &= ~(1u << c);
    block.set(c, r, taken);
}

// The occupied cells of one row in one band, cut to the columns asked for. With 32 columns to a
// block, band 1 starts at column 32; for columns 34 to 60 the first mask drops the 2 lowest bits
// and the second the 3 highest. The band must overlap the columns, or the shifts would go out of
// range.
std::uint32_t Worksheet::BandBits(Block const& block, unsigned row_in_block, unsigned band,
                                  unsigned column1, unsigned column2, BlankBits const* blanks) {
    std::uint32_t bits = block.occupied[row_in_block];
    if (blanks) bits &= ~blanks->by_row[row_in_block];
    unsigned const first = band * block_columns;
    if (column1 > first) bits &= ~0u << (column1 - first);
    if (column2 < first + block_columns - 1) bits &= ~0u >> (first + block_columns - 1 - column2);
    return bits;
}

// Calls f(cell) for the cells of one row between two columns, left to right:
// the row's bits in each block band, never the empty slots.
template <class F>
void Worksheet::ForEachInRow(unsigned row, unsigned column1, unsigned column2, F f,
                             bool values_only) const {
    if (!store_) return;
    // Both ends are whole bands, the first and last cut to size by BandBits. The columns must be
    // on the grid and in order.
    for (unsigned band = column1 / block_columns; band <= column2 / block_columns; ++band) {
        unsigned const at = (row / block_rows) * column_bands + band;
        Block const* const block = store_->blocks[at].get();
        if (!block) continue;
        // A copy of the bits, not a view: cells that f added to or took from the row would not be
        // followed. Callers that move cells therefore collect them first.
        std::uint32_t bits =
            BandBits(*block, row % block_rows, band, column1, column2, BlanksOf(at, values_only));
        while (bits) {
            int const b = lowest_bit(bits);
            // Clears the lowest set bit, 1100 becoming 1000, so the loop runs once for each cell
            // found.
            bits &= bits - 1;
            f(CellAt(*block, (row % block_rows) * block_columns + b));
        }
    }
}

// Walks the set bits of one column, band by band, over the cells' blocks or the formula index
// alike, as both offer each(). If a block had 1024 rows, rows 1000 to 1100 would be read as 1000
// to 1023 of band 0 and 0 to 76 of band 1; f gets the row on the sheet again.
template <class Blocks, class F>
void Worksheet::ForEachSetRow(Blocks const& blocks, unsigned column, unsigned row1, unsigned row2,
                              F f, Blanks const* except) {
    unsigned const c = column % block_columns;
    for (unsigned band = row1 / block_rows; band <= row2 / block_rows; ++band) {
        unsigned const at = band * column_bands + column / block_columns;
        auto const* const block = blocks[at].get();
        if (!block) continue;
        unsigned const first = band * block_rows;
        unsigned const from = std::max(row1, first) - first;
        unsigned const to = std::min(row2, first + block_rows - 1) - first;
        block->each(
            c, from, to, [&](unsigned r) { f(*block, first + r); },
            except ? except->blocks[at].get() : nullptr);
    }
}

// Calls f(cell) for the cells of one column between two rows, top to bottom:
// the column's words in each block that hold any, never the empty rows.
template <class F>
void Worksheet::ForEachInColumn(unsigned column, unsigned row1, unsigned row2, F f,
                                bool values_only) const {
    if (!store_) return;
    ForEachSetRow(
        store_->blocks, column, row1, row2,
        [&](Block const& block, unsigned row) { f(CellAt(block, SlotOf(column, row))); },
        values_only ? blanks_.get() : nullptr);
}

template <class F>
void Worksheet::ForEachUsedRow(unsigned band, unsigned from, unsigned to, unsigned column1,
                               unsigned column2, F f, bool values_only) const {
    // Calls f once for each row of the band that has a cell in the columns, top to bottom. Rows in
    // and out count from the band's first row, and the store must exist.
    Block const* blocks[column_bands] = {};
    BlankBits const* blanks[column_bands] = {};
    bool any = false;
    for (unsigned b = column1 / block_columns; b <= column2 / block_columns; ++b) {
        blocks[b] = store_->blocks[band * column_bands + b].get();
        blanks[b] = BlanksOf(band * column_bands + b, values_only);
        any = any || blocks[b];
    }
    if (!any) return;
    // For up to 64 rows, testing each row's word costs less than gathering columns.
    if (to - from < 64) {
        for (unsigned row = from; row <= to; ++row)
            for (unsigned b = column1 / block_columns; b <= column2 / block_columns; ++b)
                if (blocks[b] && BandBits(*blocks[b], row, b, column1, column2, blanks[b])) {
                    // One hit is enough: going on to the next block could report the same row
                    // twice.
                    f(row);
                    break;
                }
        return;
    }
    // The rows of every column asked for, a word of 64 rows at a time.
    std::array<std::uint64_t, RowBits::column_words> used{};
    // One bit for each word of 64 rows that the span touches: rows 70 to 200 lie in words 1 to 3,
    // which gives 1110. Together with column_used, which marks the words that are not zero, it
    // skips empty stretches.
    std::uint32_t const words = (~0u << (from / 64)) & (~0u >> (31 - to / 64));
    for (unsigned b = column1 / block_columns; b <= column2 / block_columns; ++b) {
        if (!blocks[b]) continue;
        unsigned const first = b * block_columns;
        unsigned const c1 = std::max(column1, first) - first;
        unsigned const c2 = std::min(column2, first + block_columns - 1) - first;
        for (unsigned c = c1; c <= c2; ++c)
            for (std::uint32_t w = blocks[b]->column_used[c] & words; w; w &= w - 1) {
                unsigned const at = static_cast<unsigned>(__builtin_ctz(w));
                std::uint64_t bits = blocks[b]->by_column[c * RowBits::column_words + at];
                if (blanks[b]) bits &= ~blanks[b]->by_column[c * RowBits::column_words + at];
                // Combining the columns makes a row that several of them use come out once.
                used[at] |= bits;
            }
    }
    for (unsigned w = from / 64; w <= to / 64; ++w)
        for (std::uint64_t bits = used[w]; bits; bits &= bits - 1) {
            unsigned const row = w * 64 + static_cast<unsigned>(__builtin_ctzll(bits));
            // The first and last words may reach past the span: for rows from 70 on, word 1 starts
            // at row 64, and 64 to 69 are dropped here.
            if (row >= from && row <= to) f(row);
        }
}

boost::carray<address2*> Worksheet::get_cells(unsigned column1, unsigned row1, unsigned column2,
                                              unsigned row2, bool by_row) const {
    std::vector<address2*> found;
    append_cells(column1, row1, column2, row2, by_row, found);
    boost::carray<address2*> out(static_cast<unsigned>(found.size()));
    std::copy(found.begin(), found.end(), out.begin());
    return out;
}

// Adds to what out already holds, blank cells included.
void Worksheet::append_cells(unsigned column1, unsigned row1, unsigned column2, unsigned row2,
                             bool by_row, std::vector<address2*>& out) const {
    AppendCells(column1, row1, column2, row2, by_row, false, out);
}

void Worksheet::append_value_cells(unsigned column1, unsigned row1, unsigned column2, unsigned row2,
                                   bool by_row, std::vector<address2*>& out) const {
    AppendCells(column1, row1, column2, row2, by_row, true, out);
}

// Reads the state last recorded by ContentChanged, the one the counts and the blank index follow,
// so it agrees with append_value_cells.
bool Worksheet::holds_value(address2 const& cell) const {
    return static_cast<Cell const&>(cell).counted_;
}

void Worksheet::AppendCells(unsigned column1, unsigned row1, unsigned column2, unsigned row2,
                            bool by_row, bool values_only, std::vector<address2*>& out) const {
    auto const take = [&](Cell* c) { out.push_back(c); };
    // A rectangle that starts off the grid or has its corners reversed yields nothing; one that
    // merely reaches past the edge is cut to it.
    if (store_ && column1 < columns && row1 < rows && column1 <= column2 && row1 <= row2) {
        column2 = std::min(column2, columns - 1);
        row2 = std::min(row2, rows - 1);
        // A column, or any rectangle in column order, is walked column by column.
        if (column1 == column2 || !by_row) {
            for (unsigned column = column1; column <= column2; ++column)
                ForEachInColumn(column, row1, row2, take, values_only);
        } else {
            // In row order the band's used rows are found first and only those are walked, so a
            // tall, sparse rectangle does not cost a walk for each of its rows.
            for (unsigned band = row1 / block_rows; band <= row2 / block_rows; ++band) {
                unsigned const first = band * block_rows;
                unsigned const from = std::max(row1, first),
                               to = std::min(row2, first + block_rows - 1);
                ForEachUsedRow(
                    band, from - first, to - first, column1, column2,
                    [&](unsigned row) {
                        ForEachInRow(first + row, column1, column2, take, values_only);
                    },
                    values_only);
            }
        }
    }
}

template <class F>
void Worksheet::ForEachFormulaCell(unsigned column1, unsigned row1, unsigned column2, unsigned row2,
                                   F f) const {
    if (!formulas_ || column1 >= columns || row1 >= rows || column1 > column2 || row1 > row2)
        return;
    column2 = std::min(column2, columns - 1);
    row2 = std::min(row2, rows - 1);
    for (unsigned column = column1; column <= column2; ++column) {
        // The count spares a column without formulas the walk through its bands.
        if (!formulas_->column_counts[column]) continue;
        ForEachSetRow(formulas_->blocks, column, row1, row2,
                      [&](FormulaBits const&, unsigned row) { f(FindCell(column, row)); });
    }
}

void Worksheet::get_formula_cells(unsigned column1, unsigned row1, unsigned column2, unsigned row2,
                                  std::vector<address2*>& out) const {
    // Column by column, each top to bottom; then by row, where more than one column has any.
    std::size_t const first = out.size();
    // No cell has this column, so the first one found always counts as a change of column. Cells
    // come column by column, so the changes are the columns that have any.
    unsigned with_any = 0, last_column = columns;
    ForEachFormulaCell(column1, row1, column2, row2, [&](Cell* cell) {
        if (cell->column_ != last_column) ++with_any;
        last_column = cell->column_;
        out.push_back(cell);
    });
    // One column is already in row order, so the sort is saved.
    if (with_any >= 2) ByRow(out, first);
}

void Worksheet::get_dirty_formula_cells(unsigned column1, unsigned row1, unsigned column2,
                                        unsigned row2, std::vector<address2*>& out) const {
    if (!formulas_ || column1 >= columns || row1 >= rows || column1 > column2 || row1 > row2)
        return;
    column2 = std::min(column2, columns - 1);
    row2 = std::min(row2, rows - 1);
    std::size_t const first = out.size();
    unsigned with_any = 0;
    for (unsigned column = column1; column <= column2; ++column) {
        if (!formulas_->column_counts[column]) continue;
        // Above this row the column has no formula that waits to compute. It is a reference, so
        // the walk below moves it on although the method is const; whatever makes a formula dirty
        // must pull it back, as IndexFormula does through FormulaDirtied.
        std::uint32_t& clean_to = formulas_->clean_to[column];
        // Starts past the known clean rows. If row1 lies further down still, the rows between were
        // not looked at, and the mark must not move over them.
        unsigned const from = std::max<unsigned>(row1, clean_to);
        if (from > row2) continue;
        // The clean cells from the known clean rows on extend them, up to the first that waits.
        bool extends = from == clean_to;
        std::size_t const before = out.size();
        ForEachSetRow(formulas_->blocks, column, from, row2, [&](FormulaBits const&, unsigned row) {
            ++formula_cells_looked_at_;
            Cell* const cell = FindCell(column, row);
            if (cell && cell->IsDirty()) {
                out.push_back(cell);
                extends = false;
            } else if (extends) {
                // With the mark at 10, formulas at rows 12, 40 and 60 and only 40 dirty, row 12
                // moves the mark to 13, row 40 stops it, and row 60 no longer counts. The next
                // call starts at 13.
                clean_to = row + 1;
            }
        });
        // Nothing in the span waits, so the mark passes its end, rows without formulas included.
        if (extends) clean_to = row2 + 1;
        if (out.size() != before) ++with_any;
    }
    if (with_any >= 2) ByRow(out, first);
}

// Sorts from first on; what the caller had in out before stays in place.
void Worksheet::ByRow(std::vector<address2*>& out, std::size_t first) const {
    std::vector<std::pair<std::uint32_t, address2*>> keyed;
    keyed.reserve(out.size() - first);
    for (std::size_t i = first; i < out.size(); ++i) {
        Cell const* const cell = static_cast<Cell const*>(out[i]);
        // The column is below columns, so the row decides and the column breaks ties. Computing
        // the key once saves reading the cells at each comparison.
        keyed.emplace_back(std::uint32_t(cell->row_) * columns + cell->column_, out[i]);
    }
    std::sort(keyed.begin(), keyed.end(),
              [](auto const& a, auto const& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        out[first + i] = keyed[i].second;
}

boost::carray<address2*> Worksheet::GetCellsInRange(Cell const* top_left, Cell const* bottom_right,
                                                    bool by_row) const {
    return get_cells(top_left->get_column_index(), top_left->get_row_index(),
                     bottom_right->get_column_index(), bottom_right->get_row_index(), by_row);
}

boost::carray<Cell const*> Worksheet::GetUsedCells() const {
    boost::carray<address2*> const all = get_cells(0, 0, columns - 1, rows - 1, false);
    std::vector<Cell const*> used;
    // Blank cells are collected too and left out here by IsEmpty; the result keeps the column
    // order.
    for (address2* a : all) {
        Cell const* const c = static_cast<Cell const*>(a);
        if (!c->IsEmpty()) used.push_back(c);
    }
    boost::carray<Cell const*> out(static_cast<unsigned>(used.size()));
    std::copy(used.begin(), used.end(), out.begin());
    return out;
}

// ---- used area ---------------------------------------------------------------------

void Worksheet::ContentChanged(Cell& cell) {
    // To be called after a cell's content has changed. It compares the content with counted_, the
    // last state recorded, so counts and indexes move only when a cell turns from blank to filled
    // or back.
    unsigned const column = cell.get_column_index(), row = cell.get_row_index();
    cell_changed(column, row);
    // A cell that does not stand in its slot has no share in the counts and indexes; they must not
    // be changed for it.
    bool const placed = FindCell(column, row) == &cell;
    // Comes before the early return: a number replaced by a formula leaves the cell filled but
    // changes the formula index.
    if (placed) IndexFormula(column, row, cell.formula_);
    bool const content = !cell.IsBlank();
    if (content == cell.counted_) return;
    cell.counted_ = content;
    // Ranges list the cells with content: those kept current by the registry hear of
    // it, the others collect again.
    layout_changed_at(column, row);
    if (content) {
        if (placed) {
            // Counted and taken off the blank index before the registry hears of it, so that
            // whoever asks for the used area then gets the new one.
            Count(column, row, true);
            IndexBlank(column, row, false);
            if (workbook_) workbook_->address_filled(&cell);
        }
    } else {
        if (placed) {
            Count(column, row, false);
            IndexBlank(column, row, true);
        }
        if (workbook_) workbook_->address_emptied(&cell);
    }
}

// Sets or clears one cell's bit in an index made on demand, and runs also() for the index's own
// totals only if the bit changed.
template <class Index, class Also>
void Worksheet::MarkIndex(std::unique_ptr<Index>& index, unsigned column, unsigned row, bool on,
                          Also also) {
    // Clearing never allocates: without the index, or the block, the bit is already clear.
    if (!on && !index) return;
    if (!index) index.reset(new Index);
    auto& bits = index->blocks[BlockOf(column, row)];
    using Bits = typename std::decay_t<decltype(bits)>::element_type;
    if (!on && !bits) return;
    // The block emptied last is reused first, so a lone formula written and erased over and over
    // does not allocate each time.
    if (!bits) bits = index->spare ? std::move(index->spare) : std::make_unique<Bits>();
    // A bit already in the wanted state ends it here; otherwise marking a cell twice would count
    // it twice and the block would never be found empty.
    if (!bits->set(column % block_columns, row % block_rows, on)) return;
    // also() must undo on clearing all it did on setting: an emptied block is put by as the spare
    // and used again without being reset.
    also(*bits);
    if (on)
        ++bits->count;
    else if (--bits->count == 0)
        index->spare = std::move(bits); // every bit clear
}

void Worksheet::IndexFormula(unsigned column, unsigned row, bool formula) {
    // A formula written or moved here may wait to compute.
    if (formula) FormulaDirtied(column, row);
    MarkIndex(formulas_, column, row, formula, [&](FormulaBits&) {
        // Reached only on a real change, so the count equals the formulas indexed in the column,
        // and 0 lets the walks skip it.
        std::uint32_t& count = formulas_->column_counts[column];
        count = formula ? count + 1 : count - 1;
    });
}

void Worksheet::IndexBlank(unsigned column, unsigned row, bool blank) {
    // by_row repeats the bits for BandBits, which masks a whole row at once; set() keeps those for
    // walks down a column.
    MarkIndex(blanks_, column, row, blank, [&](BlankBits& bits) {
        std::uint32_t const bit = 1u << (column % block_columns);
        std::uint32_t& word = bits.by_row[row % block_rows];
        word = blank ? word | bit : word & ~bit;
    });
}

// Keeps the numbers of cells with content per column and per row, from which the used area is
// read. The store must exist, and each removal must match an earlier addition, or a count would
// wrap below 0.
void Worksheet::Count(unsigned column, unsigned row, bool add) {
    Store& store = *store_;
    store.column_counts[column] += add ? 1 : -1;
    auto& band = store.row_counts[row / block_rows];
    if (!band) band.reset(new RowCounts);
    unsigned const i = row % block_rows;
    std::uint16_t& n = band->cells[i];
    std::uint64_t const bit = std::uint64_t(1) << (i % 64);
    if (add) {
        // The row's bit changes only with its first and last cell. Row 130 of a band is bit 2 of
        // word 2.
        if (n++ == 0) {
            band->used[i / 64] |= bit;
            ++band->used_rows;
        }
    } else if (--n == 0) {
        band->used[i / 64] &= ~bit;
        // A band without content is freed, so a null band means no content in all its rows. It
        // must come last, as n lies inside the band.
        if (--band->used_rows == 0) band.reset();
    }
}

bool Worksheet::RowHasContent(unsigned row) const {
    if (!store_) return false;
    RowCounts const* const band = store_->row_counts[row / block_rows].get();
    return band && band->cells[row % block_rows] != 0;
}

// One past the last row with content, 0 for none; blank cells do not count. Searched from the
// bottom: if the highest bit set in band 0 is bit 2 of word 2, the last row is 2 * 64 + 2 = 130
// and the result 131.
unsigned Worksheet::UsedRows() const {
    if (!store_) return 0;
    for (unsigned b = row_bands; b-- > 0;) {
        RowCounts const* const band = store_->row_counts[b].get();
        if (!band) continue;
        for (unsigned w = block_rows / 64; w-- > 0;)
            if (band->used[w]) return b * block_rows + w * 64 + highest_bit64(band->used[w]) + 1;
    }
    return 0;
}

// One past the last column with content, so that 0 can stand for none.
unsigned Worksheet::UsedColumns() const {
    if (!store_) return 0;
    for (unsigned c = columns; c-- > 0;)
        if (store_->column_counts[c]) return c + 1;
    return 0;
}

unsigned Worksheet::RowExtent(unsigned row) const {
    if (!RowHasContent(row)) return 0;
    unsigned extent = 0;
    ForEachInRow(row, 0, columns - 1, [&](Cell* c) {
        // The walk goes left to right, so the last assignment is the rightmost cell. Blank cells
        // come by too and must not extend the row.
        if (c->counted_) extent = c->get_column_index() + 1;
    });
    return extent;
}

unsigned Worksheet::ColumnExtent(unsigned column) const {
    if (column >= columns || !store_ || !store_->column_counts[column]) return 0;
    // No row further down has content, so the search upwards can start there.
    for (unsigned row = UsedRows(); row-- > 0;) {
        if (!store_->row_counts[row / block_rows]) {
            // Goes to the band's first row, and the loop's decrement then to the last row of the
            // band above; in band 0 the row becomes 0 and the loop ends.
            row = row / block_rows * block_rows; // skip the band
            continue;
        }
        Cell const* const c = FindCell(column, row);
        if (c && c->counted_) return row + 1;
    }
    return 0;
}

// Whether a cell with content lies in a rectangle; costs its rows with content.
bool Worksheet::ContentIn(unsigned column1, unsigned row1, unsigned column2, unsigned row2) const {
    for (unsigned row = row1; row <= row2; ++row) {
        // The row count answers without touching the blocks, so empty rows cost almost nothing.
        if (!RowHasContent(row)) continue;
        bool found = false;
        ForEachInRow(row, column1, column2, [&](Cell* c) { found = found || c->counted_; });
        if (found) return true;
    }
    return false;
}

template <class Index>
std::size_t Worksheet::IndexFootprint(std::unique_ptr<Index> const& index) {
    if (!index) return 0;
    std::size_t bytes = sizeof(Index);
    for (auto const& bits : index->blocks)
        bytes += bits ? sizeof(*bits) : 0;
    return bytes + (index->spare ? sizeof(*index->spare) : 0);
}

// Memory of the sheet and its grid structures; the pages that hold the cells are not included.
std::size_t Worksheet::Footprint() const {
    std::size_t bytes = sizeof(*this) + name_.capacity();
    // Only cells placed in a slot are indexed, so without a store there are no indexes to add.
    if (!store_) return bytes;
    bytes += sizeof(Store);
    for (auto const& block : store_->blocks) {
        if (!block) continue;
        bytes += sizeof(Block);
        for (auto const& tile : block->tiles)
            bytes += tile ? sizeof(Tile) : 0;
    }
    for (auto const& band : store_->row_counts)
        bytes += band ? sizeof(RowCounts) : 0;
    bytes += IndexFootprint(formulas_) + IndexFootprint(blanks_);
    return bytes;
}

// ---- array formulas ----------------------------------------------------------------

template <class F>
void Worksheet::ForEachArrayIn(rectangle const& r, F f) const {
    // Spares a sheet without array formulas the walk. f runs once for each member cell found, so
    // it may get the same array many times.
    if (!array_formulas_) return;
    ForEachFormulaCell(r.column1, r.row1, r.column2, r.row2, [&](Cell* cell) {
        rectangle array;
        if (cell->Formula()->array_area(array)) f(array);
    });
}

namespace {
// The four lines of cells along a rectangle's edges: an array formula that has cells both
// inside and outside the rectangle has one on them.
std::array<rectangle, 4> edges(rectangle const& r) {
    // Top, bottom, left, right: CheckArraysMoveWhole picks lines by this order.
    return {rectangle{r.column1, r.row1, r.column2, r.row1},
            rectangle{r.column1, r.row2, r.column2, r.row2},
            rectangle{r.column1, r.row1, r.column1, r.row2},
            rectangle{r.column2, r.row1, r.column2, r.row2}};
}
} // namespace

// Does not return: it throws with the sheet and the array's area in the text, so callers need no
// return after it.
void Worksheet::RefusePartOfArray(char const* who, rectangle const& array) const {
    std::string text =
        std::string(who) + ": cannot change part of an array: " + sheet_prefix_a1(name_);
    append_a1(text, array);
    throw std::logic_error(text);
}

// Every formula cell of the area, as a write costs every cell: a member of an array formula
// that a file gave with cells apart is seen too.
void Worksheet::CheckWholeArrays(rectangle const& area, char const* who) const {
    // An array at A1:A3 passes for the area A1:C3 and throws for A2:B5. Called before a write
    // starts, so a refusal leaves the cells as they were.
    ForEachArrayIn(area, [&](rectangle const& array) {
        if (!area.contains(array)) RefusePartOfArray(who, array);
    });
}

// Each array that has a cell in the area, once, by row and then column of its top left corner. The
// whole array is given even where it reaches outside.
std::vector<rectangle> Worksheet::ArraysIn(rectangle const& area) const {
    std::vector<rectangle> arrays;
    ForEachArrayIn(area, [&](rectangle const& array) { arrays.push_back(array); });
    auto const corner = [](rectangle const& r) { return std::pair(r.row1, r.column1); };
    std::sort(arrays.begin(), arrays.end(),
              [&](rectangle const& a, rectangle const& b) { return corner(a) < corner(b); });
    // Sorting has put the repeats from an array's member cells side by side, which unique needs.
    arrays.erase(std::unique(arrays.begin(), arrays.end()), arrays.end());
    return arrays;
}

// Announces a write to a whole area, so that CheckCellWrite lets its cells change arrays lying
// entirely inside. The check comes before writing_ is set: if it throws, the sheet is not left
// pointing at an object that was never made. outer_ keeps the enclosing write's area.
Worksheet::AreaWrite::AreaWrite(Worksheet& sheet, rectangle const& area, char const* who)
    : sheet_(sheet), area_(area), outer_(sheet.writing_) {
    sheet.CheckWholeArrays(area, who);
    sheet.writing_ = &area_;
}

void Worksheet::CheckCellWrite(Cell const& cell) const {
    if (!cell.formula_ || !array_formulas_) return;
    rectangle array;
    if (!cell.Formula()->array_area(array)) return;
    // A single write to a member is refused even if it is the only cell touched, unless an
    // announced area covers the whole array.
    if (!writing_ || !writing_->contains(array)) RefusePartOfArray("Cell", array);
}

// Each cell of an array formula must meet the same fate: removed with the deleted block,
// moved, or left where it is.
void Worksheet::CheckArraysMoveWhole(int direction, rectangle const& block, bool deletion) const {
    if (!array_formulas_) return;
    rectangle const moving = MovingArea(direction, block);
    // What a deletion moves lies past the block: its first line.
    bool const moves_past =
        deletion && (direction == 0 ? block.column2 + 1 < columns : block.row2 + 1 < rows);
    // The part that shifts in a deletion: the moving area without the block. If the block reaches
    // the sheet's edge nothing shifts, and moves_past keeps this rectangle from being used.
    rectangle moved = moving;
    if (deletion && direction == 0) moved.column1 = block.column2 + 1;
    if (deletion && direction == 1) moved.row1 = block.row2 + 1;
    auto const whole = [&](rectangle const& array) {
        if (!array.intersects(moving)) return;
        // When B1:C5 is deleted leftwards, an array in B1:C2 goes whole and one in D1:E2 moves
        // whole, but C3:D3 would lose one cell and keep the other, so it is refused.
        if (deletion ? block.contains(array) || (moves_past && moved.contains(array))
                     : moving.contains(array))
            return;
        RefusePartOfArray("Worksheet", array);
    };
    for (rectangle const& line : edges(moving))
        ForEachArrayIn(line, whole);
    // An array across the block's far side may lie wholly within the moving area and touch none of
    // its edges, as C3:D3 does there. It has a cell in column D, the first that shifts: the left
    // line sideways, the top line downwards.
    if (moves_past) ForEachArrayIn(edges(moved)[direction == 0 ? 2 : 0], whole);
}

// ---- moving cells ------------------------------------------------------------------

// 1 + the last row that holds a cell, blank or not, between two columns.
unsigned Worksheet::RowsWithCells(unsigned column1, unsigned column2) const {
    // Unlike UsedRows this counts blank cells, since they have to move as well.
    if (!store_) return 0;
    for (unsigned band = rows / block_rows; band-- > 0;) {
        for (unsigned r = block_rows; r-- > 0;) {
            bool any_block = false;
            for (unsigned cb = column1 / block_columns; cb <= column2 / block_columns; ++cb) {
                Block const* const block = store_->blocks[band * column_bands + cb].get();
                if (!block) continue;
                any_block = true;
                if (BandBits(*block, r, cb, column1, column2)) return band * block_rows + r + 1;
            }
            // No block in the band for these columns: its remaining rows are empty too.
            if (!any_block) break;
        }
    }
    return 0;
}

// Moves one cell for a caller outside an insertion or deletion. All checks come before the first
// change, so a refused move leaves both places as they were.
void Worksheet::MoveCell(unsigned from_column, unsigned from_row, unsigned to_column,
                         unsigned to_row, PartOfArray part) {
    check_position(from_column, from_row);
    check_position(to_column, to_row);
    if (part == PartOfArray::refuse) {
        // With an area of one cell, an array passes only if it consists of that cell alone.
        CheckWholeArrays(rectangle{from_column, from_row, from_column, from_row}, "Worksheet");
        CheckWholeArrays(rectangle{to_column, to_row, to_column, to_row}, "Worksheet");
    }
    // The blocks of formulas that stand or read at either place take formulas of their own.
    Workbook& book = GetWorkbook();
    book.DissolveGroups(*this, rectangle{from_column, from_row, from_column, from_row});
    book.DissolveGroups(*this, rectangle{to_column, to_row, to_column, to_row});
    std::vector<Cell*> repositioned;
    MoveCell(from_column, from_row, to_column, to_row, repositioned);
    Reposition(repositioned);
}

void Worksheet::Relocate(unsigned from_column, unsigned from_row, unsigned to_column,
                         unsigned to_row) {
    // Released before the target is destroyed: moving a cell onto its own place would otherwise
    // delete it.
    Cell* const cell = Release(from_column, from_row);
    Destroy(to_column, to_row);
    // An empty source still clears the target, as moving an empty place there should.
    if (!cell) return;
    Take(cell, to_column, to_row);
    layout_changed();
}

void Worksheet::MoveCell(unsigned from_column, unsigned from_row, unsigned to_column,
                         unsigned to_row, std::vector<Cell*>& repositioned) {
    Relocate(from_column, from_row, to_column, to_row);
    Cell* const cell = FindCell(to_column, to_row);
    // Collected rather than recalculated here, because in an insertion or deletion other cells
    // have yet to move.
    if (cell && cell->ShowsItsPosition()) repositioned.push_back(cell);
}

// What the moved formulas show changed with their places: they, and whatever reads them,
// compute again.
void Worksheet::Reposition(std::vector<Cell*> const& repositioned) {
    for (Cell* cell : repositioned)
        cell->must_recalculate();
}

// The row comes first here, the reverse of the other methods; swapped arguments would compile.
void Worksheet::RemoveCell(unsigned row, unsigned column, PartOfArray part) {
    check_position(column, row);
    if (part == PartOfArray::refuse)
        CheckWholeArrays(rectangle{column, row, column, row}, "Worksheet");
    Destroy(column, row);
}

// A block an insertion or deletion can move: both corners on the grid, in order,
// and a known direction.
bool Worksheet::MovableBlock(int direction, unsigned c0, unsigned r0, unsigned c1, unsigned r1) {
    // A corner off the grid throws, while reversed corners or an unknown direction give false, on
    // which the callers return without doing anything.
    check_position(c0, r0);
    check_position(c1, r1);
    return c0 <= c1 && r0 <= r1 && (direction == 0 || direction == 1);
}

// The cells an insertion or deletion of the block moves, or removes: the block's rows
// from it to the right edge, or its columns from it to the bottom.
rectangle Worksheet::MovingArea(int direction, rectangle const& block) {
    // Direction 0 moves cells sideways, 1 up or down. For the block B2:C3, these are rows 2 and 3
    // from column B to the right edge, or columns B and C from row 2 to the bottom.
    return direction == 0 ? rectangle{block.column1, block.row1, columns - 1, block.row2}
                          : rectangle{block.column1, block.row1, block.column2, rows - 1};
}

// Makes room for the block by moving its area right or down by the block's width or height.
// Overflow and split arrays throw before anything has changed.
void Worksheet::InsertCells(int direction, unsigned c0, unsigned r0, unsigned c1, unsigned r1) {
    if (!MovableBlock(direction, c0, r0, c1, r1)) return;
    rectangle const block{c0, r0, c1, r1};
    unsigned const w = block.width(), h = block.height();
    // Only blank cells may be pushed off the sheet.
    bool const overflows = direction == 0
                               ? ContentIn(std::max(c0, columns - w), r0, columns - 1, r1)
                               : ContentIn(c0, std::max(r0, rows - h), c1, rows - 1);
    if (overflows)
        throw std::logic_error(
            "Worksheet: insertion not possible as cells would be moved beyond worksheet size");
    CheckArraysMoveWhole(direction, block, false);
    auto const shift = direction == 0 ? static_range2::shift_to_right : static_range2::shift_down;
    std::vector<Cell*> repositioned; // moved formulas that show where they stand
    // Must come before the first move, as groups reading or standing in the area rely on the old
    // places.
    GetWorkbook().DissolveGroups(*this, MovingArea(direction, block));
    workbook_->begin_insertion(*this, block, shift);
    // The registry moves what reads the shifted cells: they move without a word of their own.
    shifting_ = true;
    // Clears the flag on an exception too; left set, cells would come and go later without their
    // readers hearing of it.
    Expression::scope_exit const shifted([this] { shifting_ = false; });
    if (direction == 0) {
        for (unsigned r = r0; r <= r1; ++r) {
            // Listed first, since the moves change the very bits the walk reads.
            std::vector<Cell*> moving;
            ForEachInRow(r, c0, columns - 1, [&](Cell* c) { moving.push_back(c); });
            // From the right, so that each target is already vacated. With B and C filled and a
            // width of 1, C goes to D and then B to C; the other way round, B's arrival would
            // destroy C.
            for (auto it = moving.rbegin(); it != moving.rend(); ++it) {
                unsigned const from = (*it)->get_column_index();
                if (from + w >= columns)
                    Destroy(from, r); // blank: nothing with content passes the edge
                else
                    MoveCell(from, r, from + w, r, repositioned);
            }
        }
    } else {
        unsigned const last = RowsWithCells(c0, c1);
        // Bottom up for the same reason. If no cell lies at or below the block's first row, the
        // loop does not run.
        for (unsigned r = last; r-- > r0;) {
            std::vector<Cell*> moving;
            ForEachInRow(r, c0, c1, [&](Cell* c) { moving.push_back(c); });
            for (Cell* cell : moving) {
                unsigned const column = cell->get_column_index();
                // The overflow check has shown that these hold no content, so the blank cells may
                // go.
                if (r + h >= rows)
                    Destroy(column, r);
                else
                    MoveCell(column, r, column, r + h, repositioned);
            }
        }
    }
    // After the last move, when each formula shows its final place.
    Reposition(repositioned);
    workbook_->end_insertion(*this, block, shift);
}

// Removes the block's cells and closes the gap from the right or from below. An array formula that
// would be split throws before anything has changed.
void Worksheet::DeleteCells(int direction, unsigned c0, unsigned r0, unsigned c1, unsigned r1) {
    if (!MovableBlock(direction, c0, r0, c1, r1)) return;
    rectangle const block{c0, r0, c1, r1};
    unsigned const w = block.width(), h = block.height();
    auto const shift = direction == 0 ? static_range2::shift_to_left : static_range2::shift_up;
    CheckArraysMoveWhole(direction, block, true);
    std::vector<Cell*> repositioned;
    GetWorkbook().DissolveGroups(*this, MovingArea(direction, block));
    workbook_->begin_deletion(*this, block, shift);
    // The registry moves what reads the shifted cells: they move without a word of their own.
    shifting_ = true;
    Expression::scope_exit const shifted([this] { shifting_ = false; });
    if (direction == 0) {
        for (unsigned r = r0; r <= r1; ++r) {
            std::vector<Cell*> cells;
            ForEachInRow(r, c0, columns - 1, [&](Cell* c) { cells.push_back(c); });
            for (Cell* cell : cells) {
                unsigned const from = cell->get_column_index();
                // The registry has been told of the whole block by begin_deletion; with shifting_
                // set, the cells going here make no report of their own.
                if (from <= c1)
                    Destroy(from, r);
                else
                    MoveCell(from, r, from - w, r, repositioned);
            }
        }
    } else {
        unsigned const last = RowsWithCells(c0, c1);
        // Top to bottom, for each row lands on one already emptied: the first row below the block
        // goes to r0. Rows past the last cell have nothing to move.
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
    }
    Reposition(repositioned);
    // shifting_ is still set here, and is cleared only on return, after the registry has finished
    // its side.
    workbook_->end_deletion(*this, block, shift);
}

} // namespace Orvex::Spreadsheet::Kernel
