#include <orvex/formula/function_table.hpp>
#include <orvex/formula/operators.hpp>
#include <orvex/formula/parser.hpp>

#include <iostream>
#include <stdexcept>
#include <utility>

namespace Orvex::Spreadsheet::FormulaParser {

using namespace Expression;

namespace {

expression_ptr error_value(error::errors code) { return expression_ptr(new error(code)); }

// Levels of the tree below the item, counted without recursion.
std::size_t depth_of(Item const& root) {
    std::size_t deepest = 0;
    std::vector<std::pair<Item const*, std::size_t>> work{{&root, 1}};
    while (!work.empty()) {
        auto const [item, depth] = work.back();
        work.pop_back();
        deepest = std::max(deepest, depth);
        if (item->kind == Item::node)
            for (auto const& child : item->Children())
                work.emplace_back(child.get(), depth + 1);
    }
    return deepest;
}

bool is_call(Item const& node) {
    auto const& children = node.Children();
    return !children.empty() &&
           (children.back()->kind == Item::operator_ || children.back()->kind == Item::function_name);
}

} // namespace

FormulaParser::FormulaParser(Kernel::Workbook* workbook) : workbook_(workbook) {
    ArityTable::Get();
    InitTokenizer();
    Kernel::Workbook::Names const names = workbook_->GetDefinedNames();
    defined_names_.reset(
        new Hashtable<std::string>(3 * static_cast<std::int32_t>(names.size()) + 1, 5, 12));
    for (auto const& n : names)
        defined_names_->Insert(n.first);
}

FormulaParser::~FormulaParser() = default;

expression_ptr FormulaParser::Parse(bool r1c1, std::string const& text) {
    r1c1_ = r1c1;
    calls_volatile_ = false;
    if (text.empty() || text[0] != '=')
        return expression_ptr();
    if (text.size() > max_length)
        throw std::logic_error("logic_error: formula is too long");
    ItemTreeBuilder builder(text, r1c1, defined_names_.get());
    boost::shared_ptr<Item> const root = BuildItemTree(builder);
    if (!root)
        return expression_ptr();
    if (depth_of(*root) > max_depth)
        throw std::logic_error("logic_error: formula is nested too deeply");
    return ResolveReference(BuildExpression(*root));
}

boost::shared_ptr<Extension::adapter> FormulaParser::ParseFormula(bool r1c1,
                                                                 std::string const& text) {
    expression_ptr formula;
    try {
        formula = Parse(r1c1, text);
        if (calls_volatile_ && current_cell)
            workbook_->AddVolatileCell(current_cell);
    } catch (std::exception const& e) {
        if (typeid(e) == typeid(std::out_of_range)) {
            std::cout << e.what() << "\n\n" << std::flush;
            throw std::runtime_error(e.what());
        }
        std::cout << "FormulaParser: error in formula, " << text << '\n'
                  << e.what() << "\n\n"
                  << std::flush;
    }
    if (!formula)
        formula = error_value(error::error_na);
    if (array_formula)
        return boost::shared_ptr<Extension::adapter>(
            new Extension::matrix_adapter(current_cell, 0, 0, formula));
    return boost::shared_ptr<Extension::adapter>(
        new Extension::standard_adapter(current_cell, formula));
}

expression_ptr FormulaParser::ParseDefinedName(bool r1c1, std::string const& text, bool* parsed) {
    Kernel::Cell* const cell = std::exchange(current_cell, nullptr);
    expression_ptr target;
    if (parsed) *parsed = false;
    try {
        target = Parse(r1c1, text);
    } catch (std::exception const& e) {
        current_cell = cell;
        if (typeid(e) == typeid(std::out_of_range)) {
            std::cout << e.what() << "\n\n" << std::flush;
            throw std::runtime_error(e.what());
        }
        std::cout << "FormulaParser: error in defined name, " << text << '\n'
                  << e.what() << "\n\n"
                  << std::flush;
    }
    current_cell = cell;
    if (parsed) *parsed = static_cast<bool>(target);
    return target ? target : error_value(error::error_reference);
}

void FormulaParser::WriteFormula(Kernel::Cell& cell, bool r1c1, std::string const& text) {
    workbook_->RemoveVolatileCell(&cell);
    Kernel::Cell* const saved = std::exchange(current_cell, &cell);
    boost::shared_ptr<Extension::adapter> formula;
    try {
        formula = ParseFormula(r1c1, text);
    } catch (...) {
        current_cell = saved;
        throw;
    }
    current_cell = saved;
    cell.SetFormula(formula);
    OwnReferences(cell);
}

void FormulaParser::OwnReferences(Kernel::Cell& cell) {
    std::vector<expression*> work{cell.ptr()->get()};
    while (!work.empty()) {
        expression* const e = work.back();
        work.pop_back();
        if (!e)
            continue;
        std::type_info const& type = typeid(*e);
        if (type == typeid(single_reference2)) {
            static_cast<single_reference2*>(e)->add_owner(&cell);
        } else if (type == typeid(static_range2)) {
            static_cast<static_range2*>(e)->add_owner(&cell);
        } else if (type == typeid(name)) {
            work.push_back(static_cast<name*>(e)->target().get());
        } else if (auto* a = dynamic_cast<Extension::adapter*>(e)) {
            work.push_back(a->formula().get());
        } else if (auto* f = dynamic_cast<formula*>(e)) {
            for (expression_ptr const& argument : f->args())
                work.push_back(argument.get());
        }
    }
}

expression_ptr FormulaParser::BuildExpression(Item const& item) {
    switch (item.kind) {
    case Item::array_constant: return expression_ptr(new array(item.text));
    case Item::error_literal: return expression_ptr(new error(item.text));
    case Item::sheet_name: return expression_ptr(new string(item.text));
    case Item::constant: return CreateConstant(item.text);
    case Item::reference: return ParseReference(item.text, r1c1_);
    case Item::defined_name:
        try {
            return expression_ptr(new name(item.text, workbook_->GetDefinedName(item.text)));
        } catch (std::exception const&) {
            return expression_ptr(new name(item.text, error_value(error::error_reference)));
        }
    case Item::function_name:
    case Item::operator_: return error_value(error::error_na);
    case Item::node: break;
    default: return expression_ptr(new missing);
    }
    auto const& children = item.Children();
    if (children.empty())
        return expression_ptr(new missing);
    if (is_call(item)) {
        std::vector<expression_ptr> arguments;
        arguments.reserve(children.size() - 1);
        for (std::size_t i = 0; i + 1 < children.size(); ++i)
            arguments.push_back(BuildExpression(*children[i]));
        return BuildFunction(*children.back(), std::move(arguments));
    }
    // A group: one item, or the union of its items from the left.
    expression_ptr result;
    for (auto const& child : children) {
        expression_ptr e = ResolveReference(BuildExpression(*child));
        result = result ? expression_ptr(new Operators::comma(result, e)) : e;
    }
    return result;
}

expression_ptr FormulaParser::BuildFunction(Item const& item, std::vector<expression_ptr> arguments) {
    if (item.text == "!")
        return arguments.size() == 2 ? BindSheet(arguments[0], arguments[1])
                                     : error_value(error::error_reference);
    if (item.text == ":") {
        if (arguments.size() != 2)
            return error_value(error::error_reference);
        if (FoldRange(arguments[0], arguments[1]))
            return arguments[0];
    }
    for (expression_ptr& a : arguments)
        a = ResolveReference(a);
    return expression_ptr(CreateFunction(item.text, std::move(arguments)));
}

expression* FormulaParser::CreateFunction(std::string const& name_text,
                                          std::vector<expression_ptr> arguments) {
    function_entry const* const entry = ArityTable::Get().Find(name_text);
    if (!entry || !entry->create)
        return new error(error::error_name);
    if (entry->slots != variable_arguments)
        while (arguments.size() < static_cast<std::size_t>(entry->slots))
            arguments.push_back(expression_ptr(new missing));
    if (entry->is_volatile)
        calls_volatile_ = true;
    return entry->create(arguments);
}

} // namespace Orvex::Spreadsheet::FormulaParser
