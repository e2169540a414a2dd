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
    std::shared_ptr<FormulaShape const> shape;
    if (ContinuedBy(down, text, row, true, shape)) {
        previous = down.last;
        down.Continue(formula, text, row);
    } else {
        if (down.last == none) columnsInUse_.push_back(column);
        EndDown(down);
        down.Start(formula, text, row);
    }
    if (!down.shape) down.shape = shape;
    // Along a row, the formula given right before it.
    if (rowOfRun_ == row && row_.last + 1 == formula &&
        ContinuedBy(row_, text, column, false, shape)) {
        row_.Continue(formula, text, column);
    } else {
        EndRow();
        row_.Start(formula, text, column);
        rowOfRun_ = row;
    }
    if (!row_.shape) row_.shape = shape;
    return previous;
}

bool FilledBlockFinder::ContinuedBy(Run& run, TextId text, std::uint32_t next, bool down,
                                    std::shared_ptr<FormulaShape const>& shape) {
    if (run.last == none || run.at + 1 != next) return false;
    // One text again: every fixed position stays.
    if (text == run.lastText) {
        if (run.moving) return false;
        run.stepped = true;
        return true;
    }
    std::string const& was = texts_[run.lastText];
    std::string const& is = texts_[text];
    if (!FormulaShape::MayMatch(was, is)) return false;
    if (!run.shape) run.shape = std::make_shared<FormulaShape const>(was);
    if (!shape) shape = std::make_shared<FormulaShape const>(is);
    if (!run.shape->Step(*shape, down, step_)) return false;
    bool const moving = std::find(step_.begin(), step_.end(), true) != step_.end();
    if (run.stepped) return moving == run.moving && (!moving || step_ == run.moves);
    run.stepped = true;
    run.moving = moving;
    if (moving) run.moves = step_;
    return true;
}

TextId FilledBlockFinder::BlockText(Run const& run, bool down) {
    if (!run.moving) return none;
    std::string const& first = texts_[run.text];
    std::string text = FormulaShape(first).Relative(first, down, run.from, run.moves);
    return texts_.Keep(text);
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
    if (row_.Long()) rightBlocks_.push_back({row_.first, row_.last + 1, BlockText(row_, false)});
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
