// A workbook compared with a fresh one built from its worksheets (their names, in order),
// its defined names and the texts that Range::Formula reads back from its cells: the
// values and texts must be the same.
#pragma once

#include "parser_fixture.hpp"

#include <orvex/interface/interface.hpp>

#include <string>
#include <utility>
#include <vector>

namespace parser_tests {

using Interface::Range;

inline char const* const other_sheet = "It's T";

// One cell, a rectangle (of one cell, perhaps), or #REF! (no sheet) as the target of a name.
struct Target {
    int sheet = -1;
    rectangle area;
    bool single = false;
};

inline void Define(Interface::Workbook& book, std::string const& name, Target const& t) {
    Kernel::Workbook& kernel = book.GetKernel();
    expression_ptr e;
    if (t.sheet < 0) {
        e.reset(new error(error::error_reference));
    } else {
        Kernel::Worksheet& sheet = book.Worksheets()->Item(t.sheet)->GetKernel();
        if (t.single)
            e = kernel.reg(sheet, t.area.column1, t.area.row1);
        else
            e = kernel.reg(sheet, t.area);
    }
    kernel.AddDefinedName(name, e);
}

// Where the names of a workbook stand now.
inline std::vector<std::pair<std::string, Target>> NamesOf(Interface::Workbook& book) {
    std::vector<std::pair<std::string, Target>> out;
    for (auto const& [name, e] : book.GetKernel().GetDefinedNames()) {
        Target t;
        std::string sheet;
        if (auto const* r = dynamic_cast<single_reference2 const*>(e.get()); r && r->valid()) {
            sheet = r->get_worksheet_name();
            t.area = {r->get_column_index(), r->get_row_index(), r->get_column_index(),
                      r->get_row_index()};
            t.single = true;
        } else if (auto const* g = dynamic_cast<static_range2 const*>(e.get()); g && g->valid()) {
            sheet = g->get_worksheet_name();
            t.area = g->area();
        }
        if (!sheet.empty()) t.sheet = book.Worksheets()->Item(sheet)->Index();
        out.emplace_back(name, t);
    }
    return out;
}

inline std::string Describe(std::pair<std::string, Target> const& n) {
    Target const& t = n.second;
    if (t.sheet < 0) return n.first + " = #REF!";
    std::string text = n.first + " = " + std::to_string(t.sheet) + "!" +
                       std::to_string(t.area.column1) + "," + std::to_string(t.area.row1);
    if (!t.single) text += ":" + std::to_string(t.area.column2) + "," + std::to_string(t.area.row2);
    return text;
}

// "B7" for column 1, row 6 (columns up to Z).
inline std::string CellName(unsigned column, unsigned row) {
    std::string letters(1, static_cast<char>('A' + column % 26));
    if (column >= 26) letters.insert(letters.begin(), static_cast<char>('A' + column / 26 - 1));
    return letters + std::to_string(row + 1);
}

// A rectangle's values, computed now, columns joined by "," and rows by ";" (texts quoted).
inline std::string Joined(Range const& r) {
    auto_range const v = r.Value();
    std::string out;
    for (unsigned row = 0; row < v.height(); ++row) {
        if (row) out += ";";
        for (unsigned column = 0; column < v.width(); ++column) {
            if (column) out += ",";
            out += Book::shown(v.get(column, row));
        }
    }
    return out;
}

// The cell's value, computed now, with its type: "number 3", "string \"x\"", "error #REF!".
inline std::string Shown(Range const& r) {
    auto_range const values = r.Value();
    expression const& v = values.get(0, 0);
    return v.type() + " " + Book::shown(v);
}

struct Content {
    int sheet;
    unsigned column, row;
    std::string text;
    // A cell of an array formula: its offset in the formula's rectangle.
    bool array = false;
    unsigned column_offset = 0, row_offset = 0;
};

// Every cell with content, read back through Range::Formula.
inline std::vector<Content> Contents(Interface::Application& app, Interface::Workbook& book) {
    std::vector<Content> out;
    for (int s = 0; s < book.Worksheets()->Count(); ++s) {
        Interface::Worksheet* const ws = book.Worksheets()->Item(s);
        for (Kernel::Cell const* cell : ws->GetKernel().GetUsedCells()) {
            if (cell->IsBlank()) continue;
            unsigned const c = cell->get_column_index(), r = cell->get_row_index();
            out.push_back(
                {s, c, r, Range(&app, ws, static_cast<int>(c), static_cast<int>(r)).Formula()});
            if (auto const* m = dynamic_cast<Extension::array_adapter const*>(cell->GetAdapter()))
                out.back().array = true, out.back().column_offset = m->column_offset(),
                out.back().row_offset = m->row_offset();
        }
    }
    return out;
}

// Gives the fresh workbook worksheets of the same names, in the same order.
inline void MirrorSheets(Interface::Workbook& fresh, Interface::Workbook& book) {
    Interface::Worksheets* const to = fresh.Worksheets();
    Interface::Worksheets* const from = book.Worksheets();
    while (to->Count() < from->Count())
        to->Add(-1, to->Count() - 1, 1);
    while (to->Count() > from->Count())
        to->Item(to->Count() - 1)->Delete();
    for (int i = 0; i < to->Count(); ++i)
        to->Item(i)->Name("~" + std::to_string(i));
    for (int i = 0; i < to->Count(); ++i)
        to->Item(i)->Name(from->Item(i)->Name());
}

// "Sheet1!B7".
inline std::string Where(Interface::Workbook& book, Content const& x) {
    return book.Worksheets()->Item(x.sheet)->Name() + "!" + CellName(x.column, x.row);
}

// The first difference from a fresh workbook of the same sheets, names and contents, or "";
// `backwards` reads the fresh cells in the reverse order first.
inline std::string FreshDifference(Interface::Application& app, Interface::Workbook& book,
                                   bool backwards = false) {
    std::vector<Content> const contents = Contents(app, book);
    Interface::Workbook* const fresh = app.Workbooks()->Add();
    MirrorSheets(*fresh, book);
    for (auto const& [name, target] : NamesOf(book))
        Define(*fresh, name, target);
    for (Content const& x : contents) {
        Interface::Worksheet* const ws = fresh->Worksheets()->Item(x.sheet);
        if (x.array) {
            // The cell alone, an array formula at its offset.
            FormulaParser::FormulaParser::ArrayPlacement how;
            how.write = true;
            how.column_offset = x.column_offset;
            how.row_offset = x.row_offset;
            FormulaParser::FormulaParser(&fresh->GetKernel())
                .PlaceArrayFormula(ws->GetKernel(), {x.column, x.row, x.column, x.row},
                                   x.text.substr(1, x.text.size() - 2), how);
            continue;
        }
        Range(&app, ws, static_cast<int>(x.column), static_cast<int>(x.row)).Formula(x.text);
    }
    // The fresh cells first read from the last to the first: no value may depend on the order.
    for (auto x = contents.rbegin(); backwards && x != contents.rend(); ++x)
        Shown(Range(&app, fresh->Worksheets()->Item(x->sheet), static_cast<int>(x->column),
                    static_cast<int>(x->row)));
    std::string difference;
    for (Content const& x : contents) {
        auto read = [&](Interface::Workbook* b) {
            Range const r(&app, b->Worksheets()->Item(x.sheet), static_cast<int>(x.column),
                          static_cast<int>(x.row));
            return Shown(r) + " | " + r.Formula();
        };
        std::string const mine = read(&book), theirs = read(fresh);
        if (mine != theirs && difference.empty())
            difference = Where(book, x) + " holds " + x.text + ": " + mine + " but fresh " + theirs;
    }
    fresh->Close();
    if (!difference.empty())
        for (auto const& n : NamesOf(book))
            difference += "\n  name " + Describe(n);
    return difference;
}

} // namespace parser_tests
