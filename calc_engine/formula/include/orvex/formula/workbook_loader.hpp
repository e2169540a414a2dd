// The loading plan that every workbook reader writes through: worksheets, cell values and
// styles as the file streams past; formulas by their R1C1 text, array formulas over their
// rectangles, formula groups and defined names kept until every sheet exists, then
// parsed, filled blocks found and shared, and loaded without notifying anything.
#pragma once

#include <orvex/expression/expr_core.hpp>
#include <orvex/kernel/workbook.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace Orvex::Spreadsheet::Import {

// One loader serves one read into one kernel workbook. Worksheets are handed out by name;
// cells by worksheet and 0-based grid position (std::out_of_range off the grid).
class WorkbookLoader {
public:
    // Without loadFormulas the reader stores formula cells' cached values and no names.
    WorkbookLoader(Kernel::Workbook& workbook, bool loadFormulas);
    WorkbookLoader(WorkbookLoader const&) = delete;
    WorkbookLoader& operator=(WorkbookLoader const&) = delete;
    ~WorkbookLoader();

    bool LoadsFormulas() const { return loadFormulas_; }
    Kernel::Workbook& GetWorkbook() const { return book_; }

    // ---- sheets -----------------------------------------------------------------------

    // Whether a worksheet of that name (ignoring case) was made.
    bool HasSheet(std::string const& name) const;
    // The worksheet of that name (ignoring case), appended to the workbook when new.
    Kernel::Worksheet& Sheet(std::string const& name);
    // A new worksheet of that name appended to the workbook; null when one of that name
    // (ignoring case) was made. The name is lower-cased once, whatever its length.
    Kernel::Worksheet* NewSheet(std::string name);
    // The style of a worksheet's table, given before or after the worksheet is made.
    void SheetStyle(std::string const& name, std::string const& id);

    // ---- cells ------------------------------------------------------------------------

    Kernel::Cell& Cell(Kernel::Worksheet& sheet, unsigned column, unsigned row) {
        return *sheet.GetCell(column, row);
    }
    void Value(Kernel::Cell& cell, Expression::expression_ptr value) {
        cell.LoadValue(std::move(value));
    }
    // The cell's style by ID; one not yet defined is applied once the styles are all read.
    void Style(Kernel::Cell& cell, std::string& id);
    // A style that sets a number format alone (by its code, "0.00%", "d-mmm-yy"), made the
    // first time its code comes, based on the "Normal" style when there is one; its number,
    // for NumberFormat. For a file that keeps number formats apart from styles of its own.
    std::uint32_t NumberFormatStyle(std::string const& code);
    // The cell shows with the style of that number.
    void NumberFormat(Kernel::Cell& cell, std::uint32_t style);
    // The styles that the reader defines; after it defines one, StylesChanged.
    Format::Styles& Styles() const { return *styles_; }
    void StylesChanged();

    // ---- formulas (only while loading formulas) ---------------------------------------

    // A formula of the cell, its R1C1 text "=" first. The text's storage may be taken.
    // Cells of one column in consecutive rows, and neighbours in one row, with one text are
    // found and loaded as formula groups.
    void Formula(Kernel::Cell& cell, std::string& text);
    // An array formula written at the cell over the rectangle of an R1C1 range text seen
    // from it ("RC:R[1]C[2]", "R1C1:R2C3"); a range that leaves the cell out names where a
    // cell cut from its array formula counts its offset from. An unreadable range is the
    // cell alone. False, and nothing kept, where the rectangle is past the array limits:
    // the reader fails the open with its own message.
    [[nodiscard]] bool ArrayFormula(Kernel::Cell& cell, std::string& text, std::string& range);
    // The same over a rectangle that holds the cell.
    [[nodiscard]] bool ArrayFormula(Kernel::Cell& cell, Expression::rectangle const& area,
                                    std::string text);
    // A formula group over the rectangle of the worksheet: one R1C1 text for every member
    // (seen from each member, its relative parts the same). Its number, for its members.
    std::uint32_t AddGroup(Kernel::Worksheet& sheet, Expression::rectangle const& area,
                           std::string text);
    // A member of a formula group: it computes the block's formula at its own place (where
    // the text cannot be shared, a formula of its own of that text).
    void GroupMember(Kernel::Cell& cell, std::uint32_t group);

    // A defined name and its R1C1 text, the workbook's or (`sheet`) a worksheet's own; a
    // later one of the same name and place (ignoring case) wins. A reference, a constant or
    // a formula; a text that cannot be parsed is kept and reads #NAME?.
    void Name(std::string const& name, std::string const& refersTo,
              Kernel::Worksheet* sheet = nullptr);

    // A diagnostic about the cell on the workbook's diagnostics stream, led by its place
    // ("Sheet1!B2: ").
    void Report(Kernel::Cell const& cell, std::string const& message) const;

    // After the read: styles applied, names and formulas made, the workbook's ranges
    // collect their cells. std::runtime_error "XMLReader: reference to unavailable style
    // ID in XML file".
    void Finish();

    // The most cells array formulas may cover: one of them, and all that one open places
    // together. They bound what a small hostile file can make the open build.
    struct ArrayLimits {
        std::int64_t perFormula = std::int64_t(1) << 20;
        std::int64_t perOpen = std::int64_t(1) << 22;
    };
    // The limits of the process, which each loader reads as it is made: a host or a harness
    // may change them between opens.
    static ArrayLimits GetArrayLimits();
    static void SetArrayLimits(ArrayLimits limits);

private:
    Kernel::Worksheet& MakeSheet(std::string name, std::string key);
    struct State;

    Kernel::Workbook& book_;
    Format::Styles* styles_;
    bool loadFormulas_;
    std::unique_ptr<State> state_;
};

} // namespace Orvex::Spreadsheet::Import
