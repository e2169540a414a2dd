// Reader of SpreadsheetML 2003 workbook files into a kernel workbook.
#pragma once

#include <orvex/expression/expr_core.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Orvex::Spreadsheet::Kernel {
class Cell;
class Workbook;
class Worksheet;
} // namespace Orvex::Spreadsheet::Kernel

namespace Orvex::Spreadsheet::FormulaParser {
class FormulaParser;
class SharedLoad;
} // namespace Orvex::Spreadsheet::FormulaParser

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
    // stored in the file and no defined name is read. std::runtime_error "XMLReader: XML file
    // not be found", "XMLReader: parsing XML file failed: <expat's reason> at line L, column C",
    // "XMLReader: the XML file is not a SpreadsheetML workbook" (another root element),
    // "XMLReader: reference to unavailable style ID in XML file"; std::out_of_range for a
    // cell off the grid.
    void Read(Kernel::Workbook* workbook, bool loadFormulas);
    // The same from a document in memory; the path is not used.
    void ReadText(std::string_view document, Kernel::Workbook* workbook, bool loadFormulas);

    // The value of a Data element of that ss:Type; #N/A for what cannot be read.
    static Expression::expression_ptr ParseData(std::string const& type, std::string const& text);
    // The serial number of a SpreadsheetML date-time text (year-month-day "T" hours:minutes:
    // seconds, an optional fraction); std::exception for a text that does not read.
    static double ParseDateTime(std::string const& text);

private:
    struct State;
    // reason: the parser's, added to the failure's text.
    void Finish(bool parsed, std::string const& reason);

    std::string path_;
    std::unique_ptr<State> state_;
};

// The reader's tie to the formula parser, made once the sheets (for names) or the sheets and
// names (for cell formulas) exist.
class FormulaStep {
public:
    explicit FormulaStep(Kernel::Workbook& workbook);
    FormulaStep(FormulaStep const&) = delete;
    FormulaStep& operator=(FormulaStep const&) = delete;
    ~FormulaStep();

    // What a defined name's ss:RefersTo text (R1C1 notation) stands for; parsed is false
    // for a text that cannot be parsed (which stands for #REF!).
    Expression::expression_ptr ParseDefinedName(std::string const& r1c1, bool& parsed);
    // A cell's ss:Formula text (R1C1 notation, "=" first) as the cell's content, an array
    // formula's top-left cell when array.
    Expression::expression_ptr ParseCellFormula(Kernel::Cell& cell, std::string const& r1c1,
                                                bool array);
    // Tells the references of the cell's content, once it holds it, that the cell reads them.
    static void OwnReferences(Kernel::Cell& cell);
    // An array formula over the cells of the rectangle, each at its place plus the
    // offset, its text that of the given cell; cells that hold a formula keep it.
    void LoadArrayFormula(Kernel::Worksheet& sheet, Expression::rectangle const& cells,
                          std::string const& r1c1, unsigned column_offset, unsigned row_offset,
                          Kernel::Cell& written_at);
    // A filled block (one worksheet, at least two cells, `first` its first) with one
    // ss:Formula text: the number of its shared formula, whose members are then loaded
    // one by one in any order; no_share where the text cannot be shared.
    static constexpr std::size_t no_share = std::size_t(-1);
    std::size_t PrepareSharedFormula(Kernel::Cell& first, Expression::rectangle const& block,
                                     std::string const& r1c1);
    // A member of a prepared block takes its shared formula (once).
    void LoadSharedMember(std::size_t shared, Kernel::Cell& cell) const;
    // Makes room ready for n members' adapters while the read goes on.
    static void PrepareMembers(std::size_t n);

private:
    std::unique_ptr<FormulaParser::FormulaParser> parser_;
    std::vector<FormulaParser::SharedLoad> shared_;
};

} // namespace Orvex::Spreadsheet::XMLReader
