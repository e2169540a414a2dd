#include <orvex/format/xml_text.hpp>

#include <orvex/conventions/text_match.hpp>

#include <cstddef>
#include <cstring>
#include <ostream>

namespace Orvex::Spreadsheet::Format {

namespace {

char const* const replacement_character = "\xEF\xBF\xBD";

// Bytes written as they are: printable ASCII other than & < > " and the underscore, which may
// begin what reads as an escape.
bool Plain(unsigned char b) {
    return b >= 0x20 && b < 0x80 && b != '&' && b != '<' && b != '>' && b != '"' && b != '_';
}

bool Hex(unsigned char b) {
    return (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'f');
}

int HexValue(unsigned char b) {
    return b <= '9' ? b - '0' : (b | 0x20) - 'a' + 10;
}

// A character XML 1.0 cannot carry: a control other than tab, line feed and carriage return,
// or U+FFFE, U+FFFF. (No text holds a surrogate: invalid UTF-8 is replaced.)
bool CannotCarry(char32_t code) {
    return (code < 0x20 && code != '\t' && code != '\n' && code != '\r') || code == 0xFFFE ||
           code == 0xFFFF;
}

// Whether the text at p holds such a character.
bool UnwritableAt(unsigned char const* p, std::size_t left) {
    if (left == 0) return false;
    if (p[0] < 0x20) return CannotCarry(p[0]);
    return left >= 3 && p[0] == 0xEF && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF);
}

// The code of "_x" and four hexadecimal digits at p: the shape of an escape, but its closing
// underscore. False where there is none.
bool EscapeCode(unsigned char const* p, std::size_t left, char32_t& code) {
    if (left < 6 || p[0] != '_' || p[1] != 'x') return false;
    code = 0;
    for (std::size_t i = 2; i < 6; ++i) {
        if (!Hex(p[i])) return false;
        code = (code << 4) | static_cast<char32_t>(HexValue(p[i]));
    }
    return true;
}

// The "_xHHHH_" escape of a character XML cannot carry at p, and its character. Any other
// such text is read as it stands, as other programs read it.
bool EscapeAt(unsigned char const* p, std::size_t left, char32_t& code) {
    return EscapeCode(p, left, code) && left >= 7 && p[6] == '_' && CannotCarry(code);
}

// Whether a literal underscore at p would be read as an escape once written: that of a
// character XML cannot carry, its closing underscore written or the first of the next
// character's escape; or "_x005F_" whose underscore begins the next character's escape.
bool ReadsAsEscape(unsigned char const* p, std::size_t left) {
    char32_t code = 0;
    if (!EscapeCode(p, left, code)) return false;
    if (CannotCarry(code)) return left >= 7 && (p[6] == '_' || UnwritableAt(p + 6, left - 6));
    return code == '_' && UnwritableAt(p + 6, left - 6);
}

void AppendOfficeEscape(std::string& escaped, char32_t code) {
    static char const digits[] = "0123456789ABCDEF";
    char text[7] = {'_',
                    'x',
                    digits[(code >> 12) & 0xF],
                    digits[(code >> 8) & 0xF],
                    digits[(code >> 4) & 0xF],
                    digits[code & 0xF],
                    '_'};
    escaped.append(text, sizeof text);
}

// The escape read back at p: a character XML cannot carry, or the underscore "_x005F_" stands
// for where its own closing underscore begins such an escape. False for any other text.
bool ReadBackAt(unsigned char const* p, std::size_t left, char32_t& code) {
    if (!EscapeCode(p, left, code) || left < 7 || p[6] != '_') return false;
    char32_t next = 0;
    return CannotCarry(code) || (code == '_' && EscapeAt(p + 6, left - 6, next));
}

} // namespace

void AppendEscapedXML(std::string& escaped, std::string_view text, Unwritable unwritable) {
    bool const keep = unwritable == Unwritable::escaped;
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
            case '_':
                if (keep && ReadsAsEscape(bytes + i, text.size() - i))
                    AppendOfficeEscape(escaped, '_');
                else
                    escaped += '_';
                break;
            default: // the other controls
                if (keep) AppendOfficeEscape(escaped, b);
                break;
            }
            ++i;
            continue;
        }
        Expression::utf8_char const c = Expression::decode_utf8(text, i);
        if (!c.valid)
            escaped += replacement_character;
        else if (c.code != 0xFFFE && c.code != 0xFFFF)
            escaped.append(text.data() + i, c.length);
        else if (keep)
            AppendOfficeEscape(escaped, c.code);
        i += c.length;
    }
}

std::string EscapeXML(std::string const& text, Unwritable unwritable) {
    std::string escaped;
    escaped.reserve(text.size());
    AppendEscapedXML(escaped, text, unwritable);
    return escaped;
}

void UnescapeOffice(std::string& text) {
    std::size_t read = text.find("_x");
    if (read == std::string::npos) return;
    // What is read back is never longer than its escape: the text shrinks behind the reading.
    char* const bytes = text.data();
    std::size_t const size = text.size();
    std::size_t write = read;
    std::string character;
    while (read < size) {
        std::size_t next = text.find('_', read);
        if (next == std::string::npos) next = size;
        if (write != read) std::memmove(bytes + write, bytes + read, next - read);
        write += next - read;
        read = next;
        if (read == size) break;
        char32_t code = 0;
        if (ReadBackAt(reinterpret_cast<unsigned char const*>(bytes + read), size - read, code)) {
            character.clear();
            Expression::append_utf8(character, code);
            std::memcpy(bytes + write, character.data(), character.size());
            write += character.size();
            read += 7;
        } else {
            bytes[write++] = bytes[read++];
        }
    }
    text.resize(write);
}

} // namespace Orvex::Spreadsheet::Format
