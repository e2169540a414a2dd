#include <orvex/biff/text.hpp>

#include "bytes.hpp"

#include <orvex/conventions/text_match.hpp>
#include <orvex/expression/utf8.hpp>

#include <cstdint>
#include <cstring>

namespace Orvex::Spreadsheet::BiffReader {

using Expression::append_utf8;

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
        for (i = end; i < count && bytes[i] >= 0x80; ++i)
            append_utf8(text, bytes[i]);
    }
}

void AppendCharacters(std::string& text, unsigned char const* bytes, std::size_t count, bool wide) {
    if (!wide) {
        AppendLatin1(text, bytes, count);
        return;
    }
    Utf16Appender units(text);
    units.Append(bytes, count);
    units.Finish();
}

namespace {
thread_local std::uint64_t lone_surrogates = 0;
} // namespace

std::uint64_t LoneSurrogatesRead() {
    return lone_surrogates;
}

void Utf16Appender::Append(unsigned char const* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint16_t const unit = Le16(bytes + 2 * i);
        if (unit < 0x80 && !pairs_.waiting())
            text_ += static_cast<char>(unit);
        else
            Append(unit);
    }
}

void Utf16Appender::Append(std::uint16_t unit) {
    // A high surrogate that no low one follows, or a low one that no high one leads.
    if (pairs_.waiting() != Expression::is_low_surrogate(unit)) ++lone_surrogates;
    pairs_.append(text_, unit);
}

void Utf16Appender::Finish() {
    if (pairs_.waiting()) ++lone_surrogates;
    pairs_.finish(text_);
}

} // namespace Orvex::Spreadsheet::BiffReader
