// The filled blocks among the formulas a reader gives, found as they come: the cells of one
// column in consecutive rows, or of one row in consecutive columns given one after another,
// with one text, or with texts that differ only where fixed positions move with the fill
// ("=R5C1+1", "=R6C1+1"). A sheet's cells come together in the file, so only the last
// formula of each column of the sheet being read, and the last one given, is remembered.
#pragma once

#include "formula_shape.hpp"
#include "text_store.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Orvex::Spreadsheet::Kernel {
class Worksheet;
} // namespace Orvex::Spreadsheet::Kernel

namespace Orvex::Spreadsheet::Import {

class FilledBlockFinder {
public:
    static constexpr std::uint32_t none = 0xffffffff;

    // A block filled down, of two formulas or more: the number of its first formula, its last
    // row, its text seen from its first cell, and which of the first formula's fixed row
    // positions move down the block (none where none does).
    struct DownBlock {
        std::uint32_t first, lastRow;
        TextId text;
        std::vector<bool> moves;
    };
    // A block filled right, of two formulas or more: the formulas [first, end), and its text
    // as a block filled down has it.
    struct RightBlock {
        std::uint32_t first, end;
        TextId text;
    };

    // The texts that formulas are given by; a block's own text is kept there too. A formula
    // that continues a block filled down with moving positions keeps no text of its own.
    explicit FilledBlockFinder(TextStore& texts) : texts_(texts) {}

    // Notes where the next cell given (a formula or a value) lies. While cells come in row
    // and column order, no cell comes twice.
    void Place(Kernel::Worksheet const& sheet, unsigned column, unsigned row);
    // A formula, placed last, that may continue a block (no array formula): the number of the
    // one it follows down its block, or none. `id` becomes its text's, kept (a text kept is
    // left in `text` for the next cell to reuse), or none where it continues a block filled
    // down whose positions move: its text is the block's first one's, moved (Moved). A
    // formula not given here ends the block filled right before it.
    std::uint32_t Add(std::uint32_t formula, std::string& text, TextId& id, unsigned column,
                      unsigned row);
    // Whether no cell was placed twice since the last Clear.
    bool CellsInOrder() const { return cellsInOrder_; }
    // Ends the blocks still open; every block found, in order of their first formulas.
    std::vector<DownBlock> const& DownBlocks();
    std::vector<RightBlock> const& RightBlocks();
    void Clear();

private:
    // The formulas given last along a column or a row, of one shape. Which of their fixed
    // positions move along the run is fixed by its first two.
    struct Run {
        std::uint32_t first = none, last = none;
        std::string text, lastText; // the first's, the last's
        std::uint32_t from = 0,
                      at = 0; // the first's and last one's row in a column, column in a row
        std::shared_ptr<FormulaShape const> shape; // the last one's, once read
        TextId id = none;                          // the first's, where kept
        bool stepped = false;                      // `moves` is fixed
        bool moving = false;                       // some position moves
        std::vector<bool> moves;

        // The texts' storage stays for the next run.
        void Start(std::uint32_t formula, std::string const& t, std::uint32_t next) {
            std::string keptText = std::move(text), keptLast = std::move(lastText);
            *this = {};
            text = std::move(keptText), lastText = std::move(keptLast);
            first = formula, text = t, from = next;
            lastText = t, last = formula, at = next;
        }
        void Continue(std::uint32_t formula, std::string const& t, std::uint32_t next) {
            if (t != lastText) shape.reset(), lastText = t;
            last = formula, at = next;
        }
        bool Long() const { return first != last; }
    };

    // Whether a formula of the text at `next` along the run continues it (down a column or
    // along a row); `shape` is the text's, read here where needed.
    bool ContinuedBy(Run& run, std::string const& text, std::uint32_t next, bool down,
                     std::shared_ptr<FormulaShape const>& shape);
    // The text of the run as one block, kept.
    TextId BlockText(Run const& run, bool down);
    void EndDown(Run const& run) {
        if (run.Long())
            downBlocks_.push_back({run.first, run.at, BlockText(run, true),
                                   run.moving ? run.moves : std::vector<bool>()});
    }
    void EndRow();
    void EndAll();

    TextStore& texts_;
    std::vector<bool> step_;                   // scratch of ContinuedBy
    Kernel::Worksheet const* sheet_ = nullptr; // whose columns' runs `columns_` holds
    // As far as the last column that has had a formula.
    std::vector<Run> columns_;
    std::vector<unsigned> columnsInUse_; // those of `columns_`
    Run row_;                            // the last formulas given, along one row
    unsigned rowOfRun_ = 0;
    std::int64_t lastPlace_ = -1; // of the last cell placed on sheet_
    bool cellsInOrder_ = true;
    std::vector<DownBlock> downBlocks_;
    std::vector<RightBlock> rightBlocks_;
};

} // namespace Orvex::Spreadsheet::Import
