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
    if (!columns_) columns_.reset(new Run[Expression::max_columns]);
    Run& down = columns_[column];
    std::uint32_t previous = none;
    if (down.ContinuedBy(text, row)) {
        previous = down.last;
        down.Continue(formula, row);
    } else {
        if (down.last == none) columnsInUse_.push_back(column);
        EndDown(down);
        down.Start(formula, text, row);
    }
    // Along a row, the formula given right before it.
    if (row_.ContinuedBy(text, column) && rowOfRun_ == row && row_.last + 1 == formula) {
        row_.Continue(formula, column);
    } else {
        EndRow();
        row_.Start(formula, text, column);
        rowOfRun_ = row;
    }
    return previous;
}

std::vector<FilledBlockFinder::DownBlock> const& FilledBlockFinder::DownBlocks() {
    EndAll();
    std::sort(downBlocks_.begin(), downBlocks_.end(),
              [](DownBlock const& a, DownBlock const& b) { return a.first < b.first; });
    return downBlocks_;
}

std::vector<FilledBlockFinder::RightBlock> const& FilledBlockFinder::RightBlocks() {
    EndAll();
    return rightBlocks_;
}

void FilledBlockFinder::EndRow() {
    if (row_.Long()) rightBlocks_.push_back({row_.first, row_.last + 1});
    row_ = {};
}

void FilledBlockFinder::EndAll() {
    for (unsigned const column : columnsInUse_) {
        EndDown(columns_[column]);
        columns_[column] = {};
    }
    columnsInUse_.clear();
    EndRow();
}

void FilledBlockFinder::Clear() {
    EndAll();
    downBlocks_.clear();
    rightBlocks_.clear();
    sheet_ = nullptr;
    lastPlace_ = -1;
    cellsInOrder_ = true;
}

} // namespace Orvex::Spreadsheet::Import
