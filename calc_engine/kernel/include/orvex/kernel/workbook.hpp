// The calculation side of one workbook: worksheets in order, defined names,
// volatile cells, and the registry of every reference and range.
#pragma once

#include <orvex/format/style.hpp>
#include <orvex/kernel/adapter.hpp>
#include <orvex/kernel/cell.hpp>
#include <orvex/kernel/worksheet.hpp>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Orvex::Spreadsheet::Kernel {

// Orders names ignoring case (Expression::compare_folded): names that differ only in case are
// one name.
struct FoldedLess {
    bool operator()(std::string const& a, std::string const& b) const;
};
// Hashes and compares names ignoring case; an ASCII name with no folded copy.
struct FoldedHash {
    std::size_t operator()(std::string_view name) const;
};
struct FoldedEqual {
    bool operator()(std::string_view a, std::string_view b) const;
};

class Workbook : public Expression::range_registry {
public:
    typedef std::vector<boost::shared_ptr<Worksheet>> Worksheets;
    typedef std::map<std::string, Expression::expression_ptr, FoldedLess> Names;
    // A defined name: the worksheet whose own it is (null: the workbook's), its text, and
    // what it stands for.
    struct NameDefinition {
        Worksheet* sheet;
        std::string name;
        Expression::expression_ptr definition;
    };
    // Parses the formulas of the names again, then those of the cells, each from the text it
    // prints now.
    typedef void (*FormulaRetry)(Workbook& workbook, std::vector<NameDefinition> const& names,
                                 std::vector<Cell*> const& cells);

    Workbook();
    Workbook(Workbook const&) = delete;
    Workbook& operator=(Workbook const&) = delete;
    ~Workbook() override;

    // Appends a worksheet; one whose name (ignoring case) is taken, or that was made for
    // another workbook or detached from this one, is not added. The formulas that name it
    // compute from it from now on.
    void AddWorksheet(boost::shared_ptr<Worksheet> sheet);
    // Inserts worksheets, in their order, before position `at` (past the end: appended);
    // those whose name (ignoring case) is taken, or that belong to no or another workbook,
    // are not added. Costs the sheets inserted
    // and those after them, once.
    void InsertWorksheets(std::vector<boost::shared_ptr<Worksheet>> sheets, std::size_t at);
    // By name, ignoring case: std::runtime_error "Workbook: worksheet not found".
    boost::shared_ptr<Worksheet> GetWorksheet(std::string const& name) const;
    // By position: std::out_of_range "Workbook: worksheet index out of range".
    boost::shared_ptr<Worksheet> GetWorksheetAt(unsigned i) const;
    Worksheet* FindWorksheet(std::string const& name) const;
    // Everything that referred into the worksheet becomes #REF!. A worksheet someone else
    // still holds leaves the workbook with its cells (see Detach).
    void RemoveWorksheet(std::string const& name);
    // The formulas that name the new name compute from the sheet from now on. A name taken by
    // another sheet (ignoring case) fails ("Workbook: a worksheet named X already exists"), as
    // does an empty one ("Worksheet: a worksheet's name cannot be empty") and one that is no
    // well-formed UTF-8 ("Worksheet: a worksheet's name must be well-formed UTF-8").
    void RenameWorksheet(std::string const& old_name, std::string const& new_name);
    Worksheets GetWorksheets() const { return sheets_; }
    std::size_t WorksheetCount() const { return sheets_.size(); }

    // Names are matched ignoring case. An existing name keeps its expression; the
    // formulas that name a new one compute from it from now on.
    void AddDefinedName(std::string name, Expression::expression_ptr e);
    // std::runtime_error "Workbook: name not found".
    Expression::expression_ptr const& GetDefinedName(std::string const& name) const;
    Names GetDefinedNames() const { return names_; }
    Names const& DefinedNames() const { return names_; }
    // A worksheet's own names: its formulas see them before the workbook's of the same
    // text. An existing name keeps its expression.
    void AddDefinedName(Worksheet& sheet, std::string name, Expression::expression_ptr e);
    // Replaces a definition, or adds it: the workbook's (null sheet) or a worksheet's own. The
    // formulas waiting for a new name compute from it, unless told later (NameDefined).
    void DefineName(Worksheet* sheet, std::string name, Expression::expression_ptr e,
                    bool tell = true);
    // The formulas waiting for the name compute from it.
    void NameDefined(std::string const& name) { Retry(false, name); }
    // The worksheet's own name of that text, else the workbook's; null when neither has it.
    Expression::expression_ptr const* FindDefinedName(Worksheet const* sheet,
                                                      std::string const& name) const;
    // A worksheet's own names (null: none).
    Names const* LocalNames(Worksheet const& sheet) const;

    // Formulas shared by blocks of cells: a group tells the workbook of itself while
    // it lives. Before cells move or a worksheet goes, every member of a group that
    // stands or reads there gets a formula of its own (DissolveGroups).
    void GroupCreated(Expression::Extension::formula_group* g) { groups_.insert(g); }
    void GroupDestroyed(Expression::Extension::formula_group* g) { groups_.erase(g); }
    // Every group, or those that touch the area of the grid.
    void DissolveGroups();
    void DissolveGroups(Expression::cell_grid const& grid, Expression::rectangle const& area);
    std::size_t GroupCount() const { return groups_.size(); }

    // A cell whose formula names a worksheet (sheet) or a defined name that does not
    // exist: its formula is parsed again when one of that name comes. A cell stops
    // waiting when its content changes or it goes.
    void WaitFor(Cell& cell, bool sheet, std::string const& name);
    // A cell whose formula names a worksheet's own name by its sheet ("Sheet2!MyRange"): its
    // formula is parsed again when that worksheet goes.
    void WatchSheet(Cell& cell, Expression::cell_grid const& sheet);
    void StopWaiting(Cell& cell);
    std::size_t WaitingCount() const { return waiting_.size(); }
    // A defined name whose formula names a worksheet (sheet) or a defined name that does not
    // exist: its formula is parsed again when one of that name comes, before the cells waiting
    // for the same. It waits while it stands for that definition.
    void WaitFor(NameDefinition const& name, bool sheet, std::string const& what);
    // How waiting formulas are parsed again (the formula language sets it).
    void SetFormulaRetry(FormulaRetry retry) { retry_ = retry; }

    // Each costs the same whatever the count; the cell's flag spares the look-up for the
    // many cells that are not volatile.
    void AddVolatileCell(Cell* cell) {
        volatile_.insert(cell);
        cell->volatile_ = true;
    }
    void RemoveVolatileCell(Cell* cell) {
        if (!cell->volatile_) return;
        cell->volatile_ = false;
        volatile_.erase(cell);
    }
    bool IsVolatile(Cell* cell) const { return cell->volatile_ && volatile_.count(cell) != 0; }
    std::size_t VolatileCount() const { return volatile_.size(); }
    // Marks every volatile cell, and whatever depends on one, to compute again; within a
    // SingleRead, for its first read only.
    void MarkVolatileCellsDirty();

    // The reads made while one lives count as one: the volatile cells compute again for the
    // first of them only, so a sheet read in parts costs what it costs read whole. A cell
    // written meanwhile reaches the volatile cells at the first read after the outermost ends.
    class SingleRead {
    public:
        explicit SingleRead(Workbook& book) : book_(book), outermost_(!book.single_read_) {
            if (outermost_) {
                book.single_read_ = true;
                book.read_marked_ = false;
            }
        }
        ~SingleRead() {
            if (outermost_) book_.single_read_ = false;
        }
        SingleRead(SingleRead const&) = delete;
        SingleRead& operator=(SingleRead const&) = delete;

    private:
        Workbook& book_;
        bool const outermost_;
    };

    // One stored copy of every style text that cells and sheets name.
    std::string const* Intern(std::string const& text);
    // One stored copy of every pair of interned style texts, by number from 1: what a cell
    // keeps of its style. 0 for none.
    std::uint32_t StyleNumber(CellStyle const& style);
    // The pair of a number (null for 0): valid until another pair is numbered.
    CellStyle const* StyleOf(std::uint32_t number) const {
        return number ? &style_list_[number - 1] : nullptr;
    }
    // Style usage: told when a cell or sheet takes or leaves a style ID; moves the
    // usage count of the style with that ID, when there is one.
    virtual void StyleUsed(std::string const& id, int delta);
    Format::Styles& GetStyles() { return styles_; }
    Format::Styles const& GetStyles() const { return styles_; }

    // Where the formula parser writes about text it could not parse, each report led by
    // the cell ("Sheet1!B2: "): standard error unless set; null writes nothing.
    void SetDiagnostics(std::ostream* out) { diagnostics_ = out; }
    std::ostream* Diagnostics() const { return diagnostics_; }
    // What INFO("directory") reports for the workbook's formulas: the process's
    // working directory unless set; an empty provider reports none (#N/A).
    void SetDirectoryProvider(Expression::directory_provider provider) {
        directory_ = std::move(provider);
    }
    Expression::directory_provider const& DirectoryProvider() const { return directory_; }
    // What NOW and TODAY read for the workbook's formulas: the system's local time
    // unless set; an empty clock reads none (#N/A).
    void SetClock(Expression::local_clock clock) { clock_ = std::move(clock); }
    Expression::local_clock const& Clock() const { return clock_; }
    // A worksheet takes a new name: the index of names follows when it holds it.
    void NameWorksheet(Worksheet& sheet, std::string name);
    // The workbook goes as a whole: its cells and sheets keep no books with it as they go.
    bool Closing() const { return closing_; }

private:
    static std::string WaitKey(bool sheet, std::string const& name);
    // A worksheet leaves: groups that stand on it or read it are taken apart and what
    // referred into it becomes #REF!. One that someone else still holds (`held`) also
    // forgets the workbook, so that it and its cells never reach it again; a workbook that
    // stays takes the cells out of its lists and counts first.
    void Detach(Worksheet& sheet, bool held);
    void Retry(bool sheet, std::string const& name) {
        if (!waiting_for_.empty() || !names_waiting_.empty()) Retry(WaitKey(sheet, name));
    }
    // The names and then the cells waiting under the key parse their formulas again; cells on
    // a worksheet that is leaving (`leaving`) only stop waiting.
    void Retry(std::string const& key, Worksheet const* leaving = nullptr);
    // The names waiting under the key that still stand for what they waited with; they wait
    // no more.
    std::vector<NameDefinition> TakeWaitingNames(std::string const& key);
    static std::string WatchKey(Expression::cell_grid const& sheet);
    void Wait(Cell& cell, std::string key);

    // Before the sheets: cells leaving their styles still find them.
    Format::Styles styles_;
    Worksheets sheets_;
    // By name ignoring case; each key views its sheet's own name.
    std::unordered_map<std::string_view, boost::shared_ptr<Worksheet>, FoldedHash, FoldedEqual>
        sheet_index_;
    Names names_;
    std::unordered_map<Worksheet const*, Names> local_names_;
    // The own names of worksheets that left: the object model may still point at them.
    std::vector<Names> retired_names_;
    std::unordered_set<Cell*> volatile_;
    std::unordered_set<Expression::Extension::formula_group*> groups_;
    // Waiting cells by what they wait for, and what each waits for.
    std::unordered_map<std::string, std::unordered_set<Cell*>> waiting_for_;
    std::unordered_map<Cell*, std::vector<std::string>> waiting_;
    struct WaitingName {
        Worksheet* sheet;
        std::string name;
        boost::weak_ptr<Expression::expression> definition;
    };
    std::unordered_map<std::string, std::unordered_map<Expression::expression const*, WaitingName>>
        names_waiting_;
    FormulaRetry retry_ = nullptr;
    std::unordered_set<std::string> interned_;
    std::map<std::pair<std::string const*, std::string const*>, std::uint32_t> styles_in_use_;
    std::vector<CellStyle> style_list_;
    std::ostream* diagnostics_;
    Expression::directory_provider directory_ = &Expression::process_directory;
    Expression::local_clock clock_ = &Expression::system_local_time;
    bool closing_ = false;
    bool single_read_ = false, read_marked_ = false;
};

// A cell of a worksheet of no workbook: seen from it, every reference names its sheet, as
// files keep a defined name's formula.
class DetachedOrigin {
public:
    DetachedOrigin() : sheet_(&book_), context_(*sheet_.GetCell(0, 0)) {}
    DetachedOrigin(DetachedOrigin const&) = delete;
    DetachedOrigin& operator=(DetachedOrigin const&) = delete;
    Expression::context& Context() { return context_; }

private:
    Workbook book_;
    Worksheet sheet_;
    CellContext context_;
};

} // namespace Orvex::Spreadsheet::Kernel
