#include <orvex/conventions/text_match.hpp>

#include "case_table.hpp"

#include <array>
#include <vector>

namespace Orvex::Spreadsheet::Expression {

namespace {

// What the table says of a character; of the first 256 (ASCII and Latin-1, the commonest),
// from a copy made once.
letter_case case_at(char32_t c) {
    static auto const latin1 = [] {
        std::array<letter_case, 0x100> rows{};
        for (char32_t a = 0; a < 0x100; ++a)
            rows[a] = case_of(a);
        return rows;
    }();
    return c < 0x100 ? latin1[c] : case_of(c);
}

// A character's folded form and its length in bytes. An ill-formed byte stands for itself,
// past every code point, so that it matches only the same byte.
struct folded_char {
    char32_t code;
    std::size_t length;
};

folded_char folded_past_ascii(std::string_view text, std::size_t at) {
    utf8_char const c = decode_utf8(text, at);
    if (!c.valid) return {0x110000 + char32_t(static_cast<unsigned char>(text[at])), 1};
    return {case_at(c.code).fold, c.length};
}

inline folded_char folded_at(std::string_view text, std::size_t at) {
    auto const byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) return {static_cast<unsigned char>(fold_ascii(text[at])), 1};
    return folded_past_ascii(text, at);
}

// The two forms by which texts compare: folded, or upper-cased.
struct folded {
    static char ascii(char c) { return fold_ascii(c); }
    static char32_t of(letter_case const& k) { return k.fold; }
};
struct upper_cased {
    static char ascii(char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    static char32_t of(letter_case const& k) { return k.upper; }
};

// The bytes of a text's form one at a time, without writing it out; an ill-formed byte as
// it is.
template <class Form>
class form_bytes {
public:
    explicit form_bytes(std::string_view text) : text_(text) {}

    // The next byte, or -1 after the last.
    int next() {
        if (taken_ < char_.size()) return static_cast<unsigned char>(char_[taken_++]);
        if (at_ == text_.size()) return -1;
        char const lead = text_[at_];
        if (static_cast<unsigned char>(lead) < 0x80) {
            ++at_;
            return static_cast<unsigned char>(Form::ascii(lead));
        }
        utf8_char const c = decode_utf8(text_, at_);
        at_ += c.length;
        if (!c.valid) return static_cast<unsigned char>(lead);
        char_.clear();
        append_utf8(char_, Form::of(case_at(c.code)));
        taken_ = 1;
        return static_cast<unsigned char>(char_[0]);
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    std::string char_; // the form of the character being read
    std::size_t taken_ = 0;
};

// The comparison of two texts' forms from where they first differ otherwise than in the case
// of ASCII letters, byte `at` (up to it they agree, and so do their characters): character by
// character (the forms' code points order as their bytes do; a character written alike on
// both sides needs no look-up), and from an ill-formed byte on, by the forms' bytes. Apart
// from the byte loop before it, which stays small.
template <class Form>
int compare_forms_from(std::string_view a, std::string_view b, std::size_t at) {
    // Back to where the character there begins, at a byte that continues none.
    std::string_view const s = at < a.size() ? a : b;
    while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80)
        --at;
    std::size_t i = at, j = at;
    while (i < a.size() && j < b.size()) {
        auto const x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[j]);
        if ((x | y) < 0x80) {
            auto const fx = static_cast<unsigned char>(Form::ascii(a[i]));
            auto const fy = static_cast<unsigned char>(Form::ascii(b[j]));
            if (fx != fy) return fx < fy ? -1 : 1;
            ++i, ++j;
            continue;
        }
        utf8_char const c = decode_utf8(a, i);
        if (c.valid && b.substr(j, c.length) == a.substr(i, c.length)) {
            i += c.length, j += c.length;
            continue;
        }
        utf8_char const d = decode_utf8(b, j);
        if (!c.valid || !d.valid) {
            form_bytes<Form> rest_a(a.substr(i)), rest_b(b.substr(j));
            for (;;) {
                int const p = rest_a.next(), q = rest_b.next();
                if (p != q) return p < q ? -1 : 1;
                if (p < 0) return 0;
            }
        }
        char32_t const p = x < 0x80 ? char32_t(Form::ascii(a[i])) : Form::of(case_at(c.code));
        char32_t const q = y < 0x80 ? char32_t(Form::ascii(b[j])) : Form::of(case_at(d.code));
        if (p != q) return p < q ? -1 : 1;
        i += c.length, j += d.length;
    }
    // A form is never empty: the text that goes on orders after.
    return i < a.size() ? 1 : j < b.size() ? -1 : 0;
}

// -1, 0 or 1 as the form of a orders before, with or after that of b: byte by byte while the
// texts agree but for the case of ASCII letters, as ASCII texts compare throughout.
template <class Form>
int compare_forms(std::string_view a, std::string_view b) {
    std::size_t const n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto const x = static_cast<unsigned char>(Form::ascii(a[i]));
        auto const y = static_cast<unsigned char>(Form::ascii(b[i]));
        if (x == y) continue;
        if ((x | y) < 0x80) return x < y ? -1 : 1;
        return compare_forms_from<Form>(a, b, i);
    }
    if (a.size() == b.size()) return 0;
    return compare_forms_from<Form>(a, b, n);
}

// The text with each character replaced by what visit(character, its case, the offset after
// it) answers. An ill-formed byte is visited as a character of no case and no traits, and
// stays as it is.
template <class Visit>
std::string mapped(std::string_view text, Visit visit) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        utf8_char const c = decode_utf8(text, at);
        letter_case const k = c.valid ? case_at(c.code) : letter_case{c.code, c.code, c.code, 0};
        char32_t const to = visit(c.code, k, at + c.length);
        if (c.valid)
            append_utf8(out, to);
        else
            out += text[at];
        at += c.length;
    }
    return out;
}

constexpr char32_t capital_sigma = 0x3A3, final_sigma = 0x3C2;

// Whether a cased letter comes next in the text, after any case-ignorable characters.
bool cased_from(std::string_view text, std::size_t at) {
    while (at < text.size()) {
        utf8_char const c = decode_utf8(text, at);
        unsigned const traits = c.valid ? case_at(c.code).traits : 0;
        if (traits & case_cased) return true;
        if (!(traits & case_ignorable)) return false;
        at += c.length;
    }
    return false;
}

// Lower-cases the text; with `proper`, upper-cases each letter that follows no letter.
std::string recased(std::string_view text, bool proper) {
    bool after_letter = false, after_cased = false;
    return mapped(text, [&](char32_t c, letter_case k, std::size_t next) {
        char32_t to = k.lower;
        if (proper && !after_letter)
            to = k.upper;
        else if (c == capital_sigma && after_cased && !cased_from(text, next))
            to = final_sigma;
        after_letter = k.traits & case_letter;
        // A character both cased and case-ignorable counts as cased.
        if (k.traits & case_cased)
            after_cased = true;
        else if (!(k.traits & case_ignorable))
            after_cased = false;
        return to;
    });
}

} // namespace

std::string upper_case(std::string_view text) {
    return mapped(text, [](char32_t, letter_case k, std::size_t) { return k.upper; });
}

std::string lower_case(std::string_view text) {
    return recased(text, false);
}

std::string proper_case(std::string_view text) {
    return recased(text, true);
}

std::string fold_case(std::string_view text) {
    std::string out(text);
    unsigned char seen = 0;
    for (char& c : out) {
        seen |= static_cast<unsigned char>(c);
        c = fold_ascii(c);
    }
    if (seen < 0x80) return out;
    // The characters past ASCII in place while their folded forms are as long as they are,
    // from the first that is not on as a copy.
    std::string form;
    for (std::size_t at = 0; at < out.size();) {
        if (static_cast<unsigned char>(out[at]) < 0x80) {
            ++at;
            continue;
        }
        utf8_char const c = decode_utf8(out, at);
        char32_t const to = c.valid ? case_at(c.code).fold : c.code;
        if (to != c.code) {
            form.clear();
            append_utf8(form, to);
            if (form.size() != c.length) {
                out.resize(at);
                form_bytes<folded> rest(text.substr(at));
                for (int byte = rest.next(); byte >= 0; byte = rest.next())
                    out += static_cast<char>(byte);
                return out;
            }
            out.replace(at, c.length, form);
        }
        at += c.length;
    }
    return out;
}

bool equal_folded(std::string_view a, std::string_view b) {
    return compare_folded(a, b) == 0;
}

bool read_truth(std::string_view text, bool& truth) {
    bool const is_true = equal_folded(text, "true");
    if (!is_true && !equal_folded(text, "false")) return false;
    truth = is_true;
    return true;
}

int compare_folded(std::string_view a, std::string_view b) {
    return compare_forms<folded>(a, b);
}

int compare_upper_cased(std::string_view a, std::string_view b) {
    return compare_forms<upper_cased>(a, b);
}

bool has_wildcards(std::string_view pattern) {
    return pattern.find_first_of("*?~") != std::string_view::npos;
}

wildcard_pattern::wildcard_pattern(std::string_view pattern) {
    tokens_.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size();) {
        char const c = pattern[i];
        token next{token::literal, 0};
        if (c == '*') {
            next.kind = token::run;
            ++i;
            if (!tokens_.empty() && tokens_.back().kind == token::run) continue;
        } else if (c == '?') {
            next.kind = token::one;
            ++i;
        } else {
            std::size_t const at = c == '~' && i + 1 < pattern.size() ? i + 1 : i;
            folded_char const literal = folded_at(pattern, at);
            next.c = literal.code;
            i = at + literal.length;
        }
        tokens_.push_back(next);
    }
}

// Greedy with one back-track point, so the cost stays within pattern times text, without
// recursion. `past_run` tells whether a failed match got as far as a run: then the rest failed
// at every later place too.
std::size_t wildcard_pattern::match(std::string_view text, std::size_t start, bool anchored,
                                    bool* past_run) const {
    std::vector<token> const& p = tokens_;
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
            folded_char const here = folded_at(text, ti);
            if (p[pi].kind == token::one || here.code == p[pi].c) {
                ti += here.length;
                ++pi;
                continue;
            }
        }
        if (star == std::string_view::npos || star_text >= text.size()) {
            if (past_run) *past_run = star != std::string_view::npos;
            return std::string_view::npos;
        }
        star_text += folded_at(text, star_text).length;
        pi = star;
        ti = star_text;
    }
}

bool wildcard_pattern::matches(std::string_view text) const {
    return match(text, 0, true) != std::string_view::npos;
}

std::size_t wildcard_pattern::find(std::string_view text, std::size_t from) const {
    for (std::size_t at = from; at <= text.size();
         at += at < text.size() ? decode_utf8(text, at).length : 1) {
        // Once the part after the first run fails behind a start, it fails behind
        // every later one: no start after it can match, and the search stays linear.
        bool past_run = false;
        if (match(text, at, false, &past_run) != std::string_view::npos) return at;
        if (past_run) break;
    }
    return std::string_view::npos;
}

bool wildcard_match(std::string_view pattern, std::string_view text) {
    return wildcard_pattern(pattern).matches(text);
}

std::size_t wildcard_find(std::string_view pattern, std::string_view text, std::size_t from) {
    return wildcard_pattern(pattern).find(text, from);
}

std::string excerpt(std::string_view text) {
    std::size_t const end = code_point_offset(text, excerpt_length);
    std::string out(text.substr(0, end));
    if (end < text.size()) out += "...";
    return out;
}

} // namespace Orvex::Spreadsheet::Expression
