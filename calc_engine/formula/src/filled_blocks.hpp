// The filled-down blocks among the formulas a reader gives, found as they come: the cells of
// one column, in consecutive rows, with one text. A sheet's cells come together in the file,
// so only the last formula of each column of the sheet being read is remembered.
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

    // A block of two formulas or more: the number of its first formula, its last row.
    struct Block {
        std::uint32_t first, lastRow;
    };

    // Notes where the next formula lies. While formulas come in row and column order, no
    // cell comes twice.
    void Place(Kernel::Worksheet const& sheet, unsigned column, unsigned row);
    // A formula, placed last, that may continue a block (no array formula): the number of the
    // one it follows down its block, or none.
    std::uint32_t Add(std::uint32_t formula, TextId text, unsigned column, unsigned row);
    // Whether no cell was placed twice since the last Clear.
    bool CellsInOrder() const { return cellsInOrder_; }
    // Ends the blocks still open; every block found, in order of their first formulas.
    std::vector<Block> const& Blocks();
    void Clear();

private:
    // The last formula of a column of the sheet being read.
    struct ColumnTail {
        std::uint32_t formula = none;
        TextId text = none;
        std::uint32_t row = 0;
        std::uint32_t first = none; // of its block
    };

    void End(ColumnTail const& tail) {
        if (tail.first != tail.formula) blocks_.push_back({tail.first, tail.row});
    }
    void EndAll();

    Kernel::Worksheet const* sheet_ = nullptr; // whose columns' tails `tails_` holds
    // Made with the first formula: a workbook read without formulas never needs it.
    std::unique_ptr<ColumnTail[]> tails_;
    std::vector<unsigned> tailColumns_; // those of `tails_` in use
    std::int64_t lastPlace_ = -1;       // of the last formula placed on sheet_
    bool cellsInOrder_ = true;
    std::vector<Block> blocks_;
};

} // namespace Orvex::Spreadsheet::Import
