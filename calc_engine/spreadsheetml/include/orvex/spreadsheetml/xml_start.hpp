// The first bytes of an XML document up to its first markup, a byte-order mark and blanks,
// as every look at them reads them.
#pragma once

#include <cstddef>
#include <string_view>

namespace Orvex::Spreadsheet::XMLReader {

// How a document's first bytes carry ASCII: one byte a character (UTF-8 and the single-byte
// encodings) or UTF-16 of either order, with or without a byte-order mark.
class XmlStart {
public:
    // From the document's first bytes: three tell the mark and the width.
    explicit XmlStart(std::string_view first);

    // The bytes of the byte-order mark; 0 for none.
    std::size_t Mark() const { return mark_; }
    // The bytes of a code unit: 1 or 2.
    std::size_t Width() const { return width_; }
    // Whether a unit of two bytes has its high byte first.
    bool BigEndian() const { return width_ == 2 && low_ == 1; }
    // The ASCII character of the unit at `at`; '\0' for any other, or for a unit cut off.
    char Ascii(std::string_view bytes, std::size_t at) const;
    // Where the run of blanks from `at` ends: the first unit that is none, or the end (which
    // may cut a unit).
    std::size_t AfterBlanks(std::string_view bytes, std::size_t at) const;
    // The unit of an ASCII character, into Width() bytes at out.
    void Unit(char c, char* out) const;

    // The blanks XML allows between markup.
    static bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

private:
    std::size_t mark_ = 0;
    std::size_t width_ = 1;
    std::size_t low_ = 0; // the byte of a unit that holds its ASCII character
};

} // namespace Orvex::Spreadsheet::XMLReader
