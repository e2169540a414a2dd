// The loader's styles: handles for the file's style IDs and for styles that set a number
// format alone (made once per format code); a cell's style applied by name when it has one,
// or once the reader has defined them all when it is not yet defined.
#pragma once

#include <orvex/import/workbook_sink.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace Orvex::Spreadsheet::Kernel {
class Cell;
} // namespace Orvex::Spreadsheet::Kernel

namespace Orvex::Spreadsheet::Import {

class StyleBinder {
public:
    // Where what is not applied is reported.
    using Report = std::function<void(std::string const&)>;

    StyleBinder(Format::Styles& styles, Report report)
        : styles_(styles), report_(std::move(report)) {}

    // The handle of a style ID, defined or not.
    StyleId Handle(std::string const& id);
    // The ID of a handle.
    std::string const& ID(StyleId style) const { return ids_.at(style); }
    void Define(std::string const& id, std::string const& name, std::string const& parent);
    // A group of the properties of the style defined last. A number format longer than
    // longest_format_code is not applied: the style keeps what it had (General), and the
    // report names the style.
    void Properties(Format::Alignment const& alignment);
    void Properties(Format::Border const& border);
    void Properties(Format::Font const& font);
    void Properties(Format::Interior const& interior);
    void Properties(Format::NumberFormat const& format);
    void Properties(Format::Protection const& protection);
    void DefineDefault();
    // A code longer than longest_format_code is reported and gives the style of General.
    StyleId NumberFormatStyle(std::string const& code);
    // The cell's style; one not yet defined waits for Finish.
    void Apply(Kernel::Cell& cell, StyleId style);
    // The styles that waited applied; std::logic_error for one the reader never defined.
    void Finish();

private:
    struct PendingStyle {
        Kernel::Cell* cell;
        StyleId style;
    };

    Format::Styles& styles_;
    Report report_;
    std::vector<std::string> ids_;                     // by handle
    std::vector<bool> formatOnly_;                     // by handle: made by NumberFormatStyle
    std::unordered_map<std::string, StyleId> handles_; // by ID
    std::map<std::string, StyleId> formatCodes_;       // by code
    Format::Style* defined_ = nullptr;                 // last
    // The last style applied is looked up once for the cells that follow with it.
    bool known_ = false; // `knownStyle_` is defined, named knownName_
    StyleId knownStyle_ = 0;
    std::string knownName_;
    std::vector<PendingStyle> pending_;
};

} // namespace Orvex::Spreadsheet::Import
