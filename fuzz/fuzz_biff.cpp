// The binary workbook reader on any bytes: as a compound file opened whole into a kernel
// workbook (with its formulas, some computed, and with cached results), as a record stream by
// itself with the formulas of its names and cells decoded, and as formula tokens. The open
// decodes the compound file's formulas already: its stream is not decoded a second time.
// Every failure must be one of the reader's own messages.
#include <orvex/biff/formula_tokens.hpp>
#include <orvex/biff/workbook_reader.hpp>
#include <orvex/kernel/workbook.hpp>
#include <orvex/kernel/worksheet.hpp>
#include <orvex/loader/workbook_loader.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace Orvex::Spreadsheet::BiffReader;

namespace {

constexpr std::size_t most_computed = 256;

bool Known(std::string const& message) {
    for (char const* known :
         {"CompoundFile: invalid OLE file", "CompoundFile: corrupt OLE file",
          "CompoundFile: OLE stream not found", "BiffReader: corrupt file",
          "BiffReader: unsupported Excel file version",
          "BiffReader: substream workbook globals not found",
          "BiffReader: encrypted Excel files not supported", "BiffReader: malformed formula"})
        if (message == known) return true;
    for (int version = 2; version <= 5; ++version)
        if (message == OlderVersionMessage(version)) return true;
    // Damage named by its offset in the stream.
    return message.rfind("BiffReader: corrupt file: ", 0) == 0;
}

void Check(std::runtime_error const& e) {
    if (!Known(e.what())) {
        std::fprintf(stderr, "unexpected failure: %s\n", e.what());
        std::abort();
    }
}

void Run(BiffFile file) {
    try {
        DecodeWholeFile(
            file, [](BoundsheetRecord const&) {}, [](CellValue const&) {});
    } catch (std::runtime_error const& e) {
        Check(e);
    }
}

// The whole open, as Workbooks::Open does it, and the formula cells that the reader made
// computed: the first of each sheet, so that an input costs what it holds to read.
void Open(BiffFile file, bool formulas) {
    try {
        Orvex::Spreadsheet::Kernel::Workbook book;
        book.SetDiagnostics(nullptr);
        Orvex::Spreadsheet::Import::WorkbookLoader loader(book, formulas);
        WorkbookReader(std::move(file)).Read(loader);
        std::vector<Orvex::Spreadsheet::Expression::address2*> cells;
        for (auto const& sheet : book.GetWorksheets()) {
            cells.clear();
            sheet->get_formula_cells(0, 0, Orvex::Spreadsheet::Expression::max_columns - 1,
                                     Orvex::Spreadsheet::Expression::max_rows - 1, cells);
            for (std::size_t i = 0; i < std::min(cells.size(), most_computed); ++i)
                cells[i]->get_value();
        }
    } catch (std::out_of_range const&) {
        // A cell beyond the grid's 256 columns.
    } catch (std::runtime_error const& e) {
        Check(e);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Small arrays reach every path of the reader; the default limits let one input cost seconds.
    Orvex::Spreadsheet::Import::WorkbookLoader::SetArrayLimits({1024, 16384});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    // The compound file is read once; each reader of its stream starts from a copy.
    try {
        BiffFile const file =
            BiffFile::FromImage(std::string_view(reinterpret_cast<char const*>(data), size));
        Open(file, true);
        Open(file, false);
    } catch (std::runtime_error const& e) {
        Check(e);
    }
    Run(BiffFile::FromStream(std::vector<unsigned char>(data, data + size)));
    // The bytes as the tokens of a cell formula and of a shared one, without a workbook.
    for (bool shared : {false, true}) {
        try {
            DecodeContext context;
            context.shared = shared;
            context.row = 3;
            context.column = 2;
            std::size_t const tokens = size / 2;
            DecodeFormula(data, tokens, data + tokens, size - tokens, context);
        } catch (std::runtime_error const& e) {
            Check(e);
        }
    }
    return 0;
}
