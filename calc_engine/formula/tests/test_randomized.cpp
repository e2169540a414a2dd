// Random edits of a small workbook with defined names, formulas written into single cells
// and into blocks: after every step each cell's value
// must equal its value in a fresh workbook built from the names and the contents read back
// through Range::Formula. Now and then the workbook is saved, closed and opened again, and
// must come back with every formula text, value and name as it was. ORVEX_SEED picks one
// seed (and ORVEX_STEPS the number of steps) to reproduce a failure; by default fixed
// seeds run a bounded number of steps.
#include "parser_fixture.hpp"

#include <orvex/interface/interface.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <utility>

#include <unistd.h>

using namespace parser_tests;
using Interface::Application;
using Interface::Range;

namespace {

char const* const other_sheet = "It's T";

// The names every walk starts with: cells and rectangles that edits move and delete, and a
// column and a row that formulas cross where they stand.
struct StartName {
    char const* name;
    int sheet;
    rectangle area;
};
StartName const start_names[] = {
    {"Cell", 0, {1, 1, 1, 1}},  // B2
    {"Block", 0, {0, 0, 2, 2}}, // A1:C3
    {"Col", 0, {2, 0, 2, 5}},   // C1:C6
    {"Row", 0, {0, 3, 5, 3}},   // A4:F4
    {"There", 1, {0, 0, 0, 0}}, // 'It''s T'!A1
};

// One cell, a rectangle (of one cell, perhaps), or #REF! (no sheet) as the target of a name.
struct Target {
    int sheet = -1;
    rectangle area;
    bool single = false;
};

void Define(Interface::Workbook& book, std::string const& name, Target const& t) {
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
std::vector<std::pair<std::string, Target>> NamesOf(Interface::Workbook& book) {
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

std::string Describe(std::pair<std::string, Target> const& n) {
    Target const& t = n.second;
    if (t.sheet < 0) return n.first + " = #REF!";
    std::string text = n.first + " = " + std::to_string(t.sheet) + "!" +
                       std::to_string(t.area.column1) + "," + std::to_string(t.area.row1);
    if (!t.single) text += ":" + std::to_string(t.area.column2) + "," + std::to_string(t.area.row2);
    return text;
}

struct Content {
    int sheet;
    unsigned column, row;
    std::string text;
};

class Edits {
public:
    explicit Edits(unsigned seed)
        : random_(seed), directory_(std::filesystem::temp_directory_path() /
                                    ("orvex-randomized-" + std::to_string(::getpid()) + "-" +
                                     std::to_string(seed))) {
        std::filesystem::create_directories(directory_);
        book_ = app_.Workbooks()->Add();
        book_->Worksheets()->Item(1)->Name(other_sheet);
        for (StartName const& n : start_names)
            Define(*book_, n.name, Target{n.sheet, n.area, n.area.width() * n.area.height() == 1});
    }
    ~Edits() {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }

    // One random edit; returns what it did.
    std::string Step() {
        int const sheet = below(4) == 0 ? 1 : 0;
        Interface::Worksheet* const ws = book_->Worksheets()->Item(sheet);
        int const column = below(5), row = below(5);
        std::ostringstream log;
        log << (sheet ? "T " : "S ");
        int const kind = below(21);
        if (kind == 20) {
            log << "save and reopen";
            SaveAndReopen();
        } else if (kind < 5) {
            std::string const v = std::to_string(below(9) - 2) + (below(3) == 0 ? ".5" : "");
            log << "value " << cell(column, row) << " " << v;
            Range(&app_, ws, column, row).Formula(v);
        } else if (kind < 13) {
            std::string const f = "=" + (below(4) == 0 ? Crossed() : Formula(2));
            // Now and then one text fills a block, as a filled-down column is written.
            int const width = kind == 12 ? 1 + below(3) : 1, height = kind == 12 ? 1 + below(3) : 1;
            log << "formula " << cell(column, row) << " " << width << "x" << height << " " << f;
            Range(&app_, ws, column, row, width, height).Formula(f);
        } else if (kind < 15) {
            log << "clear " << cell(column, row);
            Range(&app_, ws, column, row).Formula("");
        } else {
            bool const insert = below(2) == 0;
            bool across = below(2) == 0; // shift right or left, else down or up
            int const shape = below(3);  // cells, whole rows, whole columns
            int width = 1 + below(2), height = 1 + below(2);
            int c = column, r = row;
            if (shape == 1) c = 0, width = 256, across = false;
            if (shape == 2) r = 0, height = 65536;
            bool const right = shape == 2 ? true : shape == 1 ? false : across;
            Range const range(&app_, ws, c, r, width, height);
            log << (insert ? "insert " : "delete ") << (right ? "across " : "down ") << c << ","
                << r << " " << width << "x" << height;
            if (insert)
                range.Insert(right ? Range::ShiftToRight : Range::ShiftDown);
            else
                range.Delete(right ? Range::ShiftToLeft : Range::ShiftUp);
        }
        return log.str();
    }

    // Every cell with content, read back through Range::Formula.
    std::vector<Content> Contents() {
        std::vector<Content> out;
        for (int s = 0; s < 2; ++s) {
            Interface::Worksheet* const ws = book_->Worksheets()->Item(s);
            for (Kernel::Cell const* cell : ws->GetKernel().GetUsedCells()) {
                if (cell->IsBlank()) continue;
                unsigned const c = cell->get_column_index(), r = cell->get_row_index();
                out.push_back(
                    {s, c, r,
                     Range(&app_, ws, static_cast<int>(c), static_cast<int>(r)).Formula()});
            }
        }
        return out;
    }

    // The first difference from a fresh workbook of the same names and contents, or "", or
    // what the last save and reopen changed.
    std::string Compare() {
        if (!reopen_difference_.empty()) return std::exchange(reopen_difference_, std::string());
        std::vector<Content> const contents = Contents();
        Interface::Workbook* const fresh = app_.Workbooks()->Add();
        fresh->Worksheets()->Item(1)->Name(other_sheet);
        for (auto const& [name, target] : NamesOf(*book_))
            Define(*fresh, name, target);
        for (Content const& x : contents)
            Range(&app_, fresh->Worksheets()->Item(x.sheet), static_cast<int>(x.column),
                  static_cast<int>(x.row))
                .Formula(x.text);
        std::string difference;
        for (Content const& x : contents) {
            auto read = [&](Interface::Workbook* b) {
                Range const r(&app_, b->Worksheets()->Item(x.sheet), static_cast<int>(x.column),
                              static_cast<int>(x.row));
                auto_range const values = r.Value();
                expression const& v = values.get(0, 0);
                return v.type() + " " + Book::shown(v) + " | " + r.Formula();
            };
            std::string const mine = read(book_), theirs = read(fresh);
            if (mine != theirs && difference.empty())
                difference = std::string(x.sheet ? "T " : "S ") + cell(x.column, x.row) +
                             " holds " + x.text + ": " + mine + " but fresh " + theirs;
        }
        fresh->Close();
        if (!difference.empty())
            for (auto const& n : NamesOf(*book_))
                difference += "\n  name " + Describe(n);
        return difference;
    }

    // Every name, formula text and value of the workbook, a line each.
    std::vector<std::string> Snapshot() {
        std::vector<std::string> lines;
        for (auto const& n : NamesOf(*book_))
            lines.push_back(Describe(n));
        for (Content const& x : Contents()) {
            Range const r(&app_, book_->Worksheets()->Item(x.sheet), static_cast<int>(x.column),
                          static_cast<int>(x.row));
            auto_range const values = r.Value();
            expression const& v = values.get(0, 0);
            lines.push_back(std::string(x.sheet ? "T " : "S ") + cell(x.column, x.row) + " " +
                            x.text + ": " + v.type() + " " + Book::shown(v));
        }
        return lines;
    }

    // Saves the workbook, closes it and opens the file again: everything must come back.
    void SaveAndReopen() {
        std::vector<std::string> const before = Snapshot();
        std::string const path =
            (directory_ / ("walk" + std::to_string(++saves_) + ".xml")).string();
        book_->SaveAs(path);
        book_->Close();
        app_.Workbooks()->Open(path);
        book_ = app_.Workbooks()->Item(app_.Workbooks()->Count() - 1);
        std::vector<std::string> const after = Snapshot();
        for (std::size_t i = 0;
             i < std::max(before.size(), after.size()) && reopen_difference_.empty(); ++i) {
            std::string const was = i < before.size() ? before[i] : "nothing";
            std::string const is = i < after.size() ? after[i] : "nothing";
            if (was != is) reopen_difference_ = "reopened, " + was + " became " + is;
        }
    }

private:
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    static std::string cell(unsigned column, unsigned row) {
        return std::string(1, static_cast<char>('A' + column)) + std::to_string(row + 1);
    }
    std::string reference() {
        std::string r = cell(static_cast<unsigned>(below(6)), static_cast<unsigned>(below(6)));
        return below(5) == 0 ? "'It''s T'!" + r : r;
    }
    // A formula whose value is the cell of a range that its row or column crosses.
    std::string Crossed() {
        static char const* const shapes[] = {"B1:B6",       "A3:F3",   "'It''s T'!C1:C6",
                                             "Col",         "Row",     "Block",
                                             "A1:F6 C1:C6", "(A2:F2)", "Cell"};
        return shapes[below(9)];
    }
    std::string Formula(int depth) {
        switch (below(depth > 0 ? 10 : 4)) {
        case 0:
            return std::to_string(below(5));
        case 1:
        case 2:
            return reference();
        case 3: {
            static char const* const names[] = {"Cell", "There", "Row"};
            return names[below(3)];
        }
        case 4:
            return "-" + Formula(depth - 1);
        case 5:
            return "(" + Formula(depth - 1) + ")";
        case 6:
            return "A1:A6 " + reference();
        default: {
            static char const* const ops[] = {"+", "-", "*", "/", "&", "=", "<", ">="};
            return Formula(depth - 1) + ops[below(8)] + Formula(depth - 1);
        }
        }
    }

    std::mt19937 random_;
    std::filesystem::path directory_;
    unsigned saves_ = 0;
    std::string reopen_difference_;
    Application app_;
    Interface::Workbook* book_ = nullptr;
};

unsigned from_environment(char const* name, unsigned fallback) {
    char const* v = std::getenv(name);
    return v && *v ? static_cast<unsigned>(std::strtoul(v, nullptr, 10)) : fallback;
}

TEST(Randomized, EditsMatchAFreshWorkbook) {
    std::vector<unsigned> seeds{20240611u, 7u, 1234567u, 8u};
    unsigned steps = 160;
    if (std::getenv("ORVEX_SEED")) {
        seeds = {from_environment("ORVEX_SEED", 0)};
        steps = from_environment("ORVEX_STEPS", 1000);
    }
    for (unsigned seed : seeds) {
        Edits edits(seed);
        std::vector<std::string> log;
        for (unsigned step = 0; step < steps; ++step) {
            log.push_back(edits.Step());
            std::string const difference = edits.Compare();
            if (!difference.empty()) {
                std::string all;
                for (auto const& l : log)
                    all += "  " + l + "\n";
                FAIL() << "seed " << seed << " (ORVEX_SEED=" << seed << "), step " << step << ": "
                       << difference << "\nedits:\n"
                       << all;
            }
        }
    }
}

} // namespace
