// Array formulas as a reader gives them, each over its rectangle, kept until every sheet
// exists; their cells count against the array limits as they come. A file may hold the cells
// of one array formula cut apart, each an array formula of its own whose offsets count from
// where the whole was: such cells become that array formula again.
#pragma once

#include "text_store.hpp"

#include <orvex/formula/parser.hpp>
#include <orvex/loader/workbook_loader.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Orvex::Spreadsheet::Import {

class PendingArrays {
public:
    explicit PendingArrays(WorkbookLoader::ArrayLimits limits) : limits_(limits) {}

    // Counts the rectangle's cells toward the open's budget; false, counting nothing, where
    // they are past either limit. Arrays that overlap or replace one another count each
    // time, and a range that leaves its cell out counts all it names, erring on the safe
    // side.
    bool Admit(Expression::rectangle const& area);
    // An array formula written at the cell over the rectangle, admitted first. A rectangle
    // that leaves the cell out names where the offsets of a cell cut from its array formula
    // count from. Its number.
    std::uint32_t Add(Kernel::Cell& cell, TextId text, Expression::rectangle const& area) {
        pending_.push_back({&cell, text, area});
        return static_cast<std::uint32_t>(pending_.size() - 1);
    }
    // The array formula of that number does not load (its cell was given again).
    void Drop(std::uint32_t number) { pending_.at(number).cell = nullptr; }
    // A cell of an array formula's rectangle that keeps its own formula, with the rectangle
    // and the cell the array formula is written at.
    using Kept = std::function<void(Kernel::Cell const& cell, Expression::rectangle const& area,
                                    Kernel::Cell const& at)>;
    // Gives each array formula its cells, the cells' own formulas loaded first: a cell of a
    // rectangle with a formula of its own, or where another array formula is written, keeps
    // it, and is told to `kept`. `parsed` is told the cell of each array formula parsed. The
    // arrays given are forgotten, the cells counted stay counted.
    void Load(FormulaParser::FormulaParser& parser, TextStore const& texts, Kept const& kept,
              std::function<void(Kernel::Cell const&)> const& parsed);

private:
    struct Pending {
        Kernel::Cell* cell; // null: dropped
        TextId text;
        Expression::rectangle area;
    };

    static bool Cut(Pending const& a);
    static void LoadWhole(FormulaParser::FormulaParser& parser, Pending const& a,
                          std::string const& text,
                          std::function<bool(Kernel::Cell&)> const& leaves_out = {});
    static void LoadCut(FormulaParser::FormulaParser& parser,
                        std::vector<Pending const*> const& members, std::string const& text);

    WorkbookLoader::ArrayLimits const limits_;
    std::int64_t cells_ = 0; // counted so far
    std::vector<Pending> pending_;
};

} // namespace Orvex::Spreadsheet::Import
