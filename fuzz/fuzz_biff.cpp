// The binary workbook reader on any bytes: as a compound file, and as a record stream by
// itself, with the formulas of its names and cells decoded; and the bytes as formula tokens.
// Every failure must be one of the reader's own messages.
#include <orvex/biff/formula_tokens.hpp>
#include <orvex/biff/sheet_cells.hpp>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view const image(reinterpret_cast<char const*>(data), size);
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
