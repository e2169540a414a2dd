#include <orvex/format/xml_text.hpp>

#include <cstddef>
#include <ostream>

namespace Orvex::Spreadsheet::Format {

namespace {

char const* const replacement_character = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence that starts the text (0 when there is
// none), and its code point.
std::size_t Utf8Sequence(unsigned char const* p, std::size_t left, char32_t& code) {
    unsigned char const lead = p[0];
    std::size_t length = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, code = lead & 0x1F, least = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, code = lead & 0x0F, least = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, code = lead & 0x07, least = 0x10000;
    else
        return 0;
    if (left < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// Bytes written as they are: printable ASCII other than & < > ".
bool Plain(unsigned char b) {
    return b >= 0x20 && b < 0x80 && b != '&' && b != '<' && b != '>' && b != '"';
}

} // namespace

void AppendEscapedXML(std::string& escaped, std::string_view text) {
    auto const* const bytes = reinterpret_cast<unsigned char const*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t run = i;
        while (run < text.size() && Plain(bytes[run]))
            ++run;
        escaped.append(text.data() + i, run - i);
        i = run;
        if (i == text.size()) break;
        unsigned char const b = bytes[i];
        if (b < 0x80) {
            switch (b) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\n':
                escaped += "&#10;";
                break;
            case '\r':
                escaped += "&#13;";
                break;
            case '\t':
                escaped += "&#9;";
                break;
            default:
                break; // other controls are no XML
            }
            ++i;
            continue;
        }
        char32_t code = 0;
        std::size_t const length = Utf8Sequence(bytes + i, text.size() - i, code);
        if (length == 0) {
            escaped += replacement_character;
            ++i;
            continue;
        }
        if (code != 0xFFFE && code != 0xFFFF) escaped.append(text.data() + i, length);
        i += length;
    }
}

std::string EscapeXML(std::string const& text) {
    std::string escaped;
    escaped.reserve(text.size());
    AppendEscapedXML(escaped, text);
    return escaped;
}

void WriteXMLAttribute(std::ostream& out, char const* name, std::string const& text) {
    out << ' ' << name << "=\"" << EscapeXML(text) << '"';
}

} // namespace Orvex::Spreadsheet::Format
