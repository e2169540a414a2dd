// Reader of SpreadsheetML 2003 workbook files into a kernel workbook, or any import sink.
#pragma once

#include <orvex/expression/expr_core.hpp>

#include <iosfwd>
#include <string>
#include <string_view>

namespace Orvex::Spreadsheet::Kernel {
class Workbook;
} // namespace Orvex::Spreadsheet::Kernel

namespace Orvex::Spreadsheet::Import {
class WorkbookSink;
} // namespace Orvex::Spreadsheet::Import

namespace Orvex::Spreadsheet::XMLReader {

// One reader serves one read. Worksheets are created in document order; values, styles
// and cells reach the kernel as the file streams past; names and formulas are parsed once
// every sheet exists; at the end the workbook's ranges collect their cells.
class SpreadsheetMLReader {
public:
    explicit SpreadsheetMLReader(std::string path);
    SpreadsheetMLReader(SpreadsheetMLReader const&) = delete;
    SpreadsheetMLReader& operator=(SpreadsheetMLReader const&) = delete;
    ~SpreadsheetMLReader();

    // Fills the workbook from the file. Without loadFormulas, formula cells keep the values
    // stored in the file and no defined name is read. std::runtime_error "XMLReader: file not
    // found", "XMLReader: parsing XML file failed: <expat's reason> at line L, column C",
    // "XMLReader: the XML file is not a SpreadsheetML workbook" (another root element),
    // "XMLReader: reference to unavailable style ID in XML file"; std::out_of_range for a
    // cell off the grid.
    void Read(Kernel::Workbook* workbook, bool loadFormulas);
    // The same from a document in memory, or from a stream read once from where it stands
    // (seeking back only where it can: a pipe is read as it comes); the path is not used.
    void ReadText(std::string_view document, Kernel::Workbook* workbook, bool loadFormulas);
    void ReadStream(std::istream& in, Kernel::Workbook* workbook, bool loadFormulas);
    // The same into a sink, which the reader finishes; the sink says whether formulas load.
    void Read(Import::WorkbookSink& sink);
    void ReadText(std::string_view document, Import::WorkbookSink& sink);
    void ReadStream(std::istream& in, Import::WorkbookSink& sink);

    // The serial number of a SpreadsheetML date-time text (year-month-day "T" hours:minutes:
    // seconds, an optional fraction); std::exception for a text that does not read.
    static double ParseDateTime(std::string const& text);

private:
    struct State;
    // reason: the parser's, added to the failure's text.
    static void Finish(State& state, bool parsed, std::string const& reason);

    std::string path_;
};

} // namespace Orvex::Spreadsheet::XMLReader
