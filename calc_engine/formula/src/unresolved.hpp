// What formula text names that the workbook does not have: a function the engine does
// not know, a defined name or a worksheet that does not exist (yet). Each keeps its text,
// so the formula prints and saves as it was written, and evaluates to its error.
#pragma once

#include <orvex/expression/formula.hpp>
#include <orvex/expression/mem_manager.hpp>
#include <orvex/expression/reference.hpp>

#include <string>

namespace Orvex::Spreadsheet::FormulaParser {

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

} // namespace Orvex::Spreadsheet::FormulaParser
