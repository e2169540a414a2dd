#include "pending_arrays.hpp"

#include <orvex/expression/reference_grammar.hpp>

#include <map>
#include <tuple>
#include <unordered_set>

namespace Orvex::Spreadsheet::Import {

bool PendingArrays::Admit(Expression::rectangle const& area) {
    std::int64_t const cells = std::int64_t(area.width()) * area.height();
    if (cells > limits_.perFormula || cells > limits_.perOpen - cells_) return false;
    cells_ += cells;
    return true;
}

// The cells cut from one array formula come first, joined into it again: those whose
// offsets count from the same cell and that show the same text. Two array formulas may count
// from one cell (the first's origin overwritten by the second).
void PendingArrays::Load(FormulaParser::FormulaParser& parser, TextStore const& texts,
                         Kept const& kept, std::function<void(Kernel::Cell const&)> const& parsed) {
    std::map<std::tuple<Kernel::Worksheet*, unsigned, unsigned, TextId>,
             std::vector<Pending const*>>
        cut;
    std::vector<Pending const*> whole; // the other array formulas, loaded after those
    for (Pending const& a : pending_)
        if (!a.cell)
            continue;
        else if (Cut(a))
            cut[{&a.cell->GetWorksheet(), a.area.column1, a.area.row1, a.text}].push_back(&a);
        else
            whole.push_back(&a);
    for (auto const& [origin, members] : cut) {
        LoadCut(parser, members, texts[std::get<3>(origin)]);
        parsed(*members.front()->cell);
    }
    // Where array formulas are written stays theirs, whichever rectangle holds it.
    std::unordered_set<Kernel::Cell const*> written;
    for (Pending const* a : whole)
        written.insert(a->cell);
    for (Pending const* a : whole) {
        Kernel::Cell const* const at = a->cell;
        LoadWhole(parser, *a, texts[a->text], [&](Kernel::Cell& cell) {
            if (&cell == at || (!cell.GetAdapter() && !written.count(&cell))) return false;
            kept(cell, a->area, *at);
            return true;
        });
        parsed(*at);
    }
    pending_.clear();
}

// Whether an array formula's cell may be one cut from an array formula: its range names
// where its offsets count from (up and left of it), or is the cell alone (the cell at the
// offsets' origin).
bool PendingArrays::Cut(Pending const& a) {
    unsigned const column = a.cell->get_column_index(), row = a.cell->get_row_index();
    if (a.area.contains(column, row)) return a.area.width() == 1 && a.area.height() == 1;
    return a.area.column1 <= column && a.area.row1 <= row;
}

// The cells cut from one array formula, whose offsets count from one cell and that show one
// text, become that array formula again.
void PendingArrays::LoadCut(FormulaParser::FormulaParser& parser,
                            std::vector<Pending const*> const& members, std::string const& text) {
    Pending const& first = *members.front();
    if (members.size() == 1) {
        LoadWhole(parser, first, text);
        return;
    }
    std::vector<Kernel::Cell*> cells;
    cells.reserve(members.size());
    for (Pending const* a : members)
        cells.push_back(a->cell);
    parser.LoadArrayMembers(first.cell->GetWorksheet(), first.area.column1, first.area.row1, true,
                            text, cells);
}

// An array formula's cell: its range gives the formula to the whole rectangle, each cell
// showing its own element (the others hold their cached values only). A range that leaves
// the cell out names where the offset of a cell cut from its array formula counts from: a
// formula of its own at that offset.
void PendingArrays::LoadWhole(FormulaParser::FormulaParser& parser, Pending const& a,
                              std::string const& text,
                              std::function<bool(Kernel::Cell&)> const& leaves_out) {
    Kernel::Cell& cell = *a.cell;
    unsigned const column = cell.get_column_index(), row = cell.get_row_index();
    Kernel::Worksheet& sheet = cell.GetWorksheet();
    FormulaParser::FormulaParser::ArrayPlacement how;
    how.r1c1 = true;
    how.leaves_out = leaves_out;
    how.written_at = &cell;
    if (a.area.contains(column, row)) {
        parser.PlaceArrayFormula(sheet, a.area, text, how);
        return;
    }
    Expression::array_offsets(column, row, a.area.column1, a.area.row1, how.column_offset,
                              how.row_offset);
    parser.PlaceArrayFormula(sheet, {column, row, column, row}, text, how);
}

} // namespace Orvex::Spreadsheet::Import
