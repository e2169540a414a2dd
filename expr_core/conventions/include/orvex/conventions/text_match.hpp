// Text comparisons that every library shares: case mapped and folded the same way everywhere,
// by Unicode's simple mappings (never through the process's locale), the wildcards of
// criteria, exact lookups and SEARCH, and UTF-8 text by code point.
#pragma once

#include <orvex/expression/utf8.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Orvex::Spreadsheet::Expression {

// A to Z become a to z; every other byte stays: the folding of an ASCII character.
constexpr char fold_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Texts mapped character by character by Unicode's simple case mappings, one character to
// one (so ß and the ligature ﬁ keep their case); bytes that are no well-formed UTF-8 stay as
// they are. lower_case writes a capital sigma that ends a word (Σ after a cased letter and
// before none) as the final ς.
std::string upper_case(std::string_view text);
std::string lower_case(std::string_view text);
// Each letter (of any script) that follows no letter upper-cased and the other letters
// lower-cased, as lower_case does: PROPER's words.
std::string proper_case(std::string_view text);

// The text with its case folded (Unicode's simple case folding: Ä and ä, Σ, σ and ς, K and
// the Kelvin sign fold alike; İ and ı stay apart from I and i), by which texts compare
// without regard to case; ASCII text folds byte by byte.
std::string fold_case(std::string_view text);
// Equal after folding case.
bool equal_folded(std::string_view a, std::string_view b);
// -1, 0 or 1 as a orders before, with or after b once case is folded (the byte order of the
// folded texts, as fold_case writes them).
int compare_folded(std::string_view a, std::string_view b);
// The same by the texts' upper-case forms (upper_case's), where names order by those.
int compare_upper_cased(std::string_view a, std::string_view b);
// Whether the whole text is TRUE or FALSE in any case; `truth` then holds which (it is
// left alone otherwise).
bool read_truth(std::string_view text, bool& truth);

// Whether the pattern holds `*`, `?` or `~`.
bool has_wildcards(std::string_view pattern);

// A pattern of wildcards, read once and matched against many texts, case folded: `*` any run
// of characters, `?` one character (one UTF-8 code point), `~` makes the next character
// literal.
class wildcard_pattern {
public:
    wildcard_pattern() = default; // matches the empty text alone
    explicit wildcard_pattern(std::string_view pattern);

    // Whether the whole text matches.
    bool matches(std::string_view text) const;
    // The byte offset of the first place at or after `from` where the pattern matches a run
    // of the text (as SEARCH finds it), or npos.
    std::size_t find(std::string_view text, std::size_t from = 0) const;

private:
    // A literal character (folded; an ill-formed byte past every code point), any one
    // character, or a run.
    struct token {
        enum kinds { literal, one, run } kind;
        char32_t c;
    };
    // The end of the shortest match at `start`, or npos; `anchored` asks for the whole text.
    std::size_t match(std::string_view text, std::size_t start, bool anchored,
                      bool* past_run = nullptr) const;

    std::vector<token> tokens_;
};

// The same for one text.
bool wildcard_match(std::string_view pattern, std::string_view text);
std::size_t wildcard_find(std::string_view pattern, std::string_view text, std::size_t from = 0);

// What a diagnostic or an exception's text quotes of a text: its first 200 characters,
// "..." marking a cut.
constexpr std::size_t excerpt_length = 200;
std::string excerpt(std::string_view text);

} // namespace Orvex::Spreadsheet::Expression
