#include <orvex/calendar/date_text.hpp>
#include <orvex/calendar/day_count.hpp>
#include <orvex/conventions/number_format.hpp>
#include <orvex/conventions/text_match.hpp>
#include <orvex/expression/collectors.hpp>
#include <orvex/expression/values.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Orvex::Spreadsheet::Expression {

namespace {

// ---- digits ----------------------------------------------------------------------

// A number of 0 or more as its 15 significant digits (fifteen_digits_of): d1.d2d3...
// times ten to the exponent, without trailing zeros; no digits for 0.
struct decimal {
    std::string digits;
    int exponent = 0;
};

decimal decimal_of(double a) {
    decimal d;
    if (a == 0) return d;
    fifteen_digits const fifteen = fifteen_digits_of(a);
    d.digits.assign(fifteen.digits, 15);
    d.exponent = fifteen.exponent;
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

// Adds one to the last digit; true when it carries out of the first.
bool increment(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return false;
        }
        *it = '0';
    }
    return true;
}

// The number's integer digits (none for less than 1) and `places` fraction
// digits, rounded half away from zero.
struct fixed_parts {
    std::string integer;
    std::string fraction;
};

fixed_parts fixed_of(decimal const& d, std::size_t places) {
    fixed_parts p;
    if (d.digits.empty()) {
        p.fraction.assign(places, '0');
        return p;
    }
    if (d.exponent >= 0) {
        std::size_t const n = static_cast<std::size_t>(d.exponent) + 1;
        p.integer = d.digits.substr(0, n);
        p.integer.append(n - p.integer.size(), '0');
        if (d.digits.size() > n) p.fraction = d.digits.substr(n);
    } else {
        p.fraction.assign(static_cast<std::size_t>(-d.exponent - 1), '0');
        p.fraction += d.digits;
    }
    if (p.fraction.size() > places) {
        bool const up = p.fraction[places] >= '5';
        p.fraction.resize(places);
        if (up && increment(p.fraction) && increment(p.integer))
            p.integer.insert(p.integer.begin(), '1');
    }
    p.fraction.append(places - p.fraction.size(), '0');
    std::size_t const lead = std::min(p.integer.find_first_not_of('0'), p.integer.size());
    p.integer.erase(0, lead);
    return p;
}

// A result that ends the evaluation with #VALUE! as soon as it would grow
// beyond the longest text.
class output {
public:
    output& operator+=(std::string_view piece) {
        if (!length_.admits(text_, piece)) throw error_result(error::error_value);
        text_.append(piece.data(), piece.size());
        return *this;
    }
    output& operator+=(char c) { return *this += std::string_view(&c, 1); }
    std::string take() { return std::move(text_); }

private:
    std::string text_;
    longest_text_guard length_;
};

std::string exponent_text(int e, std::size_t min_digits) {
    std::string s = std::to_string(e < 0 ? -e : e);
    if (s.size() < min_digits) s.insert(0, min_digits - s.size(), '0');
    return s;
}

// General: the number's 15 significant digits, in fixed notation from 0.0001
// to below 1e15 (and beyond while the digits hold the number exactly, as 1e15),
// in scientific notation otherwise. `a` is 0 or more.
std::string general_text(double a) {
    if (a == 0) return "0";
    decimal const d = decimal_of(a);
    bool fixed = d.exponent >= -4 && d.exponent < 15;
    if (d.exponent == 15) {
        std::string const text =
            d.digits + "e" + std::to_string(d.exponent + 1 - int(d.digits.size()));
        double read = 0;
        std::from_chars(text.data(), text.data() + text.size(), read);
        fixed = read == a;
    }
    if (fixed) {
        int const places = std::max(0, int(d.digits.size()) - 1 - d.exponent);
        fixed_parts const p = fixed_of(d, static_cast<std::size_t>(places));
        std::string out = p.integer.empty() ? "0" : p.integer;
        if (!p.fraction.empty()) out += "." + p.fraction;
        return out;
    }
    std::string out(1, d.digits[0]);
    if (d.digits.size() > 1) out += "." + d.digits.substr(1);
    int const e = d.exponent;
    return out + (e < 0 ? "E-" : "E+") + exponent_text(e, 2);
}

// ---- reading a format --------------------------------------------------------------

[[noreturn]] void malformed() {
    throw error_result(error::error_value);
}

// A token's text is a view of the format, or of a text its section joined; a code of any
// length costs a few words a character.
struct token {
    enum kinds : std::uint8_t {
        literal,
        digit,   // 0 # ?, in `mark`
        point,   //
        comma,   //
        percent, //
        exponent,
        at,
        general,
        slash,
        figure, // 1 to 9: a literal, or a fixed denominator's digit
        year,
        month,
        minute,
        day,
        era, // g: the era of the Gregorian calendar, written as nothing
        hour,
        second,
        fraction_second,
        ampm,
        elapsed_hour,
        elapsed_minute,
        elapsed_second,
    };

    token(kinds k, std::string_view written, std::size_t run = 0, char sign = 0)
        : kind(k), mark(sign),
          width(static_cast<std::uint32_t>(std::min<std::size_t>(run, UINT32_MAX))), text(written) {
    }

    kinds kind;
    char mark = 0;
    std::uint32_t width = 0;
    std::string_view text; // the written text (a literal's text)
};

bool is_code(token const& t) {
    return t.kind >= token::year;
}

// A bracketed condition such as [>100] or [<=-5].
struct condition {
    enum operators { none, less, less_equal, greater, greater_equal, equal, not_equal } op = none;
    double value = 0;

    bool holds(double x) const {
        switch (op) {
        case less:
            return x < value;
        case less_equal:
            return x <= value;
        case greater:
            return x > value;
        case greater_equal:
            return x >= value;
        case equal:
            return x == value;
        case not_equal:
            return x != value;
        default:
            return true;
        }
    }
};

// Where a fraction's parts stand among a section's tokens: the numerator's
// placeholders [numerator, slash), text (slash, denominator), the denominator's
// placeholders or fixed digits [denominator, end).
constexpr std::size_t no_whole_part = std::size_t(-1);

struct fraction_layout {
    std::size_t numerator = 0, slash = 0, denominator = 0, end = 0;
    std::size_t last_integer = no_whole_part; // the whole part's last placeholder
    double fixed_denominator = 0;
    std::string fixed_text; // as written, its leading zeros kept
};

struct section {
    section() = default;
    // Moved, never copied: its tokens' views into `joined` stay valid only while the texts
    // stay where they are.
    section(section&&) = default;
    section& operator=(section&&) = default;
    section(section const&) = delete;
    section& operator=(section const&) = delete;

    std::vector<token> tokens;
    // Texts of tokens joined from pieces that do not follow each other in the format; a
    // deque keeps them where they are as it grows.
    std::deque<std::string> joined;
    condition when;
    bool date = false;
    bool text = false;   // holds @
    bool digits = false; // holds digit placeholders
    bool fraction = false;
    fraction_layout parts;
};

char lower(char c) {
    return fold_ascii(c);
}

bool starts_folded(std::string_view s, std::size_t at, std::string_view word) {
    return s.size() - at >= word.size() && equal_folded(s.substr(at, word.size()), word);
}

// The sections of a format, split at `;` outside quotes, escapes and brackets;
// four at most, later ones ignored. An unclosed quote or bracket is malformed.
std::vector<std::string_view> split_sections(std::string_view format) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        char const c = format[i];
        if (c == '"' || c == '[') {
            i = format.find(c == '"' ? '"' : ']', i + 1);
            if (i == std::string_view::npos) malformed();
        } else if (c == '\\' || c == '_' || c == '*') {
            if (++i == format.size()) malformed();
        } else if (c == ';') {
            out.push_back(format.substr(start, i - start));
            start = i + 1;
            if (out.size() == 4) return out;
        }
    }
    out.push_back(format.substr(start));
    return out;
}

// Extends the token's text by the piece: as a longer view when the piece follows it in the
// format, else in a text the section keeps.
void extend(section& out, token& k, std::string_view piece) {
    if (piece.empty()) return;
    if (k.text.empty()) {
        k.text = piece;
        return;
    }
    if (k.text.data() + k.text.size() == piece.data()) {
        k.text = std::string_view(k.text.data(), k.text.size() + piece.size());
        return;
    }
    if (out.joined.empty() || out.joined.back().data() != k.text.data())
        out.joined.emplace_back(k.text);
    std::string& own = out.joined.back();
    own.append(piece.data(), piece.size());
    k.text = own;
}

void add_literal(section& out, std::string_view text) {
    std::vector<token>& tokens = out.tokens;
    if (!tokens.empty() && tokens.back().kind == token::literal)
        extend(out, tokens.back(), text);
    else
        tokens.push_back({token::literal, text});
}

std::size_t run_of(std::string_view s, std::size_t at, char folded) {
    std::size_t n = 0;
    while (at + n < s.size() && lower(s[at + n]) == folded)
        ++n;
    return n;
}

bool all_digits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// A condition's text after the bracket: an operator, blanks, then a number; what
// follows the number's longest reading is ignored ([<-1XXX] is [<-1]).
condition condition_of(std::string_view inner) {
    condition c;
    std::size_t at = 1;
    if (inner[0] == '=') {
        c.op = condition::equal;
    } else if (inner.size() > 1 && inner[1] == '=') {
        c.op = inner[0] == '<' ? condition::less_equal : condition::greater_equal;
        at = 2;
    } else if (inner[0] == '<' && inner.size() > 1 && inner[1] == '>') {
        c.op = condition::not_equal;
        at = 2;
    } else {
        c.op = inner[0] == '<' ? condition::less : condition::greater;
    }
    std::size_t const first = inner.find_first_not_of(' ', at);
    if (first == std::string_view::npos) malformed();
    char const* const from = inner.data() + first + (inner[first] == '+' ? 1 : 0);
    auto const read = std::from_chars(from, inner.data() + inner.size(), c.value);
    if (read.ec != std::errc() || !std::isfinite(c.value)) malformed();
    return c;
}

// What a section's reading has met so far, for the brackets that may stand only
// once or only in some places.
struct section_reading {
    bool content = false; // anything written, General, placeholders or codes
    bool value = false;   // General or a code that writes a part of the number
    bool at = false;      // the text placeholder @: no colour or condition follows it
    bool colour = false;
    bool elapsed = false;
};

// A bracketed part: elapsed time (once in a section), a currency or locale, a
// colour (once) or a condition, both before anything the section writes or
// after General or a date or time code (General[red]x, [h]:mm:[<0]ss), not
// after @ or placeholders; anything else is malformed.
void read_bracket(section& out, std::string_view bracketed, section_reading& seen) {
    std::vector<token>& t = out.tokens;
    std::string_view const inner = bracketed.substr(1, bracketed.size() - 2);
    if (inner.empty()) malformed();
    char const first = lower(inner[0]);
    if ((first == 'h' || first == 'm' || first == 's') && run_of(inner, 0, first) == inner.size()) {
        if (seen.elapsed) malformed();
        seen.elapsed = seen.content = seen.value = true;
        token::kinds const k = first == 'h'   ? token::elapsed_hour
                               : first == 'm' ? token::elapsed_minute
                                              : token::elapsed_second;
        t.push_back({k, bracketed, inner.size()});
        return;
    }
    if (first == '$') {
        add_literal(out, inner.substr(1, inner.find('-') - 1));
        return;
    }
    if (seen.content && (!seen.value || seen.at)) malformed();
    if (first == '<' || first == '>' || first == '=') {
        out.when = condition_of(inner);
        return;
    }
    auto const one_colour = [&seen] {
        if (seen.colour) malformed();
        seen.colour = true;
    };
    static constexpr std::string_view colours[] = {"black",   "blue", "cyan",  "green",
                                                   "magenta", "red",  "white", "yellow"};
    for (std::string_view colour : colours)
        if (equal_folded(inner, colour)) return one_colour();
    // [Color1] to [Color56]; the digit scripts of [DBNum1] and [NatNum1] are not shown.
    for (std::string_view const word : {"color", "dbnum", "natnum"}) {
        if (!starts_folded(inner, 0, word)) continue;
        std::string_view number = inner.substr(word.size());
        number.remove_prefix(std::min(number.find_first_not_of(' '), number.size()));
        int n = 0;
        if (!all_digits(number) || number.size() > 2) malformed();
        std::from_chars(number.data(), number.data() + number.size(), n);
        if (word == "color" && (n < 1 || n > 56)) malformed();
        if (word == "color") one_colour();
        return;
    }
    malformed();
}

// A fraction: a run of placeholders, `/`, text (commas too), then the
// denominator: a run of placeholders (`??`, `0??`), or digits that fix it (`8`,
// `16`, `010`, their leading zeros written); placeholders before the numerator
// write the whole part. A slash of no fraction, a second fraction, or a denominator that mixes
// fixed digits with `#` or `?` is malformed.
void find_fraction(section& out) {
    std::vector<token> const& t = out.tokens;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind != token::slash) continue;
        if (out.fraction || i == 0 || t[i - 1].kind != token::digit) malformed();
        fraction_layout f;
        f.slash = i;
        f.denominator = i + 1;
        while (f.denominator < t.size() &&
               (t[f.denominator].kind == token::literal || t[f.denominator].kind == token::comma))
            ++f.denominator;
        bool figures = false, blanks = false;
        for (f.end = f.denominator; f.end < t.size(); ++f.end) {
            token const& k = t[f.end];
            if (k.kind != token::digit && k.kind != token::figure) break;
            figures = figures || k.kind == token::figure;
            blanks = blanks || (k.kind == token::digit && k.mark != '0');
        }
        if (f.end == f.denominator || (figures && blanks)) malformed();
        if (figures) {
            for (std::size_t k = f.denominator; k < f.end; ++k)
                f.fixed_text += t[k].text;
            std::from_chars(f.fixed_text.data(), f.fixed_text.data() + f.fixed_text.size(),
                            f.fixed_denominator);
            if (f.fixed_denominator == 0) malformed();
        }
        f.numerator = i - 1;
        while (f.numerator > 0 && t[f.numerator - 1].kind == token::digit)
            --f.numerator;
        for (std::size_t k = 0; k < f.numerator; ++k)
            if (t[k].kind == token::digit) f.last_integer = k;
        out.fraction = true;
        out.parts = f;
    }
}

section read_section(std::string_view s) {
    section out;
    std::vector<token>& t = out.tokens;
    bool bare_e = false;
    section_reading seen;
    for (std::size_t i = 0; i < s.size();) {
        char const c = s[i];
        char const f = lower(c);
        seen.content = seen.content || c != '[';
        if (c == '"') {
            std::size_t const close = s.find('"', i + 1);
            add_literal(out, s.substr(i + 1, close - i - 1));
            i = close + 1;
        } else if (c == '\\' || c == '_' || c == '*') {
            // The character after it, all of its UTF-8 bytes.
            std::size_t const n = std::min(code_point_offset(s.substr(i + 1), 1), s.size() - i - 1);
            if (c == '\\') add_literal(out, s.substr(i + 1, n));
            if (c == '_') add_literal(out, " ");
            i += 1 + n;
        } else if (c == '[') {
            std::size_t const close = s.find(']', i + 1);
            read_bracket(out, s.substr(i, close - i + 1), seen);
            i = close + 1;
        } else if (c == '/') {
            t.push_back({token::slash, "/"});
            ++i;
        } else if (c >= '1' && c <= '9') {
            t.push_back({token::figure, s.substr(i, 1)});
            ++i;
        } else if (starts_folded(s, i, "general")) {
            t.push_back({token::general, s.substr(i, 7)});
            seen.value = true;
            i += 7;
        } else if (starts_folded(s, i, "am/pm")) {
            t.push_back({token::ampm, s.substr(i, 5)});
            seen.value = true;
            i += 5;
        } else if (starts_folded(s, i, "a/p")) {
            t.push_back({token::ampm, s.substr(i, 3)});
            seen.value = true;
            i += 3;
        } else if (c == '0' || c == '#' || c == '?') {
            t.push_back({token::digit, s.substr(i, 1), 1, c});
            ++i;
        } else if (c == '.' || c == ',' || c == '%' || c == '@') {
            token::kinds const k = c == '.'   ? token::point
                                   : c == ',' ? token::comma
                                   : c == '%' ? token::percent
                                              : token::at;
            t.push_back({k, s.substr(i, 1)});
            seen.at = seen.at || c == '@';
            ++i;
        } else if (f == 'e' && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
            t.push_back({token::exponent, s.substr(i, 2), 0, s[i + 1]});
            i += 2;
        } else if (f == 'e' && i + 1 < s.size() &&
                   (s[i + 1] == '0' || s[i + 1] == '#' || s[i + 1] == '?')) {
            // An exponent without its sign writes only a minus.
            t.push_back({token::exponent, s.substr(i, 1)});
            ++i;
        } else if (f == 'y' || f == 'm' || f == 'd' || f == 'h' || f == 's' || f == 'g') {
            std::size_t const n = run_of(s, i, f);
            token::kinds const k = f == 'y'   ? token::year
                                   : f == 'm' ? token::month
                                   : f == 'd' ? token::day
                                   : f == 'h' ? token::hour
                                   : f == 'g' ? token::era
                                              : token::second;
            t.push_back({k, s.substr(i, n), n});
            seen.value = seen.value || k != token::era;
            i += n;
        } else {
            bare_e = bare_e || f == 'e';
            add_literal(out, s.substr(i, 1));
            ++i;
        }
    }

    // Fractions of a second: a point and zeros right after the seconds or elapsed
    // seconds, or after such a fraction and text (ss.00x.000 writes .99x.995).
    bool fraction = false;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < t.size(); ++kept) {
        std::size_t j = i + 1;
        bool const after_seconds = kept > 0 && (t[kept - 1].kind == token::second ||
                                                t[kept - 1].kind == token::elapsed_second);
        if (t[i].kind == token::point && (after_seconds || fraction))
            while (j < t.size() && t[j].kind == token::digit && t[j].mark == '0')
                ++j;
        if (j == i + 1) {
            t[kept] = t[i];
        } else {
            token merged{token::fraction_second, {}, j - i - 1};
            for (std::size_t k = i; k < j; ++k)
                extend(out, merged, t[k].text);
            t[kept] = merged;
            fraction = true;
        }
        i = j;
    }
    t.erase(t.begin() + static_cast<std::ptrdiff_t>(kept), t.end());

    bool codes = false, general = false, percent = false, slash_first = false;
    std::size_t exponent = t.size();
    bool digits_before_exponent = false, digits_after_exponent = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        token const& k = t[i];
        slash_first = slash_first || (k.kind == token::slash && !codes);
        codes = codes || is_code(k);
        if (k.kind == token::general) {
            if (general) malformed();
            general = true;
        }
        percent = percent || k.kind == token::percent;
        out.text = out.text || k.kind == token::at;
        if (k.kind == token::exponent) {
            if (exponent < t.size()) malformed();
            exponent = i;
            digits_before_exponent = out.digits;
        }
        digits_after_exponent = digits_after_exponent || (k.kind == token::digit && exponent < i);
        out.digits = out.digits || k.kind == token::digit;
    }
    // An exponent stands once, with digit placeholders on both sides; General
    // stands once for the whole number, without placeholders.
    if (exponent < t.size() && !(digits_before_exponent && digits_after_exponent)) malformed();
    if (general && out.digits) malformed();
    // Digit placeholders or General make a number section, @ a text section:
    // their letters are literals, except that date and time codes or an E that
    // starts no exponent beside them are malformed (0.00 USD, 0 h, General E).
    if ((out.digits || general) && !out.text && (codes || bare_e)) malformed();
    out.date = codes && !out.digits && !out.text;
    if (!out.date) {
        for (token& k : t)
            if (is_code(k)) k.kind = token::literal;
        // A slash is a fraction's, in a number section only; a fraction has no exponent.
        if (out.text &&
            std::any_of(t.begin(), t.end(), [](token const& k) { return k.kind == token::slash; }))
            malformed();
        if (!out.text) find_fraction(out);
        if (out.fraction && exponent < t.size()) malformed();
        return out;
    }
    // Dates take no percent, and a slash only after a code (m/d, not /d).
    if (percent || slash_first) malformed();
    // m and mm are minutes after an hour (AM/PM between them aside), before
    // seconds, or after seconds when no minutes came before.
    bool minutes = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        minutes = minutes || t[i].kind == token::minute || t[i].kind == token::elapsed_minute;
        if (t[i].kind != token::month || t[i].width > 2) continue;
        auto const previous =
            std::find_if(t.rbegin() + static_cast<std::ptrdiff_t>(t.size() - i), t.rend(),
                         [](token const& k) { return is_code(k) && k.kind != token::ampm; });
        auto const next =
            std::find_if(t.begin() + static_cast<std::ptrdiff_t>(i + 1), t.end(), &is_code);
        token::kinds const before = previous != t.rend() ? previous->kind : token::literal;
        if (before == token::hour || before == token::elapsed_hour ||
            ((before == token::second || before == token::fraction_second) && !minutes) ||
            (next != t.end() &&
             (next->kind == token::second || next->kind == token::elapsed_second))) {
            t[i].kind = token::minute;
            minutes = true;
        }
    }
    // Beside elapsed hours, minutes or seconds, the plain ones of that unit are
    // elapsed too.
    bool elapsed[3] = {};
    for (token const& k : t)
        if (k.kind >= token::elapsed_hour) elapsed[k.kind - token::elapsed_hour] = true;
    for (token& k : t) {
        if (k.kind == token::hour && elapsed[0]) k.kind = token::elapsed_hour;
        if (k.kind == token::minute && elapsed[1]) k.kind = token::elapsed_minute;
        if (k.kind == token::second && elapsed[2]) k.kind = token::elapsed_second;
    }
    return out;
}

// A whole format: its number sections (three at most) and its text section, if any:
// the fourth section, or the last one when it holds @.
struct format_code {
    std::vector<section> numbers;
    std::optional<section> text;
};

format_code read_format(std::string_view format) {
    std::vector<std::string_view> const parts = split_sections(format);
    format_code code;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        section s = read_section(parts[i]);
        // Conditions choose between the first two sections only.
        if (i >= 2 && s.when.op != condition::none) malformed();
        if (i == 3 || (i + 1 == parts.size() && s.text))
            code.text = std::move(s);
        else
            code.numbers.push_back(std::move(s));
    }
    return code;
}

constexpr std::size_t no_section = std::size_t(-1);

// The number section that writes x: by the sections' conditions, else positive
// (or not negative), negative, zero; no_section when none does.
std::size_t section_for(std::vector<section> const& numbers, double x) {
    std::size_t const n = numbers.size();
    if (n == 0) return no_section;
    condition const& first = numbers[0].when;
    if (n == 1) return first.holds(x) ? 0 : no_section;
    if (first.op != condition::none ? first.holds(x) : n == 2 ? x >= 0 : x > 0) return 0;
    condition const& second = numbers[1].when;
    if (n == 2) return second.holds(x) ? 1 : no_section;
    return (second.op != condition::none ? second.holds(x) : x < 0) ? 1 : 2;
}

// Whether a positive number reaches the section. The conditions' values cut the
// numbers into runs; one probe per value and per run settles it.
bool takes_positives(std::vector<section> const& numbers, std::size_t which) {
    std::vector<double> cuts{0};
    for (section const& s : numbers)
        if (s.when.op != condition::none && s.when.value > 0) cuts.push_back(s.when.value);
    std::sort(cuts.begin(), cuts.end());
    std::vector<double> probes{cuts.back() * 2 + 1};
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        if (i > 0) probes.push_back(cuts[i]);
        if (i + 1 < cuts.size()) probes.push_back(cuts[i] / 2 + cuts[i + 1] / 2);
    }
    for (double p : probes)
        if (p > 0 && section_for(numbers, p) == which) return true;
    return false;
}

// Whether a section writes the number without its sign: where no positive number
// reaches it (a negative section, a condition such as [<0]), and in the second
// section, without a condition of its own, after a first whose condition takes
// no positive number ([<-1]0.0;0.00 writes -0.5 as 0.50).
bool drops_sign(std::vector<section> const& numbers, std::size_t which) {
    if (!takes_positives(numbers, which)) return true;
    return which == 1 && numbers[0].when.op != condition::none &&
           numbers[1].when.op == condition::none && !takes_positives(numbers, 0);
}

// ---- writing a number --------------------------------------------------------------

// What a placeholder without a digit writes: 0 a zero, ? a blank, # nothing.
char pad_of(char mark) {
    return mark == '0' ? '0' : mark == '?' ? ' ' : 0;
}

// Digits right-aligned to placeholders, the excess before the first one, the
// placeholders before them padded.
std::vector<std::string> placed(std::string const& digits, std::vector<token> const& t,
                                std::vector<std::size_t> const& slots) {
    std::size_t const n = slots.size();
    std::vector<std::string> out(n);
    for (std::size_t j = 0; j < n; ++j) {
        std::size_t const slot = n - 1 - j;
        if (j < digits.size())
            out[slot] = std::string(1, digits[digits.size() - 1 - j]);
        else if (char const pad = pad_of(t[slots[slot]].mark))
            out[slot] = std::string(1, pad);
    }
    if (n > 0 && digits.size() > n) out[0].insert(0, digits.substr(0, digits.size() - n));
    return out;
}

// Returns whether the text shows anything of the number but zeros: a negative
// number that rounds to 0 goes without its sign.
bool write_number(output& out, std::vector<token> const& t, double a) {
    constexpr std::size_t none = std::size_t(-1);
    std::size_t point = none, exponent = none;
    std::vector<std::size_t> integer_slots, fraction_slots, exponent_slots;
    std::vector<std::size_t> zone(t.size(), 0);
    std::size_t last_digit = none;
    for (std::size_t i = 0, z = 0; i < t.size(); ++i) {
        if (t[i].kind == token::point && z == 0) {
            point = i;
            z = 1;
        } else if (t[i].kind == token::exponent && z < 2) {
            exponent = i;
            z = 2;
        } else if (t[i].kind == token::digit) {
            if (z == 0) integer_slots.push_back(i);
            if (z == 1) fraction_slots.push_back(i);
            if (z == 2) exponent_slots.push_back(i);
            if (z < 2) last_digit = i;
        }
        zone[i] = z;
    }
    // Commas: between integer placeholders they group; after the last placeholder of
    // the integer or the whole number they scale; among the decimals and after an
    // exponent they vanish.
    enum roles { literal_comma, grouping, scaling, silent };
    std::vector<roles> role(t.size(), literal_comma);
    std::size_t const last_integer = integer_slots.empty() ? none : integer_slots.back();
    bool group = false, seen_digit = false;
    int scale = 0, percent = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind == token::digit && zone[i] < 2) seen_digit = true;
        if (t[i].kind == token::percent) ++percent;
        if (t[i].kind != token::comma || !seen_digit) continue;
        if (zone[i] == 2) {
            role[i] = silent;
            continue;
        }
        bool const before = zone[i] == 0 ? last_integer != none && i < last_integer
                                         : last_digit != none && i < last_digit;
        if (before) {
            role[i] = zone[i] == 0 ? grouping : silent;
            group = group || zone[i] == 0;
        } else {
            role[i] = scaling;
            ++scale;
        }
    }

    decimal d = decimal_of(a);
    if (!d.digits.empty()) {
        long long const e = static_cast<long long>(d.exponent) + 2LL * percent - 3LL * scale;
        // Far beyond the doubles either way the result is too long or all zeros.
        d.exponent = static_cast<int>(std::max(-100000LL, std::min(100000LL, e)));
    }
    std::size_t const n_int = integer_slots.size();
    std::size_t const n_frac = fraction_slots.size();
    fixed_parts p;
    std::string exponent_part;
    std::vector<std::string> exponent_out;
    if (exponent != none) {
        // The exponent is a multiple of the integer placeholders' count, the
        // mantissa as many digits as that leaves: 123456789 as 00.00E+00 is
        // 01.23E+08, as ##0.0E+0 123.5E+6.
        std::size_t const mantissa_digits = std::max<std::size_t>(n_int, 1);
        int const e = d.digits.empty() ? 0 : d.exponent;
        int const step = static_cast<int>(mantissa_digits);
        int shown = (e >= 0 ? e / step : -((-e + step - 1) / step)) * step;
        decimal m = d;
        m.exponent -= shown;
        p = fixed_of(m, n_frac);
        if (p.integer.size() > mantissa_digits) {
            shown += step;
            m = d;
            m.exponent -= shown;
            p = fixed_of(m, n_frac);
        }
        // The mantissa shows a digit, also of 0.
        if (d.digits.empty()) shown = 0;
        if (p.integer.empty()) p.integer = "0";
        exponent_part = std::string(1, t[exponent].text[0]);
        exponent_part += shown < 0 ? "-" : t[exponent].mark == '+' ? "+" : "";
        // Its digits fill the placeholders after it, across the text between them.
        exponent_out = placed(std::to_string(shown < 0 ? -shown : shown), t, exponent_slots);
    } else {
        p = fixed_of(d, n_frac);
    }

    // The integer digits right-aligned to their placeholders, the excess before
    // the first one.
    std::vector<std::string> int_out = placed(p.integer, t, integer_slots);
    if (group && exponent == none) {
        std::size_t count = 0;
        for (std::size_t slot = n_int; slot-- > 0;) {
            std::string grouped;
            std::string const& s = int_out[slot];
            for (std::size_t k = s.size(); k-- > 0;) {
                if (s[k] >= '0' && s[k] <= '9') {
                    if (count > 0 && count % 3 == 0) grouped += ',';
                    ++count;
                }
                grouped += s[k];
            }
            int_out[slot].assign(grouped.rbegin(), grouped.rend());
        }
    }
    // Fraction digits: trailing zeros of # vanish, of ? become blanks.
    std::vector<std::string> frac_out(n_frac);
    bool trailing = true;
    for (std::size_t k = n_frac; k-- > 0;) {
        char const mark = t[fraction_slots[k]].mark;
        char const digit = p.fraction[k];
        if (trailing && digit == '0' && mark != '0') {
            frac_out[k] = mark == '?' ? " " : "";
            continue;
        }
        trailing = false;
        frac_out[k] = std::string(1, digit);
    }

    bool shows_value = (p.integer + p.fraction).find_first_not_of('0') != std::string::npos;
    std::size_t next_int = 0, next_frac = 0, next_exponent = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        token const& k = t[i];
        switch (k.kind) {
        case token::digit:
            if (zone[i] == 0)
                out += int_out[next_int++];
            else if (zone[i] == 1)
                out += frac_out[next_frac++];
            else
                out += exponent_out[next_exponent++];
            break;
        case token::point:
            if (i == point) {
                if (n_int == 0) out += p.integer;
                out += '.';
            } else {
                out += k.text;
            }
            break;
        case token::comma:
            if (role[i] == literal_comma) out += ',';
            break;
        case token::exponent:
            out += i == exponent ? std::string_view(exponent_part) : std::string_view(k.text);
            break;
        case token::general:
        case token::at:
            out += general_text(a);
            shows_value = shows_value || a != 0;
            break;
        default:
            out += k.text;
        }
    }
    return shows_value;
}

// ---- writing a fraction ------------------------------------------------------------

// The fraction p/q nearest to f (0 <= f < 1e15) with q at most max_q: the last
// convergent of its continued fraction within the bound, or the semiconvergent
// beyond it when that is nearer.
std::pair<double, double> nearest_fraction(double f, double max_q) {
    double p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double x = f;
    for (int i = 0; i < 64; ++i) {
        double const a = std::floor(x);
        double const p2 = a * p1 + p0, q2 = a * q1 + q0;
        if (q2 > max_q) break;
        p0 = p1, q0 = q1, p1 = p2, q1 = q2;
        if (x == a || std::fabs(p1 / q1 - f) == 0) return {p1, q1};
        x = 1 / (x - a);
    }
    double const k = std::floor((max_q - q0) / q1);
    double const p = p0 + k * p1, q = q0 + k * q1;
    if (q > 0 && std::fabs(p / q - f) < std::fabs(p1 / q1 - f)) return {p, q};
    return {p1, q1};
}

// A whole number's digits; none for 0.
std::string whole_digits(double n) {
    return fixed_of(decimal_of(n), 0).integer;
}

// A fraction section: the whole part through its placeholders (none: an improper
// fraction), the numerator right-aligned to its placeholders, the denominator
// left-aligned to its own or fixed. A fraction of 0 leaves blanks of its width,
// or shows 0/1 where the numerator has a 0 placeholder.
void write_fraction(output& out, section const& sec, double a) {
    std::vector<token> const& t = sec.tokens;
    fraction_layout const& f = sec.parts;
    bool const whole_part = f.last_integer != no_whole_part;
    // Read as its 15 digits: 2.9999999999999996 is 3.
    fixed_parts const digits = fixed_of(decimal_of(a), 15);
    std::string const text =
        (digits.integer.empty() ? "0" : digits.integer) + "." + digits.fraction;
    double read = 0;
    std::from_chars(text.data(), text.data() + text.size(), read);
    double whole = whole_part || read >= 1e15 ? std::floor(read) : 0;
    double const rest = read - whole;
    std::size_t const denominator_places = std::min<std::size_t>(f.end - f.denominator, 7);
    double p = 0, q = f.fixed_denominator;
    if (q > 0) {
        p = std::round(rest * q);
    } else {
        std::tie(p, q) = nearest_fraction(rest, std::pow(10.0, double(denominator_places)) - 1);
    }
    if (whole_part && p == q) {
        whole += 1;
        p = 0;
    } else if (!whole_part) {
        p += whole * q;
        // Beyond the doubles: longer than the longest text.
        if (!std::isfinite(p)) throw error_result(error::error_value);
    }

    std::size_t const separator = whole_part ? f.last_integer + 1 : 0;
    bool blank_numerator = false, zero_numerator = false;
    for (std::size_t k = f.numerator; k < f.slash; ++k) {
        blank_numerator = blank_numerator || t[k].mark == '?';
        zero_numerator = zero_numerator || t[k].mark == '0';
    }
    // A fraction of 0 shows as 0/1 where the numerator has a 0 placeholder, else
    // as blanks.
    bool const blank_fraction = p == 0 && !zero_numerator;
    if (whole_part) {
        std::vector<token> head(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(separator));
        if (whole == 0 && blank_fraction) head.back().mark = '0';
        output written;
        write_number(written, head, whole);
        std::string const shown = written.take();
        out += shown;
        std::string between;
        for (std::size_t k = separator; k < f.numerator; ++k)
            between += t[k].text;
        if (blank_fraction) {
            std::size_t width = between.size() + (f.slash - f.numerator);
            for (std::size_t k = f.slash; k < f.end; ++k)
                width += t[k].text.size();
            out += std::string(width, ' ');
            for (std::size_t k = f.end; k < t.size(); ++k)
                out += t[k].text;
            return;
        }
        // A whole part that shows nothing takes its separator along, unless the
        // numerator aligns with blanks.
        if (shown.find_first_of("0123456789") != std::string::npos)
            out += between;
        else if (blank_numerator)
            out += std::string(between.size(), ' ');
    } else {
        for (std::size_t k = 0; k < f.numerator; ++k)
            out += t[k].text;
    }

    std::string const numerator = p == 0 ? "0" : whole_digits(p);
    std::size_t const slots = f.slash - f.numerator;
    for (std::size_t k = 0; k + numerator.size() < slots; ++k)
        if (char const pad = pad_of(t[f.numerator + k].mark)) out += pad;
    out += numerator;
    for (std::size_t k = f.slash; k < f.denominator; ++k)
        out += t[k].text;
    if (f.fixed_denominator > 0) {
        out += f.fixed_text;
    } else {
        // The denominator written from the left; the placeholders it leaves free
        // are the first ones, their zeros before it, their blanks after it
        // (0?? writes 2 as "02 ").
        std::string const denominator = whole_digits(q);
        std::size_t const slots = f.end - f.denominator;
        std::string leading, trailing;
        for (std::size_t k = 0; k + denominator.size() < slots; ++k) {
            char const pad = pad_of(t[f.denominator + k].mark);
            if (pad == '0')
                leading += pad;
            else if (pad)
                trailing += pad;
        }
        out += leading;
        out += denominator;
        out += trailing;
    }
    for (std::size_t k = f.end; k < t.size(); ++k)
        out += t[k].text;
}

// ---- writing a date ----------------------------------------------------------------

char const* const day_names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

std::string two_digits(long long n) {
    std::string s = std::to_string(n);
    return s.size() < 2 ? "0" + s : s;
}

// Returns whether the time written is more than nothing: a negative elapsed time
// that rounds to 0 goes without its minus.
bool write_date(output& out, section const& sec, double serial) {
    if (!(serial >= 0 && serial < datetime::last_serial_day + 1))
        throw error_result(error::error_value);
    std::size_t places = 0;
    bool twelve = false;
    for (token const& k : sec.tokens) {
        if (k.kind == token::fraction_second)
            places = std::max(places, std::min<std::size_t>(k.width, 3));
        twelve = twelve || k.kind == token::ampm;
    }
    long long const unit = places == 0 ? 1 : places == 1 ? 10 : places == 2 ? 100 : 1000;
    long long const per_day = 86400 * unit;
    long long const total = std::llround(serial * static_cast<double>(per_day));
    long long const day = total / per_day;
    long long const in_day = total % per_day;
    long long const seconds = in_day / unit;
    long long const fraction = in_day % unit;
    long long const hour = seconds / 3600, minute = seconds / 60 % 60, second = seconds % 60;
    calendar_date const date = date_of_serial(day);
    std::size_t const weekday = static_cast<std::size_t>((day + 6) % 7);

    for (token const& k : sec.tokens) {
        switch (k.kind) {
        case token::year:
            out += k.width <= 2 ? two_digits(date.year % 100) : std::to_string(date.year);
            break;
        case token::month:
            if (k.width <= 2)
                out += k.width == 1 ? std::to_string(date.month) : two_digits(date.month);
            else if (k.width == 3)
                out += month_names[date.month - 1].substr(0, 3);
            else if (k.width == 4)
                out += month_names[date.month - 1];
            else
                out += month_names[date.month - 1][0];
            break;
        case token::day:
            if (k.width <= 2)
                out += k.width == 1 ? std::to_string(date.day) : two_digits(date.day);
            else
                out += k.width == 3 ? std::string_view(day_names[weekday], 3)
                                    : std::string_view(day_names[weekday]);
            break;
        case token::hour: {
            long long const h = twelve ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
            out += k.width == 1 ? std::to_string(h) : two_digits(h);
            break;
        }
        case token::minute:
            out += k.width == 1 ? std::to_string(minute) : two_digits(minute);
            break;
        case token::second:
            out += k.width == 1 ? std::to_string(second) : two_digits(second);
            break;
        case token::fraction_second: {
            std::string digits = std::to_string(fraction);
            digits.insert(0, places - std::min(places, digits.size()), '0');
            out += '.';
            out += digits.substr(0, std::min<std::size_t>(k.width, places));
            break;
        }
        case token::ampm: {
            // AM/PM in capitals however written; A/P as its letters are written.
            std::size_t const slash = k.text.find('/');
            if (slash > 1)
                out += hour < 12 ? "AM" : "PM";
            else
                out += hour < 12 ? k.text.substr(0, slash) : k.text.substr(slash + 1);
            break;
        }
        case token::era:
            break;
        case token::elapsed_hour:
        case token::elapsed_minute:
        case token::elapsed_second: {
            long long const all = day * 86400 + seconds;
            long long const n = k.kind == token::elapsed_hour     ? all / 3600
                                : k.kind == token::elapsed_minute ? all / 60
                                                                  : all;
            std::string s = std::to_string(n);
            if (s.size() < k.width) s.insert(0, k.width - s.size(), '0');
            out += s;
            break;
        }
        default:
            out += k.text;
        }
    }
    return total != 0;
}

// Whether the section writes elapsed time and no date or time of day: [h]:mm:ss.
bool elapsed_only(section const& sec) {
    bool elapsed = false;
    for (token const& k : sec.tokens) {
        if (k.kind >= token::elapsed_hour)
            elapsed = true;
        else if (is_code(k) && k.kind != token::minute && k.kind != token::second &&
                 k.kind != token::fraction_second)
            return false;
    }
    return elapsed;
}

// A section that holds @: the text in its place.
void write_text(output& out, section const& sec, std::string_view text) {
    for (token const& k : sec.tokens)
        out += k.kind == token::at ? text : std::string_view(k.text);
}

// A number as General writes it, its sign in front.
std::string signed_general(double x) {
    return (x < 0 ? "-" : "") + general_text(std::fabs(x));
}

} // namespace

std::string format_number(double x, std::string_view format) {
    if (!std::isfinite(x)) throw error_result(error::error_num);
    if (format.empty()) return std::string();
    format_code const code = read_format(format);
    std::size_t const which = section_for(code.numbers, x);
    // No section for the number: its General text.
    if (which == no_section) return signed_general(x);
    section const& sec = code.numbers[which];
    output out;
    bool const signed_here = x < 0 && !drops_sign(code.numbers, which);
    if (sec.date) {
        // A section that drops the sign writes the date of the number's size;
        // elapsed time alone writes a negative number's size after a minus;
        // another negative date is beyond the calendar.
        if (signed_here && elapsed_only(sec)) {
            output body;
            if (write_date(body, sec, -x)) out += '-';
            out += body.take();
        } else {
            write_date(out, sec, signed_here ? x : std::fabs(x));
        }
        return out.take();
    }
    // A number through a section of text is its General text.
    if (sec.text && !sec.digits)
        return signed_here ? signed_general(x) : general_text(std::fabs(x));
    if (sec.fraction) {
        if (signed_here) out += '-';
        write_fraction(out, sec, std::fabs(x));
        return out.take();
    }
    output body;
    if (write_number(body, sec.tokens, std::fabs(x)) && signed_here) out += '-';
    out += body.take();
    return out.take();
}

std::string format_text(std::string_view text, std::string_view format) {
    format_code const code = read_format(format);
    if (!code.text) return std::string(text);
    output out;
    write_text(out, *code.text, text);
    return out.take();
}

date_time_parts date_time_parts_of(std::string_view format) {
    date_time_parts parts;
    try {
        format_code const code = read_format(format);
        if (code.numbers.empty() || !code.numbers[0].date) return parts;
        for (token const& k : code.numbers[0].tokens) {
            bool const date = k.kind == token::year || k.kind == token::month ||
                              k.kind == token::day || k.kind == token::era;
            parts.date = parts.date || date;
            parts.time = parts.time || (is_code(k) && !date);
            parts.elapsed = parts.elapsed || k.kind >= token::elapsed_hour;
        }
    } catch (error_result const&) {
    }
    return parts;
}

bool is_date_format(std::string_view format) {
    date_time_parts const parts = date_time_parts_of(format);
    return parts.date || parts.time;
}

} // namespace Orvex::Spreadsheet::Expression
