#include <orvex/formula/workbook_loader.hpp>

#include <orvex/expression/mem_manager.hpp>
#include <orvex/expression/text_match.hpp>
#include <orvex/formula/parser.hpp>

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
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Orvex::Spreadsheet::Import {

using Expression::expression_ptr;

namespace {

// The rectangle of an array range text ("RC:R[1]C[2]", "R1C1:R2C3", "RC") seen from a cell;
// false when the text is none of these or leaves the grid (no wrapping round its edges).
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
    if (!ReadArrayRange(range, column, row, area)) area = {column, row, column, row};
    return area;
}

// The process's array limits, each read on its own.
std::atomic<std::int64_t> per_formula_limit{WorkbookLoader::ArrayLimits{}.perFormula};
std::atomic<std::int64_t> per_open_limit{WorkbookLoader::ArrayLimits{}.perOpen};

// A sequence of plain records that grows by blocks of a fixed size: growing never moves what
// it holds, and an element is found with two loads. Blocks are carved from slabs, each twice
// the one before up to a limit: a workbook of a few formulas pays for little. The small first
// slabs come from the heap; the large ones are mapped from the system, so that a large read's
// records go back to it when they are cleared instead of leaving holes among the workbook's
// own memory, and are brought in a stretch ahead of the records written.
template <class T>
class Blocks {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    Blocks() = default;
    Blocks(Blocks const&) = delete;
    Blocks& operator=(Blocks const&) = delete;
    ~Blocks() { clear(); }

    void push_back(T const& v) {
        if (size_ % block == 0) blocks_.push_back(NewBlock());
        new (&blocks_.back()[size_ % block]) T(v);
        ++size_;
    }
    T& operator[](std::size_t i) { return blocks_[i / block][i % block]; }
    T const& operator[](std::size_t i) const { return blocks_[i / block][i % block]; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() {
        for (auto const& [slab, bytes] : slabs_)
            if (bytes < mapped_least)
                ::operator delete(slab);
            else
                Expression::expression_allocator::unmap(static_cast<char*>(slab));
        std::vector<std::pair<void*, std::size_t>>().swap(slabs_);
        std::vector<T*>().swap(blocks_);
        size_ = 0;
        left_ = 0;
        next_ = first_slab;
    }

private:
    static constexpr std::size_t block = 512;
    static constexpr std::size_t first_slab = 1, most_slab = 256; // blocks
    static constexpr std::size_t mapped_least = 64 * 1024;        // bytes

    T* NewBlock() {
        if (blocks_.size() == blocks_.capacity()) blocks_.reserve(2 * blocks_.size() + 8);
        if (slabs_.size() == slabs_.capacity()) slabs_.reserve(2 * slabs_.size() + 8);
        if (left_ == 0) {
            std::size_t const bytes = next_ * block * sizeof(T);
            void* slab;
            if (bytes < mapped_least) {
                slab = ::operator new(bytes);
                populated_ = {};
            } else {
                slab = Expression::expression_allocator::map(bytes);
                if (!slab) throw std::bad_alloc();
                populated_.start(static_cast<char*>(slab), static_cast<char*>(slab) + bytes);
            }
            slabs_.emplace_back(slab, bytes);
            fresh_ = static_cast<T*>(slab);
            left_ = next_;
            next_ = std::min(2 * next_, most_slab);
        }
        --left_;
        populated_.reach(reinterpret_cast<char const*>(fresh_ + block));
        return std::exchange(fresh_, fresh_ + block);
    }

    std::vector<T*> blocks_;
    std::vector<std::pair<void*, std::size_t>> slabs_; // mapped, and their sizes
    T* fresh_ = nullptr;                               // the newest slab's next block
    std::size_t left_ = 0;                             // blocks the newest slab has left
    std::size_t next_ = first_slab;                    // blocks of the next slab
    std::size_t size_ = 0;
    Expression::populated_chunk populated_; // the newest slab's, where mapped
};

} // namespace

// What waits for the end of the read: styles not yet defined, names, and formulas.
struct WorkbookLoader::State {
    // Texts are kept once each: a filled block repeats one text many times. A filled-down
    // block (the cells of one column, in consecutive rows, with one text, no array
    // formula) is linked as it is read: each member names the next.
    struct PendingFormula {
        Kernel::Cell* cell;
        std::uint32_t text;
        // An array formula's range text; no_text for a plain formula, given_member for a
        // member of a given formula group.
        std::uint32_t arrayRange;
        std::uint32_t next = no_text;  // in its filled-down block
        std::uint32_t group = no_text; // the formula group it is a member of
    };
    static constexpr std::uint32_t no_text = 0xffffffff;
    static constexpr std::uint32_t given_member = 0xfffffffe;
    static bool IsArray(PendingFormula const& f) { return f.arrayRange < given_member; }
    // The last pending formula (no array formula) of a column of the sheet being read.
    struct ColumnTail {
        std::uint32_t index = no_text;
        std::uint32_t text = no_text;
        std::uint32_t row = 0;
        std::uint32_t first = no_text; // of its filled-down block
    };
    // A filled-down block of two cells or more: its first pending formula, its last row.
    struct FilledBlock {
        std::uint32_t first, lastRow;
    };
    // A formula group the reader gave: its sheet, rectangle and text.
    struct GivenBlock {
        Kernel::Worksheet* sheet;
        Expression::rectangle area;
        std::uint32_t text;
    };
    struct PendingStyle {
        Kernel::Cell* cell;
        std::string id;
    };
    // A formula group's members: a filled-down chain from `first`, or the pending formulas
    // [first, end) filled right.
    struct GroupBlock {
        std::uint32_t first, end;
        std::uint32_t group;
    };

    explicit State(Kernel::Workbook& workbook) : book(workbook) {}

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
        std::uint32_t const id = KeepText(text);
        Add(cell, id, KeepText(range));
        return true;
    }

    // The id of a text, kept once. A text seen before is left in `text`, whose storage the
    // next cell reuses.
    std::uint32_t KeepText(std::string& text) {
        if (auto const found = textIds.find(text); found != textIds.end()) return found->second;
        auto const at =
            textIds.emplace(std::move(text), static_cast<std::uint32_t>(texts.size())).first;
        texts.push_back(&at->first);
        return at->second;
    }

    // Notes where the pending formula about to be added lies: a sheet's cells come together
    // in the file, so its column tails start empty; while formulas come in row and column
    // order, no cell comes twice.
    void Place(Kernel::Cell const& cell) {
        Kernel::Worksheet const* const sheet = &cell.GetWorksheet();
        if (sheet != tailSheet) {
            EndFilledBlocks();
            tailSheet = sheet;
            lastPlace = -1;
        }
        std::int64_t const place =
            std::int64_t(cell.get_row_index()) << 16 | cell.get_column_index();
        if (place <= lastPlace) cellsInOrder = false;
        lastPlace = place;
    }

    // A formula waits for the sheets and names: it is parsed after the read. Filled-down
    // blocks are linked meanwhile.
    void Add(Kernel::Cell& cell, std::uint32_t text, std::uint32_t arrayRange) {
        PendingFormula f;
        f.cell = &cell;
        f.text = text;
        f.arrayRange = arrayRange;
        unsigned const row = cell.get_row_index(), column = cell.get_column_index();
        auto const index = static_cast<std::uint32_t>(pendingFormulas.size());
        Place(cell);
        if (arrayRange == no_text) {
            if (!tails) tails.reset(new ColumnTail[Expression::max_columns]);
            ColumnTail& tail = tails[column];
            if (tail.index != no_text && tail.text == f.text && tail.row + 1 == row) {
                pendingFormulas[tail.index].next = index;
                tail = {index, f.text, row, tail.first};
            } else {
                if (tail.index == no_text) tailColumns.push_back(column);
                EndFilledBlock(tail);
                tail = {index, f.text, row, index};
            }
        }
        pendingFormulas.push_back(f);
    }

    void EndFilledBlock(ColumnTail const& tail) {
        if (tail.first != tail.index) filledBlocks.push_back({tail.first, tail.row});
    }

    void EndFilledBlocks() {
        for (unsigned const column : tailColumns) {
            EndFilledBlock(tails[column]);
            tails[column] = {};
        }
        tailColumns.clear();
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
                Expression::expression const& target = *e;
                std::type_info const& type = typeid(target);
                if (type == typeid(Expression::single_reference2) ||
                    type == typeid(Expression::static_range2) ||
                    (type == typeid(Expression::error) &&
                     static_cast<Expression::error const&>(target).get_error_type() ==
                         Expression::error::error_reference))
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
        return a.group == no_text && c.group == no_text && a.arrayRange == no_text &&
               c.arrayRange == no_text && c.text == a.text &&
               c.cell->get_row_index() == b.get_row_index() &&
               c.cell->get_column_index() == b.get_column_index() + 1 &&
               &c.cell->GetWorksheet() == &b.GetWorksheet();
    }

    // The number of a formula group prepared over the block, or no_text where the text
    // cannot be shared.
    std::uint32_t Prepare(FormulaParser::FormulaParser& parser, Kernel::Cell& first,
                          Expression::rectangle const& area, std::uint32_t text) {
        FormulaParser::GroupLoad load = parser.PrepareGroup(first, area, true, *texts[text]);
        if (!load) return no_text;
        loads.push_back(std::move(load));
        return static_cast<std::uint32_t>(loads.size() - 1);
    }

    // Tries a block as one formula group; when it is one, its first member is marked (and
    // the rest of a row filled right).
    void TryShare(FormulaParser::FormulaParser& parser, std::uint32_t first, std::uint32_t end,
                  Expression::rectangle const& area) {
        PendingFormula const& f = pendingFormulas[first];
        std::uint32_t const id = Prepare(parser, *f.cell, area, f.text);
        if (id == no_text) return;
        groupBlocks.push_back({first, end, id});
        pendingFormulas[first].group = id;
        if (end != no_text)
            for (std::uint32_t j = first + 1; j < end; ++j)
                pendingFormulas[j].group = id;
    }

    template <class F>
    void ForEachMember(GroupBlock const& b, F f) {
        if (b.end == no_text)
            for (std::uint32_t j = b.first; j != no_text; j = pendingFormulas[j].next)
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
            if (PendingFormula& f = pendingFormulas[i]; f.arrayRange == given_member)
                f.group = ids[f.group];
    }

    void CreateFormulas() {
        if (pendingFormulas.empty()) return;
        FormulaParser::FormulaParser parser(&book);
        PrepareGiven(parser);
        // Each filled-down block is tried once, in file order; one that cannot be shared
        // loads cell by cell. The mark of a block's first member then passes down the block:
        // a member's next one comes later in the file.
        EndFilledBlocks();
        std::sort(filledBlocks.begin(), filledBlocks.end(),
                  [](FilledBlock const& a, FilledBlock const& b) { return a.first < b.first; });
        for (FilledBlock const& b : filledBlocks) {
            Kernel::Cell const& first = *pendingFormulas[b.first].cell;
            unsigned const column = first.get_column_index();
            TryShare(parser, b.first, no_text, {column, first.get_row_index(), column, b.lastRow});
        }
        for (std::uint32_t i = 0; i < pendingFormulas.size(); ++i)
            if (PendingFormula const& f = pendingFormulas[i];
                f.group != no_text && f.next != no_text)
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
        if (cellsInOrder) {
            for (std::uint32_t i = 0; i < pendingFormulas.size(); ++i) {
                // A member's cell is asked for ahead: loading would wait on memory.
                if (i + 16 < pendingFormulas.size())
                    __builtin_prefetch(pendingFormulas[i + 16].cell);
                if (PendingFormula const& f = pendingFormulas[i]; f.group != no_text)
                    loads[f.group].Load(*f.cell);
            }
        } else {
            for (std::uint32_t i = 0; i < pendingFormulas.size(); ++i)
                if (PendingFormula const& f = pendingFormulas[i];
                    f.arrayRange == given_member && f.group != no_text)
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
        for (std::uint32_t i = 0; i < pendingFormulas.size(); ++i) {
            PendingFormula const& f = pendingFormulas[i];
            if (f.group != no_text || !IsArray(f)) continue;
            Expression::rectangle area;
            if (Cut(f, area))
                cut[{&f.cell->GetWorksheet(), area.column1, area.row1, f.text}].push_back(i);
        }
        for (auto const& [origin, members] : cut)
            LoadCut(parser, std::get<0>(origin), std::get<1>(origin), std::get<2>(origin), members);
        for (std::uint32_t i = 0; i < pendingFormulas.size(); ++i) {
            PendingFormula const& f = pendingFormulas[i];
            if (f.group != no_text || !IsArray(f)) continue;
            Expression::rectangle area;
            if (Cut(f, area)) continue;
            LoadArray(parser, *f.cell, *texts[f.arrayRange], *texts[f.text]);
        }
        for (std::uint32_t i = 0; i < pendingFormulas.size(); ++i) {
            PendingFormula const& f = pendingFormulas[i];
            if (f.group != no_text || IsArray(f)) continue;
            f.cell->LoadContent(parser.ParseFormula(f.cell, true, *texts[f.text]));
            FormulaParser::FormulaParser::OwnReferences(*f.cell);
        }
        pendingFormulas.clear();
        groupBlocks.clear();
        filledBlocks.clear();
        givenBlocks.clear();
        loads.clear();
        texts.clear();
        textIds.clear();
        tailSheet = nullptr;
        cellsInOrder = true;
    }

    // Whether an array formula's cell may be one cut from an array formula: its range names
    // where its offsets count from (up and left of it), or is the cell alone (the cell at the
    // offsets' origin).
    bool Cut(PendingFormula const& f, Expression::rectangle& area) const {
        unsigned const column = f.cell->get_column_index(), row = f.cell->get_row_index();
        area = ArrayArea(*texts[f.arrayRange], column, row);
        if (area.contains(column, row)) return area.width() == 1 && area.height() == 1;
        return area.column1 <= column && area.row1 <= row;
    }

    // The cells cut from one array formula, whose offsets count from (column, row) and that
    // show one text, become that array formula again.
    void LoadCut(FormulaParser::FormulaParser& parser, Kernel::Worksheet* sheet, unsigned column,
                 unsigned row, std::vector<std::uint32_t> const& members) {
        PendingFormula const& first = pendingFormulas[members.front()];
        if (members.size() == 1) {
            LoadArray(parser, *first.cell, *texts[first.arrayRange], *texts[first.text]);
            return;
        }
        std::vector<Kernel::Cell*> cells;
        cells.reserve(members.size());
        for (std::uint32_t i : members)
            cells.push_back(pendingFormulas[i].cell);
        parser.LoadArrayMembers(*sheet, column, row, true, *texts[first.text], cells);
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
        if (area.contains(column, row)) {
            parser.PlaceArrayFormula(sheet, area, true, text, false, 0, 0, true, &cell);
            return;
        }
        unsigned column_offset = 0, row_offset = 0;
        Expression::array_offsets(column, row, area.column1, area.row1, column_offset, row_offset);
        parser.PlaceArrayFormula(sheet, {column, row, column, row}, true, text, false,
                                 column_offset, row_offset, true, &cell);
    }

    Kernel::Workbook& book;
    ArrayLimits const arrayLimits = GetArrayLimits();
    std::int64_t arrayCells = 0; // counted so far

    std::map<std::string, Kernel::Worksheet*> sheets; // by lower-cased name
    std::map<std::string, std::string> tableStyles;   // by lower-cased name

    bool styleKnown = false; // knownStyleID is a style's, named knownStyleName
    std::string knownStyleID, knownStyleName;
    std::vector<PendingStyle> pendingStyles;

    // By worksheet (null: the workbook's) and name.
    struct NameLess {
        bool operator()(std::pair<Kernel::Worksheet*, std::string> const& a,
                        std::pair<Kernel::Worksheet*, std::string> const& b) const {
            if (a.first != b.first) return std::less<Kernel::Worksheet*>()(a.first, b.first);
            return Kernel::FoldedLess()(a.second, b.second);
        }
    };
    std::map<std::pair<Kernel::Worksheet*, std::string>, std::string, NameLess> names;

    std::vector<std::string> formatStyles;            // IDs by number
    std::map<std::string, std::uint32_t> formatCodes; // numbers by code

    Blocks<PendingFormula> pendingFormulas;
    Kernel::Worksheet const* tailSheet = nullptr; // whose columns' tails `tails` holds
    // Made with the first formula: a workbook read without formulas never needs it.
    std::unique_ptr<ColumnTail[]> tails;
    std::vector<unsigned> tailColumns; // those of `tails` in use
    std::int64_t lastPlace = -1;       // of the last pending formula of tailSheet
    bool cellsInOrder = true;          // no cell has two pending formulas
    std::vector<FilledBlock> filledBlocks;
    std::vector<GroupBlock> groupBlocks;
    std::vector<GivenBlock> givenBlocks;
    std::vector<FormulaParser::GroupLoad> loads;
    std::unordered_map<std::string, std::uint32_t> textIds;
    std::vector<std::string const*> texts; // by id
};

WorkbookLoader::WorkbookLoader(Kernel::Workbook& workbook, bool loadFormulas)
    : book_(workbook), styles_(&workbook.GetStyles()), loadFormulas_(loadFormulas),
      state_(std::make_unique<State>(workbook)) {}

WorkbookLoader::~WorkbookLoader() = default;

bool WorkbookLoader::HasSheet(std::string const& name) const {
    return state_->sheets.count(Expression::fold_case(name)) != 0;
}

Kernel::Worksheet& WorkbookLoader::Sheet(std::string const& name) {
    std::string key = Expression::fold_case(name);
    if (auto const found = state_->sheets.find(key); found != state_->sheets.end())
        return *found->second;
    return MakeSheet(name, std::move(key));
}

Kernel::Worksheet* WorkbookLoader::NewSheet(std::string name) {
    std::string key = Expression::fold_case(name);
    if (state_->sheets.count(key)) return nullptr;
    return &MakeSheet(std::move(name), std::move(key));
}

Kernel::Worksheet& WorkbookLoader::MakeSheet(std::string name, std::string key) {
    auto const sheet = boost::make_shared<Kernel::Worksheet>(&book_);
    sheet->SetName(std::move(name));
    if (auto const style = state_->tableStyles.find(key); style != state_->tableStyles.end())
        sheet->SetStyleID(style->second);
    Kernel::Worksheet& made = *sheet;
    auto const placed = state_->sheets.emplace(std::move(key), &made).first;
    book_.AddWorksheet(sheet, placed->first);
    return made;
}

void WorkbookLoader::SheetStyle(std::string const& name, std::string const& id) {
    std::string const key = Expression::fold_case(name);
    state_->tableStyles[key] = id;
    if (auto const found = state_->sheets.find(key); found != state_->sheets.end())
        found->second->SetStyleID(id);
}

void WorkbookLoader::Style(Kernel::Cell& cell, std::string& id) {
    State& s = *state_;
    if (!(s.styleKnown && id == s.knownStyleID) && !styles_->ContainsID(id)) {
        s.pendingStyles.push_back({&cell, std::move(id)});
        return;
    }
    // A named style is kept by its name, an unnamed one by its ID. The last style applied is
    // looked up once for the cells that follow with it.
    if (!s.styleKnown || id != s.knownStyleID) {
        s.knownStyleName = styles_->ItemForID(id).Name(false);
        s.knownStyleID = id;
        s.styleKnown = true;
    }
    if (!s.knownStyleName.empty())
        cell.SetStyleName(s.knownStyleName);
    else
        cell.SetStyleID(id);
}

std::uint32_t WorkbookLoader::NumberFormatStyle(std::string const& code) {
    State& s = *state_;
    auto const [at, made] = s.formatCodes.emplace(code, std::uint32_t(s.formatStyles.size()));
    if (made) {
        std::string const id = styles_->GetNextID();
        styles_->Add("", id, styles_->Contains("Normal") ? styles_->Item("Normal").ID() : "", "");
        styles_->ItemForID(id).GetNumberFormat().Format(code);
        s.formatStyles.push_back(id);
    }
    return at->second;
}

void WorkbookLoader::NumberFormat(Kernel::Cell& cell, std::uint32_t style) {
    cell.SetStyleID(state_->formatStyles.at(style));
}

void WorkbookLoader::StylesChanged() {
    state_->styleKnown = false;
}

void WorkbookLoader::Formula(Kernel::Cell& cell, std::string& text) {
    state_->Add(cell, state_->KeepText(text), State::no_text);
}

bool WorkbookLoader::ArrayFormula(Kernel::Cell& cell, std::string& text, std::string& range) {
    return state_->AddArray(cell, text, range,
                            ArrayArea(range, cell.get_column_index(), cell.get_row_index()));
}

bool WorkbookLoader::ArrayFormula(Kernel::Cell& cell, Expression::rectangle const& area,
                                  std::string text) {
    std::string range = "R" + std::to_string(area.row1 + 1) + "C" +
                        std::to_string(area.column1 + 1) + ":R" + std::to_string(area.row2 + 1) +
                        "C" + std::to_string(area.column2 + 1);
    return state_->AddArray(cell, text, range, area);
}

WorkbookLoader::ArrayLimits WorkbookLoader::GetArrayLimits() {
    return {per_formula_limit.load(std::memory_order_relaxed),
            per_open_limit.load(std::memory_order_relaxed)};
}

void WorkbookLoader::SetArrayLimits(ArrayLimits limits) {
    per_formula_limit.store(limits.perFormula, std::memory_order_relaxed);
    per_open_limit.store(limits.perOpen, std::memory_order_relaxed);
}

std::uint32_t WorkbookLoader::AddGroup(Kernel::Worksheet& sheet, Expression::rectangle const& area,
                                       std::string text) {
    State& s = *state_;
    s.givenBlocks.push_back({&sheet, area, s.KeepText(text)});
    return static_cast<std::uint32_t>(s.givenBlocks.size() - 1);
}

void WorkbookLoader::GroupMember(Kernel::Cell& cell, std::uint32_t group) {
    State& s = *state_;
    State::GivenBlock const& block = s.givenBlocks.at(group);
    // A cell outside the block has the text as a formula of its own.
    if (&cell.GetWorksheet() != block.sheet ||
        !block.area.contains(cell.get_column_index(), cell.get_row_index())) {
        s.Add(cell, block.text, State::no_text);
        return;
    }
    State::PendingFormula f;
    f.cell = &cell;
    f.text = block.text;
    f.arrayRange = State::given_member;
    f.group = group;
    s.Place(cell);
    s.pendingFormulas.push_back(f);
}

void WorkbookLoader::Name(std::string const& name, std::string const& refersTo,
                          Kernel::Worksheet* sheet) {
    // Names differing only in case are one: the later definition wins.
    auto key = std::make_pair(sheet, name);
    state_->names.erase(key);
    state_->names.emplace(std::move(key), refersTo);
}

void WorkbookLoader::Report(Kernel::Cell const& cell, std::string const& message) const {
    std::ostream* const out = book_.Diagnostics();
    if (!out) return;
    *out << Expression::sheet_prefix_a1(cell.GetWorksheet().GetName())
         << Expression::address2::convert_index(cell.get_column_index()) << cell.get_row_index() + 1
         << ": " << message << "\n\n"
         << std::flush;
}

void WorkbookLoader::Finish() {
    State& s = *state_;
    for (State::PendingStyle& p : s.pendingStyles) {
        if (!styles_->ContainsID(p.id))
            throw std::runtime_error("XMLReader: reference to unavailable style ID in XML file");
        Style(*p.cell, p.id);
    }
    s.pendingStyles.clear();
    if (loadFormulas_) {
        s.CreateNames();
        s.CreateFormulas();
    }
    book_.refresh_static_ranges();
}

} // namespace Orvex::Spreadsheet::Import
