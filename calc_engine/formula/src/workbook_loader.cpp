#include <orvex/formula/workbook_loader.hpp>

#include <orvex/conventions/text_match.hpp>
#include <orvex/expression/reference_grammar.hpp>
#include <orvex/formula/parser.hpp>
#include <orvex/runtime/mem_manager.hpp>

#include "filled_blocks.hpp"
#include "record_sequence.hpp"
#include "style_binder.hpp"
#include "text_store.hpp"
#include "unresolved.hpp"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <map>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Orvex::Spreadsheet::Import {

using Expression::expression_ptr;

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

// What waits for the end of the read: styles not yet defined, names, and formulas.
struct WorkbookLoader::State {
    static constexpr std::uint32_t none = FilledBlockFinder::none;
    // What a pending formula is: a formula of its own, an array formula (the id of its range
    // text), or a member of a formula group the reader gave (the group's number).
    struct Origin {
        enum class Kind : std::uint8_t { plain, array, given_member };
        static constexpr std::uint32_t most = (std::uint32_t(1) << 30) - 1;

        static Origin Plain() { return Origin(Kind::plain, 0); }
        static Origin Array(TextId range) { return Origin(Kind::array, range); }
        static Origin GivenMember(std::uint32_t group) { return Origin(Kind::given_member, group); }

        Origin(Kind kind, std::uint32_t index) : kind(kind), index(index) {
            if (index > most) throw std::length_error("WorkbookLoader: too many formulas");
        }

        Kind kind : 2;
        std::uint32_t index : 30;
    };
    static_assert(sizeof(Origin) == sizeof(std::uint32_t));
    // Texts are kept once each. A filled-down block is linked as it is read: each member
    // names the next.
    struct PendingFormula {
        Kernel::Cell* cell;
        TextId text;
        Origin origin;
        std::uint32_t next = none;  // in its filled-down block
        std::uint32_t group = none; // the prepared formula group it is a member of
    };
    static bool IsArray(PendingFormula const& f) { return f.origin.kind == Origin::Kind::array; }
    static bool IsPlain(PendingFormula const& f) { return f.origin.kind == Origin::Kind::plain; }
    static bool IsGivenMember(PendingFormula const& f) {
        return f.origin.kind == Origin::Kind::given_member;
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

    State(Kernel::Workbook& workbook, Format::Styles& styles, StyleBinder::Report report)
        : book(workbook), styles(styles, std::move(report)) {}

    // An array formula given over the rectangle its range names: its cells count toward the
    // open's budget as it is given; each one given is placed once. Arrays that overlap or
    // replace one another count each time, and a range that leaves its cell out counts all it
    // names, erring on the safe side. False, and nothing kept, where it is past either limit.
    bool AddArray(Kernel::Cell& cell, std::string& text, std::string& range,
                  Expression::rectangle const& area) {
        std::int64_t const cells = std::int64_t(area.width()) * area.height();
        if (cells > arrayLimits.perFormula || cells > arrayLimits.perOpen - arrayCells)
            return false;
        arrayCells += cells;
        TextId const id = texts.Keep(text);
        Add(cell, id, Origin::Array(texts.Keep(range)));
        return true;
    }

    // A formula waits for the sheets and names: it is parsed after the read. Filled-down
    // blocks are linked meanwhile.
    void Add(Kernel::Cell& cell, TextId text, Origin origin) {
        unsigned const row = cell.get_row_index(), column = cell.get_column_index();
        auto const index = static_cast<std::uint32_t>(pendingFormulas.size());
        filled.Place(cell.GetWorksheet(), column, row);
        if (origin.kind == Origin::Kind::plain)
            if (std::uint32_t const previous = filled.Add(index, text, column, row);
                previous != none)
                pendingFormulas[previous].next = index;
        pendingFormulas.push_back({&cell, text, origin});
    }

    // Every name is defined first, so that names may use one another in any order; those that
    // stand for one cell, one rectangle, or #REF! (a reference whose cells were deleted, as the
    // writer saves it) stand for it directly, the rest compute their formulas where used.
    void CreateNames() {
        if (names.empty()) return;
        struct Definition {
            Kernel::Worksheet* sheet;
            std::string const* name;
            std::string const* text;
            boost::shared_ptr<FormulaParser::DefinedFormula> formula;
            bool computed = false;
        };
        std::vector<Definition> definitions;
        definitions.reserve(names.size());
        for (auto const& [key, text] : names) {
            definitions.push_back({key.first, &key.second, &text,
                                   boost::make_shared<FormulaParser::DefinedFormula>(text)});
            book.DefineName(key.first, key.second, definitions.back().formula);
        }
        {
            FormulaParser::FormulaParser parser(&book);
            for (Definition& d : definitions) {
                bool parsed = false;
                expression_ptr const e = parser.ParseDefinedName(true, *d.text, &parsed, d.sheet);
                if (!parsed || !e) continue;
                if (FormulaParser::FormulaParser::StandsDirectly(*e))
                    book.DefineName(d.sheet, *d.name, e);
                else
                    d.computed = true;
            }
        }
        // Parsed again, the formulas see the names as they now stand.
        FormulaParser::FormulaParser parser(&book);
        std::vector<FormulaParser::DefinedFormula*> formulas;
        for (Definition& d : definitions) {
            if (!d.computed) continue;
            auto const report = book.Diagnostics();
            book.SetDiagnostics(nullptr); // said once, above
            expression_ptr const e = parser.ParseDefinedName(true, *d.text, nullptr, d.sheet);
            book.SetDiagnostics(report);
            d.formula->SetTree(e, parser.CallsVolatile());
            formulas.push_back(d.formula.get());
        }
        FormulaParser::DefinedFormula::Settle(formulas);
    }

    // Whether pending formula `next` continues the row of `first`'s text right after
    // `last`, none of them loaded yet nor an array formula.
    bool FilledRight(std::uint32_t first, std::uint32_t last, std::uint32_t next) const {
        PendingFormula const& a = pendingFormulas[first];
        Kernel::Cell const& b = *pendingFormulas[last].cell;
        PendingFormula const& c = pendingFormulas[next];
        return a.group == none && c.group == none && IsPlain(a) && IsPlain(c) && c.text == a.text &&
               c.cell->get_row_index() == b.get_row_index() &&
               c.cell->get_column_index() == b.get_column_index() + 1 &&
               &c.cell->GetWorksheet() == &b.GetWorksheet();
    }

    // The number of a formula group prepared over the block, or none where the text cannot
    // be shared.
    std::uint32_t Prepare(FormulaParser::FormulaParser& parser, Kernel::Cell& first,
                          Expression::rectangle const& area, TextId text) {
        FormulaParser::GroupLoad load = parser.PrepareGroup(first, area, true, texts[text]);
        if (!load) return none;
        loads.push_back(std::move(load));
        return static_cast<std::uint32_t>(loads.size() - 1);
    }

    // Tries a block as one formula group; when it is one, its first member is marked (and
    // the rest of a row filled right).
    void TryShare(FormulaParser::FormulaParser& parser, std::uint32_t first, std::uint32_t end,
                  Expression::rectangle const& area) {
        PendingFormula const& f = pendingFormulas[first];
        std::uint32_t const id = Prepare(parser, *f.cell, area, f.text);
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

    void CreateFormulas() {
        if (pendingFormulas.empty()) return;
        FormulaParser::FormulaParser parser(&book);
        PrepareGiven(parser);
        // Each filled-down block is tried once, in file order; one that cannot be shared
        // loads cell by cell. The mark of a block's first member then passes down the block:
        // a member's next one comes later in the file.
        for (FilledBlockFinder::Block const& b : filled.Blocks()) {
            Kernel::Cell const& first = *pendingFormulas[b.first].cell;
            unsigned const column = first.get_column_index();
            TryShare(parser, b.first, none, {column, first.get_row_index(), column, b.lastRow});
        }
        for (std::uint32_t i = 0; i < pendingFormulas.size(); ++i)
            if (PendingFormula const& f = pendingFormulas[i]; f.group != none && f.next != none)
                pendingFormulas[f.next].group = f.group;
        // Then blocks filled right: neighbours in one row (file order) with one text.
        for (std::uint32_t i = 0; i < pendingFormulas.size();) {
            std::uint32_t end = i + 1;
            while (end < pendingFormulas.size() && FilledRight(i, end - 1, end))
                ++end;
            if (end - i > 1) {
                Kernel::Cell const& first = *pendingFormulas[i].cell;
                unsigned const row = first.get_row_index();
                TryShare(parser, i, end,
                         {first.get_column_index(), row,
                          pendingFormulas[end - 1].cell->get_column_index(), row});
            }
            i = end;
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
        // Array formulas first: a cell of a rectangle with a formula of its own keeps it. The
        // cells cut from one array formula come first, joined into it again: those whose
        // offsets count from the same cell and that show the same text. Two array formulas
        // may count from one cell (the first's origin overwritten by the second).
        std::map<std::tuple<Kernel::Worksheet*, unsigned, unsigned, std::uint32_t>,
                 std::vector<std::uint32_t>>
            cut;
        std::vector<std::uint32_t> whole; // the other array formulas, loaded after those
        for (std::uint32_t i = 0; i < pendingFormulas.size(); ++i) {
            PendingFormula const& f = pendingFormulas[i];
            if (f.group != none || !IsArray(f)) continue;
            Expression::rectangle area;
            if (Cut(f, area))
                cut[{&f.cell->GetWorksheet(), area.column1, area.row1, f.text}].push_back(i);
            else
                whole.push_back(i);
        }
        for (auto const& [origin, members] : cut)
            LoadCut(parser, std::get<0>(origin), std::get<1>(origin), std::get<2>(origin), members);
        for (std::uint32_t const i : whole) {
            PendingFormula const& f = pendingFormulas[i];
            LoadArray(parser, *f.cell, texts[f.origin.index], texts[f.text]);
        }
        for (std::uint32_t i = 0; i < pendingFormulas.size(); ++i) {
            PendingFormula const& f = pendingFormulas[i];
            if (f.group != none || IsArray(f)) continue;
            f.cell->LoadContent(parser.ParseFormula(f.cell, true, texts[f.text]));
            FormulaParser::FormulaParser::OwnReferences(*f.cell);
        }
        pendingFormulas.clear();
        groupBlocks.clear();
        filled.Clear();
        givenBlocks.clear();
        loads.clear();
        texts.clear();
    }

    // Whether an array formula's cell may be one cut from an array formula: its range names
    // where its offsets count from (up and left of it), or is the cell alone (the cell at the
    // offsets' origin).
    bool Cut(PendingFormula const& f, Expression::rectangle& area) const {
        unsigned const column = f.cell->get_column_index(), row = f.cell->get_row_index();
        area = ArrayArea(texts[f.origin.index], column, row);
        if (area.contains(column, row)) return area.width() == 1 && area.height() == 1;
        return area.column1 <= column && area.row1 <= row;
    }

    // The cells cut from one array formula, whose offsets count from (column, row) and that
    // show one text, become that array formula again.
    void LoadCut(FormulaParser::FormulaParser& parser, Kernel::Worksheet* sheet, unsigned column,
                 unsigned row, std::vector<std::uint32_t> const& members) {
        PendingFormula const& first = pendingFormulas[members.front()];
        if (members.size() == 1) {
            LoadArray(parser, *first.cell, texts[first.origin.index], texts[first.text]);
            return;
        }
        std::vector<Kernel::Cell*> cells;
        cells.reserve(members.size());
        for (std::uint32_t i : members)
            cells.push_back(pendingFormulas[i].cell);
        parser.LoadArrayMembers(*sheet, column, row, true, texts[first.text], cells);
    }

    // An array formula's cell: its range gives the formula to the whole rectangle, each cell
    // showing its own element (the others hold their cached values only). A range that
    // leaves the cell out names where the offset of a cell cut from its array formula
    // counts from: a formula of its own at that offset.
    static void LoadArray(FormulaParser::FormulaParser& parser, Kernel::Cell& cell,
                          std::string const& range, std::string const& text) {
        unsigned const column = cell.get_column_index(), row = cell.get_row_index();
        Expression::rectangle const area = ArrayArea(range, column, row);
        Kernel::Worksheet& sheet = cell.GetWorksheet();
        FormulaParser::FormulaParser::ArrayPlacement how;
        how.r1c1 = true;
        how.keep_formulas = true;
        how.written_at = &cell;
        if (area.contains(column, row)) {
            parser.PlaceArrayFormula(sheet, area, text, how);
            return;
        }
        Expression::array_offsets(column, row, area.column1, area.row1, how.column_offset,
                                  how.row_offset);
        parser.PlaceArrayFormula(sheet, {column, row, column, row}, text, how);
    }

    Kernel::Workbook& book;
    StyleBinder styles;
    ArrayLimits const arrayLimits = GetArrayLimits();
    std::int64_t arrayCells = 0; // counted so far

    std::map<std::string, SheetId> sheets;          // by lower-cased name
    std::map<std::string, std::string> tableStyles; // by lower-cased name

    // By worksheet (null: the workbook's) and name.
    struct NameLess {
        bool operator()(std::pair<Kernel::Worksheet*, std::string> const& a,
                        std::pair<Kernel::Worksheet*, std::string> const& b) const {
            if (a.first != b.first) return std::less<Kernel::Worksheet*>()(a.first, b.first);
            return Kernel::FoldedLess()(a.second, b.second);
        }
    };
    std::map<std::pair<Kernel::Worksheet*, std::string>, std::string, NameLess> names;

    RecordSequence<PendingFormula> pendingFormulas;
    FilledBlockFinder filled;
    std::vector<GroupBlock> groupBlocks;
    std::vector<GivenBlock> givenBlocks;
    std::vector<FormulaParser::GroupLoad> loads;
    TextStore texts;
};

WorkbookLoader::WorkbookLoader(Kernel::Workbook& workbook, bool loadFormulas)
    : book_(workbook), loadFormulas_(loadFormulas),
      state_(std::make_unique<State>(workbook, workbook.GetStyles(),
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

void WorkbookLoader::StyleProperties(StyleGroup group, XMLReader::AttributeList const& attributes) {
    state_->styles.Properties(group, attributes);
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

void WorkbookLoader::Formula(CellId cell, std::string& text) {
    state_->Add(KernelCell(cell), state_->texts.Keep(text), State::Origin::Plain());
}

bool WorkbookLoader::ArrayFormula(CellId id, std::string& text, std::string& range) {
    Kernel::Cell& cell = KernelCell(id);
    return state_->AddArray(cell, text, range,
                            ArrayArea(range, cell.get_column_index(), cell.get_row_index()));
}

bool WorkbookLoader::ArrayFormula(CellId cell, Expression::rectangle const& area,
                                  std::string text) {
    std::string range;
    Expression::append_r1c1(range, area);
    return state_->AddArray(KernelCell(cell), text, range, area);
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
    // A cell outside the block has the text as a formula of its own.
    if (&cell.GetWorksheet() != block.sheet ||
        !block.area.contains(cell.get_column_index(), cell.get_row_index())) {
        s.Add(cell, block.text, State::Origin::Plain());
        return;
    }
    s.Add(cell, block.text, State::Origin::GivenMember(group));
}

void WorkbookLoader::Name(std::string const& name, std::string const& refersTo,
                          std::optional<SheetId> sheet) {
    // Names differing only in case are one: the later definition wins.
    auto key = std::make_pair(sheet ? &Worksheet(*sheet) : nullptr, name);
    state_->names.erase(key);
    state_->names.emplace(std::move(key), refersTo);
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
        s.CreateNames();
        s.CreateFormulas();
    }
    book_.refresh_static_ranges();
}

} // namespace Orvex::Spreadsheet::Import
