// What a workbook reader reports as the file streams past: worksheets, cells with their
// values, styles and number formats, formulas with their shared and array blocks, defined
// names. A reader talks only to this; the engine's loader is one sink, a test's record
// another. Sheets, cells, styles and formula groups are the sink's handles.
#pragma once

#include <orvex/expression/expression.hpp>
#include <orvex/expression/reference.hpp>
#include <orvex/format/style_data.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Orvex::Spreadsheet::Import {

// A worksheet the sink made.
using SheetId = std::uint32_t;
// A cell the sink handed out; its meaning is the sink's.
enum class CellId : std::uintptr_t {};
// A style of the workbook: one of the file's own, or one that sets a number format alone.
using StyleId = std::uint32_t;
// A formula group the reader gave.
using GroupId = std::uint32_t;

class WorkbookSink {
public:
    virtual ~WorkbookSink() = default;

    // Without formulas the reader gives formula cells' cached values and no names.
    virtual bool LoadsFormulas() const = 0;

    // The reader's name, given first: it leads what the sink says of the file as it loads it
    // (a cell whose own formula an array formula over it leaves out). With `formulaGaps` the
    // sink also says, as it parses the formulas, which functions the engine does not have
    // (once per name and file) and which references reach into another workbook (once per
    // worksheet); a reader whose formulas come decoded says those itself.
    virtual void Reading(std::string const& reader, bool formulaGaps) {
        static_cast<void>(reader);
        static_cast<void>(formulaGaps);
    }

    // ---- sheets -----------------------------------------------------------------------

    // Whether a worksheet of that name (ignoring case) was made.
    virtual bool HasSheet(std::string const& name) const = 0;
    // The worksheet of that name (ignoring case), appended to the workbook when new.
    virtual SheetId Sheet(std::string const& name) = 0;
    // A new worksheet of that name appended to the workbook; none when one of that name
    // (ignoring case) was made.
    virtual std::optional<SheetId> NewSheet(std::string const& name) = 0;
    // The style of a worksheet's table, given before or after the worksheet is made.
    virtual void SheetStyle(std::string const& name, StyleId style) = 0;

    // ---- styles -----------------------------------------------------------------------

    // A style by the file's own ID, defined before or after (by the end of the read).
    virtual StyleId FileStyle(std::string const& id) = 0;
    // Defines a style of the file: its name (may be empty) and parent's ID (may be empty).
    // The properties that follow are its.
    virtual void DefineStyle(std::string const& id, std::string const& name,
                             std::string const& parent) = 0;
    // The properties of the style defined last, a group at a time, as typed records (no
    // owner); each replaces what the style had of its group, a border what it had at the
    // border's position. None come before the first style.
    virtual void StyleAlignment(Format::Alignment const& alignment) = 0;
    virtual void StyleBorder(Format::Border const& border) = 0;
    virtual void StyleFont(Format::Font const& font) = 0;
    virtual void StyleInterior(Format::Interior const& interior) = 0;
    // A code longer than longest_format_code is not applied: the sink reports it, naming
    // the style, which keeps what it had.
    virtual void StyleNumberFormat(Format::NumberFormat const& format) = 0;
    virtual void StyleProtection(Format::Protection const& protection) = 0;
    // The style every cell shows with when it has none of its own ("Default", named
    // "Normal"), where the workbook has none yet.
    virtual void DefaultStyle() = 0;
    // A style that sets a number format alone (by its code, "0.00%", "d-mmm-yy"), made the
    // first time its code comes, based on the "Normal" style when there is one. For a file
    // that keeps number formats apart from styles of its own.
    virtual StyleId NumberFormatStyle(std::string const& code) = 0;

    // ---- cells ------------------------------------------------------------------------

    // The cell at a 0-based grid position of the worksheet; std::out_of_range off the grid.
    virtual CellId Cell(SheetId sheet, unsigned column, unsigned row) = 0;
    virtual void Value(CellId cell, Expression::expression_ptr value) = 0;
    virtual void CellStyle(CellId cell, StyleId style) = 0;

    // ---- formulas (only while loading formulas) ---------------------------------------

    // A formula of the cell, its R1C1 text "=" first. The text's storage may be taken.
    // Cells of one column in consecutive rows, and neighbours in one row, with one text are
    // found and loaded as formula groups.
    virtual void Formula(CellId cell, std::string& text) = 0;
    // An array formula written at the cell over the rectangle of an R1C1 range text seen
    // from it ("RC:R[1]C[2]", "R1C1:R2C3"); a range that leaves the cell out names where a
    // cell cut from its array formula counts its offset from. An unreadable range is the
    // cell alone. False, and nothing kept, where the rectangle is past the array limits:
    // the reader fails the open with its own message.
    [[nodiscard]] virtual bool ArrayFormula(CellId cell, std::string& text, std::string& range) = 0;
    // The same over a rectangle that holds the cell.
    [[nodiscard]] virtual bool ArrayFormula(CellId cell, Expression::rectangle const& area,
                                            std::string text) = 0;
    // A formula group over the rectangle of the worksheet: one R1C1 text for every member
    // (seen from each member, its relative parts the same).
    virtual GroupId AddGroup(SheetId sheet, Expression::rectangle const& area,
                             std::string text) = 0;
    // A member of a formula group: it computes the block's formula at its own place (where
    // the text cannot be shared, a formula of its own of that text).
    virtual void GroupMember(CellId cell, GroupId group) = 0;

    // A defined name and its R1C1 text, the workbook's or (`sheet`) a worksheet's own; a
    // later one of the same name and place (ignoring case) wins. A reference, a constant or
    // a formula; a text that cannot be parsed is kept and reads #NAME?.
    virtual void Name(std::string const& name, std::string const& refersTo,
                      std::optional<SheetId> sheet) = 0;

    // ---- diagnostics ------------------------------------------------------------------

    // A diagnostic about the cell, led by its place ("Sheet1!B2: ").
    virtual void Report(CellId cell, std::string const& message) = 0;
    // A diagnostic as it stands ("S!R1C301: ...").
    virtual void Report(std::string const& message) = 0;

    // After the read, every style a cell names defined: styles applied, names and formulas
    // made.
    virtual void Finish() = 0;
};

} // namespace Orvex::Spreadsheet::Import
