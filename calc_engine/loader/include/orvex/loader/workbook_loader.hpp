// The loading plan that every workbook reader writes through, as the engine's sink: worksheets,
// cell values and styles into the kernel workbook as the file streams past; formulas by their
// R1C1 text, array formulas over their rectangles, formula groups and defined names kept until
// every sheet exists, then parsed, filled blocks found and shared, and loaded without notifying
// anything.
#pragma once

#include <orvex/expression/expr_core.hpp>
#include <orvex/import/workbook_sink.hpp>
#include <orvex/kernel/workbook.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Orvex::Spreadsheet::Import {

// One loader serves one read into one kernel workbook.
class WorkbookLoader final : public WorkbookSink {
public:
    // Without loadFormulas the reader stores formula cells' cached values and no names.
    WorkbookLoader(Kernel::Workbook& workbook, bool loadFormulas);
    WorkbookLoader(WorkbookLoader const&) = delete;
    WorkbookLoader& operator=(WorkbookLoader const&) = delete;
    ~WorkbookLoader() override;

    bool LoadsFormulas() const override { return loadFormulas_; }
    void Reading(std::string const& reader, bool formulaGaps) override;

    bool HasSheet(std::string const& name) const override;
    SheetId Sheet(std::string const& name) override;
    std::optional<SheetId> NewSheet(std::string const& name) override;
    void SheetStyle(std::string const& name, StyleId style) override;

    StyleId FileStyle(std::string const& id) override;
    void DefineStyle(std::string const& id, std::string const& name,
                     std::string const& parent) override;
    void StyleAlignment(Format::Alignment const& alignment) override;
    void StyleBorder(Format::Border const& border) override;
    void StyleFont(Format::Font const& font) override;
    void StyleInterior(Format::Interior const& interior) override;
    void StyleNumberFormat(Format::NumberFormat const& format) override;
    void StyleProtection(Format::Protection const& protection) override;
    void DefaultStyle() override;
    StyleId NumberFormatStyle(std::string const& code) override;

    CellId Cell(SheetId sheet, unsigned column, unsigned row) override {
        return CellId(reinterpret_cast<std::uintptr_t>(sheets_.at(sheet)->GetCell(column, row)));
    }
    void Value(CellId cell, Expression::expression_ptr value) override;
    void CellStyle(CellId cell, StyleId style) override;

    void Formula(CellId cell, std::string& text) override;
    [[nodiscard]] bool ArrayFormula(CellId cell, std::string& text, std::string& range) override;
    [[nodiscard]] bool ArrayFormula(CellId cell, Expression::rectangle const& area,
                                    std::string text) override;
    GroupId AddGroup(SheetId sheet, Expression::rectangle const& area, std::string text) override;
    void GroupMember(CellId cell, GroupId group) override;
    void Name(std::string const& name, std::string const& refersTo,
              std::optional<SheetId> sheet) override;

    // On the workbook's diagnostics stream, each followed by a blank line.
    void Report(CellId cell, std::string const& message) override;
    void Report(std::string const& message) override;

    // Also: the workbook's ranges collect their cells.
    void Finish() override;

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
    // The kernel's worksheet and cell of the loader's handles.
    Kernel::Worksheet& Worksheet(SheetId sheet) const { return *sheets_.at(sheet); }
    static Kernel::Cell& KernelCell(CellId cell) {
        return *reinterpret_cast<Kernel::Cell*>(static_cast<std::uintptr_t>(cell));
    }
    SheetId MakeSheet(std::string const& name, std::string key);
    struct State;

    Kernel::Workbook& book_;
    bool loadFormulas_;
    std::vector<Kernel::Worksheet*> sheets_; // by id
    std::unique_ptr<State> state_;
};

} // namespace Orvex::Spreadsheet::Import
