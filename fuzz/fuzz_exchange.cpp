// The range and input/output exchange documents on any bytes, over a workbook with a marked
// input and output range.
#include <orvex/interface/interface.hpp>

#include <cstdint>
#include <exception>
#include <string>

using namespace Orvex::Spreadsheet;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string const text(reinterpret_cast<char const*>(data), size);
    Interface::Application app;
    Interface::Workbook& book = *app.Workbooks()->Add();
    Interface::Worksheet* sheet = book.Worksheets()->Item(0);
    Kernel::Workbook& kernel = book.GetKernel();
    Kernel::Worksheet& cells = sheet->GetKernel();
    kernel.AddDefinedName("OrvexInputTable", kernel.reg(cells, Expression::rectangle{0, 0, 1, 1}));
    kernel.AddDefinedName("OrvexOutputResult", kernel.reg(cells, 2, 0));
    Interface::Range const range(&app, sheet, 0, 0, 2, 2);
    try {
        range.XML(text);
    } catch (std::exception const&) {
    }
    try {
        book.XML(text);
    } catch (std::exception const&) {
    }
    try {
        (void)range.XML();
        (void)book.XML();
    } catch (std::exception const&) {
    }
    return 0;
}
