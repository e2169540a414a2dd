#include <orvex/kernel/adapter.hpp>
#include <orvex/kernel/cell.hpp>
#include <orvex/kernel/circle_search.hpp>
#include <orvex/kernel/workbook.hpp>
#include <orvex/kernel/worksheet.hpp>
#include <orvex/runtime/never_destroyed.hpp>
#include <orvex/runtime/per_thread.hpp>
#include <orvex/runtime/scope_exit.hpp>

#include <algorithm>
#include <exception>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Orvex::Spreadsheet::Kernel {

using Expression::Extension::adapter;
using namespace Expression;

void* Cell::operator new(std::size_t size, Worksheet& sheet) {
    static_assert(sizeof(Cell) <= page_bytes / 8);
    (void)size; // a final class: always a cell
    return sheet.cells_.Take();
}

void Cell::operator delete(void* block, Worksheet& sheet) noexcept {
    sheet.cells_.Give(block);
}

void Cell::operator delete(void* block) noexcept {
    if (block) SheetOf(block).cells_.Give(block);
}

Cell::Cell(unsigned column, unsigned row)
    : content_(blank::shared()), row_(static_cast<std::uint16_t>(row)),
      column_(static_cast<std::uint8_t>(column)), formula_(false), computing_(false),
      counted_(false), waits_(false), circle_(false), volatile_(false) {}

Cell::~Cell() {
    Workbook* const book = GetWorksheet().Owner();
    // A closing workbook has dropped its lists and counts whole, and one that let the sheet
    // go took the cell out of them then; the cell still lets go of references and ranges
    // that may outlive the workbook's registry.
    if (book && !book->Closing()) {
        book->RemoveVolatileCell(this);
        if (waits_) book->StopWaiting(*this);
        if (std::string const* const id = StyleID()) book->StyleUsed(*id, -1);
    }
    LeaveFormula(nullptr);
    detach();
}

cell_grid& Cell::get_grid() const {
    return GetWorksheet();
}
Cell::links* Cell::get_links() const {
    return Worksheet::CellPages::LinksOf(this);
}

void Cell::set_links(links* l) {
    Worksheet::CellPages::SetLinks(this, l);
}

Workbook& Cell::GetWorkbook() const {
    return GetWorksheet().GetWorkbook();
}

address2* Cell::get_address(unsigned column, unsigned row, std::string const& worksheet) {
    return GetWorkbook().GetWorksheet(worksheet)->GetCell(column, row);
}

expression* CellContext::get_name(std::string const& text) {
    Workbook* const book = cell_.GetWorksheet().Owner();
    if (!book) return nullptr;
    Expression::expression_ptr const* const found =
        book->FindDefinedName(&cell_.GetWorksheet(), text);
    return found ? found->get() : nullptr;
}

expression* CellContext::get_qualified_name(std::string const& worksheet, std::string const& text) {
    Workbook* const book = cell_.GetWorksheet().Owner();
    if (!book) return nullptr;
    Workbook::Names const* names = &book->DefinedNames();
    if (!worksheet.empty()) {
        Worksheet* const sheet = book->FindWorksheet(worksheet);
        names = sheet ? book->LocalNames(*sheet) : nullptr;
    }
    if (!names) return nullptr;
    auto const found = names->find(text);
    return found == names->end() ? nullptr : found->second.get();
}

Expression::range_registry* CellContext::get_registry() {
    return cell_.GetWorksheet().Owner();
}

// A sheet without its workbook reads what any context reads.
Expression::directory_provider const& CellContext::get_directory_provider() {
    Workbook* const book = cell_.GetWorksheet().Owner();
    return book ? book->DirectoryProvider() : context::get_directory_provider();
}

Expression::local_clock const& CellContext::get_clock() {
    Workbook* const book = cell_.GetWorksheet().Owner();
    return book ? book->Clock() : context::get_clock();
}

cell_grid* CellContext::find_grid(std::string const& worksheet) {
    Workbook* const book = cell_.GetWorksheet().Owner();
    return book ? book->FindWorksheet(worksheet) : nullptr;
}

adapter* Cell::Formula() const {
    // An adapter is an expression by single inheritance.
    return formula_ ? static_cast<adapter*>(content_.get()) : nullptr;
}

adapter* Cell::GetAdapter() const {
    return Formula();
}

bool Cell::IsDirty() const {
    adapter* const a = GetAdapter();
    return a && a->is_dirty();
}

bool Cell::ShowsItsPosition() const {
    adapter* const a = GetAdapter();
    return a && !a->is_dirty() && a->reads_position();
}

bool Cell::IsBlank() const {
    return is<blank>(*content_);
}

bool Cell::IsEmpty() const {
    return IsBlank() && !style_;
}

bool Cell::invalidate() {
    adapter* const a = GetAdapter();
    if (!a || a->is_dirty()) return false;
    a->set_dirty(true);
    return true;
}

void Cell::mark_companions(std::vector<address2*>& work) {
    if (adapter const* const a = GetAdapter()) a->mark_companions(work);
}

void Cell::Replace(expression_ptr x) {
    adapter* const a = dynamic_cast<adapter*>(x.get());
    Replace(std::move(x), a);
}

void Cell::Replace(expression_ptr x, adapter* a) {
    release_owned();
    if (waits_) {
        if (Workbook* const book = GetWorksheet().Owner()) book->StopWaiting(*this);
        waits_ = false;
    }
    LeaveFormula(x.get());
    // Moved in, not copied through a conditional of mixed constness.
    if (x)
        content_ = std::move(x);
    else
        content_ = blank::shared();
    formula_ = a != nullptr;
    GetWorksheet().ContentChanged(*this);
}

void Cell::LoadValue(value* v) {
    Replace(expression_ptr(v), nullptr); // a value is no formula
}

void Cell::LoadValue(expression_ptr v) {
    Replace(std::move(v), nullptr);
}

void Cell::LoadContent(expression_ptr x) {
    Replace(std::move(x));
}

void Cell::LoadFormula(expression_ptr x, adapter* a) {
    Replace(std::move(x), a);
}

void Cell::LoadOutsideGrid(expression_ptr x, adapter* a) {
    LeaveFormula(x.get());
    content_ = std::move(x);
    formula_ = a != nullptr;
}

void Cell::SetValue(expression_ptr x) {
    GetWorksheet().CheckCellWrite(*this);
    Replace(std::move(x));
    depending_references_must_recalculate();
    if (Workbook* const book = GetWorksheet().Owner()) book->RemoveVolatileCell(this);
}

void Cell::SetFormula(expression_ptr f) {
    GetWorksheet().CheckCellWrite(*this);
    Replace(std::move(f));
    depending_references_must_recalculate();
}

void Cell::SetPosition(unsigned column, unsigned row) {
    column_ = static_cast<std::uint8_t>(column);
    row_ = static_cast<std::uint16_t>(row);
}

namespace {

// Replaces every occurrence of the reference in a formula tree by #REF!.
bool replace_deleted(reference const* r, formula& root) {
    bool replaced = false;
    std::vector<formula*> work{&root};
    while (!work.empty()) {
        formula* const f = work.back();
        work.pop_back();
        for (expression_ptr& argument : f->args()) {
            if (!argument) continue;
            if (argument.get() == r) {
                argument.reset(new error(error::error_reference));
                replaced = true;
            } else if (auto* nested = dynamic_cast<formula*>(argument.get())) {
                work.push_back(nested);
            }
        }
    }
    return replaced;
}

} // namespace

void Cell::reference_deleted(reference const* r) {
    adapter* a = GetAdapter();
    // A member's tree is its group's: the cell takes a tree of its own to change.
    if (a) a = a->with_own_tree();
    if (!a) return;
    expression& f = a->get_formula();
    if (&f == r)
        a->set_formula_error_reference();
    else if (auto* tree = dynamic_cast<formula*>(&f))
        replace_deleted(r, *tree);
    // The cell read the deleted cells (perhaps through a defined name): it and its
    // dependents compute again.
    a->set_dirty(true);
    depending_references_must_recalculate();
}

CellStyle const* Cell::Style() const {
    // Styles stay with the workbook: a sheet it let go shows none.
    Workbook const* const book = GetWorksheet().Owner();
    return style_ && book ? book->StyleOf(style_) : nullptr;
}

std::string const* Cell::StyleID() const {
    CellStyle const* const style = Style();
    return style ? style->id : nullptr;
}

std::string Cell::GetStyleID() const {
    std::string const* const id = StyleID();
    return id ? *id : std::string();
}

void Cell::SetStyleID(std::string const& id) {
    Workbook& book = GetWorkbook();
    CellStyle const* const style = Style();
    std::string const* const old = style ? style->id : nullptr;
    std::string const* const now = id.empty() ? nullptr : book.Intern(id);
    style_ = book.StyleNumber(CellStyle{now, style ? style->name : nullptr});
    if (now) book.StyleUsed(*now, +1);
    if (old) book.StyleUsed(*old, -1);
}

std::string Cell::GetStyleName(bool resolve) const {
    CellStyle const* const own = Style();
    if (resolve && own && !own->name && own->id)
        if (Format::Style const* const style = GetWorkbook().GetStyles().Find(*own->id)) {
            std::string name = style->Name(true);
            if (!name.empty()) return name;
        }
    return StyleName();
}

namespace {
never_destroyed<std::string const> const normal_style("Normal");
} // namespace

std::string const& Cell::StyleName() const {
    CellStyle const* const style = Style();
    return style && style->name ? *style->name : *normal_style;
}

void Cell::SetStyleName(std::string const& name) {
    Workbook& book = GetWorkbook();
    CellStyle const* const style = Style();
    std::string const* const now = name.empty() ? nullptr : book.Intern(name);
    style_ = book.StyleNumber(CellStyle{style ? style->id : nullptr, now});
}

// ---- evaluation ----------------------------------------------------------------------
//
// A dirty formula computes its dirty precedents first, found from the references
// and ranges it owns, in an explicit depth-first walk (no recursion per link of a
// chain). The walk finds the strongly connected groups of the dirty cells (CircleSearch):
// every cell of a circle gets #REF!, every other cell computes once its
// precedents are done. A range is a step of the walk of its own, between the formulas
// that read it and the cells it covers, taken once however many formulas read it: a
// column of formulas that each read the whole column costs its cells, not their square. Precedents
// that only evaluation can see (INDIRECT, OFFSET) start a walk of their own; those nest, under a
// bound. A walk that would nest deeper is cut: the cell it was to compute reads as #REF! for now,
// and every computation that waits for it (the open walks' paths and the cells that compute, down
// to the outermost walk) ends as it would with that value, which none of them keeps: they stay
// dirty, and nothing computes until the outermost walk takes the cut up. No signal crosses a
// function's code. The outermost walk computes the cell it was cut at first, then starts again, so
// a long chain of them computes from its far end. It keeps the cells that waited at each cut in
// order: a cut at a cell that waits already closes a circle, and every cell from it to
// the last cut is on it and shows #REF!. A cell read while it computes closes a circle
// seen only at run time: it and every cell that waits for what reads it (those computing
// above it, and the paths of the walks nested in its computation) show #REF! once they are
// done, as on a circle the walk finds. The walk leaves out the ranges that earlier
// computations built: a computation finds those it builds anew.

class Evaluation {
public:
    // The cell's value, its dirty precedents computed first.
    static expression const& Run(Cell& root);
    // A cell that computes now is read from within its own computation: the circle through
    // it is marked.
    static void CircleThrough(Cell& reached);
    // The value of a cell whose formula is to compute: apart from Cell::get_value, which
    // every read of a cell calls, so that a read of a value already there stays short.
    [[gnu::noinline]] static expression const& Dirty(Cell& cell, adapter* a);
    // The dirty members of a filled block compute in one loop, in block order; a block
    // whose members wait for another block's lets that one compute first. A member that
    // meets a chain too deep for the loop cuts it there, and Blocks drops that cut with
    // whatever read its stand-in: the cells it leaves dirty compute as the caller reads them
    // (get_value walks again, from the outermost depth, and takes the cut up itself).
    static void Blocks(Expression::Extension::formula_group& first);
    // A walk was cut: what computes now reads every dirty cell as #REF! and is dropped.
    static bool Cut();
    // No walk of this thread is open.
    static bool Outside();

    struct Lists;

private:
    class Step;
    using Search = CircleSearch<Step>;
    class Marked;
    class Areas;

    // One walk from `root`, at the depth `nesting` says.
    static expression const& Walk(Cell& root);
    // The walk that would compute `far` nests too deep: it is cut.
    static expression const& Defer(Cell& far);
    // The outermost walk from `root`, and the walks that it was cut at.
    static expression const& Outermost(Cell& root);
    static expression const* Attempt(Cell& cell);
    static void RunBlocks(Expression::Extension::formula_group& first);

    // A cell whose precedents are done: it computes, or shows #REF! where it was found
    // on a circle.
    static void Done(Cell& cell) {
        if (cell.circle_ && !SharedComputation(cell))
            Circular(cell);
        else
            Compute(cell);
    }

    static void Compute(Cell& cell);
    static void Circular(Cell& cell);
    static bool SharedComputation(Cell& cell) {
        adapter const* const a = cell.Formula();
        return a && a->computes_for_others();
    }
};

namespace {
constexpr unsigned max_nesting = 64;
// The cells that compute now, the innermost last, each with the walk depth nested in it.
struct Computing {
    Cell* cell;
    unsigned depth;
};
// The cut of a walk that would nest too deep, until the outermost walk takes it up: the
// cell it was to compute, and the cells that wait for it, each for the next, the
// outermost first (null: no walk is cut).
struct CutWalk {
    Cell* far = nullptr;
    std::vector<Cell*> waiting;
};
} // namespace

// A step of a walk: a dirty cell, or an area that formulas read (a range), by its number in
// the walk's areas. A cell's address is even, an area's step odd.
class Evaluation::Step {
public:
    Step() = default;
    explicit Step(Cell* cell) : bits_(reinterpret_cast<std::uintptr_t>(cell)) {}
    static Step Area(std::uint32_t number) {
        Step s;
        s.bits_ = (std::uintptr_t(number) << 1) | 1;
        return s;
    }
    // The cell, or null for an area.
    Cell* cell() const { return bits_ & 1 ? nullptr : reinterpret_cast<Cell*>(bits_); }
    std::uint32_t area() const { return static_cast<std::uint32_t>(bits_ >> 1); }
    std::uintptr_t key() const { return bits_; }

private:
    std::uintptr_t bits_ = 0;
};

namespace {

// Numbers by key: open addressing over a table at most half full, emptied at once by a new
// stamp. `Hash` spreads a key over 64 bits.
template <class Key, class Hash>
class StampedIndex {
public:
    // Forgets every key.
    void Clear() {
        if (++stamp_ == 0) { // the stamps went round: nothing may look present
            std::fill(table_.begin(), table_.end(), Entry{});
            stamp_ = 1;
        }
        size_ = 0;
    }
    // The number of a key, or null.
    std::uint32_t const* Find(Key const& key) const {
        if (table_.empty()) return nullptr;
        for (std::size_t i = Home(key);; i = (i + 1) & (table_.size() - 1)) {
            Entry const& e = table_[i];
            if (e.stamp != stamp_) return nullptr;
            if (e.key == key) return &e.number;
        }
    }
    // Numbers a key that has none yet.
    void Add(Key const& key, std::uint32_t number) {
        if (2 * (size_ + 1) > table_.size()) Grow();
        Put(Entry{key, stamp_, number});
        ++size_;
    }

private:
    struct Entry {
        Key key{};
        std::uint32_t stamp = 0, number = 0;
    };
    std::size_t Home(Key const& key) const {
        return static_cast<std::size_t>((Hash()(key) * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    void Put(Entry const& entry) {
        std::size_t i = Home(entry.key);
        while (table_[i].stamp == stamp_)
            i = (i + 1) & (table_.size() - 1);
        table_[i] = entry;
    }
    // Twice the room, the keys of this stamp placed again.
    void Grow() {
        std::size_t const capacity = table_.empty() ? 64 : 2 * table_.size();
        std::vector<Entry> old(capacity, Entry{});
        old.swap(table_);
        std::uint32_t const live = stamp_;
        stamp_ = 1;
        shift_ = 64;
        for (std::size_t c = capacity; c > 1; c >>= 1)
            --shift_;
        for (Entry e : old)
            if (e.stamp == live) {
                e.stamp = stamp_;
                Put(e);
            }
    }

    std::vector<Entry> table_;
    std::uint32_t stamp_ = 1;
    std::size_t size_ = 0;
    unsigned shift_ = 64;
};

struct StepHash {
    std::uint64_t operator()(std::uintptr_t key) const { return key; }
};

} // namespace

// The steps a walk has marked, with the slots the search met them at. Each walk depth keeps
// its own, so a nested walk leaves the marks of the walk around it alone.
class Evaluation::Marked : public StampedIndex<std::uintptr_t, StepHash> {};

// The areas a walk met, each once, by grid and rectangle: an area that many formulas read is
// one step, whose cells are looked at once. Each keeps the cells it held that computed when
// the walk opened it: every formula that reads it waits for them, on a circle.
class Evaluation::Areas {
public:
    using area = Expression::precedent_list::area;

    void Clear() {
        index_.Clear();
        areas_.clear();
        computing_.clear();
    }
    // The area's number, given when it is new.
    std::uint32_t Number(area const& a) {
        Key const key{a.grid, a.where};
        if (std::uint32_t const* const found = index_.Find(key)) return *found;
        auto const number = static_cast<std::uint32_t>(areas_.size());
        index_.Add(key, number);
        areas_.push_back(Met{a, false, 0, 0});
        return number;
    }
    area const& operator[](std::uint32_t number) const { return areas_[number].where; }
    // The area was opened: its cells that computed then are the last `computing` ones
    // since `from`.
    void Opened(std::uint32_t number, std::size_t from) {
        Met& m = areas_[number];
        m.opened = true;
        m.computing_from = static_cast<std::uint32_t>(from);
        m.computing_to = static_cast<std::uint32_t>(computing_.size());
    }
    // The cells of an area opened already that computed when it was opened.
    std::pair<Cell* const*, Cell* const*> Computing(std::uint32_t number) const {
        Met const& m = areas_[number];
        Cell* const* const at = computing_.data();
        return m.opened ? std::make_pair(at + m.computing_from, at + m.computing_to)
                        : std::make_pair(at, at);
    }
    std::vector<Cell*>& ComputingCells() { return computing_; }

private:
    struct Key {
        Expression::cell_grid const* grid = nullptr;
        Expression::rectangle where;
        bool operator==(Key const& o) const { return grid == o.grid && where == o.where; }
    };
    struct Hash {
        std::uint64_t operator()(Key const& k) const {
            std::uint64_t h = reinterpret_cast<std::uintptr_t>(k.grid);
            for (unsigned v : {k.where.column1, k.where.row1, k.where.column2, k.where.row2})
                h = (h ^ v) * 0x100000001B3ull;
            return h;
        }
    };
    struct Met {
        area where;
        bool opened;
        std::uint32_t computing_from, computing_to;
    };
    StampedIndex<Key, Hash> index_;
    std::vector<Met> areas_;
    std::vector<Cell*> computing_;
};

// The lists of a walk at one depth, kept for the next walk at it.
struct Evaluation::Lists {
    Marked marked;
    Search search;
    Areas areas;
    Expression::precedent_list scratch{true};
    std::vector<address2*> cells; // an area's formula cells
    bool open = false;            // a walk uses them now
};

namespace {
// Per thread: applications on different threads walk their own cells. A host's application
// of static storage or of the thread's own may compute while they end: the state is the
// thread's as long as it lives, and then each evaluation's own.
struct EvaluationState {
    // The depth of the walk that opens next.
    unsigned nesting = 0;
    std::vector<Computing> computing;
    CutWalk cut_walk;
    std::vector<std::unique_ptr<Evaluation::Lists>> kept;
};
using ThreadState = Expression::per_thread<EvaluationState>;
} // namespace

// A member of a block may live on beside the rest of the block's members: it no longer
// counts as its cell's.
void Cell::LeaveFormula(expression const* next) {
    if (adapter const* const old = Formula(); old && old != next) old->leave_cell();
}

expression const& Cell::Plain() {
    CellContext own(*this);
    return (*content_)(own);
}

expression const& Cell::get_value() {
    adapter* const a = Formula();
    if (!a) return Plain();
    if (!a->is_dirty()) return a->get_expression();
    return Evaluation::Dirty(*this, a);
}

expression const& Evaluation::Dirty(Cell& cell, adapter* a) {
    // A walk was cut: what reads the cell now is dropped, and the cell computes later.
    // Either way what was read from the sheet's values may not be kept (cell_grid::memo).
    if (Cut()) {
        cell.GetWorksheet().values_changed();
        return error::instance(error::error_reference);
    }
    if (cell.computing_) { // reached again while it computes: a circle seen only at run time
        cell.GetWorksheet().values_changed();
        CircleThrough(cell);
        return error::instance(error::error_reference);
    }
    // Asked from outside any computation: a block with many members to compute does
    // them all in one loop.
    if (Outside() && a->group() && a->group()->worth_a_run()) {
        Blocks(*a->group());
        a = cell.Formula();
        if (!a) return cell.Plain();
        if (!a->is_dirty()) return a->get_expression();
    }
    expression const& value = Run(cell);
    if (Cut()) cell.GetWorksheet().values_changed();
    return value;
}

bool Evaluation::Cut() {
    EvaluationState const* const state = ThreadState::current();
    return state && state->cut_walk.far != nullptr;
}

bool Evaluation::Outside() {
    EvaluationState const* const state = ThreadState::current();
    return !state || state->nesting == 0;
}

void Evaluation::Blocks(Expression::Extension::formula_group& first) {
    ThreadState::use const state;
    // A member that reached a chain too deep for the loop ends it: the cells left dirty
    // compute by walks of their own, which take the cut up. What a computation that read
    // the cut's stand-in failed at is dropped with it.
    try {
        RunBlocks(first);
    } catch (...) {
        if (!Cut()) throw;
    }
    state->cut_walk.far = nullptr;
}

void Evaluation::RunBlocks(Expression::Extension::formula_group& first) {
    using Expression::Extension::formula_group;
    unsigned& nesting = ThreadState::current()->nesting;
    // The blocks taken up, the last computing now; each held while it is, with the position
    // of the member that last looked past its precedents for a block to run first.
    static constexpr std::size_t none = ~std::size_t(0);
    struct Open {
        unsigned& nesting;
        std::vector<formula_group*> groups;
        std::vector<std::size_t> looked;
        Expression::precedent_list scratch{false}, through{false};
        void push(formula_group* g) {
            g->join();
            g->set_queued(true);
            groups.push_back(g);
            looked.push_back(none);
        }
        void pop() {
            formula_group* const g = groups.back();
            groups.pop_back();
            looked.pop_back();
            g->set_queued(false);
            g->leave();
        }
        ~Open() {
            while (!groups.empty())
                pop();
            --nesting;
        }
    } open{nesting, {}, {}};
    ++nesting; // what the members reach only as they compute walks on its own
    open.push(&first);
    Expression::precedent_list& scratch = open.scratch;
    Expression::precedent_list& through = open.through;
    while (!open.groups.empty() && !Cut()) {
        formula_group& g = *open.groups.back();
        std::size_t const at = g.first_dirty();
        if (g.dirty_members() == 0 || at > g.last_dirty() || at >= g.positions()) {
            open.pop();
            continue;
        }
        Cell* const cell = static_cast<Cell*>(g.member_at(at));
        adapter const* const a = cell ? cell->Formula() : nullptr;
        if (!a || !a->is_dirty()) {
            g.passed(at + 1);
            continue;
        }
        scratch.clear();
        cell->precedents(scratch);
        g.precedents(*cell, scratch);
        a->more_precedents(scratch);
        // Another block to run first: the block of a dirty precedent, else of a dirty
        // precedent of a dirty precedent with a formula of its own (a chain that goes on
        // from another block through one cell, as from the last row of a sheet before).
        // Either runs in block order instead of the walk going through all its members. A
        // member looks past its precedents once: the walk would open them as often.
        auto const waited = [&](Cell const* c) { return c->IsDirty() && !c->computing_; };
        auto const block_of = [&](Cell const* c) -> formula_group* {
            formula_group* const other = c->Formula()->group();
            return other && other != &g && !other->queued() && other->worth_a_run() ? other
                                                                                    : nullptr;
        };
        formula_group* before = nullptr;
        bool waits = false;
        for (address2* p : scratch.cells()) {
            Cell* const pc = static_cast<Cell*>(p);
            if (!waited(pc)) continue;
            waits = true;
            if ((before = block_of(pc))) break;
        }
        bool const look = waits && !before && open.looked.back() != at;
        for (std::size_t i = 0; look && !before && i < scratch.cells().size(); ++i) {
            Cell* const pc = static_cast<Cell*>(scratch.cells()[i]);
            if (!waited(pc) || pc->Formula()->group()) continue;
            through.clear();
            pc->precedents(through);
            pc->Formula()->more_precedents(through);
            for (address2* q : through.cells()) {
                Cell* const qc = static_cast<Cell*>(q);
                if (waited(qc) && (before = block_of(qc))) break;
            }
        }
        if (before) {
            if (look) open.looked.back() = at;
            open.push(before);
            continue;
        }
        // A member that waits for no one computes now; else the walk orders what it
        // waits for, and finds any circle.
        if (waits)
            Run(*cell);
        else
            Compute(*cell);
        if (!Cut()) g.passed(at + 1);
    }
}

void Evaluation::Compute(Cell& cell) {
    adapter* a = cell.Formula();
    if (!a || !a->is_dirty() || Cut()) return;
    // A formula group that computes for another member now: this cell computes
    // with a formula of its own.
    if (Expression::Extension::formula_group* const group = a->group(); group && group->busy()) {
        expression_ptr const held = cell.content_; // the shared adapter, while it leaves
        group->separate(cell);
        a = cell.Formula();
        if (!a || !a->is_dirty()) return;
    }
    EvaluationState& state = *ThreadState::current();
    cell.computing_ = true;
    state.computing.push_back(Computing{&cell, state.nesting});
    Expression::scope_exit const done([&cell, &state] {
        cell.computing_ = false;
        state.computing.pop_back();
    });
    CellContext own(cell);
    (*a)(own);
    if (Cut()) {
        // It read the cut's stand-in: it computes again once the cut is taken up, and finds
        // again any circle it saw.
        if (adapter* const now = cell.Formula()) now->set_dirty(true);
        cell.GetWorksheet().values_changed();
        cell.circle_ = false;
        return;
    }
    if (cell.circle_ && !SharedComputation(cell)) Circular(cell);
    cell.circle_ = false;
}

void Evaluation::Circular(Cell& cell) {
    cell.circle_ = false;
    adapter* const a = cell.Formula();
    if (!a) return;
    a->set_error(error::error_reference);
    a->set_dirty(false);
}

void Evaluation::CircleThrough(Cell& reached) {
    EvaluationState const& state = *ThreadState::current();
    std::vector<Computing> const& computing = state.computing;
    std::vector<std::unique_ptr<Lists>> const& kept = state.kept;
    std::size_t at = computing.size();
    while (at > 0 && computing[at - 1].cell != &reached)
        --at;
    if (at == 0) return; // computes outside the walks of this thread
    unsigned const depth = computing[at - 1].depth;
    for (std::size_t i = at - 1; i < computing.size(); ++i)
        computing[i].cell->circle_ = true;
    // The paths of the walks nested in its computation; marked from the innermost node
    // down to the first one marked before, as the marks of a path are at its root end.
    for (unsigned d = depth; d < state.nesting && d < kept.size(); ++d) {
        Lists const* const lists = kept[d].get();
        if (!lists || !lists->open) continue;
        for (std::size_t i = lists->search.path_length(); i > 0; --i) {
            Cell* const c = lists->search.on_path(i - 1).cell();
            if (!c) continue; // an area between two cells
            if (c->circle_) break;
            c->circle_ = true;
        }
    }
}

expression const& Evaluation::Run(Cell& root) {
    ThreadState::use const state;
    if (state->nesting >= max_nesting) return Defer(root);
    if (state->nesting > 0) return Walk(root);
    return Outermost(root);
}

expression const& Evaluation::Defer(Cell& far) {
    EvaluationState& state = *ThreadState::current();
    CutWalk& cut_walk = state.cut_walk;
    std::vector<Computing> const& computing = state.computing;
    std::vector<std::unique_ptr<Lists>> const& kept = state.kept;
    unsigned const nesting = state.nesting;
    cut_walk.far = &far;
    std::vector<Cell*>& waiting = cut_walk.waiting;
    waiting.clear();
    // Each open walk's path leads to the cell it computes now, whose computation opened
    // the walk one deeper.
    std::size_t c = 0;
    for (unsigned d = 0; d < nesting; ++d) {
        if (d < kept.size() && kept[d] && kept[d]->open) {
            Search const& search = kept[d]->search;
            for (std::size_t i = 0; i < search.path_length(); ++i)
                if (Cell* const c = search.on_path(i).cell()) waiting.push_back(c);
        }
        for (; c < computing.size() && computing[c].depth <= d + 1; ++c)
            waiting.push_back(computing[c].cell);
    }
    for (; c < computing.size(); ++c)
        waiting.push_back(computing[c].cell);
    return error::instance(error::error_reference);
}

// The cell's value from a walk at the outermost depth, or null where the walk was cut.
expression const* Evaluation::Attempt(Cell& cell) {
    if (!cell.IsDirty()) return &cell.get_value();
    try {
        expression const& value = Walk(cell);
        return Cut() ? nullptr : &value;
    } catch (...) {
        // What a computation that read the cut's stand-in failed at is dropped with it.
        if (!Cut()) throw;
        return nullptr;
    }
}

// Each cut walk waits for the cell it was cut at, which computes first; then the walks it
// cut start again, so that each round computes at least one cell. `chain` holds the cells
// that waited at each cut, one cut after the other (`starts`), each waiting for the next
// and the last for the cell of the last cut; `at` finds a cell's first place in it.
expression const& Evaluation::Outermost(Cell& root) {
    if (expression const* const value = Attempt(root)) return *value;
    std::vector<Cell*> heads, chain;
    std::vector<std::size_t> starts;
    std::unordered_map<Cell const*, std::size_t> at;
    auto const pop = [&] {
        std::size_t const start = starts.back();
        for (std::size_t i = start; i < chain.size(); ++i) {
            auto const found = at.find(chain[i]);
            if (found != at.end() && found->second >= start) at.erase(found);
        }
        chain.resize(start);
        starts.pop_back();
        Cell* const head = heads.back();
        heads.pop_back();
        return head;
    };
    CutWalk& cut_walk = ThreadState::current()->cut_walk;
    Cell* next = &root;
    for (;;) {
        Cell* const far = cut_walk.far;
        cut_walk.far = nullptr;
        heads.push_back(next);
        starts.push_back(chain.size());
        for (Cell* const c : cut_walk.waiting) {
            at.emplace(c, chain.size());
            chain.push_back(c);
        }
        auto const found = at.find(far);
        if (found == at.end()) {
            next = far;
        } else {
            // The cell waits for itself: every cell from it on is on a circle. The walks cut
            // on the circle are done; the one that waits for it starts again.
            std::size_t const from = found->second;
            for (std::size_t i = from; i < chain.size(); ++i)
                if (!SharedComputation(*chain[i])) Circular(*chain[i]);
            while (starts.back() > from)
                pop();
            next = pop();
        }
        expression const* value;
        while ((value = Attempt(*next)) && !heads.empty())
            next = pop();
        if (value) return *value;
    }
}

expression const& Evaluation::Walk(Cell& root) {
    EvaluationState& state = *ThreadState::current();
    std::vector<std::unique_ptr<Lists>>& kept = state.kept;
    unsigned& nesting = state.nesting;
    if (kept.size() <= nesting) kept.resize(nesting + 1);
    if (!kept[nesting]) kept[nesting].reset(new Lists);
    Lists& lists = *kept[nesting];
    lists.marked.Clear();
    lists.search.clear();
    lists.areas.Clear();

    // A walk nested inside this one (a reference only evaluation can see) takes the
    // lists of the next depth.
    ++nesting;
    lists.open = true;
    Expression::scope_exit const depth([&lists, &nesting] {
        lists.open = false;
        --nesting;
    });

    // The dirty cells, each leading to the dirty cells and the areas it reads, and each area
    // to its dirty cells.
    struct DirtyCells {
        Lists& lists;
        CutWalk const& cut;
        std::uint32_t const* find(Step s) const { return lists.marked.Find(s.key()); }
        void add(Step s, std::uint32_t slot) { lists.marked.Add(s.key(), slot); }
        // Once a walk is cut, nothing computes and nothing is entered.
        bool enters(Step s) const {
            Cell const* const c = s.cell();
            return (!c || c->IsDirty()) && !cut.far;
        }
        // A dirty cell read is waited for. One that computes now reads as #REF! meanwhile:
        // the circle through it holds the reader too, and the cell is told.
        static Cell* Waits(address2* p, std::vector<Step>& out) {
            Cell* const pc = static_cast<Cell*>(p);
            if (!pc->IsDirty()) return nullptr;
            if (!pc->computing_) {
                out.push_back(Step(pc));
                return nullptr;
            }
            CircleThrough(*pc);
            return pc;
        }
        void successors(Step s, std::vector<Step>& out) {
            if (Cell* const c = s.cell())
                CellSuccessors(*c, out);
            else
                AreaSuccessors(s.area(), out);
        }
        void CellSuccessors(Cell& c, std::vector<Step>& out) {
            Expression::precedent_list& scratch = lists.scratch;
            scratch.clear();
            // The ranges its last computation built may not be built again: what it reads
            // as it computes finds them anew.
            c.release_run_time_owned();
            c.precedents(scratch);
            if (adapter const* const a = c.Formula()) {
                if (a->group()) a->group()->precedents(c, scratch);
                a->more_precedents(scratch);
            }
            for (address2* p : scratch.cells())
                if (Waits(p, out)) c.circle_ = true;
            for (Areas::area const& area : scratch.areas()) {
                std::uint32_t const number = lists.areas.Number(area);
                // An area opened before holds cells that compute now as it did then (what
                // computes now goes on computing while this walk runs).
                auto const computing = lists.areas.Computing(number);
                for (Cell* const* pc = computing.first; pc != computing.second; ++pc) {
                    CircleThrough(**pc);
                    c.circle_ = true;
                }
                out.push_back(Step::Area(number));
            }
        }
        // The reader that opens the area is on the walk's path: a cell of it that computes
        // now marks the circle through the path.
        void AreaSuccessors(std::uint32_t number, std::vector<Step>& out) {
            Areas::area const& area = lists.areas[number];
            std::vector<address2*>& cells = lists.cells;
            cells.clear();
            area.grid->get_dirty_formula_cells(area.where.column1, area.where.row1,
                                               area.where.column2, area.where.row2, cells);
            std::vector<Cell*>& computing = lists.areas.ComputingCells();
            std::size_t const from = computing.size();
            for (address2* p : cells)
                if (Cell* const pc = Waits(p, out)) computing.push_back(pc);
            lists.areas.Opened(number, from);
        }
        void complete(Search::Group const& group, bool circle) const {
            if (cut.far) return;
            if (!circle) {
                if (Cell* const c = group[0].cell()) Done(*c);
                return;
            }
            for (std::size_t i = 0; i < group.size(); ++i)
                if (Cell* const c = group[i].cell(); c && !SharedComputation(*c)) Circular(*c);
            // What other cells show computes over the cells of the circle, read as #REF!.
            for (std::size_t i = 0; i < group.size(); ++i)
                if (Cell* const c = group[i].cell(); c && SharedComputation(*c)) Compute(*c);
        }
    } dirty{lists, state.cut_walk};
    // Left by a failure or a cut, the cells it leaves uncomputed forget the circles it saw:
    // a later walk finds them again.
    int const failures = std::uncaught_exceptions();
    Expression::scope_exit const forget([&lists, failures] {
        if (std::uncaught_exceptions() == failures && !Cut()) return;
        for (std::uint32_t slot = 0; slot < lists.search.met(); ++slot)
            if (Cell* const c = lists.search.node(slot).cell()) c->circle_ = false;
    });
    lists.search.run(Step(&root), dirty);
    if (Cut()) return error::instance(error::error_reference);
    return root.Formula()->get_expression();
}

} // namespace Orvex::Spreadsheet::Kernel
