#include <orvex/biff/text.hpp>

#include "bytes.hpp"

#include <cstdint>
#include <cstring>

namespace Orvex::Spreadsheet::BiffReader {

void AppendUtf8(std::string& text, char32_t code) {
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

namespace {

// Where the run of ASCII bytes that starts at `at` ends: eight bytes are looked at together
// while they are all ASCII.
std::size_t AsciiEnd(unsigned char const* bytes, std::size_t at, std::size_t count) {
    for (; count - at >= 8; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at, sizeof word);
        if (word & 0x8080808080808080u) break;
    }
    while (at < count && bytes[at] < 0x80)
        ++at;
    return at;
}

} // namespace

void AppendLatin1(std::string& text, unsigned char const* bytes, std::size_t count) {
    // Runs of ASCII go in whole.
    for (std::size_t i = 0; i < count;) {
        std::size_t const end = AsciiEnd(bytes, i, count);
        text.append(reinterpret_cast<char const*>(bytes + i), end - i);
        for (i = end; i < count && bytes[i] >= 0x80; ++i) {
            text += static_cast<char>(0xC0 | (bytes[i] >> 6));
            text += static_cast<char>(0x80 | (bytes[i] & 0x3F));
        }
    }
}

void Utf16Appender::Append(unsigned char const* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint16_t const unit = Le16(bytes + 2 * i);
        if (unit < 0x80 && high_ == 0)
            text_ += static_cast<char>(unit);
        else
            Append(unit);
    }
}

void Utf16Appender::Append(std::uint16_t unit) {
    bool const high = unit >= 0xD800 && unit <= 0xDBFF;
    bool const low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high_ != 0) {
        if (low) {
            AppendUtf8(text_, 0x10000 + ((char32_t(high_) - 0xD800) << 10) + (unit - 0xDC00));
            high_ = 0;
            return;
        }
        AppendUtf8(text_, 0xFFFD);
        high_ = 0;
    }
    if (high)
        high_ = unit;
    else
        AppendUtf8(text_, low ? 0xFFFD : unit);
}

void Utf16Appender::Finish() {
    if (high_ != 0) AppendUtf8(text_, 0xFFFD);
    high_ = 0;
}

} // namespace Orvex::Spreadsheet::BiffReader
