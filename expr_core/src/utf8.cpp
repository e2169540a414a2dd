/*
 * Moves text between UTF-8 bytes, code points and UTF-16 units. Counting, offsets and checking
 * walk a string by the length decode_utf8 reports, which is at least one even for a bad byte, so
 * those loops end. In the other direction utf16_pairing joins surrogate halves and hands code
 * points to append_utf8.
 */
#include <orvex/expression/utf8.hpp>

namespace Orvex::Spreadsheet::Expression {

std::size_t code_points(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t at = 0; at < text.size(); at += decode_utf8(text, at).length)
        ++n;
    return n;
}

// An n beyond the last code point gives text.size().
std::size_t code_point_offset(std::string_view text, std::size_t n) {
    std::size_t at = 0;
    while (n > 0 && at < text.size()) {
        at += decode_utf8(text, at).length;
        --n;
    }
    return at;
}

bool well_formed_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        utf8_char const c = decode_utf8(text, at);
        if (!c.valid) return false;
        at += c.length;
    }
    return true;
}

utf8_char decode_utf8(std::string_view text, std::size_t at) {
    auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    // There is no bounds check here, so at must be less than text.size().
    unsigned char const lead = byte(0);
    if (lead < 0x80) return {lead, 1, true};
    std::size_t length = 0;
    char32_t code = 0, least = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, code = lead & 0x1F, least = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, code = lead & 0x0F, least = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, code = lead & 0x07, least = 0x10000;
    // Length one makes a caller resume at the next byte, so good text after a broken sequence is
    // still found.
    utf8_char const invalid{0xFFFD, 1, false};
    if (length == 0 || text.size() - at < length) return invalid;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return invalid;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // least turns away overlong forms: E0 80 80 has the right shape but decodes to 0, below 0x800.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return invalid;
    return {code, length, true};
}

// high_ keeps a high surrogate until the next unit, possibly in a later call. D83D then DE00 gives
// 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
void utf16_pairing::append(std::string& text, char16_t unit) {
    if (high_ != 0) {
        if (is_low_surrogate(unit)) {
            append_utf8(text, 0x10000 + ((char32_t(high_) - 0xD800) << 10) + (unit - 0xDC00));
            high_ = 0;
            return;
        }
        append_utf8(text, 0xFFFD);
        high_ = 0;
    }
    if (is_high_surrogate(unit))
        high_ = unit;
    else
        append_utf8(text, unit); // a lone low surrogate becomes U+FFFD there
}

// Needed after the last unit, or a high surrogate still waiting would be lost.
void utf16_pairing::finish(std::string& text) {
    if (high_ != 0) append_utf8(text, 0xFFFD);
    high_ = 0;
}

void append_utf8(std::string& text, char32_t code) {
    if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) code = 0xFFFD;
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace Orvex::Spreadsheet::Expression
