// The formula parser on any text: the first byte picks the notation (odd: R1C1); the formula
// goes into a cell of a two-sheet workbook, computes, and prints in both notations. The
// workbook is made once; each input's cell goes again afterwards, and a workbook that does
// not come back to where it was is made anew.
#include <orvex/formula/parser.hpp>
#include <orvex/kernel/workbook.hpp>

#include <boost/make_shared.hpp>

#include <cstdint>
#include <exception>
#include <memory>
#include <sstream>
#include <string>

using namespace Orvex::Spreadsheet;

namespace {

constexpr unsigned column = 2, row = 3;

struct Engine {
    Kernel::Workbook book;
    std::ostringstream said; // diagnostics, emptied after each input
    Kernel::Worksheet* sheet = nullptr;
    std::size_t references = 0, ranges = 0, cells = 0;

    Engine() {
        book.SetDiagnostics(&said);
        for (char const* name : {"Sheet1", "It's"}) {
            auto const s = boost::make_shared<Kernel::Worksheet>(&book);
            s->SetName(name);
            book.AddWorksheet(s);
        }
        sheet = book.GetWorksheetAt(0).get();
        sheet->GetCell(0, 0)->SetValue(Expression::expression_ptr(new Expression::number(2)));
        book.AddDefinedName("Two", book.reg(*sheet, 0, 0));
        book.AddDefinedName(*book.GetWorksheetAt(1), "Own",
                            Expression::expression_ptr(new Expression::number(3)));
        book.refresh_static_ranges();
        Settled(references, ranges, cells);
    }

    void Settled(std::size_t& r, std::size_t& g, std::size_t& c) const {
        r = book.reference_count();
        g = book.range_count();
        c = sheet->CellCount() + book.GetWorksheetAt(1)->CellCount();
    }

    // Whether the input's cell went without a trace: the references and ranges its
    // formula registered go with it.
    bool Reset() {
        if (sheet->FindCell(column, row)) sheet->RemoveCell(row, column);
        said.str("");
        std::size_t r = 0, g = 0, c = 0;
        Settled(r, g, c);
        return r == references && g == ranges && c == cells && book.VolatileCount() == 0 &&
               book.GroupCount() == 0;
    }
};

std::unique_ptr<Engine> engine;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    if (size == 0) return 0;
    if (!engine) engine = std::make_unique<Engine>();
    bool const r1c1 = data[0] & 1;
    std::string const text(reinterpret_cast<char const*>(data) + 1, size - 1);
    Kernel::Cell& cell = *engine->sheet->GetCell(column, row);
    try {
        FormulaParser::FormulaParser parser(&engine->book);
        parser.WriteFormula(cell, r1c1, text);
        (void)cell.get_value();
        Kernel::CellContext at(cell);
        (void)cell.c_ptr()->get()->std_string(at);
        (void)cell.c_ptr()->get()->xml_string(at);
    } catch (std::exception const&) {
    }
    if (!engine->Reset()) engine.reset();
    return 0;
}
