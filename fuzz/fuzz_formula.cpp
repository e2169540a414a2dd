// The formula parser on any text: the first byte picks the notation (odd: R1C1); the formula
// goes into a cell of a two-sheet workbook, computes, and prints in both notations.
#include <orvex/formula/parser.hpp>
#include <orvex/kernel/workbook.hpp>

#include <boost/make_shared.hpp>

#include <cstdint>
#include <exception>
#include <string>

using namespace Orvex::Spreadsheet;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    if (size == 0) return 0;
    bool const r1c1 = data[0] & 1;
    std::string const text(reinterpret_cast<char const*>(data) + 1, size - 1);
    Kernel::Workbook book;
    for (char const* name : {"Sheet1", "It's"}) {
        auto const sheet = boost::make_shared<Kernel::Worksheet>(&book);
        sheet->SetName(name);
        book.AddWorksheet(sheet);
    }
    Kernel::Worksheet& sheet = *book.GetWorksheetAt(0);
    sheet.GetCell(0, 0)->SetValue(Expression::expression_ptr(new Expression::number(2)));
    book.AddDefinedName("Two", book.reg(sheet, 0, 0));
    book.refresh_static_ranges();
    Kernel::Cell& cell = *sheet.GetCell(2, 3);
    try {
        FormulaParser::FormulaParser parser(&book);
        parser.WriteFormula(cell, r1c1, text);
        (void)cell.get_value();
        (void)cell.c_ptr()->get()->std_string(cell);
        (void)cell.c_ptr()->get()->xml_string(cell);
    } catch (std::exception const&) {
    }
    return 0;
}
