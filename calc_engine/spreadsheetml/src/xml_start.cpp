/*
 * Tells from the first bytes of a document whether a character takes one byte or two and which of
 * the two is the low one, then reads and writes ASCII characters in that form.
 */
#include <orvex/spreadsheetml/xml_start.hpp>

namespace Orvex::Spreadsheet::XMLReader {

XmlStart::XmlStart(std::string_view first) {
    if (first.substr(0, 3) == "\xEF\xBB\xBF") {
        mark_ = 3;
    } else if (first.substr(0, 2) == "\xFF\xFE" || first.substr(0, 2) == "\xFE\xFF") {
        // FF FE puts the low byte first, so low_ is 0; FE FF gives 1.
        mark_ = 2, width_ = 2, low_ = first[0] == '\xFF' ? 0 : 1;
    } else if (first.size() >= 2 && (first[0] == '\0') != (first[1] == '\0')) {
        // Exactly one of the first two bytes is zero: 3C 00 gives low_ 0, and 00 3C gives 1.
        width_ = 2, low_ = first[0] == '\0' ? 1 : 0;
    }
}

char XmlStart::Ascii(std::string_view bytes, std::size_t at) const {
    if (at + width_ > bytes.size() || (width_ == 2 && bytes[at + 1 - low_] != '\0')) return '\0';
    char const c = bytes[at + low_];
    return static_cast<unsigned char>(c) < 0x80 ? c : '\0';
}

std::size_t XmlStart::AfterBlanks(std::string_view bytes, std::size_t at) const {
    while (Blank(Ascii(bytes, at)))
        at += width_;
    return at;
}

void XmlStart::Unit(char c, char* out) const {
    out[0] = out[width_ - 1] = '\0';
    out[low_] = c;
}

} // namespace Orvex::Spreadsheet::XMLReader
