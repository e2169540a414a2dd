/*
 * Follows one run of formulas down each column and one along the current row, and turns each run
 * of two or more into a block. Each cell goes through Place before Add, since a change of sheet
 * must end the old sheet's runs first. Add lets ContinuedBy compare the text with each run's last
 * one, then continues the run or starts another.
 */
#include "filled_blocks.hpp"

#include <algorithm>

namespace Orvex::Spreadsheet::Import {

void FilledBlockFinder::Place(Kernel::Worksheet const& sheet, unsigned column, unsigned row) {
    if (&sheet != sheet_) {
        EndAll();
        sheet_ = &sheet;
        lastPlace_ = -1;
    }
    // Row-major order in one number: row 5, column 3 gives 327683. The column has to stay below
    // 65536, or it would run into the row's bits.
    std::int64_t const place = std::int64_t(row) << 16 | column;
    if (place <= lastPlace_) cellsInOrder_ = false;
    lastPlace_ = place;
}

std::uint32_t FilledBlockFinder::Add(std::uint32_t formula, std::string& text, TextId& id,
                                     unsigned column, unsigned row) {
    if (column >= columns_.size()) columns_.resize(column + 1);
    Run& down = columns_[column];
    std::uint32_t previous = none;
    std::shared_ptr<FormulaShape const> shape;
    bool const continued = ContinuedBy(down, text, row, true, shape);
    if (continued) {
        previous = down.last;
        down.Continue(formula, text, row);
    } else {
        if (down.last == none) columnsInUse_.push_back(column);
        EndDown(down);
        down.Start(formula, text, row);
    }
    // Continue drops the shape when the text changes; the one ContinuedBy has just read takes its
    // place, which spares tokenizing this text for the next formula.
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
    // The first of a run down keeps its text; the others of one that does not move share it.
    if (!continued) {
        // Both runs have copied the text by now, so what Keep leaves in `text` no longer matters
        // to them.
        id = texts_.Keep(text);
        down.id = id;
    } else {
        id = down.moving ? none : down.id;
    }
    if (row_.first == formula) row_.id = id;
    return previous;
}

bool FilledBlockFinder::ContinuedBy(Run& run, std::string const& is, std::uint32_t next, bool down,
                                    std::shared_ptr<FormulaShape const>& shape) {
    if (run.last == none || run.at + 1 != next) return false;
    std::string const& was = run.lastText;
    // One text again: every fixed position stays.
    if (is == was) {
        // A moving run needs a step of one each time, so a repeated text ends it.
        if (run.moving) return false;
        run.stepped = true;
        return true;
    }
    if (!FormulaShape::MayMatch(was, is)) return false;
    if (!run.shape) run.shape = std::make_shared<FormulaShape const>(was);
    if (!shape) shape = run.shape->Follow(was, is);
    if (!run.shape->Step(*shape, down, step_)) return false;
    bool const moving = std::find(step_.begin(), step_.end(), true) != step_.end();
    // Later steps must move the same positions as the first: after "=R5C1+R1C1" and "=R6C1+R1C1",
    // "=R7C1+R2C1" starts a new run.
    if (run.stepped) return moving == run.moving && (!moving || step_ == run.moves);
    run.stepped = true;
    run.moving = moving;
    if (moving) run.moves = step_;
    return true;
}

TextId FilledBlockFinder::BlockText(Run const& run, bool down) {
    if (!run.moving) {
        // None where a row's run began with a formula that continues a moving column, whose text
        // was not kept.
        if (run.id != none) return run.id;
        std::string text = run.text;
        return texts_.Keep(text);
    }
    // run.shape belongs to the last text, so the first is read again. From row 5, "=R4C1+1"
    // becomes "=R[-1]C1+1".
    std::string text = FormulaShape(run.text).Relative(run.text, down, run.from, run.moves);
    return texts_.Keep(text);
}

std::vector<FilledBlockFinder::DownBlock> const& FilledBlockFinder::DownBlocks() {
    EndAll();
    // Blocks are added as their runs end, which need not be the order they began in.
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
