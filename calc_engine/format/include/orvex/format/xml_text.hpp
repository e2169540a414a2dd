// Text made fit for XML (attributes and elements alike), and the reading back of the Office
// escapes that carry what XML cannot.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace Orvex::Spreadsheet::Format {

// What becomes of the characters XML 1.0 cannot carry (the controls but tab, line feed and
// carriage return; U+FFFE and U+FFFF).
enum class Unwritable : unsigned char {
    // Kept as the Office formats keep them: "_xHHHH_" for the character, and "_x005F_" for the
    // underscore of a literal text that would read as such an escape. Any other text is
    // written as it stands, "_x0041_" too.
    escaped,
    // Left out.
    dropped,
};

// The text fit for an XML attribute or element: invalid UTF-8 replaced by U+FFFD, & < > "
// line feed, carriage return and tab written as references.
std::string EscapeXML(std::string const& text, Unwritable unwritable = Unwritable::escaped);
// The same, appended to out.
void AppendEscapedXML(std::string& out, std::string_view text,
                      Unwritable unwritable = Unwritable::escaped);

// The text with the escapes of characters XML cannot carry read back, in place (UTF-8), and
// "_x005F_" as an underscore where its closing underscore begins such an escape. Any other
// "_xHHHH_" stays as it is written, as other programs read it.
void UnescapeOffice(std::string& text);

} // namespace Orvex::Spreadsheet::Format
