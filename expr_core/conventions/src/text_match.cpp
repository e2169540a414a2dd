#include <orvex/conventions/text_match.hpp>

#include <vector>

namespace Orvex::Spreadsheet::Expression {

namespace {

// The length of the code point starting at `at`.
std::size_t char_length(std::string_view text, std::size_t at) {
    return decode_utf8(text, at).length;
}

// One pattern element: a literal character (folded), any one character, or a run.
struct token {
    enum kinds { literal, one, run } kind;
    char c;
};

std::vector<token> tokens_of(std::string_view pattern) {
    std::vector<token> out;
    out.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char const c = pattern[i];
        if (c == '~' && i + 1 < pattern.size()) {
            out.push_back({token::literal, fold_case(pattern[++i])});
        } else if (c == '*') {
            if (out.empty() || out.back().kind != token::run) out.push_back({token::run, 0});
        } else if (c == '?') {
            out.push_back({token::one, 0});
        } else {
            out.push_back({token::literal, fold_case(c)});
        }
    }
    return out;
}

// The end of the shortest match of the tokens at the start of the text, or npos;
// `anchored` asks for the whole text. Greedy with one back-track point, so the cost
// stays within pattern times text, without recursion. `past_run` tells whether a
// failed match got as far as a run: then the rest failed at every later place too.
std::size_t match(std::vector<token> const& p, std::string_view text, std::size_t start,
                  bool anchored, bool* past_run = nullptr) {
    std::size_t pi = 0, ti = start;
    std::size_t star = std::string_view::npos, star_text = 0;
    while (true) {
        if (pi == p.size()) {
            if (!anchored || ti == text.size()) return ti;
        } else if (p[pi].kind == token::run) {
            star = ++pi;
            star_text = ti;
            if (!anchored && pi == p.size()) return ti;
            continue;
        } else if (ti < text.size()) {
            if (p[pi].kind == token::one) {
                ti += char_length(text, ti);
                ++pi;
                continue;
            }
            if (fold_case(text[ti]) == p[pi].c) {
                ++ti;
                ++pi;
                continue;
            }
        }
        if (star == std::string_view::npos || star_text >= text.size()) {
            if (past_run) *past_run = star != std::string_view::npos;
            return std::string_view::npos;
        }
        star_text += char_length(text, star_text);
        pi = star;
        ti = star_text;
    }
}

} // namespace

std::string fold_case(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = fold_case(c);
    return out;
}

bool equal_folded(std::string_view a, std::string_view b) {
    return a.size() == b.size() && compare_folded(a, b) == 0;
}

bool read_truth(std::string_view text, bool& truth) {
    bool const is_true = equal_folded(text, "true");
    if (!is_true && !equal_folded(text, "false")) return false;
    truth = is_true;
    return true;
}

int compare_folded(std::string_view a, std::string_view b) {
    std::size_t const n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto const x = static_cast<unsigned char>(fold_case(a[i]));
        auto const y = static_cast<unsigned char>(fold_case(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool has_wildcards(std::string_view pattern) {
    return pattern.find_first_of("*?~") != std::string_view::npos;
}

bool wildcard_match(std::string_view pattern, std::string_view text) {
    return match(tokens_of(pattern), text, 0, true) != std::string_view::npos;
}

std::size_t wildcard_find(std::string_view pattern, std::string_view text, std::size_t from) {
    std::vector<token> const p = tokens_of(pattern);
    for (std::size_t at = from; at <= text.size();
         at += at < text.size() ? char_length(text, at) : 1) {
        // Once the part after the first run fails behind a start, it fails behind
        // every later one: no start after it can match, and the search stays linear.
        bool past_run = false;
        if (match(p, text, at, false, &past_run) != std::string_view::npos) return at;
        if (past_run) break;
    }
    return std::string_view::npos;
}

std::string excerpt(std::string_view text) {
    std::size_t const end = code_point_offset(text, excerpt_length);
    std::string out(text.substr(0, end));
    if (end < text.size()) out += "...";
    return out;
}

} // namespace Orvex::Spreadsheet::Expression
