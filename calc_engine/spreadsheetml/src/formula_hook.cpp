#include <orvex/spreadsheetml/spreadsheetml_reader.hpp>

#include <orvex/formula/parser.hpp>

namespace Orvex::Spreadsheet::XMLReader {

FormulaStep::FormulaStep(Kernel::Workbook& workbook)
    : parser_(new FormulaParser::FormulaParser(&workbook)) {}

FormulaStep::~FormulaStep() = default;

Expression::expression_ptr FormulaStep::ParseDefinedName(std::string const& r1c1, bool& parsed) {
    return parser_->ParseDefinedName(true, r1c1, &parsed);
}

Expression::expression_ptr FormulaStep::ParseCellFormula(Kernel::Cell& cell,
                                                         std::string const& r1c1, bool array) {
    parser_->current_cell = &cell;
    parser_->array_formula = array;
    return parser_->ParseFormula(true, r1c1);
}

bool FormulaStep::LoadSharedFormula(std::vector<Kernel::Cell*> const& cells,
                                    Expression::rectangle const& block, std::string const& r1c1) {
    return parser_->LoadSharedFormula(cells, block, true, r1c1);
}

void FormulaStep::OwnReferences(Kernel::Cell& cell) {
    FormulaParser::FormulaParser::OwnReferences(cell);
}

} // namespace Orvex::Spreadsheet::XMLReader
