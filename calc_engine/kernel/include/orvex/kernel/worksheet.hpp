// The cell store of one worksheet: 256 columns by 65536 rows, cells made on
// first use, kept in blocks that are created when a cell first lands in them.
// An empty worksheet holds no store at all; the used area is kept as counts of
// cells with content per row and per column.
#pragma once

#include <orvex/expression/row_bits.hpp>
#include <orvex/kernel/cell.hpp>
#include <orvex/runtime/mem_manager.hpp>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Orvex::Spreadsheet::Kernel {

class Workbook;

class Worksheet : public Expression::cell_grid {
public:
    static constexpr unsigned columns = Expression::max_columns;
    static constexpr unsigned rows = Expression::max_rows;
    // A block covers 32 columns by 2048 rows: 8 column bands by 32 row bands.
    static constexpr unsigned block_columns = 32;
    static constexpr unsigned block_rows = 2048;
    static constexpr unsigned column_bands = columns / block_columns;

    static unsigned BlockOf(unsigned column, unsigned row) {
        return (row / block_rows) * column_bands + column / block_columns;
    }
    static unsigned SlotOf(unsigned column, unsigned row) {
        return (row % block_rows) * block_columns + column % block_columns;
    }

    explicit Worksheet(Workbook* owner);
    Worksheet(Worksheet const&) = delete;
    Worksheet& operator=(Worksheet const&) = delete;
    ~Worksheet() override;

    // The workbook that holds the worksheet keeps its index of names current.
    void SetName(std::string name);
    std::string const& GetName() const { return name_; }
    std::string GetStyleID() const;
    void SetStyleID(std::string const& id);
    // std::runtime_error "Worksheet: worksheet no longer belongs to a workbook" once its
    // workbook let it go (removed or closed while someone else held it).
    Workbook& GetWorkbook() const;
    // The workbook, or null once it let the sheet go.
    Workbook* Owner() const { return workbook_; }

    // The cell at a position, created when missing; std::out_of_range off the grid.
    Cell* GetCell(unsigned column, unsigned row);
    // The cell at a position, or null.
    Cell* FindCell(unsigned column, unsigned row) const;
    std::size_t CellCount() const { return cell_count_; }
    bool HasBlock(unsigned block) const { return store_ && store_->blocks[block]; }
    // The bytes the worksheet holds for its store of cells (not the cells themselves).
    std::size_t Footprint() const;

    // cell_grid
    std::string const& grid_name() const override { return name_; }
    unsigned grid_id() const override { return id_; }
    Expression::address2* find_cell(unsigned column, unsigned row) const override;
    Expression::address2* get_cell(unsigned column, unsigned row) override;
    boost::carray<Expression::address2*> get_cells(unsigned column1, unsigned row1,
                                                   unsigned column2, unsigned row2,
                                                   bool by_row) const override;
    void append_cells(unsigned column1, unsigned row1, unsigned column2, unsigned row2, bool by_row,
                      std::vector<Expression::address2*>& out) const override;
    // The cells with content (a value or a formula): costs those cells and the words of
    // the blocks' bits, never the cells without content (empty, or a style only).
    void append_value_cells(unsigned column1, unsigned row1, unsigned column2, unsigned row2,
                            bool by_row, std::vector<Expression::address2*>& out) const override;
    bool holds_value(Expression::address2 const& cell) const override;
    // The formula cells of a rectangle, by row then column; costs the rectangle's
    // columns and its formula cells, never the cells without a formula.
    void get_formula_cells(unsigned column1, unsigned row1, unsigned column2, unsigned row2,
                           std::vector<Expression::address2*>& out) const override;
    // The formula cells of a rectangle that wait to compute, as get_formula_cells orders
    // them; costs those cells and, per column, the formula cells from the first that may
    // wait, never the clean ones above it.
    void get_dirty_formula_cells(unsigned column1, unsigned row1, unsigned column2, unsigned row2,
                                 std::vector<Expression::address2*>& out) const override;
    // A formula cell at the position waits to compute (or came there).
    void FormulaDirtied(unsigned column, unsigned row) {
        if (formulas_ && row < formulas_->clean_to[column]) formulas_->clean_to[column] = row;
    }
    // The formula cells get_dirty_formula_cells has looked at, for tests.
    std::uint64_t FormulaCellsLookedAt() const { return formula_cells_looked_at_; }

    // Used area: 1 + the last column and row that hold a cell with content.
    unsigned UsedColumns() const;
    unsigned UsedRows() const;
    // 1 + the last column with content in a row; costs the row's cells.
    unsigned RowExtent(unsigned row) const;
    // 1 + the last row with content in a column; costs the rows with content.
    unsigned ColumnExtent(unsigned column) const;
    // A cell's content changed: the counts of the used area and the index of
    // formula cells follow.
    void ContentChanged(Cell& cell);

    // Cells with content or a style, by column then row.
    boost::carray<Cell const*> GetUsedCells() const;
    boost::carray<Expression::address2*>
    GetCellsInRange(Cell const* top_left, Cell const* bottom_right, bool by_row) const;

    // Direction 0 moves cells right (insertion) or left (deletion), 1 down or up.
    void InsertCells(int direction, unsigned column1, unsigned row1, unsigned column2,
                     unsigned row2);
    void DeleteCells(int direction, unsigned column1, unsigned row1, unsigned column2,
                     unsigned row2);
    // A move of one cell, replacing what stands at the target, and a removal. Where the cell
    // moved, the one it replaces or the one removed is part of an array formula, the change
    // is refused as below, unless the caller cuts the array formula on purpose: its other
    // cells then keep computing, as those of a file's array formula with cells apart do.
    enum class PartOfArray { refuse, cut };
    void MoveCell(unsigned from_column, unsigned from_row, unsigned to_column, unsigned to_row,
                  PartOfArray part = PartOfArray::refuse);
    void RemoveCell(unsigned row, unsigned column, PartOfArray part = PartOfArray::refuse);

    // An array formula of more than one cell stays one rectangle: a change that takes in some
    // of its cells and not the others is refused before anything changes, with
    // std::logic_error "<who>: cannot change part of an array: Sheet1!P1:P3". Insertions,
    // deletions, moves and removals check themselves; a write to the cells of an area checks
    // the area through an AreaWrite, and a cell's own write (Cell::SetValue, SetFormula) its
    // array formula.
    void CheckWholeArrays(Expression::rectangle const& area, char const* who) const;
    // The rectangles of the array formulas of more than one cell that have cells in the
    // area, each once, by their top-left cells; costs the area's formula cells.
    std::vector<Expression::rectangle> ArraysIn(Expression::rectangle const& area) const;
    // A write to the cells of an area, while it lives: the area is checked when it is made,
    // and the writes of its cells may then take in the array formulas inside it.
    class AreaWrite {
    public:
        AreaWrite(Worksheet& sheet, Expression::rectangle const& area, char const* who);
        AreaWrite(AreaWrite const&) = delete;
        AreaWrite& operator=(AreaWrite const&) = delete;
        ~AreaWrite() { sheet_.writing_ = outer_; }

    private:
        Worksheet& sheet_;
        Expression::rectangle const area_;
        Expression::rectangle const* const outer_;
    };
    // A write of one cell: refused where the cell shows part of an array formula that no
    // AreaWrite takes in whole.
    void CheckCellWrite(Cell const& cell) const;
    // Array formulas are counted as they come and go: a sheet without any looks for none.
    void CountArrayFormula(bool added) { array_formulas_ += added ? 1 : -1; }
    bool HasArrayFormulas() const { return array_formulas_ != 0; }
    // Throws the refusal of a change to part of the array formula over the rectangle.
    [[noreturn]] void RefusePartOfArray(char const* who, Expression::rectangle const& array) const;

private:
    friend class Workbook;
    friend class Cell;
    std::size_t value_cell_count() const override { return cell_count_; }
    // The memory of the worksheet's cells: pages of Cell::page_bytes, aligned to their
    // size and starting with the worksheet and the page's number, carved from runs of pages
    // that double up to a huge page (a small sheet takes one page). A cell is known by its
    // number, from its page's number and its place there: a slot holds that instead of a
    // pointer. A freed cell waits on a list for the next. The runs go back with the
    // worksheet, its cells gone before. Used by one thread at a time, as the worksheet is.
    class CellPages {
    public:
        explicit CellPages(Worksheet* owner) : owner_(owner) {}
        CellPages(CellPages const&) = delete;
        CellPages& operator=(CellPages const&) = delete;
        ~CellPages();
        // Room for a cell; std::bad_alloc when no memory can be had.
        void* Take();
        void Give(void* block) noexcept {
            *static_cast<void**>(block) = free_;
            free_ = block;
        }
        // A cell's number (never 0) and the cell of a number.
        static std::uint32_t NumberOf(Cell const* cell) {
            std::uintptr_t const page = PageOf(cell);
            std::uint32_t const index = *reinterpret_cast<std::uint32_t const*>(page + number_at);
            return index * per_page + PlaceOf(cell) + 1;
        }
        Cell* CellOf(std::uint32_t number) const {
            std::uint32_t const n = number - 1;
            return reinterpret_cast<Cell*>(pages_[n / per_page] + header +
                                           n % per_page * sizeof(Cell));
        }
        // A cell's links, kept in a list of its page's (made when a cell of the page first
        // has some): few cells of a large sheet have any. Setting null takes nothing.
        static Expression::address2::links* LinksOf(Cell const* cell) {
            Expression::address2::links* const* const all = PageLinks(PageOf(cell));
            return all ? all[PlaceOf(cell)] : nullptr;
        }
        static void SetLinks(Cell const* cell, Expression::address2::links* links);

    private:
        // The worksheet, the page's number and its cells' links.
        static constexpr std::size_t header = 24;
        static constexpr std::size_t number_at = sizeof(Worksheet*);
        static constexpr std::size_t links_at = 16;
        // The page that holds a cell, and the cell's place among the page's cells.
        static std::uintptr_t PageOf(Cell const* cell) {
            return reinterpret_cast<std::uintptr_t>(cell) & ~std::uintptr_t(Cell::page_bytes - 1);
        }
        static std::uint32_t PlaceOf(Cell const* cell) {
            return static_cast<std::uint32_t>(
                (reinterpret_cast<std::uintptr_t>(cell) - PageOf(cell) - header) / sizeof(Cell));
        }
        static Expression::address2::links**& PageLinks(std::uintptr_t page) {
            return *reinterpret_cast<Expression::address2::links***>(page + links_at);
        }
        static constexpr std::uint32_t per_page = (Cell::page_bytes - header) / sizeof(Cell);
        void NewRun();

        Worksheet* owner_;
        void* free_ = nullptr;
        char* fresh_ = nullptr; // the current page's cells not handed out yet
        char* end_ = nullptr;
        char* next_page_ = nullptr; // the newest run's pages not begun yet
        char* run_end_ = nullptr;
        Expression::prefault_ahead prefaulted_;           // the newest run's
        std::size_t next_run_ = 1;                        // pages
        std::vector<std::pair<char*, std::size_t>> runs_; // with their bytes
        std::vector<char*> pages_;                        // by number
    };
    static constexpr unsigned row_bands = rows / block_rows;
    // The slots of a block come in tiles of 4 columns by 128 rows, made when a cell
    // first lands in one: a block that holds a few columns holds few slots.
    static constexpr unsigned tile_columns = 4;
    static constexpr unsigned tile_rows = 128;
    // A slot holds its cell's number, or 0. Tiles come from a pool: a large sheet's tiles
    // are brought in ahead of the cells that land in them.
    struct Tile : Expression::mem_manager<Tile, 64> {
        std::array<std::uint32_t, tile_columns * tile_rows> slots;
        std::uint32_t& operator[](unsigned i) { return slots[i]; }
        std::uint32_t operator[](unsigned i) const { return slots[i]; }
    };
    typedef Expression::row_bits<block_columns, block_rows> RowBits;
    // A bit per row of each column (RowBits) besides the cells.
    struct Block : RowBits {
        std::array<std::unique_ptr<Tile>, block_columns / tile_columns*(block_rows / tile_rows)>
            tiles;
        std::array<std::uint32_t, block_rows> occupied{}; // a bit per column of each row

        static unsigned TileOf(unsigned slot) {
            return slot / block_columns / tile_rows * (block_columns / tile_columns) +
                   slot % block_columns / tile_columns;
        }
        static unsigned InTile(unsigned slot) {
            return slot / block_columns % tile_rows * tile_columns + slot % tile_columns;
        }
        // The number of the cell in a slot, or 0.
        std::uint32_t At(unsigned slot) const {
            Tile const* const tile = tiles[TileOf(slot)].get();
            return tile ? (*tile)[InTile(slot)] : 0;
        }
        // The slot itself, its tile made when missing.
        std::uint32_t& Make(unsigned slot) {
            std::unique_ptr<Tile>& tile = tiles[TileOf(slot)];
            if (!tile) tile.reset(new Tile{});
            return (*tile)[InTile(slot)];
        }
    };
    // Cells with content per row of one band of rows, and which rows have any.
    struct RowCounts {
        std::array<std::uint16_t, block_rows> cells{};
        std::array<std::uint64_t, block_rows / 64> used{};
        unsigned used_rows = 0;
    };
    // Made with the first cell.
    struct Store {
        std::array<std::unique_ptr<Block>, column_bands * row_bands> blocks;
        std::array<std::unique_ptr<RowCounts>, row_bands> row_counts;
        std::array<std::uint32_t, columns> column_counts{};
    };
    // The formula cells, beside the store: per block that holds any, a bit per row
    // of each column and which of a column's words have any. Made with the first
    // formula; a block's bits go with its last formula, the last bits to go kept clear
    // for the next block that takes a formula (a formula written and cleared again and
    // again makes and zeroes none).
    struct FormulaBits : RowBits {
        unsigned count = 0;
    };
    struct Formulas {
        std::array<std::unique_ptr<FormulaBits>, column_bands * row_bands> blocks;
        std::array<std::uint32_t, columns> column_counts{};
        // Per column: every formula cell above this row is clean.
        std::array<std::uint32_t, columns> clean_to{};
        std::unique_ptr<FormulaBits> spare;
    };
    // The cells without content (empty, or a style only), beside the store: per block
    // that holds any, a bit per row of each column and a word of columns per row, so
    // that a walk over the cells with content leaves them out. Made with the first such
    // cell; a block's bits go with its last one, kept clear for the next block as the
    // formula bits are (a cell made and then given a value makes and zeroes none).
    struct BlankBits : RowBits {
        std::array<std::uint32_t, block_rows> by_row{};
        unsigned count = 0;
    };
    struct Blanks {
        std::array<std::unique_ptr<BlankBits>, column_bands * row_bands> blocks;
        std::unique_ptr<BlankBits> spare;
    };
    // Notes whether the cell at a position holds a formula.
    void IndexFormula(unsigned column, unsigned row, bool formula);
    // Puts the cells from `first` on in order of row, then column.
    void ByRow(std::vector<Expression::address2*>& out, std::size_t first) const;
    // Notes whether the cell at a position is one without content.
    void IndexBlank(unsigned column, unsigned row, bool blank);
    // Sets or clears a position's bit in an index of per-block bits (formulas, blanks), made
    // on demand; also(bits) runs when the bit changed, before a block's bits left with no bit
    // set become the index's spare.
    template <class Index, class Also>
    static void MarkIndex(std::unique_ptr<Index>& index, unsigned column, unsigned row, bool on,
                          Also also);
    // The bytes of such an index.
    template <class Index>
    static std::size_t IndexFootprint(std::unique_ptr<Index> const& index);
    // The bits of the cells without content of a block, or null when it holds none or
    // they are not asked for.
    BlankBits const* BlanksOf(unsigned block, bool values_only) const {
        return values_only && blanks_ ? blanks_->blocks[block].get() : nullptr;
    }
    // Calls f(block, row) for the rows of one column between two rows whose bit is
    // set in per-block bits (the store's cells, or its formula cells), top to
    // bottom: the words that have any, never the empty rows.
    // With `except`, the rows whose bit is set there in the same block are left out.
    template <class Blocks, class F>
    static void ForEachSetRow(Blocks const& blocks, unsigned column, unsigned row1, unsigned row2,
                              F f, Blanks const* except = nullptr);
    static bool MovableBlock(int direction, unsigned c0, unsigned r0, unsigned c1, unsigned r1);
    static Expression::rectangle MovingArea(int direction, Expression::rectangle const& block);
    // Refuses an insertion or deletion of the block that would cut an array formula.
    void CheckArraysMoveWhole(int direction, Expression::rectangle const& block,
                              bool deletion) const;
    // Calls f(area) for each cell of a rectangle that shows part of an array formula of more
    // than one cell, with that formula's rectangle; costs the rectangle's formula cells.
    template <class F>
    void ForEachArrayIn(Expression::rectangle const& r, F f) const;
    // Calls f(cell) for the formula cells of a rectangle, column by column, each top to
    // bottom; costs the rectangle's columns and its formula cells.
    template <class F>
    void ForEachFormulaCell(unsigned column1, unsigned row1, unsigned column2, unsigned row2,
                            F f) const;
    // Moves a cell (positions checked), replacing what stands at the target.
    void Relocate(unsigned from_column, unsigned from_row, unsigned to_column, unsigned to_row);
    // A move within an insertion or deletion; notes the moved cell when it shows its position.
    void MoveCell(unsigned from_column, unsigned from_row, unsigned to_column, unsigned to_row,
                  std::vector<Cell*>& repositioned);
    static void Reposition(std::vector<Cell*> const& repositioned);
    // The occupied slots of one row of a block, limited to the columns asked for; with
    // `blanks`, those of the cells with content.
    static std::uint32_t BandBits(Block const& block, unsigned row_in_block, unsigned band,
                                  unsigned column1, unsigned column2,
                                  BlankBits const* blanks = nullptr);
    // The cell in a slot of a block, or null.
    Cell* CellAt(Block const& block, unsigned slot) const {
        std::uint32_t const number = block.At(slot);
        return number ? cells_.CellOf(number) : nullptr;
    }
    Block& EnsureBlock(unsigned column, unsigned row);
    // A cell takes a place, leaves it, or leaves it and goes. Outside an insertion or
    // deletion, whose move the registry brings about, each tells what reads the place
    // (Arrived, Leaving).
    void Take(Cell* cell, unsigned column, unsigned row);
    Cell* Release(unsigned column, unsigned row);
    void Destroy(unsigned column, unsigned row);
    void Arrived(Cell& cell);
    void Leaving(Cell& cell);
    // The walks over existing cells; `values_only` leaves out the cells without content.
    template <class F>
    void ForEachInRow(unsigned row, unsigned column1, unsigned column2, F f,
                      bool values_only = false) const;
    template <class F>
    void ForEachInColumn(unsigned column, unsigned row1, unsigned row2, F f,
                         bool values_only = false) const;
    // Calls f(row within the band) for the rows of one band of rows, from `from` to `to`,
    // that hold a cell between two columns, top to bottom; a few rows are looked at one by
    // one, more through the words of the blocks' columns that have any.
    template <class F>
    void ForEachUsedRow(unsigned band, unsigned from, unsigned to, unsigned column1,
                        unsigned column2, F f, bool values_only = false) const;
    void AppendCells(unsigned column1, unsigned row1, unsigned column2, unsigned row2, bool by_row,
                     bool values_only, std::vector<Expression::address2*>& out) const;
    static void Occupy(Block& block, unsigned column, unsigned row, bool taken);
    unsigned RowsWithCells(unsigned column1, unsigned column2) const;
    void Count(unsigned column, unsigned row, bool add);
    bool RowHasContent(unsigned row) const;
    bool ContentIn(unsigned column1, unsigned row1, unsigned column2, unsigned row2) const;

    CellPages cells_; // goes last, after every cell
    Workbook* workbook_;
    std::string name_;
    unsigned id_;
    std::string const* style_id_ = nullptr;
    std::unique_ptr<Store> store_;
    std::unique_ptr<Formulas> formulas_;
    mutable std::uint64_t formula_cells_looked_at_ = 0;
    std::unique_ptr<Blanks> blanks_;
    std::size_t cell_count_ = 0;
    bool shifting_ = false; // cells move within an insertion or deletion
    std::size_t array_formulas_ = 0;
    Expression::rectangle const* writing_ = nullptr; // an AreaWrite's area
};

} // namespace Orvex::Spreadsheet::Kernel
