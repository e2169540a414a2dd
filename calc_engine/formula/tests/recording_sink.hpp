// A workbook sink that keeps what a reader reports, one line per call, in order, so that a
// reader's test can check its reports without a kernel. Cells are named by their sheet and
// A1 place ("S!B2"), styles by the file's ID or "format:" and their code, a style's properties
// by their group and the values set ("  font Bold=1 Size=12"), values by their type and text.
#pragma once

#include <orvex/conventions/text_match.hpp>
#include <orvex/expression/expression.hpp>
#include <orvex/expression/reference_grammar.hpp>
#include <orvex/import/workbook_sink.hpp>
#include <orvex/spreadsheetml_writer/style_writer.hpp>

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace loader_testing {

// Keeps sheets, styles and cells as text in three vectors and gives out each entry's position as
// its handle; nothing is ever removed, so a handle stays good for the sink's life. A later call
// carrying a handle is logged under the text found there, and a sheet, style or cell handle that
// was never given out throws std::out_of_range. Looking up or making a style or cell logs nothing,
// while making a sheet does. Groups have only a counter.
class RecordingSink final : public Orvex::Spreadsheet::Import::WorkbookSink {
public:
    using SheetId = Orvex::Spreadsheet::Import::SheetId;
    using CellId = Orvex::Spreadsheet::Import::CellId;
    using StyleId = Orvex::Spreadsheet::Import::StyleId;
    using GroupId = Orvex::Spreadsheet::Import::GroupId;
    using rectangle = Orvex::Spreadsheet::Expression::rectangle;

    // The flag is only what LoadsFormulas answers; Formula and the array and group calls are
    // logged whatever it says.
    explicit RecordingSink(bool loadFormulas = true) : loadFormulas_(loadFormulas) {}

    // Every call so far, one line each.
    std::vector<std::string> log;
    // Whether ArrayFormula takes the formulas it is given.
    bool takesArrays = true;

    bool LoadsFormulas() const override { return loadFormulas_; }

    bool HasSheet(std::string const& name) const override { return Find(name) != none; }
    // Asking for "S" and then "s" gives one handle and one "sheet S" line, since Find ignores
    // case.
    SheetId Sheet(std::string const& name) override {
        if (SheetId const found = Find(name); found != none) return found;
        return Made(name);
    }
    // A taken name, in whatever case, gives nullopt and leaves the log as it was.
    std::optional<SheetId> NewSheet(std::string const& name) override {
        if (Find(name) != none) return std::nullopt;
        return Made(name);
    }
    void SheetStyle(std::string const& name, StyleId style) override {
        log.push_back("sheet style '" + name + "' " + styles_.at(style));
    }

    // An ID gets its handle at first mention, so a cell may use a style before DefineStyle
    // describes it, or without that.
    StyleId FileStyle(std::string const& id) override { return StyleOf(id); }
    void DefineStyle(std::string const& id, std::string const& name,
                     std::string const& parent) override {
        log.push_back("style " + id + " '" + name + "' parent '" + parent + "'");
    }
    // The line names no style, so only its place in the log ties it to a style. The same holds for
    // the other property records below.
    void StyleAlignment(Orvex::Spreadsheet::Format::Alignment const& record) override {
        Properties("alignment", record);
    }
    void StyleBorder(Orvex::Spreadsheet::Format::Border const& record) override {
        Properties("border", record);
    }
    void StyleFont(Orvex::Spreadsheet::Format::Font const& record) override {
        Properties("font", record);
    }
    void StyleInterior(Orvex::Spreadsheet::Format::Interior const& record) override {
        Properties("interior", record);
    }
    void StyleNumberFormat(Orvex::Spreadsheet::Format::NumberFormat const& record) override {
        Properties("number format", record);
    }
    void StyleProtection(Orvex::Spreadsheet::Format::Protection const& record) override {
        Properties("protection", record);
    }
    void DefaultStyle() override { log.push_back("default style"); }
    // The prefix keeps number format codes apart from file IDs in the one list: code "0" becomes
    // "format:0", not the style whose ID is "0".
    StyleId NumberFormatStyle(std::string const& code) override {
        return StyleOf("format:" + code);
    }

    // Column and row count from 0, so (1, 1) on sheet S is "S!B2". Each call adds an entry, so
    // asking twice for one place gives two handles with the same text.
    CellId Cell(SheetId sheet, unsigned column, unsigned row) override {
        if (column >= Orvex::Spreadsheet::Expression::max_columns ||
            row >= Orvex::Spreadsheet::Expression::max_rows)
            throw std::out_of_range("RecordingSink: a cell off the grid");
        cells_.push_back(sheets_.at(sheet) + "!" +
                         Orvex::Spreadsheet::Expression::a1_text(column, row));
        return CellId(cells_.size() - 1);
    }
    // The value must not be null, as its type is read unchecked. An expression that is not of
    // class value is logged with "?" for its text.
    void Value(CellId cell, Orvex::Spreadsheet::Expression::expression_ptr value) override {
        auto const* v = dynamic_cast<Orvex::Spreadsheet::Expression::value const*>(value.get());
        log.push_back(Place(cell) + " " + value->type() + " " + (v ? v->std_string() : "?"));
    }
    void CellStyle(CellId cell, StyleId style) override {
        log.push_back(Place(cell) + " style " + styles_.at(style));
    }

    void Formula(CellId cell, std::string& text) override {
        log.push_back(Place(cell) + " formula " + text);
    }
    // The call is logged before the answer, so a test also sees the arrays that were offered and
    // refused.
    bool ArrayFormula(CellId cell, std::string& text, std::string& range) override {
        log.push_back(Place(cell) + " array " + range + " " + text);
        return takesArrays;
    }
    bool ArrayFormula(CellId cell, rectangle const& area, std::string text) override {
        log.push_back(Place(cell) + " array " + Area(area) + " " + text);
        return takesArrays;
    }
    // The first group is logged as "group 0" and returned as 0; the counter moves on only after
    // the line is written.
    GroupId AddGroup(SheetId sheet, rectangle const& area, std::string text) override {
        log.push_back("group " + std::to_string(groups_) + " " + sheets_.at(sheet) + "!" +
                      Area(area) + " " + text);
        return groups_++;
    }
    void GroupMember(CellId cell, GroupId group) override {
        log.push_back(Place(cell) + " member " + std::to_string(group));
    }
    void Name(std::string const& name, std::string const& refersTo,
              std::optional<SheetId> sheet) override {
        log.push_back("name " + (sheet ? sheets_.at(*sheet) + "!" : std::string()) + name + " " +
                      refersTo);
    }

    void Report(CellId cell, std::string const& message) override {
        log.push_back(Place(cell) + ": " + message);
    }
    void Report(std::string const& message) override { log.push_back(message); }

    void Finish() override { log.push_back("finish"); }

private:
    static constexpr SheetId none = ~SheetId(0);

    // Both names are folded, so the match ignores case.
    SheetId Find(std::string const& name) const {
        for (SheetId i = 0; i < sheets_.size(); ++i)
            if (Orvex::Spreadsheet::Expression::fold_case(sheets_[i]) ==
                Orvex::Spreadsheet::Expression::fold_case(name))
                return i;
        return none;
    }
    // Does not look for a duplicate; callers run Find first.
    SheetId Made(std::string const& name) {
        log.push_back("sheet " + name);
        sheets_.push_back(name);
        return SheetId(sheets_.size() - 1);
    }
    // Compares exactly, unlike Find: "s21" and "S21" are two styles.
    StyleId StyleOf(std::string const& key) {
        for (StyleId i = 0; i < styles_.size(); ++i)
            if (styles_[i] == key) return i;
        styles_.push_back(key);
        return StyleId(styles_.size() - 1);
    }
    // The reference points into cells_ and may dangle after the next Cell call, so use it at once.
    std::string const& Place(CellId cell) const {
        return cells_.at(static_cast<std::size_t>(cell));
    }
    static std::string Area(rectangle const& area) {
        return Orvex::Spreadsheet::Expression::a1_text(area);
    }
    // The values a record holds, as the writer names them (` ss:Bold="1"` as ` Bold=1`).
    template <class Record>
    void Properties(char const* group, Record const& record) {
        std::string xml;
        Orvex::Spreadsheet::SpreadsheetML::AppendRecord(xml, record);
        std::string line = std::string("  ") + group;
        // Starts at the first blank after the tag opens, which skips any indentation before it.
        // With no text at all, both searches give npos and the line holds the group alone.
        std::size_t at = xml.find(' ', xml.find('<'));
        while (at != std::string::npos && xml.compare(at, 4, " ss:") == 0) {
            // For ` ss:Bold="1"` at 0, equals is 8 and close is 11, so the name is the 4
            // characters from 4 and the value the 1 character from 10. The value stays as the XML
            // spells it, entities included.
            std::size_t const equals = xml.find("=\"", at);
            std::size_t const close = xml.find('"', equals + 2);
            line += " " + xml.substr(at + 4, equals - at - 4) + "=" +
                    xml.substr(equals + 2, close - equals - 2);
            at = close + 1;
        }
        log.push_back(line);
    }

    bool loadFormulas_;
    std::vector<std::string> sheets_;
    std::vector<std::string> styles_;
    std::vector<std::string> cells_; // by handle
    GroupId groups_ = 0;
};

} // namespace loader_testing
