// UTF-8 text read and written in one place: one decoder, one encoder and one pairing of
// UTF-16 units, with one rule for what is not well formed: U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Orvex::Spreadsheet::Expression {

// One character of UTF-8 text. A byte that starts no well-formed sequence (a stray
// continuation byte, a sequence cut short, an overlong form, a surrogate, a value beyond
// U+10FFFF) is a character of its own, U+FFFD, as append_utf8 writes what UTF-8 cannot
// encode; `valid` tells the two apart.
struct utf8_char {
    char32_t code;
    std::size_t length; // in bytes, at least 1
    bool valid;
};
// The character that starts at byte offset `at` (below the text's size).
utf8_char decode_utf8(std::string_view text, std::size_t at);

// The two halves of a UTF-16 pair: a high surrogate leads, a low one follows.
constexpr bool is_high_surrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool is_low_surrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// UTF-16 code units paired into code points as they come, possibly in several pieces: a high
// surrogate waits for the low one after it; a lone surrogate becomes U+FFFD.
class utf16_pairing {
public:
    // Appends to the text, as UTF-8, what the unit completes.
    void append(std::string& text, char16_t unit);
    // Ends the units: a high surrogate still waiting becomes U+FFFD.
    void finish(std::string& text);
    // Whether a high surrogate waits for its low one.
    bool waiting() const { return high_ != 0; }

private:
    char16_t high_ = 0;
};

// UTF-8 text by code point, each character as decode_utf8 reads it.
std::size_t code_points(std::string_view text);
// The byte offset of the code point at index `n` (the text's size when beyond it).
std::size_t code_point_offset(std::string_view text, std::size_t n);
// Whether every character of the text is well formed (none of them U+FFFD for bytes that
// start no well-formed sequence): what a name that must read back as itself holds.
bool well_formed_utf8(std::string_view text);
// Appends the code point's UTF-8 form; what UTF-8 cannot encode (a surrogate, a value beyond
// U+10FFFF) becomes U+FFFD.
void append_utf8(std::string& text, char32_t code);

} // namespace Orvex::Spreadsheet::Expression
