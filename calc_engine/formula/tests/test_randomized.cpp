// Random edits of a small workbook: after every step each cell's value must equal
// its value in a fresh workbook built from the contents read back through
// Range::Formula. ORVEX_SEED picks one seed (and ORVEX_STEPS the number of steps)
// to reproduce a failure; by default fixed seeds run a bounded number of steps.
#include "parser_fixture.hpp"

#include <orvex/interface/interface.hpp>

#include <cstdlib>
#include <random>
#include <sstream>

using namespace parser_tests;
using Interface::Application;
using Interface::Range;

namespace {

char const* const other_sheet = "It's T";

struct Content {
    int sheet;
    unsigned column, row;
    std::string text;
};

class Edits {
public:
    explicit Edits(unsigned seed) : random_(seed) {
        book_ = app_.Workbooks()->Add();
        book_->Worksheets()->Item(1)->Name(other_sheet);
    }

    // One random edit; returns what it did.
    std::string Step() {
        int const sheet = below(4) == 0 ? 1 : 0;
        Interface::Worksheet* const ws = book_->Worksheets()->Item(sheet);
        int const column = below(5), row = below(5);
        std::ostringstream log;
        log << (sheet ? "T " : "S ");
        int const kind = below(20);
        if (kind < 5) {
            std::string const v = std::to_string(below(9) - 2) + (below(3) == 0 ? ".5" : "");
            log << "value " << cell(column, row) << " " << v;
            Range(&app_, ws, column, row).Formula(v);
        } else if (kind < 13) {
            std::string const f = "=" + Formula(2);
            log << "formula " << cell(column, row) << " " << f;
            Range(&app_, ws, column, row).Formula(f);
        } else if (kind < 15) {
            log << "clear " << cell(column, row);
            Range(&app_, ws, column, row).Formula("");
        } else {
            bool const insert = below(2) == 0;
            bool across = below(2) == 0; // shift right or left, else down or up
            int const shape = below(3);        // cells, whole rows, whole columns
            int width = 1 + below(2), height = 1 + below(2);
            int c = column, r = row;
            if (shape == 1)
                c = 0, width = 256, across = false;
            if (shape == 2)
                r = 0, height = 65536;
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
                if (cell->IsBlank())
                    continue;
                unsigned const c = cell->get_column_index(), r = cell->get_row_index();
                out.push_back({s, c, r, Range(&app_, ws, static_cast<int>(c), static_cast<int>(r)).Formula()});
            }
        }
        return out;
    }

    // The first difference from a fresh workbook of the same contents, or "".
    std::string Compare() {
        std::vector<Content> const contents = Contents();
        Interface::Workbook* const fresh = app_.Workbooks()->Add();
        fresh->Worksheets()->Item(1)->Name(other_sheet);
        for (Content const& x : contents)
            Range(&app_, fresh->Worksheets()->Item(x.sheet), static_cast<int>(x.column), static_cast<int>(x.row))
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
                difference = std::string(x.sheet ? "T " : "S ") + cell(x.column, x.row) + " holds " +
                             x.text + ": " + mine + " but fresh " + theirs;
        }
        fresh->Close();
        return difference;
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
    std::string Formula(int depth) {
        switch (below(depth > 0 ? 9 : 3)) {
        case 0: return std::to_string(below(5));
        case 1:
        case 2: return reference();
        case 3: return "-" + Formula(depth - 1);
        case 4: return "(" + Formula(depth - 1) + ")";
        case 5: return "A1:A6 " + reference();
        default: {
            static char const* const ops[] = {"+", "-", "*", "/", "&", "=", "<", ">="};
            return Formula(depth - 1) + ops[below(8)] + Formula(depth - 1);
        }
        }
    }

    std::mt19937 random_;
    Application app_;
    Interface::Workbook* book_ = nullptr;
};

unsigned from_environment(char const* name, unsigned fallback) {
    char const* v = std::getenv(name);
    return v && *v ? static_cast<unsigned>(std::strtoul(v, nullptr, 10)) : fallback;
}

TEST(Randomized, EditsMatchAFreshWorkbook) {
    std::vector<unsigned> seeds{20240611u, 7u, 1234567u};
    unsigned steps = 250;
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
