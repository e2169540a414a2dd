// The filled blocks among the formulas a reader gives, found as they come: the cells of one
// column in consecutive rows, or of one row in consecutive columns given one after another,
// with one text. A sheet's cells come together in the file, so only the last formula of each
// column of the sheet being read, and the last one given, is remembered.
#pragma once

#include "text_store.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace Orvex::Spreadsheet::Kernel {
class Worksheet;
} // namespace Orvex::Spreadsheet::Kernel

namespace Orvex::Spreadsheet::Import {

class FilledBlockFinder {
public:
    static constexpr std::uint32_t none = 0xffffffff;

    // A block filled down, of two formulas or more: the number of its first formula, its last
    // row.
    struct DownBlock {
        std::uint32_t first, lastRow;
    };
    // A block filled right, of two formulas or more: the formulas [first, end).
    struct RightBlock {
        std::uint32_t first, end;
    };

    // Notes where the next cell given (a formula or a value) lies. While cells come in row
    // and column order, no cell comes twice.
    void Place(Kernel::Worksheet const& sheet, unsigned column, unsigned row);
    // A formula, placed last, that may continue a block (no array formula): the number of the
    // one it follows down its block, or none. A formula not given here ends the block filled
    // right before it.
    std::uint32_t Add(std::uint32_t formula, TextId text, unsigned column, unsigned row);
    // Whether no cell was placed twice since the last Clear.
    bool CellsInOrder() const { return cellsInOrder_; }
    // Ends the blocks still open; every block found, in order of their first formulas.
    std::vector<DownBlock> const& DownBlocks();
    std::vector<RightBlock> const& RightBlocks();
    void Clear();

private:
    // The formulas given last along a column or a row, one text.
    struct Run {
        std::uint32_t first = none, last = none;
        TextId text = none;
        std::uint32_t at = 0; // the last one's row in a column, its column in a row

        // Whether a formula of the text at `next` along the run continues it.
        bool ContinuedBy(TextId t, std::uint32_t next) const {
            return last != none && text == t && at + 1 == next;
        }
        void Start(std::uint32_t formula, TextId t, std::uint32_t next) {
            first = formula, text = t;
            Continue(formula, next);
        }
        void Continue(std::uint32_t formula, std::uint32_t next) { last = formula, at = next; }
        bool Long() const { return first != last; }
    };

    void EndDown(Run const& run) {
        if (run.Long()) downBlocks_.push_back({run.first, run.at});
    }
    void EndRow();
    void EndAll();

    Kernel::Worksheet const* sheet_ = nullptr; // whose columns' runs `columns_` holds
    // Made with the first formula: a workbook read without formulas never needs it.
    std::unique_ptr<Run[]> columns_;
    std::vector<unsigned> columnsInUse_; // those of `columns_`
    Run row_;                            // the last formulas given, along one row
    unsigned rowOfRun_ = 0;
    std::int64_t lastPlace_ = -1; // of the last cell placed on sheet_
    bool cellsInOrder_ = true;
    std::vector<DownBlock> downBlocks_;
    std::vector<RightBlock> rightBlocks_;
};

} // namespace Orvex::Spreadsheet::Import
