// The range and input/output exchange documents on any bytes, over a workbook with a marked
// input and output range. The workbook is made once; the cells an input wrote go again
// afterwards, and a workbook that does not come back to where it was is made anew.
#include <orvex/interface/interface.hpp>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

using namespace Orvex::Spreadsheet;

namespace {

struct Engine {
    Interface::Application app;
    Interface::Workbook& book = *app.Workbooks()->Add();
    Interface::Worksheet* sheet = book.Worksheets()->Item(0);
    Kernel::Workbook& kernel = book.GetKernel();
    Kernel::Worksheet& cells = sheet->GetKernel();
    Interface::Range const range{&app, sheet, 0, 0, 2, 2};
    std::size_t references = 0, ranges = 0;

    Engine() {
        kernel.AddDefinedName("OrvexInputTable",
                              kernel.reg(cells, Expression::rectangle{0, 0, 1, 1}));
        kernel.AddDefinedName("OrvexOutputResult", kernel.reg(cells, 2, 0));
        references = kernel.reference_count();
        ranges = kernel.range_count();
    }

    // Whether the cells the input wrote went without a trace.
    bool Reset() {
        for (unsigned r = 0; r < 2; ++r)
            for (unsigned c = 0; c < 2; ++c)
                if (cells.FindCell(c, r))
                    cells.RemoveCell(r, c, Kernel::Worksheet::PartOfArray::cut);
        return cells.CellCount() == 0 && kernel.reference_count() == references &&
               kernel.range_count() == ranges && book.Worksheets()->Count() == 3;
    }
};

std::unique_ptr<Engine> engine;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string const text(reinterpret_cast<char const*>(data), size);
    if (!engine) engine = std::make_unique<Engine>();
    try {
        engine->range.XML(text);
    } catch (std::exception const&) {
    }
    try {
        engine->book.XML(text);
    } catch (std::exception const&) {
    }
    try {
        (void)engine->range.XML();
        (void)engine->book.XML();
    } catch (std::exception const&) {
    }
    if (!engine->Reset()) engine.reset();
    return 0;
}
