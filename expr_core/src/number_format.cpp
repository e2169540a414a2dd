#include <orvex/expression/collectors.hpp>
#include <orvex/expression/day_count.hpp>
#include <orvex/expression/number_format.hpp>
#include <orvex/expression/values.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Orvex::Spreadsheet::Expression {

namespace {

// ---- digits ----------------------------------------------------------------------

// A number of 0 or more as its 15 significant digits: d1.d2d3... times ten to
// the exponent; no digits for 0.
struct decimal {
    std::string digits;
    int exponent = 0;
};

decimal decimal_of(double a) {
    decimal d;
    if (a == 0) return d;
    char buffer[40];
    char const* const end =
        std::to_chars(buffer, buffer + sizeof buffer, a, std::chars_format::scientific, 14).ptr;
    std::string_view const s(buffer, static_cast<std::size_t>(end - buffer));
    std::size_t const e = s.find('e');
    d.digits += s[0];
    d.digits.append(s.substr(2, e - 2));
    std::size_t at = e + 1;
    bool const negative = s[at] == '-';
    if (s[at] == '+' || s[at] == '-') ++at;
    std::from_chars(s.data() + at, s.data() + s.size(), d.exponent);
    if (negative) d.exponent = -d.exponent;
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
        if (piece.size() > max_text_length - text_.size()) throw error_result(error::error_value);
        text_.append(piece.data(), piece.size());
        return *this;
    }
    output& operator+=(char c) { return *this += std::string_view(&c, 1); }
    std::string take() { return std::move(text_); }

private:
    std::string text_;
};

std::string exponent_text(int e, std::size_t min_digits) {
    std::string s = std::to_string(e < 0 ? -e : e);
    if (s.size() < min_digits) s.insert(0, min_digits - s.size(), '0');
    return s;
}

// General: the digits that fit in eleven characters, in scientific form for
// large and small magnitudes. `a` is 0 or more.
std::string general_text(double a) {
    if (a == 0) return "0";
    decimal const d = decimal_of(a);
    if (d.exponent < 11 && d.exponent >= -4) {
        std::size_t const integer_length = d.exponent >= 0 ? std::size_t(d.exponent) + 1 : 1;
        std::size_t const places = integer_length < 10 ? 10 - integer_length : 0;
        fixed_parts p = fixed_of(d, places);
        while (!p.fraction.empty() && p.fraction.back() == '0')
            p.fraction.pop_back();
        if (p.integer.size() <= 11) {
            std::string out = p.integer.empty() ? "0" : p.integer;
            if (!p.fraction.empty()) out += "." + p.fraction;
            return out;
        }
    }
    decimal m = d;
    int e = d.exponent;
    m.exponent = 0;
    fixed_parts p = fixed_of(m, 5);
    if (p.integer.size() > 1) {
        ++e;
        m.exponent = -1;
        p = fixed_of(m, 5);
    }
    while (!p.fraction.empty() && p.fraction.back() == '0')
        p.fraction.pop_back();
    std::string out = p.integer;
    if (!p.fraction.empty()) out += "." + p.fraction;
    return out + (e < 0 ? "E-" : "E+") + exponent_text(e, 2);
}

// ---- reading a format --------------------------------------------------------------

struct token {
    enum kinds {
        literal,
        digit,   // 0 # ?, in `mark`
        point,   //
        comma,   //
        percent, //
        exponent,
        at,
        general,
        year,
        month,
        minute,
        day,
        hour,
        second,
        fraction_second,
        ampm,
        elapsed_hour,
        elapsed_minute,
        elapsed_second,
    } kind;
    std::string text; // the written text (a literal's text)
    std::size_t width = 0;
    char mark = 0;
};

bool is_code(token const& t) {
    return t.kind >= token::year;
}

struct section {
    std::vector<token> tokens;
    bool date = false;
    bool text = false;   // holds @
    bool digits = false; // holds digit placeholders
};

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool starts_folded(std::string_view s, std::size_t at, std::string_view word) {
    if (s.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(s[at + i]) != word[i]) return false;
    return true;
}

// The sections of a format, split at `;` outside quotes, escapes and brackets;
// four at most, later ones ignored.
std::vector<std::string_view> split_sections(std::string_view format) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        char const c = format[i];
        if (c == '"') {
            std::size_t const close = format.find('"', i + 1);
            i = close == std::string_view::npos ? format.size() : close;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == '[') {
            std::size_t const close = format.find(']', i + 1);
            i = close == std::string_view::npos ? format.size() : close;
        } else if (c == ';') {
            out.push_back(format.substr(start, i - start));
            start = i + 1;
            if (out.size() == 4) return out;
        }
    }
    out.push_back(format.substr(start));
    if (out.size() > 4) out.resize(4);
    return out;
}

void add_literal(std::vector<token>& tokens, std::string_view text) {
    if (!tokens.empty() && tokens.back().kind == token::literal)
        tokens.back().text.append(text.data(), text.size());
    else
        tokens.push_back({token::literal, std::string(text)});
}

std::size_t run_of(std::string_view s, std::size_t at, char folded) {
    std::size_t n = 0;
    while (at + n < s.size() && lower(s[at + n]) == folded)
        ++n;
    return n;
}

section read_section(std::string_view s) {
    section out;
    std::vector<token>& t = out.tokens;
    for (std::size_t i = 0; i < s.size();) {
        char const c = s[i];
        char const f = lower(c);
        if (c == '"') {
            std::size_t const close = std::min(s.find('"', i + 1), s.size());
            add_literal(t, s.substr(i + 1, close - i - 1));
            i = close + 1;
        } else if (c == '\\') {
            if (i + 1 < s.size()) add_literal(t, s.substr(i + 1, 1));
            i += 2;
        } else if (c == '_') {
            add_literal(t, " ");
            i += 2;
        } else if (c == '*') {
            i += 2;
        } else if (c == '[') {
            std::size_t const close = s.find(']', i + 1);
            if (close == std::string_view::npos) {
                add_literal(t, s.substr(i));
                break;
            }
            std::string_view const inner = s.substr(i + 1, close - i - 1);
            char const first = inner.empty() ? 0 : lower(inner[0]);
            if ((first == 'h' || first == 'm' || first == 's') &&
                run_of(inner, 0, first) == inner.size()) {
                token::kinds const k = first == 'h'   ? token::elapsed_hour
                                       : first == 'm' ? token::elapsed_minute
                                                      : token::elapsed_second;
                t.push_back({k, std::string(s.substr(i, close - i + 1)), inner.size()});
            } else if (first == '$') {
                add_literal(t, inner.substr(1, inner.find('-') - 1));
            }
            i = close + 1;
        } else if (starts_folded(s, i, "general")) {
            t.push_back({token::general, std::string(s.substr(i, 7))});
            i += 7;
        } else if (starts_folded(s, i, "am/pm")) {
            t.push_back({token::ampm, std::string(s.substr(i, 5))});
            i += 5;
        } else if (starts_folded(s, i, "a/p")) {
            t.push_back({token::ampm, std::string(s.substr(i, 3))});
            i += 3;
        } else if (c == '0' || c == '#' || c == '?') {
            t.push_back({token::digit, std::string(1, c), 1, c});
            ++i;
        } else if (c == '.' || c == ',' || c == '%' || c == '@') {
            token::kinds const k = c == '.'   ? token::point
                                   : c == ',' ? token::comma
                                   : c == '%' ? token::percent
                                              : token::at;
            t.push_back({k, std::string(1, c)});
            ++i;
        } else if (f == 'e' && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
            t.push_back({token::exponent, std::string(s.substr(i, 2)), 0, s[i + 1]});
            i += 2;
        } else if (f == 'y' || f == 'm' || f == 'd' || f == 'h' || f == 's') {
            std::size_t const n = run_of(s, i, f);
            token::kinds const k = f == 'y'   ? token::year
                                   : f == 'm' ? token::month
                                   : f == 'd' ? token::day
                                   : f == 'h' ? token::hour
                                              : token::second;
            t.push_back({k, std::string(s.substr(i, n)), n});
            i += n;
        } else {
            add_literal(t, s.substr(i, 1));
            ++i;
        }
    }

    // Fractions of a second: a point and zeros right after the seconds.
    for (std::size_t i = 0; i + 2 < t.size(); ++i) {
        if (t[i].kind != token::second || t[i + 1].kind != token::point) continue;
        std::size_t j = i + 2;
        while (j < t.size() && t[j].kind == token::digit && t[j].mark == '0')
            ++j;
        if (j == i + 2) continue;
        token merged{token::fraction_second, std::string(), j - i - 2};
        for (std::size_t k = i + 1; k < j; ++k)
            merged.text += t[k].text;
        t.erase(t.begin() + static_cast<std::ptrdiff_t>(i + 1),
                t.begin() + static_cast<std::ptrdiff_t>(j));
        t.insert(t.begin() + static_cast<std::ptrdiff_t>(i + 1), merged);
    }

    bool codes = false;
    for (token const& k : t) {
        codes = codes || is_code(k);
        out.digits = out.digits || k.kind == token::digit;
        out.text = out.text || k.kind == token::at;
    }
    // Digit placeholders make a number section, @ a text section: their letters
    // are literals.
    out.date = codes && !out.digits && !out.text;
    if (!out.date) {
        for (token& k : t)
            if (is_code(k)) k.kind = token::literal;
        return out;
    }
    // m and mm after an hour or before seconds are minutes.
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind != token::month || t[i].width > 2) continue;
        auto const previous = std::find_if(t.rbegin() + static_cast<std::ptrdiff_t>(t.size() - i),
                                           t.rend(), &is_code);
        auto const next =
            std::find_if(t.begin() + static_cast<std::ptrdiff_t>(i + 1), t.end(), &is_code);
        if ((previous != t.rend() &&
             (previous->kind == token::hour || previous->kind == token::elapsed_hour)) ||
            (next != t.end() &&
             (next->kind == token::second || next->kind == token::elapsed_second)))
            t[i].kind = token::minute;
    }
    return out;
}

// ---- writing a number --------------------------------------------------------------

void write_number(output& out, section const& sec, double a) {
    std::vector<token> const& t = sec.tokens;
    constexpr std::size_t none = std::size_t(-1);
    std::size_t point = none, exponent = none;
    std::vector<std::size_t> integer_slots, fraction_slots;
    std::vector<std::size_t> zone(t.size(), 0);
    std::size_t last_digit = none;
    std::size_t exponent_zeros = 0;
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
            if (z == 2 && t[i].mark == '0') ++exponent_zeros;
            if (z < 2) last_digit = i;
        }
        zone[i] = z;
    }
    // Commas: between digit placeholders they group, after the last one they scale.
    enum roles { literal_comma, grouping, scaling, silent };
    std::vector<roles> role(t.size(), literal_comma);
    bool group = false, seen_digit = false;
    int scale = 0, percent = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind == token::digit && zone[i] < 2) seen_digit = true;
        if (t[i].kind == token::percent) ++percent;
        if (t[i].kind != token::comma || !seen_digit || zone[i] == 2) continue;
        if (last_digit != none && i < last_digit) {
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
    if (exponent != none) {
        std::size_t const mantissa_digits = std::max<std::size_t>(n_int, 1);
        bool const engineering = n_int > 1 && t[integer_slots[0]].mark == '#';
        int const e = d.digits.empty() ? 0 : d.exponent;
        int const step = static_cast<int>(mantissa_digits);
        int shown =
            engineering ? (e >= 0 ? e / step : -((-e + step - 1) / step)) * step : e - (step - 1);
        decimal m = d;
        m.exponent -= shown;
        p = fixed_of(m, n_frac);
        if (p.integer.size() > mantissa_digits) {
            shown += engineering ? step : 1;
            m = d;
            m.exponent -= shown;
            p = fixed_of(m, n_frac);
        }
        if (d.digits.empty()) shown = 0;
        exponent_part = std::string(1, t[exponent].text[0]);
        exponent_part += shown < 0 ? "-" : t[exponent].mark == '+' ? "+" : "";
        exponent_part += exponent_text(shown, exponent_zeros);
    } else {
        p = fixed_of(d, n_frac);
    }

    // The integer digits right-aligned to their placeholders, the excess before
    // the first one.
    std::vector<std::string> int_out(n_int);
    std::string const& digits = p.integer;
    for (std::size_t j = 0; j < n_int; ++j) {
        std::size_t const slot = n_int - 1 - j;
        char const mark = t[integer_slots[slot]].mark;
        if (j < digits.size())
            int_out[slot] = std::string(1, digits[digits.size() - 1 - j]);
        else
            int_out[slot] = mark == '0' ? "0" : mark == '?' ? " " : "";
    }
    if (n_int > 0 && digits.size() > n_int)
        int_out[0].insert(0, digits.substr(0, digits.size() - n_int));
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

    std::size_t next_int = 0, next_frac = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        token const& k = t[i];
        switch (k.kind) {
        case token::digit:
            if (zone[i] == 0)
                out += int_out[next_int++];
            else if (zone[i] == 1)
                out += frac_out[next_frac++];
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
            break;
        default:
            out += k.text;
        }
    }
}

// ---- writing a date ----------------------------------------------------------------

char const* const month_names[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};
char const* const day_names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

std::string two_digits(long long n) {
    std::string s = std::to_string(n);
    return s.size() < 2 ? "0" + s : s;
}

void write_date(output& out, section const& sec, double serial) {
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
                out += std::string_view(month_names[date.month - 1], 3);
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
            out += digits.substr(0, std::min(k.width, places));
            break;
        }
        case token::ampm: {
            std::size_t const slash = k.text.find('/');
            out += hour < 12 ? k.text.substr(0, slash) : k.text.substr(slash + 1);
            break;
        }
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
}

// A section that holds @: the text in its place.
void write_text(output& out, section const& sec, std::string_view text) {
    for (token const& k : sec.tokens)
        out += k.kind == token::at ? text : std::string_view(k.text);
}

} // namespace

std::string format_number(double x, std::string_view format) {
    if (!std::isfinite(x)) throw error_result(error::error_num);
    if (format.empty()) return std::string();
    std::vector<std::string_view> const parts = split_sections(format);
    std::size_t const numeric = std::min<std::size_t>(parts.size(), 3);
    std::size_t const which = x > 0 || numeric == 1 || (x == 0 && numeric == 2) ? 0 : x < 0 ? 1 : 2;
    section const sec = read_section(parts[which]);
    output out;
    if (sec.date) {
        write_date(out, sec, x);
        return out.take();
    }
    bool const signed_here = numeric == 1 && x < 0;
    if (sec.text && !sec.digits) {
        // A number through a text section is its General text.
        std::string const general = (signed_here ? "-" : "") + general_text(std::fabs(x));
        write_text(out, sec, general);
        return out.take();
    }
    if (signed_here) out += '-';
    write_number(out, sec, std::fabs(x));
    return out.take();
}

std::string format_text(std::string_view text, std::string_view format) {
    std::vector<std::string_view> const parts = split_sections(format);
    section const sec = read_section(parts.size() == 4 ? parts[3] : parts[0]);
    if (parts.size() != 4 && !(parts.size() == 1 && sec.text)) return std::string(text);
    output out;
    write_text(out, sec, text);
    return out.take();
}

bool is_date_format(std::string_view format) {
    return read_section(split_sections(format)[0]).date;
}

} // namespace Orvex::Spreadsheet::Expression
