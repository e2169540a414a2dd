// Formula text in A1 or R1C1 notation to expression trees: the item tree with its
// precedence rules, references and constants, defined names and function calls.
// A text that cannot be parsed becomes an error value and a diagnostic on the
// application's diagnostics stream. Parsers share only tables that are filled once
// and never change, so parsers of different applications may parse on different
// threads at the same time; one application, with its workbooks, is used by one
// thread at a time, as the references a parser makes register with its workbook.
#pragma once

#include <orvex/expression/function_library.hpp>
#include <orvex/formula/adapter.hpp>
#include <orvex/kernel/workbook.hpp>
#include <orvex/language/precedence.hpp>
#include <orvex/language/text_bounds.hpp>
#include <orvex/language/tokenizer.hpp>

#include <boost/container/small_vector.hpp>
#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace Orvex::Spreadsheet::FormulaParser {

// One node of the item tree: a classified token, or a node made by the builder
// (an operator application, a function call or a bracket group).
class Item {
public:
    enum Kind {
        bracket = 0,        // "(" ")" ","
        array_constant = 1, // {...}
        function_name = 2,  // a name followed by "("
        reference = 3,
        error_literal = 4,
        sheet_name = 5, // before "!"
        defined_name = 6,
        constant = 7,  // numbers, texts, truth values; the empty argument
        operator_ = 8, // "+S" and "-S" for the prefix operators
        node = 9
    };

    Item(Kind kind, std::string text);
    Item(Item const&) = delete;
    Item& operator=(Item const&) = delete;
    // Takes the tree apart without recursion.
    ~Item();

    Kind kind;
    std::string text;
    // A constant's value, built on first use and shared by every formula built from
    // the tree (values are never changed in place).
    mutable Expression::expression_ptr built;

    // A node's children, in order: binary operator [left, right, operator],
    // prefix or postfix [operand, operator], call [arguments..., name], group [items...].
    // std::runtime_error for an item that is no node.
    typedef boost::container::small_vector<std::unique_ptr<Item>, 3> Items;
    Items& Children();
    Items const& Children() const;

private:
    Items children_; // a node's only; an operator's in place
};

// The state of one item-tree build: its own tokenizer and its two stacks.
class ItemTreeBuilder {
public:
    ItemTreeBuilder(std::string text, bool r1c1, Hashtable<std::string> const* defined_names);

    std::unique_ptr<Item> ClassifyToken(std::string const& token);
    // Whether the operator on top of the operator stack is applied before `current`.
    bool ShouldReduce(Item const& current) const;
    // Applies the operator on top of the operator stack to its operands.
    void Reduce();
    // Applies operators down to the nearest bracket or comma.
    void ReduceToMarker();
    // At ")": gathers the group back to its "(" into a node; a call takes its name.
    void CloseBracket();
    void ClearStacks();

    std::string text;
    bool r1c1;
    Hashtable<std::string> const* defined_names;
    StringSeperator tokenizer;
    std::vector<std::unique_ptr<Item>> operands;  // "(" and "," stand here as markers
    std::vector<std::unique_ptr<Item>> operators; // and here

private:
    std::unique_ptr<Item> Pop(std::vector<std::unique_ptr<Item>>& stack);
};

// One coordinate of a reference as written: a fixed row or column, or a distance
// from the cell whose formula it is.
struct Coordinate {
    int value = 0;
    bool relative = false;
    int at(int here) const { return relative ? here + value : value; }
};

// A reference while the tree is walked: positions, and the worksheet named before
// "!" (null: the current cell's). Replaced by a registered reference or range.
class VirtualReference : public Expression::expression {
public:
    // No switch tells it apart: is finds it by its type information.
    static constexpr Expression::kind own_kind = Expression::kind::other;

    VirtualReference(int column, int row);
    VirtualReference(int column, int row, int last_column, int last_row);

    expression const& operator()(Expression::context&) const override { return *this; }
    expression* create() const override { return new VirtualReference(*this); }
    expression* clone() const override { return new VirtualReference(*this); }
    std::string type() const override { return "VirtualReference"; }
    std::string std_string(Expression::context&) const override { return "VirtualReference"; }

    int column, row;
    int last_column = -1, last_row = -1;
    bool single = true;
    Kernel::Worksheet* sheet = nullptr;
    // The name before "!" where no worksheet has it.
    std::string missing_sheet;
    // The corners as written: column, row, last column, last row (a single cell's
    // last ones repeat its first). Known where a formula group may be made.
    Coordinate written[4];
};

// A reference of a formula group's tree: the node placed at each member, and how.
struct GroupReference {
    // A single_reference2 or a static_range2, as the group places every one of them.
    Expression::expression_ptr node;
    bool single;
    Coordinate corners[4]; // column, row, last column, last row
    Kernel::Worksheet* sheet;
    unsigned grid_id; // the sheet's, known after the sheet went
};

class MemberStore;

// A relative R1C1 part where there is no cell to count from: a defined name's text.
class CountsFromNoCell : public std::logic_error {
public:
    CountsFromNoCell() : std::logic_error("a relative R1C1 part counts from no cell") {}
};

// A formula group whose members are loaded one at a time, in whatever order suits
// the caller (a reader's file order). The group lives at least as long as this does.
// The members' adapters are made in a store shared by the whole block: a member's cell
// holds its adapter through the block's one count.
class GroupLoad {
public:
    GroupLoad() = default;
    GroupLoad(GroupLoad&& o) noexcept;
    GroupLoad& operator=(GroupLoad&& o) noexcept;
    ~GroupLoad();

    // Whether there is a formula group to load.
    explicit operator bool() const { return group_ != nullptr; }
    // A new adapter of the shared tree for a member of the block, not yet computed.
    boost::shared_ptr<Expression::Extension::group_member> Member(Kernel::Cell& cell) const;
    // The member's content becomes its adapter, as the readers load it.
    void Load(Kernel::Cell& cell) const;

private:
    friend class FormulaParser;
    explicit GroupLoad(Expression::Extension::formula_group* group);

    Expression::Extension::formula_group* group_ = nullptr;
    boost::shared_ptr<MemberStore> members_;
};

class FormulaParser {
public:
    // The bounds of text_bounds.hpp.
    static constexpr std::size_t max_length = max_text_length;
    static constexpr std::size_t max_nesting = max_call_nesting;
    static constexpr std::size_t max_r1c1_length = max_r1c1_text_length;

    explicit FormulaParser(Kernel::Workbook* workbook);
    FormulaParser(FormulaParser const&) = delete;
    FormulaParser& operator=(FormulaParser const&) = delete;
    ~FormulaParser();

    // The adapter that becomes the cell's content (an array formula's member's at the
    // offsets when `array`), marked when the formula shows where it is called from; a cell
    // calling a volatile function goes on the volatile list. Text that cannot be parsed (a
    // reference off the sheet included) is kept as it was given and evaluates to #N/A, with
    // a diagnostic when it begins with "=".
    boost::shared_ptr<Expression::Extension::adapter>
    ParseFormula(Kernel::Cell* cell, bool r1c1, std::string const& text, bool array = false,
                 unsigned column_offset = 0, unsigned row_offset = 0);
    // What a defined name stands for: #REF! when the text cannot be parsed (then parsed,
    // when given, is false), and #REF! where it has a relative R1C1 part, which counts from
    // no cell in a name (then UsedRelativeParts tells). A worksheet's own name (`sheet`) sees
    // that worksheet's names first.
    Expression::expression_ptr ParseDefinedName(bool r1c1, std::string const& text,
                                                bool* parsed = nullptr,
                                                Kernel::Worksheet* sheet = nullptr);
    // Whether the name parsed last has a relative R1C1 part: the name keeps its text and
    // stands for #REF! wherever it is used.
    bool UsedRelativeParts() const { return relative_parts_; }
    // Whether what a name's text parsed to stands for itself in the name (one cell, one
    // rectangle, or #REF! where cells were deleted) rather than a formula computed where used.
    static bool StandsDirectly(Expression::expression const& parsed);
    // Defines a new name of the workbook (null sheet) or a worksheet's own: one that stands
    // directly, or a formula that may use the name itself. Formulas waiting for the name
    // compute from it. False, defining nothing, when the text cannot be parsed.
    bool DefineName(Kernel::Worksheet* sheet, std::string const& name, bool r1c1,
                    std::string const& text);
    // Whether the text parsed last calls a volatile function, itself or through a name.
    bool CallsVolatile() const { return calls_volatile_; }
    // What formulas name that the engine cannot give them: functions it does not have (as
    // written), and the workbooks of references into another workbook ("[Book2.xls]Sheet1!A1"
    // gives Book2.xls).
    struct Gaps {
        std::vector<std::string> functions;
        std::vector<std::string> other_books;
        bool empty() const { return functions.empty() && other_books.empty(); }
    };
    // Every parse from now on adds what it meets to `gaps` (null: nowhere), which the caller
    // empties.
    void NoteGaps(Gaps* gaps) { gaps_ = gaps; }
    // The formula written into a cell: it leaves the volatile list, gets the parsed
    // adapter, and owns the references and ranges its formula reads.
    void WriteFormula(Kernel::Cell& cell, bool r1c1, std::string const& text);
    // How PlaceArrayFormula places an array formula.
    struct ArrayPlacement {
        bool r1c1 = false; // the text's references, else A1
        // As the object model writes (the cells leave the volatile list, their readers
        // compute again), else as the readers load.
        bool write = false;
        // Added to each cell's place in the rectangle: a file's cell that was cut from its
        // array formula keeps its own offset.
        unsigned column_offset = 0, row_offset = 0;
        // The cells of the rectangle that keep what they hold (null: none), asked once each.
        std::function<bool(Kernel::Cell&)> leaves_out;
        Kernel::Cell* written_at = nullptr; // the current cell of the parse, else the first
    };
    // Gives the cells of the rectangle one array formula of the text ("=" first): each cell a
    // member at its offset. The formula counts as one: one result, its references owned once.
    void PlaceArrayFormula(Kernel::Worksheet& sheet, Expression::rectangle const& cells,
                           std::string const& text, ArrayPlacement const& how);
    // Loads the cells, cut from one array formula whose offsets count from (column, row), as
    // that formula again: one computation, each cell a member at its offset. The text is
    // parsed at the first cell.
    void LoadArrayMembers(Kernel::Worksheet& sheet, unsigned column, unsigned row, bool r1c1,
                          std::string const& text, std::vector<Kernel::Cell*> const& cells);
    // Tells every reference and range of the cell's formula, names' targets
    // included, that the cell owns it, and the workbook what sheets and names the
    // formula waits for. Call after the cell took its formula.
    static void OwnReferences(Kernel::Cell& cell);
    // Tells the workbook what sheets and names a name's formula waits for. Call after the
    // name took its formula.
    static void NameWaits(Kernel::Workbook& workbook, Kernel::Workbook::NameDefinition const& name);
    // Parses each name's formula again from the R1C1 text it prints now, then writes each
    // cell's formula again from the A1 text it prints now (a sheet or name it named has come);
    // an array formula's computation parses its tree again for every cell of the rectangle.
    static void Retry(Kernel::Workbook& workbook,
                      std::vector<Kernel::Workbook::NameDefinition> const& names,
                      std::vector<Kernel::Cell*> const& cells);
    // One shared formula of the text for cells of one worksheet inside the block, as the
    // readers load it: its members (first the first, at least two) load afterwards one by
    // one, each cell's content a new adapter of the shared tree, not yet computed. Empty
    // where the text cannot be shared: it does not parse, calls a volatile function, uses a
    // defined name, or some member would reach off the sheet or see its ranges' corners in
    // another order.
    GroupLoad PrepareGroup(Kernel::Cell& first, Expression::rectangle const& block, bool r1c1,
                           std::string const& text);
    // Gives the cells (at least two) one shared formula of the text as the object model
    // writes a block (WriteFormula for each cell): the cells leave the volatile list and
    // their readers compute again. False, changing nothing, where the text cannot be shared.
    bool WriteGroup(std::vector<Kernel::Cell*> const& cells, Expression::rectangle const& block,
                    bool r1c1, std::string const& text);

    // The marks of every formula tokenizer, set up once.
    static StringSeperator const& InitTokenizer();
    // The root group of the text, or null when it has no tokens or no leading "=".
    // std::logic_error for text that breaks the rules.
    static boost::shared_ptr<Item> BuildItemTree(ItemTreeBuilder& builder);

    // The expression of a tree, built from its deepest nodes up without recursion.
    Expression::expression_ptr BuildExpression(Item const& item);
    // The expression of an item that is no node.
    Expression::expression_ptr BuildLeaf(Item const& item);
    // CreateFunction over a list that is used up and keeps its room.
    Expression::expression* Create(std::string const& name,
                                   std::vector<Expression::expression_ptr>& arguments);
    // The same for a row of the table, element by element when `elementwise` (inside an
    // array formula or an argument taken as a whole array).
    Expression::expression* Create(Expression::function_entry const& entry,
                                   std::vector<Expression::expression_ptr>& arguments,
                                   bool elementwise);
    // The arguments are used up; the list keeps its room for the next call. `entry` is the
    // call's row of the table (null: no callable name).
    Expression::expression_ptr BuildFunction(Item const& item,
                                             std::vector<Expression::expression_ptr>& arguments,
                                             Expression::function_entry const* entry,
                                             bool elementwise);
    Expression::expression_ptr ParseReference(std::string const& text, bool r1c1) const;
    // What a name found (or not: null) stands for: #NAME? until such a name is defined.
    Expression::expression_ptr NameTarget(Expression::expression_ptr const* found,
                                          std::string const& text);
    // A worksheet's own name qualified by its sheet ("Sheet2!MyRange"); the sheet "" is the
    // workbook, whose own name of that text it is.
    Expression::expression_ptr QualifiedName(std::string const& sheet, std::string const& text);
    Expression::expression_ptr BindSheet(Expression::expression_ptr const& left,
                                         Expression::expression_ptr const& right);
    bool FoldRange(Expression::expression_ptr const& left,
                   Expression::expression_ptr const& right) const;
    Expression::expression_ptr ResolveReference(Expression::expression_ptr const& e) const;
    Expression::expression_ptr CreateConstant(std::string const& text) const;
    // A new object for a call or an operator ("+S", "-S" the prefix ones); #NAME? for
    // a name that is not callable.
    Expression::expression* CreateFunction(std::string const& name,
                                           std::vector<Expression::expression_ptr> arguments) {
        return Create(name, arguments);
    }

    // Texts met so far whose item trees are kept: one parser serves a load or a block
    // write, and cells with the same text share one parse.
    std::size_t KeptTexts() const { return trees_[0].size() + trees_[1].size(); }
    // At most this many item trees, and this much text, are kept at once.
    static constexpr std::size_t max_kept_texts = 256;
    static constexpr std::size_t max_kept_length = 16 * max_length;

private:
    // A text's item tree (null when the text has no tokens), or why it failed.
    struct ParsedText {
        boost::shared_ptr<Item const> root;
        bool failed = false;
        std::string failure;
        bool reused = false;
    };

    Expression::expression_ptr Parse(bool r1c1, std::string const& text);
    // The formula's tree for the current cell; text that cannot be parsed stands as
    // given, with a diagnostic.
    Expression::expression_ptr ParseTree(bool r1c1, std::string const& text);
    static void RetryNames(Kernel::Workbook& workbook,
                           std::vector<Kernel::Workbook::NameDefinition> const& names);
    // The item tree of the text, built on its first use; std::logic_error with the
    // message of its failure, every time, for text that breaks the rules.
    boost::shared_ptr<Item const> ItemTreeOf(bool r1c1, std::string const& text);
    ParsedText BuildParsedText(bool r1c1, std::string const& text) const;
    void MakeRoomForText(std::size_t length);

    // While a formula group is parsed: its members' block, its references, and
    // whether anything in it cannot be shared.
    struct GroupBuild {
        Expression::rectangle block;
        std::vector<GroupReference> references;
        bool refused = false;
    };
    Expression::expression_ptr ResolveInGroup(VirtualReference const& v,
                                              Kernel::Worksheet& ws) const;

    // An array formula's block from (column, row) of the size, parsed at `first`, given to
    // the cells `members` visits, each at its offsets.
    typedef std::function<void(Kernel::Cell&, unsigned, unsigned)> MemberVisit;
    void PlaceArray(Kernel::Worksheet& sheet, Kernel::Cell& first, unsigned column, unsigned row,
                    unsigned width, unsigned height, bool r1c1, std::string const& text, bool write,
                    std::function<void(MemberVisit const&)> const& members);

    // The cell whose formula is parsed (null for a defined name), and whether it
    // belongs to an array formula; set for one parse by a `parsing_for`.
    Kernel::Cell* current_cell_ = nullptr;
    bool array_formula_ = false;
    // The worksheet whose own names a defined name's formula sees first.
    Kernel::Worksheet* name_sheet_ = nullptr;
    friend class parsing_for;

    Kernel::Workbook* workbook_;
    GroupBuild* group_build_ = nullptr;
    Gaps* gaps_ = nullptr;
    boost::shared_ptr<Hashtable<std::string>> defined_names_;
    bool r1c1_ = false;
    bool calls_volatile_ = false;
    bool relative_parts_ = false;
    // A call reads where it is called from (ROW(), COLUMN()).
    bool reads_caller_ = false;
    // By notation: [0] A1, [1] R1C1.
    std::unordered_map<std::string, ParsedText> trees_[2];
    std::size_t kept_length_ = 0;
};

} // namespace Orvex::Spreadsheet::FormulaParser
