/*
 * Forwards formula work to one parser bound to the workbook given at construction. Defined names,
 * cell formulas and array formulas go straight through it. A shared formula takes two steps:
 * PrepareSharedFormula keeps the prepared load in shared_ and returns its index, then
 * LoadSharedMember applies that load to a cell.
 */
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
    return parser_->ParseFormula(&cell, true, r1c1, array);
}

void FormulaStep::LoadArrayFormula(Kernel::Worksheet& sheet, Expression::rectangle const& cells,
                                   std::string const& r1c1, unsigned column_offset,
                                   unsigned row_offset, Kernel::Cell& written_at) {
    parser_->PlaceArrayFormula(sheet, cells, true, r1c1, false, column_offset, row_offset, true,
                               &written_at);
}

std::size_t FormulaStep::PrepareSharedFormula(Kernel::Cell& first,
                                              Expression::rectangle const& block,
                                              std::string const& r1c1) {
    FormulaParser::SharedLoad load = parser_->PrepareSharedFormula(first, block, true, r1c1);
    // Nothing is stored on this path, so indices stay dense: the first load kept is 0, the next 1.
    // The caller must test for no_share before loading members.
    if (!load) return no_share;
    shared_.push_back(std::move(load));
    return shared_.size() - 1;
}

void FormulaStep::LoadSharedMember(std::size_t shared, Kernel::Cell& cell) const {
    // The index is not checked; it must come from PrepareSharedFormula on this same object.
    shared_[shared].Load(cell);
}

void FormulaStep::PrepareMembers(std::size_t n) {
    FormulaParser::SharedLoad::PrepareMembers(n);
}

void FormulaStep::OwnReferences(Kernel::Cell& cell) {
    FormulaParser::FormulaParser::OwnReferences(cell);
}

} // namespace Orvex::Spreadsheet::XMLReader
