// The binary workbook reader on any bytes: as a compound file, and as a record stream by
// itself. Every failure must be one of the reader's own messages.
#include <orvex/biff/sheet_cells.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

using namespace Orvex::Spreadsheet::BiffReader;

namespace {

bool Known(std::string const& message) {
    for (char const* known : {"CompoundFile: invalid OLE file", "CompoundFile: corrupt OLE file",
                              "CompoundFile: OLE stream not found", "BiffReader: corrupt file",
                              "BiffReader: unsupported Excel file version",
                              "BiffReader: substream workbook globals not found",
                              "BiffReader: encrypted Excel files not supported"})
        if (message == known) return true;
    return false;
}

void ReadAll(BiffFile& file) {
    WorkbookGlobals const globals = ReadWorkbookGlobals(file);
    std::size_t cells = 0;
    for (BoundsheetRecord const& sheet : globals.sheets)
        if (sheet.IsWorksheet())
            ReadSheetCells(file, sheet, globals, [&](CellValue const&) { ++cells; });
}

template <typename Open>
void Run(Open const& open) {
    try {
        BiffFile file = open();
        ReadAll(file);
    } catch (std::runtime_error const& e) {
        if (!Known(e.what())) {
            std::fprintf(stderr, "unexpected failure: %s\n", e.what());
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view const image(reinterpret_cast<char const*>(data), size);
    Run([&] { return BiffFile::FromImage(image); });
    Run([&] { return BiffFile::FromStream(std::vector<unsigned char>(data, data + size)); });
    return 0;
}
