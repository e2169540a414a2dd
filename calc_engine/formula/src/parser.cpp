#include <orvex/array/array_formula.hpp>
#include <orvex/array/one_value.hpp>
#include <orvex/array/operators.hpp>
#include <orvex/conventions/text_match.hpp>
#include <orvex/formula/implementations.hpp>
#include <orvex/formula/parser.hpp>
#include <orvex/kernel/cell.hpp>
#include <orvex/kernel/worksheet.hpp>
#include <orvex/language/function_table.hpp>
#include <orvex/runtime/mem_manager.hpp>
#include <orvex/runtime/scope_exit.hpp>

#include "formula_group.hpp"
#include <orvex/formula/unresolved.hpp>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Orvex::Spreadsheet::FormulaParser {

using namespace Expression;

namespace {

expression_ptr error_value(error::errors code) {
    return expression_ptr(new error(code));
}

bool is_call(Item const& node) {
    auto const& children = node.Children();
    return !children.empty() && (children.back()->kind == Item::operator_ ||
                                 children.back()->kind == Item::function_name);
}

// An operand that may be an array: an array constant, a call, or an operator that
// goes element by element.
bool gives_array(expression_ptr const& e) {
    if (!e) return false;
    if (e->tag() == kind::operation)
        return static_cast<Operators::operator_frame const&>(*e).elementwise();
    if (e->tag() == kind::array) return true;
    return e->tag() == kind::other && dynamic_cast<formula const*>(e.get()) != nullptr;
}

bool is_function_call(Item const& item) {
    return item.kind == Item::node && !item.Children().empty() &&
           item.Children().back()->kind == Item::function_name;
}

// How deeply function calls nest inside each other below the item, counted without
// recursion. Operators and brackets do not count: a formula computes, prints and
// goes away without recursion through them, but through calls it recurses. A
// tree prints as calls nested exactly as deeply, so what was accepted reads back.
std::size_t call_nesting(Item const& root) {
    std::size_t deepest = 0;
    std::vector<std::pair<Item const*, std::size_t>> work{{&root, 0}};
    while (!work.empty()) {
        auto const [item, outer] = work.back();
        work.pop_back();
        std::size_t const depth = outer + (is_function_call(*item) ? 1 : 0);
        deepest = std::max(deepest, depth);
        if (item->kind == Item::node)
            for (auto const& child : item->Children())
                work.emplace_back(child.get(), depth);
    }
    return deepest;
}

// A call that gives a function more arguments than it takes.
class too_many_arguments : public std::logic_error {
public:
    explicit too_many_arguments(char const* function)
        : std::logic_error(std::string("FormulaParser: too many arguments for ") + function) {}
};

// The references given as they stand, or in a union, to a call that reads only where
// they stand become ones read for their position: no evaluation waits for their cells
// (ROW(A1) in A1 is no circle). A registry's shared reference gives way to its twin read
// for the position; one of a formula group's own tree is marked where it stands.
void read_for_position(expression_ptr& argument) {
    std::vector<expression_ptr*> work{&argument};
    while (!work.empty()) {
        expression_ptr& e = *work.back();
        work.pop_back();
        if (is<single_reference2>(*e)) {
            auto& r = static_cast<single_reference2&>(*e);
            if (!r.registry())
                r.read_for_position();
            else if (r.valid())
                e = r.registry()->reg(*r.grid(), r.get_column_index(), r.get_row_index(), true);
        } else if (is<static_range2>(*e)) {
            auto& r = static_cast<static_range2&>(*e);
            if (!r.registry())
                r.read_for_position();
            else if (r.valid())
                e = r.registry()->reg(*r.grid(), r.area(), true);
        } else if (is<Operators::comma>(*e)) {
            for (expression_ptr& member : static_cast<Operators::comma&>(*e).args())
                work.push_back(&member);
        }
    }
}

// Led by the cell's place ("Sheet1!B2: ") when the text is a cell's: what is wrong
// and the text, or for too many arguments, that and then the text.
void report(std::ostream* out, Kernel::Cell const* cell, char const* what, std::string const& text,
            std::exception const& failure) {
    if (!out) return;
    if (cell)
        *out << sheet_prefix_a1(cell->GetWorksheet().GetName())
             << a1_text(cell->get_column_index(), cell->get_row_index()) << ": ";
    if (dynamic_cast<too_many_arguments const*>(&failure))
        *out << failure.what() << '\n' << excerpt(text) << "\n\n";
    else
        *out << "FormulaParser: error in " << what << ", " << excerpt(text) << '\n'
             << failure.what() << "\n\n";
    *out << std::flush;
}

} // namespace

FormulaParser::FormulaParser(Kernel::Workbook* workbook) : workbook_(workbook) {
    Implementations::Get();
    workbook_->SetFormulaRetry(&FormulaParser::Retry);
    InitTokenizer();
    Kernel::Workbook::Names const names = workbook_->GetDefinedNames();
    std::vector<Kernel::Workbook::Names const*> own;
    std::size_t count = names.size();
    for (auto const& sheet : workbook_->GetWorksheets())
        if (Kernel::Workbook::Names const* const local = workbook_->LocalNames(*sheet)) {
            own.push_back(local);
            count += local->size();
        }
    defined_names_.reset(
        new Hashtable<std::string>(3 * static_cast<std::int32_t>(count) + 1, 5, 12));
    for (auto const& n : names)
        defined_names_->Insert(n.first);
    for (Kernel::Workbook::Names const* local : own)
        for (auto const& n : *local)
            defined_names_->Insert(n.first);
}

FormulaParser::~FormulaParser() = default;

expression_ptr FormulaParser::Parse(bool r1c1, std::string const& text) {
    r1c1_ = r1c1;
    calls_volatile_ = false;
    reads_caller_ = false;
    if (text.empty() || text[0] != '=') return expression_ptr();
    boost::shared_ptr<Item const> const root = ItemTreeOf(r1c1, text);
    if (!root) return expression_ptr();
    expression_ptr formula = ResolveReference(BuildExpression(*root));
    // R1C1 text spells references longer: its bound is the A1 text's, as the cell reads back.
    if (r1c1 && longer_than(text, max_length) && current_cell_) {
        Kernel::CellContext at(*current_cell_);
        if (longer_than(formula->std_string(at), max_length - 1))
            throw std::logic_error(failure_text::too_long);
    }
    return formula;
}

boost::shared_ptr<Item const> FormulaParser::ItemTreeOf(bool r1c1, std::string const& text) {
    // Too long to parse: not worth keeping.
    if (longer_than(text, r1c1 ? max_r1c1_length : max_length))
        throw std::logic_error(failure_text::too_long);
    auto& trees = trees_[r1c1 ? 1 : 0];
    auto found = trees.find(text);
    if (found != trees.end()) {
        found->second.reused = true;
    } else {
        ParsedText parsed = BuildParsedText(r1c1, text);
        MakeRoomForText(text.size());
        kept_length_ += text.size();
        found = trees.emplace(text, std::move(parsed)).first;
    }
    if (found->second.failed) throw std::logic_error(found->second.failure);
    return found->second.root;
}

FormulaParser::ParsedText FormulaParser::BuildParsedText(bool r1c1, std::string const& text) const {
    ParsedText parsed;
    try {
        ItemTreeBuilder builder(text, r1c1, defined_names_.get());
        parsed.root = BuildItemTree(builder);
        if (parsed.root && call_nesting(*parsed.root) > max_nesting)
            throw std::logic_error(failure_text::nested_too_deeply);
    } catch (std::bad_alloc const&) {
        throw; // no lasting verdict on the text
    } catch (std::exception const& e) {
        parsed.root.reset();
        parsed.failed = true;
        parsed.failure = e.what();
    }
    return parsed;
}

// Texts used once leave first; when every kept text was shared, all leave.
void FormulaParser::MakeRoomForText(std::size_t length) {
    auto full = [&] {
        return KeptTexts() >= max_kept_texts || kept_length_ + length > max_kept_length;
    };
    if (!full()) return;
    for (auto& trees : trees_)
        for (auto it = trees.begin(); it != trees.end();) {
            if (it->second.reused) {
                ++it;
                continue;
            }
            kept_length_ -= it->first.size();
            it = trees.erase(it);
        }
    if (!full()) return;
    for (auto& trees : trees_)
        trees.clear();
    kept_length_ = 0;
}

expression_ptr FormulaParser::ParseTree(bool r1c1, std::string const& text) {
    // A1 text that could not be parsed, as it was saved: kept again as it was given.
    std::string kept;
    if (r1c1 && Extension::unparsed_formula::read_saved(text, kept)) {
        calls_volatile_ = false;
        reads_caller_ = false;
        return expression_ptr(new Extension::unparsed_formula(std::move(kept), false));
    }
    expression_ptr formula;
    try {
        formula = Parse(r1c1, text);
    } catch (std::exception const& e) {
        report(workbook_->Diagnostics(), current_cell_, "formula", text, e);
    }
    // Text that cannot be parsed keeps its place, as it was given.
    if (!formula) {
        calls_volatile_ = false;
        reads_caller_ = false;
        formula.reset(new Extension::unparsed_formula(text, r1c1));
    }
    return formula;
}

// Sets the parser's current cell and array mark for a scope, and puts back what they
// were, however the scope ends.
class parsing_for {
public:
    parsing_for(FormulaParser& parser, Kernel::Cell* cell, bool array)
        : parser_(parser), cell_(std::exchange(parser.current_cell_, cell)),
          array_(std::exchange(parser.array_formula_, array)) {}
    parsing_for(parsing_for const&) = delete;
    parsing_for& operator=(parsing_for const&) = delete;
    ~parsing_for() {
        parser_.current_cell_ = cell_;
        parser_.array_formula_ = array_;
    }

private:
    FormulaParser& parser_;
    Kernel::Cell* cell_;
    bool array_;
};

boost::shared_ptr<Extension::adapter>
FormulaParser::ParseFormula(Kernel::Cell* cell, bool r1c1, std::string const& text, bool array,
                            unsigned column_offset, unsigned row_offset) {
    parsing_for const scope(*this, cell, array);
    expression_ptr const formula = ParseTree(r1c1, text);
    if (calls_volatile_ && cell) workbook_->AddVolatileCell(cell);
    boost::shared_ptr<Extension::adapter> made;
    if (array)
        made.reset(new Extension::array_adapter(cell, column_offset, row_offset, formula));
    else
        made.reset(new Extension::standard_adapter(cell, formula));
    if (reads_caller_) made->set_reads_caller();
    return made;
}

expression_ptr FormulaParser::ParseDefinedName(bool r1c1, std::string const& text, bool* parsed,
                                               Kernel::Worksheet* sheet) {
    parsing_for const scope(*this, nullptr, false);
    Kernel::Worksheet* const outer = std::exchange(name_sheet_, sheet);
    Expression::scope_exit const back([&] { name_sheet_ = outer; });
    expression_ptr target;
    relative_parts_ = false;
    if (parsed) *parsed = false;
    try {
        target = Parse(r1c1, text);
    } catch (CountsFromNoCell const&) {
        relative_parts_ = true;
        if (parsed) *parsed = true;
        return error_value(error::error_reference);
    } catch (std::exception const& e) {
        report(workbook_->Diagnostics(), nullptr, "defined name", text, e);
    }
    if (parsed) *parsed = static_cast<bool>(target);
    return target ? target : error_value(error::error_reference);
}

bool FormulaParser::StandsDirectly(expression const& parsed) {
    return is<single_reference2>(parsed) || is<static_range2>(parsed) ||
           (is<error>(parsed) && as<error>(parsed).get_error_type() == error::error_reference);
}

bool FormulaParser::DefineName(Kernel::Worksheet* sheet, std::string const& name, bool r1c1,
                               std::string const& text) {
    bool parsed = false;
    expression_ptr e = ParseDefinedName(r1c1, text, &parsed, sheet);
    if (!parsed) return false;
    if (relative_parts_) {
        auto const kept = boost::make_shared<DefinedFormula>(text);
        kept->CountFromNoCell();
        workbook_->DefineName(sheet, name, kept);
        return true;
    }
    if (StandsDirectly(*e)) {
        workbook_->DefineName(sheet, name, e);
        return true;
    }
    // Defined before its formula is parsed again, so that the formula sees the name itself;
    // what waits for the name is told once the formula is whole.
    auto const formula = boost::make_shared<DefinedFormula>(text);
    workbook_->DefineName(sheet, name, formula, false);
    auto const report = workbook_->Diagnostics();
    workbook_->SetDiagnostics(nullptr); // said once, above
    e = ParseDefinedName(r1c1, text, nullptr, sheet);
    workbook_->SetDiagnostics(report);
    formula->SetTree(e, calls_volatile_);
    DefinedFormula::Settle({formula.get()});
    NameWaits(*workbook_, {sheet, name, formula});
    workbook_->NameDefined(name);
    return true;
}

void FormulaParser::WriteFormula(Kernel::Cell& cell, bool r1c1, std::string const& text) {
    workbook_->RemoveVolatileCell(&cell);
    boost::shared_ptr<Extension::adapter> const formula = ParseFormula(&cell, r1c1, text);
    cell.SetFormula(formula);
    OwnReferences(cell);
}

void FormulaParser::PlaceArrayFormula(Kernel::Worksheet& sheet, rectangle const& cells,
                                      std::string const& text, ArrayPlacement const& how) {
    Kernel::Cell* const first =
        how.written_at ? how.written_at : sheet.GetCell(cells.column1, cells.row1);
    // The computation stands where the rectangle's offsets count from.
    unsigned const column_offset = how.column_offset, row_offset = how.row_offset;
    unsigned const column = cells.column1 >= column_offset ? cells.column1 - column_offset : 0;
    unsigned const row = cells.row1 >= row_offset ? cells.row1 - row_offset : 0;
    PlaceArray(
        sheet, *first, column, row, cells.width() + column_offset, cells.height() + row_offset,
        how.r1c1, text, how.write, [&](MemberVisit const& visit) {
            for (unsigned r = cells.row1; r <= cells.row2; ++r)
                for (unsigned c = cells.column1; c <= cells.column2; ++c) {
                    Kernel::Cell* const cell = sheet.GetCell(c, r);
                    if (how.leaves_out && how.leaves_out(*cell)) continue;
                    visit(*cell, c - cells.column1 + column_offset, r - cells.row1 + row_offset);
                }
        });
}

void FormulaParser::LoadArrayMembers(Kernel::Worksheet& sheet, unsigned column, unsigned row,
                                     bool r1c1, std::string const& text,
                                     std::vector<Kernel::Cell*> const& cells) {
    if (cells.empty()) return;
    unsigned width = 1, height = 1;
    for (Kernel::Cell const* cell : cells) {
        width = std::max(width, cell->get_column_index() - column + 1);
        height = std::max(height, cell->get_row_index() - row + 1);
    }
    PlaceArray(sheet, *cells.front(), column, row, width, height, r1c1, text, false,
               [&](MemberVisit const& visit) {
                   for (Kernel::Cell* cell : cells)
                       visit(*cell, cell->get_column_index() - column, cell->get_row_index() - row);
               });
}

void FormulaParser::PlaceArray(Kernel::Worksheet& sheet, Kernel::Cell& first, unsigned column,
                               unsigned row, unsigned width, unsigned height, bool r1c1,
                               std::string const& text, bool write,
                               std::function<void(MemberVisit const&)> const& members) {
    expression_ptr tree;
    {
        parsing_for const scope(*this, &first, true);
        tree = ParseTree(r1c1, text);
    }
    bool const is_volatile = calls_volatile_;
    bool const reads_caller = reads_caller_;
    auto* const block = new Extension::array_block(sheet, tree, column, row, width, height);
    // Members hold the block; one made to join and leave takes it where none joined.
    bool joined = false;
    Expression::scope_exit const drop([&] {
        if (!joined) Extension::array_adapter(nullptr, 0, 0, block);
    });
    members([&](Kernel::Cell& cell, unsigned column_offset, unsigned row_offset) {
        boost::shared_ptr<Extension::array_adapter> member(
            new Extension::array_adapter(&cell, column_offset, row_offset, block));
        joined = true;
        Extension::adapter* const raw = member.get();
        if (write) {
            workbook_->RemoveVolatileCell(&cell);
            cell.SetFormula(member);
        } else {
            cell.LoadFormula(member, raw);
        }
    });
    if (!joined) return;
    block->set_reads_caller(reads_caller);
    OwnReferences(block->computation());
    if (is_volatile) workbook_->AddVolatileCell(&block->computation());
}

void FormulaParser::OwnReferences(Kernel::Cell& cell) {
    Kernel::Workbook& book = cell.GetWorkbook();
    std::vector<expression*> work{cell.ptr()->get()};
    std::unordered_set<expression const*> names_seen; // a name's formula is walked once
    while (!work.empty()) {
        expression* const e = work.back();
        work.pop_back();
        if (!e) continue;
        bool sheet = false;
        if (std::string const* const what = Awaited(*e, sheet)) book.WaitFor(cell, sheet, *what);
        switch (e->tag()) {
        case kind::single_reference:
            static_cast<single_reference2*>(e)->add_owner(&cell);
            continue;
        case kind::static_range:
            static_cast<static_range2*>(e)->add_owner(&cell);
            continue;
        case kind::name: {
            name const& n = *static_cast<name*>(e);
            if (Expression::cell_grid const* const own = n.sheet()) book.WatchSheet(cell, *own);
            work.push_back(n.target().get());
            continue;
        }
        case kind::defined_formula:
            if (names_seen.insert(e).second)
                work.push_back(static_cast<DefinedFormula*>(e)->Tree().get());
            continue;
        case kind::undefined_name:
        case kind::unbound_reference:
            continue;
        default:
            break;
        }
        if (auto* a = dynamic_cast<Extension::adapter*>(e)) {
            work.push_back(a->formula().get());
        } else if (auto* f = dynamic_cast<formula*>(e)) {
            for (expression_ptr const& argument : f->args())
                work.push_back(argument.get());
        }
    }
}

void FormulaParser::NameWaits(Kernel::Workbook& workbook,
                              Kernel::Workbook::NameDefinition const& name) {
    if (!is<DefinedFormula>(*name.definition)) return;
    for (auto const& [sheet, what] : as<DefinedFormula>(*name.definition).Waits())
        workbook.WaitFor(name, sheet, what);
}

// Each name's formula is read again from the R1C1 text a file keeps of it, as a workbook
// saved and opened again reads it: a name that now stands for a cell or rectangle stands for
// it directly, the others keep their formula object (whatever holds it sees the new tree).
// The names and cells that used one of them wait for the same, and are parsed again too.
void FormulaParser::RetryNames(Kernel::Workbook& workbook,
                               std::vector<Kernel::Workbook::NameDefinition> const& names) {
    std::vector<std::string> texts;
    {
        Kernel::DetachedOrigin origin;
        for (auto const& n : names)
            texts.push_back("=" + n.definition->xml_string(origin.Context()));
    }
    std::ostream* const report = workbook.Diagnostics();
    workbook.SetDiagnostics(nullptr); // the texts were parsed before
    Expression::scope_exit const back([&] { workbook.SetDiagnostics(report); });
    FormulaParser parser(&workbook);
    std::vector<std::size_t> computed;
    for (std::size_t i = 0; i < names.size(); ++i) {
        bool parsed = false;
        expression_ptr const e = parser.ParseDefinedName(true, texts[i], &parsed, names[i].sheet);
        if (!parsed || parser.UsedRelativeParts()) continue;
        if (StandsDirectly(*e))
            workbook.DefineName(names[i].sheet, names[i].name, e);
        else if (is<DefinedFormula>(*names[i].definition))
            computed.push_back(i);
    }
    // Parsed again, they see the names that now stand directly.
    std::vector<DefinedFormula*> formulas;
    for (std::size_t i : computed) {
        expression_ptr const e = parser.ParseDefinedName(true, texts[i], nullptr, names[i].sheet);
        auto& formula = static_cast<DefinedFormula&>(*names[i].definition);
        formula.SetTree(e, parser.CallsVolatile());
        formulas.push_back(&formula);
    }
    DefinedFormula::Settle(formulas);
    for (std::size_t i : computed)
        NameWaits(workbook, names[i]);
}

void FormulaParser::Retry(Kernel::Workbook& workbook,
                          std::vector<Kernel::Workbook::NameDefinition> const& names,
                          std::vector<Kernel::Cell*> const& cells) {
    if (!names.empty()) RetryNames(workbook, names);
    if (cells.empty()) return;
    FormulaParser parser(&workbook);
    for (Kernel::Cell* cell : cells) {
        Extension::adapter const* const a = cell->GetAdapter();
        if (!a) continue;
        Kernel::CellContext at(*cell);
        if (is<Extension::standard_adapter>(*a) || is<Extension::group_member>(*a)) {
            parser.WriteFormula(*cell, false, a->std_string(at));
            continue;
        }
        auto const* const member =
            is<Extension::array_adapter>(*a) ? &as<Extension::array_adapter>(*a) : nullptr;
        if (!is<Extension::array_computation>(*a) && (!member || member->block())) continue;
        // "{=...}": the tree's text between the braces.
        std::string const text = a->std_string(at);
        if (text.size() < 2) continue;
        std::string const inner = text.substr(1, text.size() - 2);
        workbook.RemoveVolatileCell(cell);
        if (member) {
            // A member of its own parses as one written into its cell, at its offset.
            cell->SetFormula(parser.ParseFormula(cell, false, inner, true, member->column_offset(),
                                                 member->row_offset()));
        } else {
            expression_ptr tree;
            {
                parsing_for const scope(parser, cell, true);
                tree = parser.ParseTree(false, inner);
            }
            Extension::array_block& block =
                static_cast<Extension::array_computation const&>(*a).block();
            block.replace_tree(tree);
            block.set_reads_caller(parser.reads_caller_);
            if (parser.calls_volatile_) workbook.AddVolatileCell(cell);
        }
        OwnReferences(*cell);
        cell->must_recalculate();
    }
}

bool FormulaParser::WriteGroup(std::vector<Kernel::Cell*> const& cells, rectangle const& block,
                               bool r1c1, std::string const& text) {
    if (cells.size() < 2) return false;
    GroupLoad const load = PrepareGroup(*cells.front(), block, r1c1, text);
    if (!load) return false;
    for (Kernel::Cell* cell : cells) {
        workbook_->RemoveVolatileCell(cell);
        cell->SetFormula(load.Member(*cell));
    }
    return true;
}

GroupLoad FormulaParser::PrepareGroup(Kernel::Cell& first, rectangle const& block, bool r1c1,
                                      std::string const& text) {
    // A long R1C1 text is measured in each member's A1 text; saved A1 text that could not
    // be parsed is kept by each member.
    std::string kept;
    if (r1c1 &&
        (longer_than(text, max_length) || Extension::unparsed_formula::read_saved(text, kept)))
        return {};
    GroupBuild build{block, {}, false};
    expression_ptr tree;
    {
        parsing_for const scope(*this, &first, false);
        group_build_ = &build;
        try {
            tree = Parse(r1c1, text);
        } catch (std::exception const&) {
            tree.reset();
        }
        group_build_ = nullptr;
    }
    if (!tree || build.refused || calls_volatile_) return {};
    auto* const group =
        new ParsedGroup(first.GetWorksheet(), block, tree, std::move(build.references));
    group->reads_caller = reads_caller_;
    return GroupLoad(group);
}

// The adapters of a block's members, side by side in runs made as members load: each
// run as long as all before it up to a bound (the last cut to the block's size), so a
// full block wastes no memory and a sparse one at most what its members take. An adapter stays
// where it was made, also after its cell let it go, until the store goes.
class MemberStore {
public:
    explicit MemberStore(std::size_t expected) : expected_(expected) {}
    MemberStore(MemberStore const&) = delete;
    MemberStore& operator=(MemberStore const&) = delete;
    ~MemberStore() {
        for (Run const& run : runs_)
            for (std::size_t i = 0; i < run.used; ++i)
                run.at(i)->~group_member();
    }

    Extension::group_member* Add(Kernel::Cell& cell, Extension::formula_group* group) {
        if (runs_.empty() || runs_.back().used == runs_.back().size) {
            std::size_t size = std::min(max_run, std::max<std::size_t>(16, made_));
            if (made_ < expected_) size = std::min(size, expected_ - made_);
            runs_.emplace_back(size);
        }
        Run& run = runs_.back();
        auto* const a = new (run.slots + run.used) Extension::group_member(&cell, group);
        ++run.used;
        ++made_;
        return a;
    }

private:
    static constexpr std::size_t max_run = 2048;
    using Slot =
        std::aligned_storage_t<sizeof(Extension::group_member), alignof(Extension::group_member)>;
    struct Run {
        explicit Run(std::size_t n) : slots(new Slot[n]), size(n) {
            Expression::prefault(slots, n * sizeof(Slot)); // filled member by member
        }
        Run(Run&& other) noexcept
            : slots(std::exchange(other.slots, nullptr)), size(other.size), used(other.used) {}
        Run(Run const&) = delete;
        Run& operator=(Run const&) = delete;
        ~Run() { delete[] slots; }
        Extension::group_member* at(std::size_t i) const {
            return std::launder(reinterpret_cast<Extension::group_member*>(slots + i));
        }
        Slot* slots = nullptr;
        std::size_t size;
        std::size_t used = 0;
    };
    std::vector<Run> runs_;
    std::size_t expected_;
    std::size_t made_ = 0;
};

GroupLoad::GroupLoad(Extension::formula_group* group)
    : group_(group), members_(boost::make_shared<MemberStore>(group->positions())) {
    group_->join();
}

GroupLoad::GroupLoad(GroupLoad&& o) noexcept
    : group_(std::exchange(o.group_, nullptr)), members_(std::move(o.members_)) {}

GroupLoad& GroupLoad::operator=(GroupLoad&& o) noexcept {
    if (this != &o) {
        if (group_) group_->leave();
        group_ = std::exchange(o.group_, nullptr);
        members_ = std::move(o.members_);
    }
    return *this;
}

GroupLoad::~GroupLoad() {
    if (group_) group_->leave();
}

boost::shared_ptr<Extension::group_member> GroupLoad::Member(Kernel::Cell& cell) const {
    return boost::shared_ptr<Extension::group_member>(members_, members_->Add(cell, group_));
}

void GroupLoad::Load(Kernel::Cell& cell) const {
    boost::shared_ptr<Extension::group_member> a = Member(cell);
    Extension::adapter* const raw = a.get();
    cell.LoadFormula(std::move(a), raw);
}

expression_ptr FormulaParser::BuildLeaf(Item const& item) {
    switch (item.kind) {
    case Item::array_constant:
        return expression_ptr(new array(item.text));
    case Item::error_literal:
        return expression_ptr(new error(item.text));
    case Item::sheet_name:
        return expression_ptr(new string(item.text));
    case Item::constant:
        if (!item.built) item.built = CreateConstant(item.text);
        return item.built;
    case Item::reference:
        return ParseReference(item.text, r1c1_);
    case Item::defined_name: {
        if (group_build_) group_build_->refused = true;
        Kernel::Worksheet* const sheet =
            current_cell_ ? &current_cell_->GetWorksheet() : name_sheet_;
        return expression_ptr(new name(
            item.text, NameTarget(workbook_->FindDefinedName(sheet, item.text), item.text)));
    }
    case Item::function_name:
    case Item::operator_:
        return error_value(error::error_na);
    default:
        return expression_ptr(new missing(true));
    }
}

expression_ptr FormulaParser::NameTarget(expression_ptr const* found, std::string const& text) {
    if (!found) return expression_ptr(new UndefinedName(text));
    if (is<DefinedFormula>(**found) && as<DefinedFormula>(**found).IsVolatile())
        calls_volatile_ = true;
    return *found;
}

expression_ptr FormulaParser::QualifiedName(std::string const& sheet, std::string const& text) {
    if (sheet.empty()) {
        Kernel::Workbook::Names const& names = workbook_->DefinedNames();
        auto const found = names.find(text);
        return expression_ptr(new name(
            text, NameTarget(found == names.end() ? nullptr : &found->second, text), sheet));
    }
    Kernel::Worksheet* const ws = workbook_->FindWorksheet(sheet);
    // A sheet that does not exist (yet): the cell waits for it as for the name.
    if (!ws) return expression_ptr(new name(text, expression_ptr(new UndefinedName(text)), sheet));
    expression_ptr const* found = nullptr;
    if (Kernel::Workbook::Names const* const own = workbook_->LocalNames(*ws))
        if (auto const at = own->find(text); at != own->end()) found = &at->second;
    return expression_ptr(new name(text, NameTarget(found, text), *ws));
}

// Deepest nodes first, from an explicit stack: a chain of any length builds
// without recursion.
expression_ptr FormulaParser::BuildExpression(Item const& root) {
    if (root.kind != Item::node) return BuildLeaf(root);
    // The nodes being built, and on one stack the children built so far of all of them.
    struct frame {
        Item const* node;
        std::size_t next; // the next child to build
        std::size_t base; // where its children start among the built
        // Inside an array formula, or an argument taken as a whole array: its
        // operators and calls go element by element.
        bool elementwise;
        function_entry const* entry; // a call's, null for none
        // An operator of values whose shape is measured (ROWS, COLUMNS): over the
        // array of a call or a constant it goes element by element.
        bool measured;
    };
    // A call that takes rows or columns of cells (ROW, COLUMN) gives their array
    // wherever its value is taken whole, as any array formula would.
    auto const open = [](Item const& node, std::size_t base, bool elementwise, bool whole,
                         bool measured) {
        function_entry const* entry = nullptr;
        if (is_call(node)) entry = ArityTable::Get().Find(node.Children().back()->text);
        if (whole && entry && entry->kinds.takes_places()) elementwise = true;
        bool const of_values =
            entry && node.Children().back()->kind == Item::operator_ && entry->kinds.iterates();
        return frame{&node, 0, base, elementwise, entry, measured && of_values};
    };
    std::vector<frame> work{open(root, 0, array_formula_, false, false)};
    std::vector<expression_ptr> built;
    std::vector<expression_ptr> arguments;
    for (;;) {
        frame& top = work.back();
        auto const& children = top.node->Children();
        bool const call = is_call(*top.node);
        // A call's last child is its name or operator, not built.
        std::size_t const count = call ? children.size() - 1 : children.size();
        if (top.next < count) {
            std::size_t const at = top.next++;
            Item const& child = *children[at];
            if (child.kind == Item::node) {
                argument_kind const kind =
                    top.entry ? top.entry->kinds.of(at) : argument_kind::one_value;
                bool const elementwise = top.elementwise || kind == argument_kind::whole_array;
                bool const whole = argument_kinds::is_whole(kind);
                bool const measured =
                    top.measured || (whole && top.entry && top.entry->reads_position_only);
                work.push_back(
                    open(child, built.size(), elementwise, whole || top.measured, measured));
            } else {
                built.push_back(BuildLeaf(child));
            }
            continue;
        }
        auto const first = built.begin() + static_cast<std::ptrdiff_t>(top.base);
        expression_ptr e;
        if (children.empty()) {
            e.reset(new missing(true));
        } else if (call) {
            // A sheet leads a reference or a name as written, never a bracket or a call.
            if (children.back()->text == "!" && count == 2 && children[1]->kind == Item::node)
                throw std::logic_error(no_reference_after_sheet);
            arguments.assign(std::make_move_iterator(first), std::make_move_iterator(built.end()));
            bool const over_array =
                top.measured && std::any_of(arguments.begin(), arguments.end(), &gives_array);
            e = BuildFunction(*children.back(), arguments, top.entry,
                              top.elementwise || over_array);
        } else {
            // A group: one item, or the union of its items from the left.
            for (auto item = first; item != built.end(); ++item) {
                expression_ptr const member = ResolveReference(*item);
                e = e ? expression_ptr(new Operators::comma(e, member)) : member;
            }
        }
        built.erase(first, built.end());
        work.pop_back();
        if (work.empty()) return e;
        built.push_back(std::move(e));
    }
}

expression_ptr FormulaParser::BuildFunction(Item const& item,
                                            std::vector<expression_ptr>& arguments,
                                            function_entry const* entry, bool elementwise) {
    if (item.text == "!")
        return arguments.size() == 2 ? BindSheet(arguments[0], arguments[1])
                                     : error_value(error::error_reference);
    if (item.text == ":") {
        if (arguments.size() != 2) return error_value(error::error_reference);
        if (FoldRange(arguments[0], arguments[1])) return arguments[0];
    }
    for (expression_ptr& a : arguments)
        a = ResolveReference(a);
    if (!entry) {
        if (gaps_) gaps_->functions.push_back(item.text);
        return expression_ptr(new UnknownFunction(item.text, std::move(arguments)));
    }
    return expression_ptr(Create(*entry, arguments, elementwise));
}

expression* FormulaParser::Create(std::string const& name_text,
                                  std::vector<expression_ptr>& arguments) {
    function_entry const* const entry = ArityTable::Get().Find(name_text);
    if (!entry) {
        if (gaps_) gaps_->functions.push_back(name_text);
        return new UnknownFunction(name_text, std::move(arguments));
    }
    return Create(*entry, arguments, array_formula_);
}

expression* FormulaParser::Create(function_entry const& entry_row,
                                  std::vector<expression_ptr>& arguments, bool elementwise) {
    function_entry const* const entry = &entry_row;
    if (!entry->takes(arguments.size())) throw too_many_arguments(entry->name);
    if (entry->slots != variable_arguments)
        while (arguments.size() < static_cast<std::size_t>(entry->slots))
            arguments.push_back(expression_ptr(new missing));
    if (entry->is_volatile) calls_volatile_ = true;
    // A cell argument left out means the calling cell.
    for (std::size_t i = 0; i < arguments.size(); ++i)
        if (argument_kinds::is_place(entry->kinds.of(i)) && arguments[i] &&
            is<missing>(*arguments[i]))
            reads_caller_ = true;
    if (entry->reads_position_only)
        for (expression_ptr& a : arguments)
            read_for_position(a);
    expression* const made = Implementations::Get().CreatorOf(*entry)(arguments);
    auto* const op =
        made->tag() == kind::operation ? static_cast<Operators::operator_frame*>(made) : nullptr;
    // Elsewhere a range given to a parameter that takes one value gives one cell of it
    // (operators take the cell of their operands themselves).
    if (!elementwise) {
        if (!op)
            if (auto* const call = dynamic_cast<formula*>(made))
                Extension::take_one_value_each(*call, entry->kinds);
        return made;
    }
    // In an array formula, or inside an argument taken as a whole array, a call whose
    // parameters take one value at a time walks the ranges and arrays given to them;
    // one that takes everything whole is as anywhere else.
    if (!entry->kinds.iterates()) return made;
    if (op) {
        op->compute_elementwise();
        return made;
    }
    expression_ptr const function(made);
    return new Extension::array_call(function, entry->kinds);
}

} // namespace Orvex::Spreadsheet::FormulaParser
