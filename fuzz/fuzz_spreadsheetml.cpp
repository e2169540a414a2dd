// The SpreadsheetML reader on any bytes, with and without formulas. Whatever it reads must
// save as a document that reads back without failing.
#include <orvex/kernel/workbook.hpp>
#include <orvex/loader/workbook_loader.hpp>
#include <orvex/spreadsheetml/spreadsheetml_reader.hpp>
#include <orvex/spreadsheetml_writer/spreadsheetml_writer.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string_view>

using namespace Orvex::Spreadsheet;

namespace {

// The diagnostics of text that does not parse, kept in memory and emptied after each input:
// written to standard error, each would cost a system call.
std::ostringstream said;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Small arrays reach every path of the reader; the default limits let one input cost seconds.
    Orvex::Spreadsheet::Import::WorkbookLoader::SetArrayLimits({1024, 16384});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    struct forget {
        ~forget() { said.str(""); }
    } const after;
    for (bool formulas : {false, true}) {
        Kernel::Workbook book;
        book.SetDiagnostics(&said);
        std::ostringstream saved;
        try {
            Import::WorkbookLoader loader(book, formulas);
            XMLReader::SpreadsheetMLReader("").ReadText(text, loader);
            SpreadsheetMLWriter().WriteWorkbook(saved, &book);
        } catch (std::exception const&) {
            continue;
        }
        try {
            Kernel::Workbook again;
            again.SetDiagnostics(&said);
            Import::WorkbookLoader loader(again, false);
            XMLReader::SpreadsheetMLReader("").ReadText(saved.str(), loader);
        } catch (std::exception const& e) {
            std::fprintf(stderr, "a saved workbook does not read back: %s\n", e.what());
            std::abort();
        }
    }
    return 0;
}
