// Text comparisons that every library shares: case folded the same way everywhere
// (ASCII letters only, never through the process's locale), the wildcards of
// criteria, exact lookups and SEARCH, and UTF-8 text by code point.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Orvex::Spreadsheet::Expression {

// A to Z become a to z; every other byte stays.
constexpr char fold_case(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string fold_case(std::string_view text);
// Equal after folding case.
bool equal_folded(std::string_view a, std::string_view b);
// -1, 0 or 1 as a orders before, with or after b once case is folded (byte order).
int compare_folded(std::string_view a, std::string_view b);
// Whether the whole text is TRUE or FALSE in any case; `truth` then holds which (it is
// left alone otherwise).
bool read_truth(std::string_view text, bool& truth);

// Whether the pattern holds `*`, `?` or `~`.
bool has_wildcards(std::string_view pattern);
// Whether the whole text matches the pattern, case folded: `*` any run of characters,
// `?` one character (one UTF-8 code point), `~` makes the next character literal.
bool wildcard_match(std::string_view pattern, std::string_view text);
// The byte offset of the first place at or after `from` where the pattern matches a
// run of the text (as SEARCH finds it), or npos.
std::size_t wildcard_find(std::string_view pattern, std::string_view text, std::size_t from = 0);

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
// Appends the code point's UTF-8 form; what UTF-8 cannot encode (a surrogate, a value beyond
// U+10FFFF) becomes U+FFFD.
void append_utf8(std::string& text, char32_t code);

// What a diagnostic or an exception's text quotes of a text: its first 200 characters,
// "..." marking a cut.
constexpr std::size_t excerpt_length = 200;
std::string excerpt(std::string_view text);

} // namespace Orvex::Spreadsheet::Expression
