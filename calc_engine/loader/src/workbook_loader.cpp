#include <orvex/loader/workbook_loader.hpp>

#include <orvex/conventions/text_match.hpp>
#include <orvex/expression/reference_grammar.hpp>
#include <orvex/formula/parser.hpp>
#include <orvex/import/left_out.hpp>
#include <orvex/runtime/mem_manager.hpp>

#include "filled_blocks.hpp"
#include "pending_arrays.hpp"
#include "pending_names.hpp"
#include "record_sequence.hpp"
#include "style_binder.hpp"
#include "text_store.hpp"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Orvex::Spreadsheet::Import {

namespace {

// The rectangle of an array range text ("RC:R[1]C[2]", "R1C1:R2C3", "RC") seen from a cell;
// false, leaving `area` as it was, when the text is none of these or leaves the grid (no
// wrapping round its edges).
bool ReadArrayRange(std::string_view text, unsigned column, unsigned row,
                    Expression::rectangle& area) {
    using Resolver = Expression::reference_resolver;
    Resolver const resolver(Expression::reference_grammar::r1c1);
    Expression::written_reference w;
    if (!resolver.read(text, w) || !w.has_row || !w.has_column) return false;
    if (!w.range) w.last_row = w.row, w.last_column = w.column;
    unsigned r[2], c[2];
    auto const place = [&](Expression::reference_part p, unsigned here, unsigned size,
                           unsigned& out) {
        return resolver.place(p, here, size, out, Resolver::sheet_ends);
    };
    if (!place(w.row, row, Expression::max_rows, r[0]) ||
        !place(w.last_row, row, Expression::max_rows, r[1]) ||
        !place(w.column, column, Expression::max_columns, c[0]) ||
        !place(w.last_column, column, Expression::max_columns, c[1]))
        return false;
    area.column1 = std::min(c[0], c[1]);
    area.column2 = std::max(c[0], c[1]);
    area.row1 = std::min(r[0], r[1]);
    area.row2 = std::max(r[0], r[1]);
    return true;
}

// The rectangle of an array formula written at the cell: its range text's, or the cell alone
// where the text cannot be read.
Expression::rectangle ArrayArea(std::string_view range, unsigned column, unsigned row) {
    Expression::rectangle area{column, row, column, row};
    ReadArrayRange(range, column, row, area);
    return area;
}

// The process's array limits, each read on its own.
std::atomic<std::int64_t> per_formula_limit{WorkbookLoader::ArrayLimits{}.perFormula};
std::atomic<std::int64_t> per_open_limit{WorkbookLoader::ArrayLimits{}.perOpen};

} // namespace

// The plan of one read: what waits for its end (styles not yet defined, names, and formulas)
// and how the formulas load.
struct WorkbookLoader::State {
    static constexpr std::uint32_t none = FilledBlockFinder::none;
    // What a pending formula is: a formula of its own, an array formula (kept with its
    // rectangle by the arrays, under its number), a member of a formula group the reader
    // gave (the group's number), or one whose cell was given again later, which never loads.
    struct Origin {
        enum class Kind : std::uint8_t { plain, array, given_member, superseded };
        static constexpr std::uint32_t most = (std::uint32_t(1) << 30) - 1;

        static Origin Plain() { return Origin(Kind::plain, 0); }
        static Origin Array(std::uint32_t number) { return Origin(Kind::array, number); }
        static Origin GivenMember(std::uint32_t group) { return Origin(Kind::given_member, group); }
        static Origin Superseded() { return Origin(Kind::superseded, 0); }

        Origin(Kind kind, std::uint32_t index) : kind(kind), index(index) {
            if (index > most) throw std::length_error("WorkbookLoader: too many formulas");
        }

        Kind kind : 2;
        std::uint32_t index : 30;
    };
    static_assert(sizeof(Origin) == sizeof(std::uint32_t));
    // Texts are kept once each; a formula continuing a filled-down block whose positions
    // move keeps none (none) until it loads on its own. A filled-down block is linked as it
    // is read: each member names the next.
    struct PendingFormula {
        Kernel::Cell* cell;
        TextId text;
        Origin origin;
        std::uint32_t next = none;  // in its filled-down block
        std::uint32_t group = none; // the prepared formula group it is a member of
    };
    static bool IsArray(PendingFormula const& f) { return f.origin.kind == Origin::Kind::array; }
    static bool IsGivenMember(PendingFormula const& f) {
        return f.origin.kind == Origin::Kind::given_member;
    }
    static bool IsSuperseded(PendingFormula const& f) {
        return f.origin.kind == Origin::Kind::superseded;
    }
    // A formula group the reader gave: its sheet, rectangle and text.
    struct GivenBlock {
        Kernel::Worksheet* sheet;
        Expression::rectangle area;
        TextId text;
    };
    // A formula group's members: a filled-down chain from `first`, or the pending formulas
    // [first, end) filled right.
    struct GroupBlock {
        std::uint32_t first, end;
        std::uint32_t group;
    };

    State(WorkbookLoader& loader, Kernel::Workbook& workbook, Format::Styles& styles,
          StyleBinder::Report report)
        : loader(loader), book(workbook), styles(styles, std::move(report)) {}

    // An array formula over its rectangle, kept where the array limits admit it.
    bool AddArray(Kernel::Cell& cell, std::string& text, Expression::rectangle const& area) {
        if (!arrays.Admit(area)) return false;
        Given(cell);
        TextId const id = texts.Keep(text);
        Add(cell, id, Origin::Array(arrays.Add(cell, id, area)));
        return true;
    }

    // The cell gets content (a value or a formula) from the reader. While cells come in
    // order no cell comes twice; once they do not, the formulas pending are found by cell,
    // and one pending at this cell never loads: the later content wins.
    void Given(Kernel::Cell const& cell) {
        filled.Place(cell.GetWorksheet(), cell.get_column_index(), cell.get_row_index());
        if (filled.CellsInOrder()) return;
        if (!pendingByCell) {
            pendingByCell.emplace();
            for (std::uint32_t i = 0; i < pendingFormulas.size(); ++i)
                (*pendingByCell)[pendingFormulas[i].cell] = i;
        }
        auto const found = pendingByCell->find(&cell);
        if (found == pendingByCell->end()) return;
        PendingFormula& f = pendingFormulas[found->second];
        if (IsArray(f)) arrays.Drop(f.origin.index);
        f.origin = Origin::Superseded();
        anySuperseded = true;
        pendingByCell->erase(found);
    }

    // A formula waits for the sheets and names: it is parsed after the read. Filled blocks
    // are found meanwhile, and those filled down linked. The cell was given (Given).
    void Add(Kernel::Cell& cell, TextId text, Origin origin) {
        auto const index = static_cast<std::uint32_t>(pendingFormulas.size());
        if (pendingByCell) (*pendingByCell)[&cell] = index;
        pendingFormulas.push_back({&cell, text, origin});
    }
    // A formula of its own, which may continue a filled block.
    void AddPlain(Kernel::Cell& cell, std::string& text) {
        auto const index = static_cast<std::uint32_t>(pendingFormulas.size());
        TextId id = none;
        if (std::uint32_t const previous =
                filled.Add(index, text, id, cell.get_column_index(), cell.get_row_index());
            previous != none)
            pendingFormulas[previous].next = index;
        Add(cell, id, Origin::Plain());
    }

    // The texts of the members of filled-down blocks that load on their own and kept none:
    // their block's first text, moved.
    void RestoreTexts(std::vector<FilledBlockFinder::DownBlock> const& blocks) {
        for (FilledBlockFinder::DownBlock const& b : blocks) {
            if (b.moves.empty()) continue;
            std::string const first = texts[pendingFormulas[b.first].text];
            FormulaShape const shape(first);
            unsigned const from = pendingFormulas[b.first].cell->get_row_index();
            for (std::uint32_t j = b.first; j != none; j = pendingFormulas[j].next) {
                PendingFormula& f = pendingFormulas[j];
                if (f.text != none || f.group != none || IsSuperseded(f)) continue;
                std::string text =
                    shape.Moved(first, true, f.cell->get_row_index() - from, b.moves);
                f.text = texts.Keep(text);
            }
        }
    }

    // The number of a formula group prepared over the block, or none where the text cannot
    // be shared.
    std::uint32_t Prepare(FormulaParser::FormulaParser& parser, Kernel::Cell& first,
                          Expression::rectangle const& area, TextId text) {
        FormulaParser::GroupLoad load = parser.PrepareGroup(first, area, true, texts[text]);
        if (!load) {
            gaps = {}; // its members are parsed on their own
            return none;
        }
        SayGaps(first);
        loads.push_back(std::move(load));
        return static_cast<std::uint32_t>(loads.size() - 1);
    }

    // Tries a block as one formula group; when it is one, its first member is marked (and
    // the rest of a row filled right).
    void TryShare(FormulaParser::FormulaParser& parser, std::uint32_t first, std::uint32_t end,
                  Expression::rectangle const& area, TextId text) {
        PendingFormula const& f = pendingFormulas[first];
        std::uint32_t const id = Prepare(parser, *f.cell, area, text == none ? f.text : text);
        if (id == none) return;
        groupBlocks.push_back({first, end, id});
        pendingFormulas[first].group = id;
        if (end != none)
            for (std::uint32_t j = first + 1; j < end; ++j)
                pendingFormulas[j].group = id;
    }

    template <class F>
    void ForEachMember(GroupBlock const& b, F f) {
        if (b.end == none)
            for (std::uint32_t j = b.first; j != none; j = pendingFormulas[j].next)
                f(pendingFormulas[j]);
        else
            for (std::uint32_t j = b.first; j < b.end; ++j)
                f(pendingFormulas[j]);
    }

    // The given formula groups first, each over its rectangle from its first cell; the
    // members of one that cannot be shared load as formulas of their own.
    void PrepareGiven(FormulaParser::FormulaParser& parser) {
        if (givenBlocks.empty()) return;
        std::vector<std::uint32_t> ids;
        ids.reserve(givenBlocks.size());
        for (GivenBlock const& b : givenBlocks)
            ids.push_back(
                Prepare(parser, *b.sheet->GetCell(b.area.column1, b.area.row1), b.area, b.text));
        for (std::uint32_t i = 0; i < pendingFormulas.size(); ++i)
            if (PendingFormula& f = pendingFormulas[i]; IsGivenMember(f))
                f.group = ids[f.origin.index];
    }

    // What the formulas parsed at the cell lack, said where the reader leaves it to the
    // loader: each function once in the file, references into other workbooks once a sheet.
    void SayGaps(Kernel::Cell const& cell) {
        if (gaps.empty()) return;
        for (std::string const& name : gaps.functions)
            if (saidFunctions.insert(Expression::fold_case(name)).second)
                loader.Report(CellOf(cell), reader + ": " + FunctionNotInEngine(name));
        if (!gaps.other_books.empty())
            otherBooks[&cell.GetWorksheet()].Add(
                cell.GetWorksheet().GetName(), std::int64_t(cell.get_column_index()) + 1,
                std::int64_t(cell.get_row_index()) + 1,
                IntoAnotherWorkbook("a reference into", gaps.other_books.front()));
        gaps = {};
    }

    // The references into other workbooks, a diagnostic a worksheet, in sheet order.
    void SayOtherBooks(std::vector<Kernel::Worksheet*> const& sheets) {
        if (otherBooks.empty()) return;
        for (Kernel::Worksheet* sheet : sheets)
            if (auto found = otherBooks.find(sheet); found != otherBooks.end())
                found->second.Report(loader, reader);
        otherBooks.clear();
    }

    static CellId CellOf(Kernel::Cell const& cell) {
        return CellId(reinterpret_cast<std::uintptr_t>(&cell));
    }

    void CreateFormulas(std::vector<Kernel::Worksheet*> const& sheets) {
        if (pendingFormulas.empty()) return;
        FormulaParser::FormulaParser parser(&book);
        if (formulaGaps) parser.NoteGaps(&gaps);
        PrepareGiven(parser);
        // Each filled-down block is tried once, in file order; one that cannot be shared
        // loads cell by cell. The mark of a block's first member then passes down the block:
        // a member's next one comes later in the file.
        for (FilledBlockFinder::DownBlock const& b : filled.DownBlocks()) {
            if (anySuperseded && HoldsSuperseded(b.first)) continue;
            Kernel::Cell const& first = *pendingFormulas[b.first].cell;
            unsigned const column = first.get_column_index();
            TryShare(parser, b.first, none, {column, first.get_row_index(), column, b.lastRow},
                     b.text);
        }
        for (std::uint32_t i = 0; i < pendingFormulas.size(); ++i)
            if (PendingFormula const& f = pendingFormulas[i]; f.group != none && f.next != none)
                pendingFormulas[f.next].group = f.group;
        // Then blocks filled right, less the members shared down their columns.
        for (FilledBlockFinder::RightBlock const& b : filled.RightBlocks())
            for (std::uint32_t i = b.first; i < b.end; ++i) {
                if (!Unshared(pendingFormulas[i])) continue;
                std::uint32_t end = i + 1;
                while (end < b.end && Unshared(pendingFormulas[end]))
                    ++end;
                if (end - i > 1) {
                    Kernel::Cell const& first = *pendingFormulas[i].cell;
                    unsigned const row = first.get_row_index();
                    TryShare(parser, i, end,
                             {first.get_column_index(), row,
                              pendingFormulas[end - 1].cell->get_column_index(), row},
                             b.text);
                }
                i = end; // past the block, or shared
            }
        // Members load in file order, which walks the cells as they lie in memory; where a
        // cell came twice, block by block, so that the last block's formula stays.
        if (filled.CellsInOrder()) {
            for (std::uint32_t i = 0; i < pendingFormulas.size(); ++i) {
                // A member's cell is asked for ahead: loading would wait on memory.
                if (i + 16 < pendingFormulas.size())
                    __builtin_prefetch(pendingFormulas[i + 16].cell);
                if (PendingFormula const& f = pendingFormulas[i]; f.group != none)
                    loads[f.group].Load(*f.cell);
            }
        } else {
            for (std::uint32_t i = 0; i < pendingFormulas.size(); ++i)
                if (PendingFormula const& f = pendingFormulas[i];
                    IsGivenMember(f) && f.group != none)
                    loads[f.group].Load(*f.cell);
            for (GroupBlock const& b : groupBlocks)
                ForEachMember(b, [&](PendingFormula& m) { loads[b.group].Load(*m.cell); });
        }
        RestoreTexts(filled.DownBlocks());
        for (std::uint32_t i = 0; i < pendingFormulas.size(); ++i) {
            PendingFormula const& f = pendingFormulas[i];
            if (f.group != none || IsArray(f) || IsSuperseded(f)) continue;
            f.cell->LoadContent(parser.ParseFormula(f.cell, true, texts[f.text]));
            FormulaParser::FormulaParser::OwnReferences(*f.cell);
            SayGaps(*f.cell);
        }
        // Array formulas after the cells' own formulas, which they leave out.
        arrays.Load(
            parser, texts,
            [&](Kernel::Cell const& cell, Expression::rectangle const& area,
                Kernel::Cell const& at) {
                loader.Report(CellOf(cell),
                              reader + ": " +
                                  ArrayLeavesOut(Expression::a1_text(area),
                                                 Expression::a1_text(at.get_column_index(),
                                                                     at.get_row_index())));
            },
            [&](Kernel::Cell const& at) { SayGaps(at); });
        SayOtherBooks(sheets);
        pendingFormulas.clear();
        groupBlocks.clear();
        filled.Clear();
        givenBlocks.clear();
        loads.clear();
        texts.clear();
        pendingByCell.reset();
        anySuperseded = false;
    }

    // A formula that a block filled right may still share: none shared yet, nor superseded.
    static bool Unshared(PendingFormula const& f) { return f.group == none && !IsSuperseded(f); }

    // Whether the filled-down block from `first` holds a formula superseded later: such a
    // block loads cell by cell.
    bool HoldsSuperseded(std::uint32_t first) const {
        for (std::uint32_t j = first; j != none; j = pendingFormulas[j].next)
            if (IsSuperseded(pendingFormulas[j])) return true;
        return false;
    }

    WorkbookLoader& loader;
    Kernel::Workbook& book;
    StyleBinder styles;
    // The reader's name, which leads what the loader says, and whether the loader says what
    // formulas lack.
    std::string reader;
    bool formulaGaps = false;
    FormulaParser::FormulaParser::Gaps gaps;       // of the parse just made
    std::unordered_set<std::string> saidFunctions; // case folded
    std::unordered_map<Kernel::Worksheet const*, OtherWorkbookCells> otherBooks;
    PendingArrays arrays{GetArrayLimits()};
    PendingNames names;

    std::map<std::string, SheetId> sheets;          // by lower-cased name
    std::map<std::string, std::string> tableStyles; // by lower-cased name

    RecordSequence<PendingFormula> pendingFormulas;
    TextStore texts;
    FilledBlockFinder filled{texts};
    std::vector<GroupBlock> groupBlocks;
    std::vector<GivenBlock> givenBlocks;
    std::vector<FormulaParser::GroupLoad> loads;
    // Pending formulas by cell, made once cells come out of order.
    std::optional<std::unordered_map<Kernel::Cell const*, std::uint32_t>> pendingByCell;
    bool anySuperseded = false;
};

WorkbookLoader::WorkbookLoader(Kernel::Workbook& workbook, bool loadFormulas)
    : book_(workbook), loadFormulas_(loadFormulas),
      state_(std::make_unique<State>(*this, workbook, workbook.GetStyles(),
                                     [this](std::string const& message) { Report(message); })) {}

WorkbookLoader::~WorkbookLoader() = default;

bool WorkbookLoader::HasSheet(std::string const& name) const {
    return state_->sheets.count(Expression::fold_case(name)) != 0;
}

SheetId WorkbookLoader::Sheet(std::string const& name) {
    std::string key = Expression::fold_case(name);
    if (auto const found = state_->sheets.find(key); found != state_->sheets.end())
        return found->second;
    return MakeSheet(name, std::move(key));
}

std::optional<SheetId> WorkbookLoader::NewSheet(std::string const& name) {
    std::string key = Expression::fold_case(name);
    if (state_->sheets.count(key)) return std::nullopt;
    return MakeSheet(name, std::move(key));
}

SheetId WorkbookLoader::MakeSheet(std::string const& name, std::string key) {
    auto const sheet = boost::make_shared<Kernel::Worksheet>(&book_);
    sheet->SetName(name);
    if (auto const style = state_->tableStyles.find(key); style != state_->tableStyles.end())
        sheet->SetStyleID(style->second);
    auto const id = static_cast<SheetId>(sheets_.size());
    sheets_.push_back(sheet.get());
    state_->sheets.emplace(std::move(key), id);
    book_.AddWorksheet(sheet);
    return id;
}

void WorkbookLoader::SheetStyle(std::string const& name, StyleId style) {
    std::string const key = Expression::fold_case(name);
    std::string const& id = state_->styles.ID(style);
    state_->tableStyles[key] = id;
    if (auto const found = state_->sheets.find(key); found != state_->sheets.end())
        sheets_[found->second]->SetStyleID(id);
}

StyleId WorkbookLoader::FileStyle(std::string const& id) {
    return state_->styles.Handle(id);
}

void WorkbookLoader::DefineStyle(std::string const& id, std::string const& name,
                                 std::string const& parent) {
    state_->styles.Define(id, name, parent);
}

void WorkbookLoader::StyleAlignment(Format::Alignment const& alignment) {
    state_->styles.Properties(alignment);
}

void WorkbookLoader::StyleBorder(Format::Border const& border) {
    state_->styles.Properties(border);
}

void WorkbookLoader::StyleFont(Format::Font const& font) {
    state_->styles.Properties(font);
}

void WorkbookLoader::StyleInterior(Format::Interior const& interior) {
    state_->styles.Properties(interior);
}

void WorkbookLoader::StyleNumberFormat(Format::NumberFormat const& format) {
    state_->styles.Properties(format);
}

void WorkbookLoader::StyleProtection(Format::Protection const& protection) {
    state_->styles.Properties(protection);
}

void WorkbookLoader::DefaultStyle() {
    state_->styles.DefineDefault();
}

StyleId WorkbookLoader::NumberFormatStyle(std::string const& code) {
    return state_->styles.NumberFormatStyle(code);
}

void WorkbookLoader::CellStyle(CellId cell, StyleId style) {
    state_->styles.Apply(KernelCell(cell), style);
}

void WorkbookLoader::Value(CellId id, Expression::expression_ptr value) {
    Kernel::Cell& cell = KernelCell(id);
    state_->Given(cell);
    cell.LoadValue(std::move(value));
}

void WorkbookLoader::Formula(CellId id, std::string& text) {
    Kernel::Cell& cell = KernelCell(id);
    state_->Given(cell);
    state_->AddPlain(cell, text);
}

bool WorkbookLoader::ArrayFormula(CellId id, std::string& text, std::string& range) {
    Kernel::Cell& cell = KernelCell(id);
    return state_->AddArray(cell, text,
                            ArrayArea(range, cell.get_column_index(), cell.get_row_index()));
}

bool WorkbookLoader::ArrayFormula(CellId cell, Expression::rectangle const& area,
                                  std::string text) {
    return state_->AddArray(KernelCell(cell), text, area);
}

WorkbookLoader::ArrayLimits WorkbookLoader::GetArrayLimits() {
    return {per_formula_limit.load(std::memory_order_relaxed),
            per_open_limit.load(std::memory_order_relaxed)};
}

void WorkbookLoader::SetArrayLimits(ArrayLimits limits) {
    per_formula_limit.store(limits.perFormula, std::memory_order_relaxed);
    per_open_limit.store(limits.perOpen, std::memory_order_relaxed);
}

GroupId WorkbookLoader::AddGroup(SheetId sheet, Expression::rectangle const& area,
                                 std::string text) {
    State& s = *state_;
    s.givenBlocks.push_back({&Worksheet(sheet), area, s.texts.Keep(text)});
    return static_cast<GroupId>(s.givenBlocks.size() - 1);
}

void WorkbookLoader::GroupMember(CellId id, GroupId group) {
    State& s = *state_;
    Kernel::Cell& cell = KernelCell(id);
    State::GivenBlock const& block = s.givenBlocks.at(group);
    s.Given(cell);
    // A cell outside the block has the text as a formula of its own.
    if (&cell.GetWorksheet() != block.sheet ||
        !block.area.contains(cell.get_column_index(), cell.get_row_index())) {
        std::string text = s.texts[block.text];
        s.AddPlain(cell, text);
        return;
    }
    s.Add(cell, block.text, State::Origin::GivenMember(group));
}

void WorkbookLoader::Name(std::string const& name, std::string const& refersTo,
                          std::optional<SheetId> sheet) {
    state_->names.Add(sheet ? &Worksheet(*sheet) : nullptr, name, refersTo);
}

void WorkbookLoader::Reading(std::string const& reader, bool formulaGaps) {
    state_->reader = reader;
    state_->formulaGaps = formulaGaps;
}

void WorkbookLoader::Report(CellId id, std::string const& message) {
    Kernel::Cell const& cell = KernelCell(id);
    if (!book_.Diagnostics()) return;
    std::string place = Expression::sheet_prefix_a1(cell.GetWorksheet().GetName());
    Expression::append_a1(place, cell.get_column_index(), cell.get_row_index());
    Report(place + ": " + message);
}

void WorkbookLoader::Report(std::string const& message) {
    if (std::ostream* const out = book_.Diagnostics()) *out << message << "\n\n" << std::flush;
}

void WorkbookLoader::Finish() {
    State& s = *state_;
    s.styles.Finish();
    if (loadFormulas_) {
        s.names.DefineIn(book_);
        s.CreateFormulas(sheets_);
    }
    book_.refresh_static_ranges();
}

} // namespace Orvex::Spreadsheet::Import
