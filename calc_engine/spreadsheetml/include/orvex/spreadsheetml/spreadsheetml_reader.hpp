// Reader of SpreadsheetML 2003 workbook files into an import sink (the engine's loader fills
// a kernel workbook).
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace Orvex::Spreadsheet::Import {
class WorkbookSink;
} // namespace Orvex::Spreadsheet::Import

namespace Orvex::Spreadsheet::XMLReader {

// One reader serves one read. Worksheets, styles, values and formulas reach the sink in
// document order as the file streams past; the sink is finished at the end.
class SpreadsheetMLReader {
public:
    explicit SpreadsheetMLReader(std::string path);
    SpreadsheetMLReader(SpreadsheetMLReader const&) = delete;
    SpreadsheetMLReader& operator=(SpreadsheetMLReader const&) = delete;
    ~SpreadsheetMLReader();

    // Reports the file to the sink, and finishes it. Where the sink does not load formulas,
    // formula cells give the values stored in the file and no defined name is read.
    // std::runtime_error "XMLReader: file not found", "XMLReader: file could not be read:
    // <the system's reason>" (a directory, no permission), "XMLReader: parsing XML file failed:
    // <expat's reason> at line L, column C", "XMLReader: the XML file is not a SpreadsheetML
    // workbook" (another root element), "XMLReader: reference to unavailable style ID in XML
    // file: the cell S!B2 names \"s9\"" (the first cell whose style the file never defines), the
    // texts of a style's attributes that cannot be read; the sink's failures pass through. Cells
    // off the grid (a row past 65,536, a column past 256, an index of 0) are left out, one
    // diagnostic a sheet naming the first ("Data!R70000C1: SpreadsheetMLReader: a cell past the
    // grid of 256 columns and 65536 rows is left out, and 2 more on the sheet"), as the binary
    // reader does.
    void Read(Import::WorkbookSink& sink);
    // The same from a document in memory, or from a stream read once from where it stands
    // (seeking back only where it can: a pipe is read as it comes); the path is not used.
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
