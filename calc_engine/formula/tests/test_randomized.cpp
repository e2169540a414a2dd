// Random edits of a small workbook with defined names (some over sheets that come later, as
// sheets are renamed, added and deleted under them), formulas written into single cells
// and into blocks (mixed operators, sums of products over conditions, counters that read
// where a reference stands, ranges crossed where one value is taken, ranges built from names
// and computed references), cells moved and removed one at a time through the kernel, worksheets
// renamed, added at a position and deleted: after every step
// each cell's value and text must equal those in a fresh workbook of the same sheets built
// from the names and the contents read back through Range::Formula (written cell by cell). Now and
// then the workbook is saved, closed and opened again, and must come back with every formula text,
// value and name as it was. Once in each walk a chain deeper than walks nest, through INDIRECT
// and functions that take ranges, is written, saved and opened again. A second walk starts from a
// generated SpreadsheetML file whose columns hold filled-down runs of one relative R1C1 formula
// text, as a spreadsheet program saves a filled column. ORVEX_SEED picks one seed (and ORVEX_STEPS
// the number of steps) to reproduce a failure, ORVEX_SEEDS a number of seeds for a long run; by
// default fixed seeds run a bounded number of steps, every other seed with no engine threads.
#include "fresh_workbook.hpp"
#include "spreadsheetml_head.hpp"

#include <orvex/conventions/text_match.hpp>
#include <orvex/formula/adapter.hpp>
#include <orvex/interface/interface.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

using namespace parser_tests;
using Interface::Application;

namespace {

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

// Names over sheets that are not there yet: a sheet renamed to Data or Other, or deleted,
// comes or goes under them. Each as A1 text and as a file's R1C1 text.
struct LaterName {
    char const* name;
    char const* a1;
    char const* r1c1;
};
LaterName const later_names[] = {
    {"Later", "=Data!$B$2:$C$3", "=Data!R2C2:R3C3"},
    {"Far", "=Other!$A$1", "=Other!R1C1"},
};

// R1C1 texts that a file fills down runs of 3 to 6 cells of a column: relative, absolute
// and mixed references and range corners (some whose corners swap within a run), the other
// sheet, names, texts and IF, counters of rows, conditions summed element by element, runs
// that read themselves (every cell through its neighbours,
// or its own column) and pairs that read each other side by side. Placed in row 1 or
// column A, R[-1] and C[-1] wrap round the sheet.
char const* const run_texts[] = {
    "=R[-1]C+RC2",
    "=RC[-2]*2",
    "=R[1]C-1",
    "=R1C2+RC1",
    "=R2C&\"x\"",
    "=SUM(R1C1:RC1)",
    "=SUM(R[-2]C1:RC1)",
    "=SUM(R[-1]C[-1]:R[1]C[-1])",
    "='It''s T'!RC1+1",
    "=SUM('It''s T'!R[-1]C:R[1]C[1])",
    "=SUM(R[-1]C:R[1]C)",
    "=SUM(R1C:R6C)",
    "=RC[1]+1",
    "=RC[-1]",
    "=IF(RC1>1,\"big \"&RC1,\"small\")",
    "=Cell*RC[-1]",
    "=SUM(Block)-R[-1]C",
    "=There&RC2",
    "=Row+R[1]C[1]",
    "=R[-1]C[1]+R[1]C[-1]",
    "=R[-1]C*2",
    "=SUM(C1)+R2",
    "=R1C1*2",
    "=SUM(R1C1:R2C2)",
    "=SUM(R3C1:RC1)",
    "=SUM(R[-1]C[1]:R2C[1])",
    "=SUM(RC[-1]:R6C[-1])",
    "=ROWS(R1C:RC)",
    "=SUMPRODUCT((R1C1:R6C1>RC2)*R1C2:R6C2)",
    "=ROW(RC)*COLUMN(R[-1]C)+R[-1]C^2%",
};
constexpr int run_text_count = sizeof run_texts / sizeof *run_texts;

// What a sheet is renamed to: names that formulas read, and one none does.
char const* const sheet_names[] = {"It's T", "Sheet1", "Sheet3", "Data", "Other"};
constexpr int sheet_name_count = sizeof sheet_names / sizeof *sheet_names;

std::string Escaped(std::string const& text) {
    std::string out;
    for (char ch : text) {
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += ch;
        }
    }
    return out;
}

// One cell of a generated file: a formula, or a value of the given type.
struct FileCell {
    std::string formula, type, data;
};

// A SpreadsheetML 2003 workbook of the sheets Sheet1, It's T and Sheet3 and the walk's
// names. Each column of A to F of the first two sheets holds values, or is filled from the
// top with blanks, values and runs of one text of run_texts (taken in a shuffled order, so
// that a file holds most of them); now and then a run of =R[1]C+1 is closed by a cell below
// it that reads the run's first cell, a circle through the whole run.
void WriteStartBook(std::ostream& out, std::mt19937& random) {
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    std::vector<int> order(run_text_count);
    for (int i = 0; i < run_text_count; ++i)
        order[static_cast<std::size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), random);
    std::size_t next = 0;
    std::map<std::pair<int, int>, FileCell> sheets[2]; // by (row, column), 1-based
    for (auto& cells : sheets)
        for (int column = 1; column <= 6; ++column) {
            // A column of values now and then, for the runs to read.
            bool const values = below(5) < 2;
            for (int row = 1; row <= 6;) {
                // 0 a blank, 1 a value, else a run.
                int const kind = values ? (below(8) == 0 ? 0 : 1) : below(5);
                if (kind == 0) {
                    ++row;
                } else if (kind == 1) {
                    FileCell& c = cells[{row++, column}];
                    if (below(8) == 0)
                        c.type = "String", c.data = below(2) ? "t" : "x2";
                    else if (below(10) == 0)
                        c.type = "Boolean", c.data = "1";
                    else
                        c.type = "Number",
                        c.data = std::to_string(below(7) - 2) + (below(3) ? "" : ".5");
                } else {
                    int const length = 3 + below(4);
                    bool const closed = kind == 2 && below(3) == 0;
                    std::string const text =
                        closed ? "=R[1]C+1" : run_texts[order[next++ % order.size()]];
                    for (int i = 0; i < length; ++i)
                        cells[{row + i, column}] = {text, "Number", "0"};
                    row += length;
                    if (closed)
                        cells[{row++, column}] = {"=R[-" + std::to_string(length) + "]C", "Number",
                                                  "0"};
                }
            }
        }
    out << orvex_testing::spreadsheetml_head << "<Names>\n";
    for (StartName const& n : start_names) {
        std::string text = n.sheet ? "='It''s T'!" : "=Sheet1!";
        auto corner = [](unsigned column, unsigned row) {
            return "R" + std::to_string(row + 1) + "C" + std::to_string(column + 1);
        };
        text += corner(n.area.column1, n.area.row1);
        if (n.area.width() * n.area.height() > 1) text += ":" + corner(n.area.column2, n.area.row2);
        out << " <NamedRange ss:Name=\"" << n.name << "\" ss:RefersTo=\"" << Escaped(text)
            << "\"/>\n";
    }
    for (LaterName const& n : later_names)
        out << " <NamedRange ss:Name=\"" << n.name << "\" ss:RefersTo=\"" << n.r1c1 << "\"/>\n";
    out << "</Names>\n";
    char const* const names[] = {"Sheet1", other_sheet};
    for (int s = 0; s < 2; ++s) {
        out << "<Worksheet ss:Name=\"" << names[s] << "\"><Table>\n";
        int row = 0;
        for (auto const& [at, c] : sheets[s]) {
            if (at.first != row) {
                if (row) out << "</Row>\n";
                row = at.first;
                out << "<Row ss:Index=\"" << row << "\">";
            }
            out << "<Cell ss:Index=\"" << at.second << "\"";
            if (!c.formula.empty()) out << " ss:Formula=\"" << Escaped(c.formula) << "\"";
            out << "><Data ss:Type=\"" << c.type << "\">" << c.data << "</Data></Cell>";
        }
        if (row) out << "</Row>\n";
        out << "</Table></Worksheet>\n";
    }
    out << "<Worksheet ss:Name=\"Sheet3\"><Table/></Worksheet>\n</Workbook>\n";
}

class Edits {
public:
    // A new workbook with the walk's names, or a generated file of filled runs opened.
    enum class Start { empty, file };

    // threads: the application's engine threads.
    Edits(unsigned seed, Start start, unsigned threads)
        : random_(seed), chain_random_(~seed), app_(threads),
          directory_(
              std::filesystem::temp_directory_path() /
              ("orvex-randomized-" + std::to_string(::getpid()) + "-" + std::to_string(seed))) {
        std::filesystem::create_directories(directory_);
        if (start == Start::file) {
            std::string const path = (directory_ / "start.xml").string();
            {
                std::ofstream out(path);
                WriteStartBook(out, random_);
            }
            Open(path);
            return;
        }
        book_ = app_.Workbooks()->Add();
        book_->Worksheets()->Item(1)->Name(other_sheet);
        for (StartName const& n : start_names)
            Define(*book_, n.name, Target{n.sheet, n.area, n.area.width() * n.area.height() == 1});
        for (LaterName const& n : later_names)
            book_->Names()->Add(n.name, n.a1);
    }
    ~Edits() {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }

    // One random edit; returns what it did.
    std::string Step() {
        std::string chain;
        if (chain_) {
            chain = "chain taken away; ";
            Range(&app_, book_->Worksheets()->Item(0), 6, 0, 1, std::exchange(chain_, 0))
                .Formula("");
        }
        return chain + Edit();
    }

    // A change to part of an array formula is refused and leaves the workbook as it was.
    std::string Edit() {
        std::ostringstream log;
        try {
            Edit(log);
        } catch (std::logic_error const& e) {
            if (std::string_view(e.what()).find(": cannot change part of an array: ") ==
                std::string_view::npos)
                throw;
            log << " (refused)";
        }
        return log.str();
    }

    void Edit(std::ostringstream& log) {
        Interface::Worksheets* const sheets = book_->Worksheets();
        int const pick = below(6);
        int const sheet = std::min(pick == 0 ? 1 : pick == 1 ? 2 : 0, sheets->Count() - 1);
        Interface::Worksheet* const ws = sheets->Item(sheet);
        int const column = below(5), row = below(5);
        log << ws->Name() << ": ";
        int const kind = below(30);
        if (kind >= 27) {
            // A cell moved or removed through the kernel, onto or from what formulas read,
            // cutting array formulas as a file's may be cut.
            Kernel::Worksheet& cells = ws->GetKernel();
            auto const cut = Kernel::Worksheet::PartOfArray::cut;
            if (kind < 29) {
                int const to_column = below(6), to_row = below(6);
                log << "move " << CellName(column, row) << " to " << CellName(to_column, to_row);
                cells.MoveCell(column, row, to_column, to_row, cut);
            } else {
                log << "remove " << CellName(column, row);
                cells.RemoveCell(row, column, cut);
            }
        } else if (kind >= 24) {
            // An array formula over one cell or a small rectangle, its ranges walked.
            int const width = kind == 24 ? 1 : 1 + below(3), height = kind == 24 ? 1 : 1 + below(3);
            std::string const f = "{=" + ArrayFormula(2) + "}";
            log << "array " << CellName(column, row) << " " << width << "x" << height << " " << f;
            Range(&app_, ws, column, row, width, height).Formula(f);
        } else if (kind >= 21) {
            SheetStep(kind, log);
        } else if (kind == 20) {
            log << "save and reopen";
            SaveAndReopen();
        } else if (kind < 5) {
            std::string const v = std::to_string(below(9) - 2) + (below(3) == 0 ? ".5" : "");
            log << "value " << CellName(column, row) << " " << v;
            Range(&app_, ws, column, row).Formula(v);
        } else if (kind < 13) {
            std::string const f = "=" + (below(4) == 0 ? Crossed() : Formula(2));
            // Now and then one text fills a block, as a filled-down column is written.
            int const width = kind == 12 ? 1 + below(3) : 1, height = kind == 12 ? 1 + below(3) : 1;
            log << "formula " << CellName(column, row) << " " << width << "x" << height << " " << f;
            Range(&app_, ws, column, row, width, height).Formula(f);
        } else if (kind < 15) {
            log << "clear " << CellName(column, row);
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
    }

    // A worksheet renamed (to a name formulas may use), added at a position, or deleted.
    void SheetStep(int kind, std::ostringstream& log) {
        Interface::Worksheets* const sheets = book_->Worksheets();
        int const count = sheets->Count();
        if (kind == 21) {
            Interface::Worksheet* const ws = sheets->Item(below(count));
            std::string const name = sheet_names[below(sheet_name_count)];
            log << "rename " << ws->Name() << " to " << name;
            for (int i = 0; i < count; ++i)
                if (Expression::equal_folded(sheets->Item(i)->Name(), name)) {
                    log << " (taken)";
                    return;
                }
            ws->Name(name);
        } else if (kind == 22) {
            if (count >= 5) return;
            int const at = below(count + 1);
            log << "add a sheet at " << at;
            if (at < count)
                sheets->Add(at, -1, 1);
            else
                sheets->Add(-1, count - 1, 1);
        } else if (count > 1) {
            Interface::Worksheet* const ws = sheets->Item(below(count));
            log << "delete sheet " << ws->Name() << " of " << ws->GetKernel().GetUsedCells().size()
                << " cells";
            ws->Delete();
        }
    }

    // A chain down column G of the first sheet, deeper than walks nest: two numbers, then
    // runs of texts that read the cells above through INDIRECT and a function that takes a
    // range (VLOOKUP, COUNTIF, MATCH, LOOKUP, DSUM and TTEST make failures their own); saved
    // and opened again at once. The next step takes it away: every read computes it anew.
    std::string ChainStep() {
        static char const* const texts[] = {
            "=SUM(INDIRECT(\"R[-1]C:R[-1]C[1]\",FALSE))+1",
            "=VLOOKUP(9E+99,INDIRECT(\"R[-1]C:R[-1]C[1]\",FALSE),1,TRUE)+1",
            "=COUNTIF(INDIRECT(\"R[-1]C:R[-1]C[1]\",FALSE),\">0\")+INDIRECT(\"R[-1]C\",FALSE)",
            "=MATCH(9E+99,INDIRECT(\"R[-1]C:R[-1]C[1]\",FALSE))+INDIRECT(\"R[-1]C\",FALSE)",
            "=LOOKUP(9E+99,INDIRECT(\"R[-1]C:R[-1]C[1]\",FALSE))*2",
            "=DSUM(INDIRECT(\"R[-2]C:R[-1]C\",FALSE),1,INDIRECT(\"R[-2]C:R[-1]C\",FALSE))-1",
            ("=ISNUMBER(TTEST(INDIRECT(\"R[-2]C:R[-1]C\",FALSE),{1;3},2,2))+INDIRECT(\"R[-1]C\","
             "FALSE)"),
            "=OFFSET(INDIRECT(\"R[-1]C\",FALSE),0,0)+1",
        };
        constexpr int count = sizeof texts / sizeof *texts;
        // Drawn apart: the walk's other edits stay as they were.
        auto const below = [this](int n) {
            return std::uniform_int_distribution<int>(0, n - 1)(chain_random_);
        };
        Interface::Worksheet* const ws = book_->Worksheets()->Item(0);
        chain_ = 66 + below(30);
        std::ostringstream log;
        log << "chain G1:G" << chain_ << " of";
        // An array formula that reaches into the column goes first, whole.
        std::vector<Expression::address2*> formulas;
        ws->GetKernel().get_formula_cells(6, 0, 6, Kernel::Worksheet::rows - 1, formulas);
        for (Expression::address2* cell : formulas) {
            auto const* const member = dynamic_cast<Extension::array_adapter const*>(
                static_cast<Kernel::Cell*>(cell)->GetAdapter());
            Expression::rectangle area;
            if (!member || !member->array_area(area)) continue;
            log << " (array at " << CellName(area.column1, area.row1) << " cleared)";
            Range(&app_, ws, area.column1, area.row1, area.width(), area.height()).Formula("");
        }
        Range(&app_, ws, 6, 0).Formula(std::to_string(below(5)));
        Range(&app_, ws, 6, 1).Formula(std::to_string(below(5)));
        for (int row = 2; row < chain_;) {
            int const length = std::min(chain_ - row, 5 + below(30));
            int const text = below(count);
            log << " " << length << "x" << text;
            Range(&app_, ws, 6, row, 1, length).Formula(texts[text]);
            row += length;
        }
        log << "; save and reopen";
        SaveAndReopen();
        // Every text keeps a number a number.
        std::string const end = Shown(Range(&app_, book_->Worksheets()->Item(0), 6, chain_ - 1));
        if (end.rfind("Number ", 0) != 0 && reopen_difference_.empty())
            reopen_difference_ = "the chain ends in " + end;
        return log.str();
    }

    // The first difference from a fresh workbook of the same names and contents, its cells
    // read first to last or (every other time) last to first, or "", or what the last save
    // and reopen changed.
    std::string Compare() {
        if (!reopen_difference_.empty()) return std::exchange(reopen_difference_, std::string());
        return FreshDifference(app_, *book_, ++compares_ % 2 == 0);
    }

    // Every name, formula text and value of the workbook, a line each, by sheet name.
    std::vector<std::string> Snapshot() {
        std::vector<std::string> lines;
        for (auto const& [name, t] : NamesOf(*book_)) {
            std::string line = name + " = #REF!";
            if (t.sheet >= 0)
                line = name + " = " + book_->Worksheets()->Item(t.sheet)->Name() + "!" +
                       CellName(t.area.column1, t.area.row1) + ":" +
                       CellName(t.area.column2, t.area.row2) + (t.single ? " single" : "");
            lines.push_back(line);
        }
        for (Content const& x : Contents(app_, *book_)) {
            Range const r(&app_, book_->Worksheets()->Item(x.sheet), static_cast<int>(x.column),
                          static_cast<int>(x.row));
            lines.push_back(Where(*book_, x) + " " + x.text + ": " + Shown(r));
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    // Saves the workbook, closes it and opens the file again: everything must come back.
    void SaveAndReopen() {
        std::vector<std::string> const before = Snapshot();
        std::string const path =
            (directory_ / ("walk" + std::to_string(++saves_) + ".xml")).string();
        book_->SaveAs(path);
        book_->Close();
        Open(path);
        std::vector<std::string> const after = Snapshot();
        for (std::size_t i = 0;
             i < std::max(before.size(), after.size()) && reopen_difference_.empty(); ++i) {
            std::string const was = i < before.size() ? before[i] : "nothing";
            std::string const is = i < after.size() ? after[i] : "nothing";
            if (was != is) reopen_difference_ = "reopened, " + was + " became " + is;
        }
    }

private:
    void Open(std::string const& path) {
        app_.Workbooks()->Open(path);
        book_ = app_.Workbooks()->Item(app_.Workbooks()->Count() - 1);
    }
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    // A cell, now and then of another sheet, which may not be there.
    std::string reference() {
        std::string r = CellName(static_cast<unsigned>(below(6)), static_cast<unsigned>(below(6)));
        if (below(5) != 0) return r;
        static char const* const prefixes[] = {"'It''s T'!", "'It''s T'!", "Sheet3!", "Data!"};
        return prefixes[below(4)] + r;
    }
    // A formula whose value is the cell of a range that its row or column crosses.
    std::string Crossed() {
        static char const* const shapes[] = {
            "B1:B6",      "A3:F3",           "'It''s T'!C1:C6", "Col",
            "Row",        "Block",           "A1:F6 C1:C6",     "(A2:F2)",
            "Cell",       "Col*2",           "Row&\"x\"",       "-A3:F3",
            "LEN(B1:B6)", "IF(Col>2,Row,0)", "SUM(Col*2)",      "Later"};
        return shapes[below(16)];
    }
    // A range built by the range operator or the intersection from names and computed
    // references, or chosen among ranges, summed or counted: many hold the writing cell, a
    // circle only evaluation finds.
    std::string Built() {
        static char const* const built[] = {"Cell:Block",
                                            "Block:Col",
                                            "Col:Row",
                                            "There:'It''s T'!B3",
                                            "OFFSET(A1,1,1,2,2):C4",
                                            "Cell:OFFSET(B2,1,1)",
                                            "INDEX(Block,2,2):Col",
                                            "Block Col",
                                            "OFFSET(Block,1,0) Row",
                                            "IF(A1>0,Cell,Col):D5",
                                            "OFFSET(B1,0,0):OFFSET(A3,0,0)",
                                            "OFFSET(E1,0,0):OFFSET(A5,1,0)",
                                            "INDEX(A1:F6,1,2):INDEX(A1:F6,4,1)",
                                            "INDEX(A1:A6,2):OFFSET(C1,B1>0,2)",
                                            "CHOOSE(2,D1:E6,B2:C4)",
                                            "CHOOSE(IF(A1>0,1,2),A1:B3,D4:E5)"};
        constexpr int count = sizeof built / sizeof *built;
        std::string const r = built[below(count)];
        switch (below(4)) {
        case 0:
            return "SUM(" + r + ")";
        case 1:
            return "COUNT(" + r + ")";
        case 2:
            return "CHOOSE(2,D1:E6," + reference() + ")";
        default:
            return "ROWS(" + r + ")";
        }
    }
    std::string Formula(int depth) {
        switch (below(depth > 0 ? 15 : 4)) {
        case 0:
            return std::to_string(below(5));
        case 1:
        case 2:
            return reference();
        case 3: {
            static char const* const names[] = {"Cell", "There", "Row", "Far", "SUM(Later)"};
            return names[below(5)];
        }
        case 4:
            return "-" + Formula(depth - 1);
        case 5:
            return "(" + Formula(depth - 1) + ")";
        case 6:
            return "A1:A6 " + reference();
        case 7:
            return Condition();
        case 8:
            return Counter();
        case 9:
            return below(2) ? Formula(depth - 1) + "%" : "+" + Formula(depth - 1);
        case 10:
            return Built();
        default: {
            static char const* const ops[] = {"+", "-", "*", "/", "&", "=", "<", ">=", "^"};
            return Formula(depth - 1) + ops[below(9)] + Formula(depth - 1);
        }
        }
    }
    // A sum of products over ranges of one size, element by element in an ordinary formula,
    // with conditions and operators over the ranges.
    std::string Condition() {
        static char const* const columns[] = {"A1:A6", "B1:B6", "C1:C6", "'It''s T'!A1:A6", "Col"};
        static char const* const tests[] = {">", "<=", "=", "<>"};
        std::string const a = columns[below(5)], b = columns[below(5)];
        switch (below(4)) {
        case 0:
            return "SUMPRODUCT((" + a + tests[below(4)] + std::to_string(below(4)) + ")*" + b + ")";
        case 1:
            return "SUMPRODUCT(--(" + a + ">" + std::to_string(below(3)) + "),-" + b + "%)";
        case 2:
            return "SUMPRODUCT(ABS(" + a + "-" + b + ")^2)";
        default:
            return "MATCH(TRUE," + a + ">" + std::to_string(below(4)) + ",0)";
        }
    }
    // Where a reference stands and how large it is, often the writing cell's own: no circle.
    std::string Counter() {
        std::string const cell =
            CellName(static_cast<unsigned>(below(6)), static_cast<unsigned>(below(6)));
        switch (below(4)) {
        case 0:
            return "ROWS($A$1:" + cell + ")";
        case 1:
            return "COLUMNS(" + cell + ":F6)";
        case 2:
            return "ROW(" + cell + ")*10+COLUMN(" + cell + ")";
        default:
            return "AREAS((" + cell + ",Block))";
        }
    }

    // A formula over ranges, arrays and single values, taken element by element or whole.
    std::string ArrayFormula(int depth) {
        static char const* const ranges[] = {"A1:A3", "B2:C3", "A1:C1", "'It''s T'!A1:B2",
                                             "D1:D6", "Block", "Col",   "E2:F2"};
        switch (below(depth > 0 ? 9 : 4)) {
        case 0:
            return ranges[below(8)];
        case 1:
            return reference();
        case 2:
            return below(2) ? "{1,2;3,4}" : "{10,20}";
        case 3:
            return std::to_string(below(5));
        case 4:
            return "SUM(" + ArrayFormula(depth - 1) + ")";
        case 5:
            return "IF(" + ArrayFormula(depth - 1) + ">1," + ArrayFormula(depth - 1) + ",-1)";
        case 6:
            if (below(3) == 0) return below(2) ? "ROW()" : "COLUMN()";
            return "ROW(" + std::string(ranges[below(5)]) + ")";
        default: {
            static char const* const ops[] = {"+", "-", "*", "&", "=", "<"};
            return ArrayFormula(depth - 1) + ops[below(6)] + ArrayFormula(depth - 1);
        }
        }
    }

    std::mt19937 random_, chain_random_;
    Application app_;
    std::filesystem::path directory_;
    unsigned saves_ = 0, compares_ = 0;
    int chain_ = 0; // the rows of the chain in column G, while there is one
    std::string reopen_difference_;
    Interface::Workbook* book_ = nullptr;
};

unsigned from_environment(char const* name, unsigned fallback) {
    char const* v = std::getenv(name);
    return v && *v ? static_cast<unsigned>(std::strtoul(v, nullptr, 10)) : fallback;
}

// Runs the seeds (or ORVEX_SEED alone, or the ORVEX_SEEDS seeds from 1 for a long run) from
// that start, comparing before the first step too.
void Walk(Edits::Start start, std::vector<unsigned> seeds, unsigned steps) {
    if (std::getenv("ORVEX_SEED")) {
        seeds = {from_environment("ORVEX_SEED", 0)};
        steps = from_environment("ORVEX_STEPS", 1000);
    } else if (unsigned const many = from_environment("ORVEX_SEEDS", 0)) {
        seeds.clear();
        for (unsigned seed = 1; seed <= many; ++seed)
            seeds.push_back(seed);
        steps = from_environment("ORVEX_STEPS", 1000);
    }
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        unsigned const seed = seeds[i];
        // Every other walk runs every step on the caller's thread.
        Edits edits(seed, start, i % 2 ? 0 : Expression::default_engine_threads);
        // One step of each walk, drawn apart, writes a long chain instead of an edit.
        unsigned const chain_step = 1 + std::minstd_rand(seed)() % std::max(steps, 1u);
        std::vector<std::string> log{"start"};
        for (unsigned step = 0; step <= steps; ++step) {
            if (step) log.push_back(step == chain_step ? edits.ChainStep() : edits.Step());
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

TEST(Randomized, EditsMatchAFreshWorkbook) {
    Walk(Edits::Start::empty, {20240611u, 7u, 1234567u, 8u}, 160);
}

// The file's runs as loaded, then the same random edits through them.
TEST(Randomized, EditsOfFilledRunsMatchAFreshWorkbook) {
    Walk(Edits::Start::file, {11u, 2024u, 31337u, 5u, 90210u}, 90);
}

} // namespace
