// The loader's styles of cells: a style by the ID its file gives, applied by name when it has
// one; a style that sets a number format alone, made once per format code; a style not yet
// defined, applied once the reader has defined them all.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Orvex::Spreadsheet::Format {
class Styles;
} // namespace Orvex::Spreadsheet::Format

namespace Orvex::Spreadsheet::Kernel {
class Cell;
} // namespace Orvex::Spreadsheet::Kernel

namespace Orvex::Spreadsheet::Import {

class StyleBinder {
public:
    explicit StyleBinder(Format::Styles& styles) : styles_(styles) {}

    // The cell's style by ID; one not yet defined waits for Finish. `id`'s storage may be taken.
    void Style(Kernel::Cell& cell, std::string& id);
    // The number of the style of that format code alone, made the first time the code comes.
    std::uint32_t NumberFormatStyle(std::string const& code);
    void NumberFormat(Kernel::Cell& cell, std::uint32_t style);
    // After the reader defines a style.
    void Changed() { known_ = false; }
    // The styles that waited applied. std::runtime_error "XMLReader: reference to unavailable
    // style ID in XML file".
    void Finish();

private:
    struct PendingStyle {
        Kernel::Cell* cell;
        std::string id;
    };

    Format::Styles& styles_;
    // The last style applied is looked up once for the cells that follow with it.
    bool known_ = false; // knownID_ is a style's, named knownName_
    std::string knownID_, knownName_;
    std::vector<PendingStyle> pending_;
    std::vector<std::string> formatStyles_;            // IDs by number
    std::map<std::string, std::uint32_t> formatCodes_; // numbers by code
};

} // namespace Orvex::Spreadsheet::Import
