#include "pending_names.hpp"

#include <orvex/formula/parser.hpp>

#include <orvex/formula/unresolved.hpp>

#include <boost/make_shared.hpp>

#include <vector>

namespace Orvex::Spreadsheet::Import {

void PendingNames::Add(Kernel::Worksheet* sheet, std::string const& name, std::string const& text) {
    auto key = std::make_pair(sheet, name);
    names_.erase(key);
    names_.emplace(std::move(key), text);
}

// Every name is defined first, so that names may use one another in any order; those that
// stand for one cell, one rectangle, or #REF! (a reference whose cells were deleted, as the
// writer saves it) stand for it directly, those with a relative R1C1 part keep their text and
// stand for #REF!, the rest compute their formulas where used.
void PendingNames::DefineIn(Kernel::Workbook& book) const {
    if (names_.empty()) return;
    struct Definition {
        Kernel::Worksheet* sheet;
        std::string const* name;
        std::string const* text;
        boost::shared_ptr<FormulaParser::DefinedFormula> formula;
        bool computed = false;
    };
    std::vector<Definition> definitions;
    definitions.reserve(names_.size());
    for (auto const& [key, text] : names_) {
        definitions.push_back({key.first, &key.second, &text,
                               boost::make_shared<FormulaParser::DefinedFormula>(text)});
        book.DefineName(key.first, key.second, definitions.back().formula);
    }
    {
        FormulaParser::FormulaParser parser(&book);
        for (Definition& d : definitions) {
            bool parsed = false;
            Expression::expression_ptr const e =
                parser.ParseDefinedName(true, *d.text, &parsed, d.sheet);
            if (!parsed || !e) continue;
            if (parser.UsedRelativeParts())
                d.formula->CountFromNoCell();
            else if (FormulaParser::FormulaParser::StandsDirectly(*e))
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
        Expression::expression_ptr const e =
            parser.ParseDefinedName(true, *d.text, nullptr, d.sheet);
        book.SetDiagnostics(report);
        d.formula->SetTree(e, parser.CallsVolatile());
        formulas.push_back(d.formula.get());
    }
    FormulaParser::DefinedFormula::Settle(formulas);
    for (Definition const& d : definitions)
        if (d.computed)
            FormulaParser::FormulaParser::NameWaits(book, {d.sheet, *d.name, d.formula});
}

} // namespace Orvex::Spreadsheet::Import
