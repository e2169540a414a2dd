// The binary workbook reader on any bytes: opened whole into a kernel workbook (with its
// formulas, computed, and with cached results), as a compound file and as a record stream by
// itself, with the formulas of its names and cells decoded; and the bytes as formula tokens.
// Every failure must be one of the reader's own messages.
#include <orvex/biff/formula_tokens.hpp>
#include <orvex/biff/sheet_cells.hpp>
#include <orvex/biff/workbook_reader.hpp>
#include <orvex/kernel/workbook.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using namespace Orvex::Spreadsheet::BiffReader;

namespace {

bool Known(std::string const& message) {
    for (char const* known :
         {"CompoundFile: invalid OLE file", "CompoundFile: corrupt OLE file",
          "CompoundFile: OLE stream not found", "BiffReader: corrupt file",
          "BiffReader: unsupported Excel file version",
          "BiffReader: substream workbook globals not found",
          "BiffReader: encrypted Excel files not supported", "BiffReader: malformed formula"})
        if (message == known) return true;
    return false;
}

void ReadAll(BiffFile& file) {
    WorkbookGlobals const globals = ReadWorkbookGlobals(file);
    std::vector<std::string> sheet_names;
    for (BoundsheetRecord const& sheet : globals.sheets)
        sheet_names.push_back(sheet.IsWorksheet() ? sheet.name : std::string());
    DecodeContext context;
    context.globals = &globals;
    context.sheet_names = &sheet_names;
    for (NameRecord const& name : globals.names)
        DecodeNameFormula(name, context);
    for (BoundsheetRecord const& sheet : globals.sheets)
        if (sheet.IsWorksheet())
            ReadSheetCells(file, sheet, globals, [&](CellValue const& cell) {
                if (!cell.formula) return;
                // A FORMULA record: the token count at 20, the tokens from 22, extra data after.
                BiffRecord const record = file.RecordAt(cell.formula_record);
                std::size_t const count = record.U16(20);
                unsigned char const* tokens = record.Bytes(22, count);
                context.row = cell.row;
                context.column = cell.column;
                DecodeFormula(tokens, count, tokens + count, record.Length() - 22 - count, context);
            });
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

// The whole open, as Workbooks::Open does it, and every cell computed.
void Open(std::string_view image, bool formulas) {
    try {
        Orvex::Spreadsheet::Kernel::Workbook book;
        book.SetDiagnostics(nullptr);
        BiffReader::FromImage(image).Read(&book, formulas);
        // The first rows and columns: a file's used area may be the whole grid.
        for (auto const& sheet : book.GetWorksheets())
            for (unsigned row = 0; row < std::min(sheet->UsedRows(), 64u); ++row)
                for (unsigned column = 0; column < std::min(sheet->UsedColumns(), 64u); ++column)
                    if (auto* cell = sheet->FindCell(column, row)) cell->get_value();
    } catch (std::out_of_range const&) {
        // A cell beyond the grid's 256 columns.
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
    Open(image, true);
    Open(image, false);
    Run([&] { return BiffFile::FromImage(image); });
    Run([&] { return BiffFile::FromStream(std::vector<unsigned char>(data, data + size)); });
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
            if (!Known(e.what())) {
                std::fprintf(stderr, "unexpected failure: %s\n", e.what());
                std::abort();
            }
        }
    }
    return 0;
}
