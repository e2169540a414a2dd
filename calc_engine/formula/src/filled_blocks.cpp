/*
 * Finds runs of formulas with one text down a column while cells are read, keeping one open tail
 * per column and closing it when the run breaks, the sheet changes or the blocks are asked for.
 * Place must come before Add for each formula, since it closes the previous sheet's tails, which
 * Add could otherwise extend.
 */
#include "filled_blocks.hpp"

#include <orvex/expression/expr_core.hpp>

#include <algorithm>

namespace Orvex::Spreadsheet::Import {

void FilledBlockFinder::Place(Kernel::Worksheet const& sheet, unsigned column, unsigned row) {
    if (&sheet != sheet_) {
        EndAll();
        sheet_ = &sheet;
        lastPlace_ = -1;
    }
    std::int64_t const place = std::int64_t(row) << 16 | column;
    if (place <= lastPlace_) cellsInOrder_ = false;
    lastPlace_ = place;
}

std::uint32_t FilledBlockFinder::Add(std::uint32_t formula, TextId text, unsigned column,
                                     unsigned row) {
    if (!tails_) tails_.reset(new ColumnTail[Expression::max_columns]);
    ColumnTail& tail = tails_[column];
    if (tail.formula != none && tail.text == text && tail.row + 1 == row) {
        std::uint32_t const previous = tail.formula;
        // The block keeps its first number: formulas 5, 6 and 7 in rows 2 to 4 leave first 5 and
        // row 4, which End stores as {5, 4}.
        tail = {formula, text, row, tail.first};
        return previous;
    }
    if (tail.formula == none) tailColumns_.push_back(column);
    // An unused tail has first equal to formula, so End stores nothing for it.
    End(tail);
    tail = {formula, text, row, formula};
    return none;
}

std::vector<FilledBlockFinder::Block> const& FilledBlockFinder::Blocks() {
    EndAll();
    std::sort(blocks_.begin(), blocks_.end(),
              [](Block const& a, Block const& b) { return a.first < b.first; });
    return blocks_;
}

void FilledBlockFinder::EndAll() {
    for (unsigned const column : tailColumns_) {
        End(tails_[column]);
        tails_[column] = {};
    }
    tailColumns_.clear();
}

void FilledBlockFinder::Clear() {
    EndAll();
    blocks_.clear();
    sheet_ = nullptr;
    lastPlace_ = -1;
    cellsInOrder_ = true;
}

} // namespace Orvex::Spreadsheet::Import
