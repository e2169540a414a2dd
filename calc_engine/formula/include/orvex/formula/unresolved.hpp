// What formula text names that the workbook does not have: a function the engine does
// not know, a defined name or a worksheet that does not exist (yet). Each keeps its text,
// so the formula prints and saves as it was written, and evaluates to its error.
#pragma once

#include <orvex/expression/formula.hpp>
#include <orvex/expression/reference.hpp>
#include <orvex/runtime/mem_manager.hpp>

#include <string>
#include <utility>
#include <vector>

namespace Orvex::Spreadsheet::FormulaParser {

// Text where a sheet leads what is no reference or name ("S!1", "S!(A1)"): no formula.
inline char const* const no_reference_after_sheet =
    "logic_error: a sheet is followed by no reference or name";

// A call of a function the engine does not have: #NAME?.
class UnknownFunction final : public Expression::formula,
                              public Expression::mem_manager<UnknownFunction, 1024> {
public:
    UnknownFunction(std::string name, arguments list);

    expression const& operator()(Expression::context&) const override;
    expression* create() const override;
    UnknownFunction* clone() const override { return new UnknownFunction(*this); }
    std::string type() const override { return "UnknownFunction"; }
    std::string std_string(Expression::context& c) const override;
    std::string xml_string(Expression::context& c) const override;

private:
    std::string name_;
};

// What a name stands for while no such name is defined: #NAME?. The name node around it
// prints the name.
class UndefinedName final : public Expression::expression,
                            public Expression::mem_manager<UndefinedName, 1024> {
public:
    static constexpr Expression::kind own_kind = Expression::kind::undefined_name;
    Expression::kind tag() const override { return own_kind; }

    explicit UndefinedName(std::string name) : name_(std::move(name)) {}

    expression const& operator()(Expression::context&) const override;
    expression* create() const override;
    UndefinedName* clone() const override { return new UndefinedName(*this); }
    std::string type() const override { return "UndefinedName"; }
    std::string std_string(Expression::context&) const override { return "#NAME?"; }

    std::string const& name() const { return name_; }

private:
    std::string name_;
};

// A cell or rectangle of a worksheet that does not exist: #REF!.
class UnboundReference final : public Expression::reference,
                               public Expression::mem_manager<UnboundReference, 1024> {
public:
    static constexpr Expression::kind own_kind = Expression::kind::unbound_reference;
    Expression::kind tag() const override { return own_kind; }

    UnboundReference(std::string sheet, Expression::rectangle const& area, bool single)
        : sheet_(std::move(sheet)), area_(area), single_(single) {}

    expression const& operator()(Expression::context&) const override;
    expression* create() const override;
    UnboundReference* clone() const override { return new UnboundReference(*this); }
    std::string type() const override { return "UnboundReference"; }
    std::string std_string(Expression::context&) const override;
    std::string xml_string(Expression::context&) const override;

    std::string const& sheet() const { return sheet_; }

private:
    std::string sheet_;
    Expression::rectangle area_;
    bool single_;
};

// What a node of a formula names that does not exist (yet): a worksheet (then `sheet` is set)
// or a defined name, by its text; null when it names nothing missing.
std::string const* Awaited(Expression::expression const& node, bool& sheet);

// What a defined name stands for when that is no cell or rectangle: a constant or a formula,
// computed where a formula uses the name. A text that could not be parsed keeps its text and
// reads #NAME?; a name on a circle of names, and one whose text has a relative R1C1 part
// (which has no cell to count from), keeps its text and reads #REF!.
class DefinedFormula final : public Expression::expression {
public:
    static constexpr Expression::kind own_kind = Expression::kind::defined_formula;
    Expression::kind tag() const override { return own_kind; }

    explicit DefinedFormula(std::string text) : text_(std::move(text)) {}

    // The parsed formula, and whether it calls a volatile function itself.
    void SetTree(Expression::expression_ptr tree, bool calls_volatile);
    // Its text has a relative R1C1 part: no formula, #REF!.
    void CountFromNoCell();
    Expression::expression_ptr const& Tree() const { return tree_; }
    // Whether it, or a name it uses, calls a volatile function (known after Settle).
    bool IsVolatile() const { return volatile_; }
    // What it waits for, in its formula or in a name it uses: worksheets (true) and defined
    // names (false) that do not exist, by their text (known after Settle).
    typedef std::vector<std::pair<bool, std::string>> Awaiting;
    Awaiting const& Waits() const { return waits_; }
    // Once every name's formula is set: a name on a circle of names, or that reads itself,
    // lets its formula go (which breaks the circle of shared owners) and reads #REF!;
    // volatility passes to the names that use a volatile one.
    static void Settle(std::vector<DefinedFormula*> const& names);

    // The names it uses reach no deeper than this one: each computes once, deepest first,
    // from a list, so a chain of names of any length computes without recursion.
    expression const& operator()(Expression::context& c) const override;
    expression* create() const override;
    DefinedFormula* clone() const override { return new DefinedFormula(*this); }
    std::string type() const override { return "DefinedFormula"; }
    std::string std_string(Expression::context& c) const override;
    std::string xml_string(Expression::context& c) const override;

private:
    std::string OwnText() const;
    void Compute(Expression::context& c) const;
    expression const& Result() const;

    std::string text_; // as read, with its "="
    Expression::expression_ptr tree_;
    std::vector<DefinedFormula*> uses_; // the names its formula names, each once
    Awaiting waits_;
    bool refused_ = false; // on a circle, or counting from no cell
    bool volatile_ = false;
    mutable bool computing_ = false;
    mutable std::uint64_t pass_ = 0; // the computation it last computed in
    mutable Expression::result_slot result_;
    mutable expression const* reference_ = nullptr; // a reference its formula gave
};

} // namespace Orvex::Spreadsheet::FormulaParser
