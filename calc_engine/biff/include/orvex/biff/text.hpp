// Characters of binary workbooks as the engine's UTF-8 text: 8-bit characters are the code
// points below 256, 16-bit ones UTF-16 code units.
#pragma once

#include <orvex/conventions/text_match.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace Orvex::Spreadsheet::BiffReader {

// Appends `count` 8-bit characters, each the code point of its byte.
void AppendLatin1(std::string& text, unsigned char const* bytes, std::size_t count);

// Appends `count` characters whole: 16-bit ones (little-endian UTF-16 units) when `wide`,
// else 8-bit ones.
void AppendCharacters(std::string& text, unsigned char const* bytes, std::size_t count, bool wide);

// How many lone UTF-16 surrogates the appenders of this thread have read, each made U+FFFD: a
// reader notes the count before a file and says whether it grew.
std::uint64_t LoneSurrogatesRead();

// Appends UTF-16 code units one by one, possibly in several pieces: a surrogate pair becomes
// one character, a lone surrogate U+FFFD (counted).
class Utf16Appender {
public:
    explicit Utf16Appender(std::string& text) : text_(text) {}
    void Append(std::uint16_t unit);
    // `count` little-endian units.
    void Append(unsigned char const* bytes, std::size_t count);
    // Flushes a high surrogate that no low one followed.
    void Finish();

private:
    std::string& text_;
    Expression::utf16_pairing pairs_;
};

} // namespace Orvex::Spreadsheet::BiffReader
