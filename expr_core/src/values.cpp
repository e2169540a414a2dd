/*
 * Implements the values a formula works with (numbers, strings, booleans, blanks, errors and
 * dates), the conversions among them and the number text they share. Text becomes a number through
 * number::read, which tries several readers in turn and date_time_serial last; number_text goes
 * the other way with fifteen significant digits, and formula_number_text adds digits where those
 * do not read back. A datetime keeps a real calendar time plus the flag phantom_, set from serial
 * numbers by set_serial and set_day and consulted when a serial or text is wanted. Failed
 * conversions throw: boost::bad_lexical_cast for text that is no number, bad_cast from the other
 * checks here.
 */
#include <orvex/calendar/date_text.hpp>
#include <orvex/calendar/day_count.hpp>
#include <orvex/expression/array.hpp>
#include <orvex/expression/values.hpp>
#include <orvex/expression/xpr.hpp>
#include <orvex/runtime/never_destroyed.hpp>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/lexical_cast/bad_lexical_cast.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <typeinfo>

namespace Orvex::Spreadsheet::Expression {

// Must not return: get_error ends in this call with no return statement after it, and other
// callers go on to use the value they have just checked.
void throw_bad_cast() {
    throw bad_cast();
}

expression::~expression() = default;
arrayable::~arrayable() = default;
invalid_arg::~invalid_arg() = default;

std::string expression::xml_string(context& c) const {
    return std_string(c);
}
// Goes through xml_string, so a class that replaces that one, as number does, gets matching
// appended text too.
void expression::append_xml_string(std::string& out, context& c) const {
    out += xml_string(c);
}
std::string value::std_string(context&) const {
    return std_string();
}

// Room is reserved for the two outer quotes; quotes doubled inside the text may make the string
// grow once more.
std::string quoted(std::string const& text) {
    std::string out;
    out.reserve(text.size() + 2);
    append_quoted(out, text);
    return out;
}

// Quotes inside the text are doubled, so a"b is appended as "a""b". The text must not be the same
// string as out, which changes while text is being read.
void append_quoted(std::string& out, std::string const& text) {
    out += '"';
    std::size_t from = 0;
    for (std::size_t quote; (quote = text.find('"', from)) != std::string::npos; from = quote + 1) {
        // Copies up to and including the quote found; the next line adds its twin.
        out.append(text, from, quote + 1 - from);
        out += '"';
    }
    out.append(text, from, std::string::npos);
    out += '"';
}

// ---- number text -------------------------------------------------------------

fifteen_digits fifteen_digits_of(double magnitude) {
    fifteen_digits out;
    std::fill(std::begin(out.digits), std::end(out.digits), '0');
    out.exponent = 0;
    if (magnitude == 0) return out;
    // d.ddde+X in 17 digits, which tell every double apart.
    char text[40];
    char const* const end =
        std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, 16).ptr;
    char const* const e = std::find(static_cast<char const*>(text), end, 'e');
    char digits[24];
    int count = 0;
    for (char const* p = text; p < e; ++p)
        if (*p != '.') digits[count++] = *p;
    // from_chars takes a minus sign but not a plus, so a plus is stepped over.
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, out.exponent);
    std::copy(digits, digits + std::min(count, 15), out.digits);
    // Rounds on the sixteenth digit. 999.9999999999999 comes out as fifteen nines and then 89, so
    // the carry runs through the nines and leaves 1 followed by zeros, with the exponent raised
    // from 2 to 3.
    if (count > 15 && digits[15] >= '5') {
        // One more at the fifteenth digit, carried; past the first, the number has a digit more.
        int i = 14;
        while (i >= 0 && out.digits[i] == '9')
            out.digits[i--] = '0';
        if (i >= 0) {
            ++out.digits[i];
        } else {
            out.digits[0] = '1';
            ++out.exponent;
        }
    }
    return out;
}

namespace {

// The fifteen digits of a number from 0.0001 up to 1e15, without to_chars' rounding search;
// null where they do not come out so. At the first count of decimals k at which the number
// scaled by 10^k lies within less than half a fifteenth digit of a whole number m (the
// difference is exact by a fused multiply-add), its digits are m's, then zeros.
char* short_decimal(char* out, double v) {
    static constexpr double power[] = {1,    1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                       1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
    // Just under half the fifteenth digit's unit of a whole number of that many digits.
    static constexpr double half_digit[] = {
        0.49e-15, 0.49e-14, 0.49e-13, 0.49e-12, 0.49e-11, 0.49e-10, 0.49e-9, 0.49e-8,
        0.49e-7,  0.49e-6,  0.49e-5,  0.49e-4,  0.49e-3,  0.49e-2,  0.49e-1, 0.49};
    double const size = std::fabs(v);
    // Written as a negated test so that a NaN is turned away as well.
    if (!(size >= 1e-4 && size < 1e15)) return nullptr;
    // Kept from one k to the next, because m does not shrink as k grows.
    int digits_of_m = 1;
    for (int k = 1; k < static_cast<int>(std::size(power)); ++k) {
        // From 2^53 on a double has no fraction bits left, so comparing with a whole number would
        // tell nothing.
        double const scaled = size * power[k];
        // m stays a whole number a double holds exactly; one rounded wrongly fails the test.
        if (scaled >= 9007199254740992.0) return nullptr; // 2^53
        double const m = static_cast<double>(static_cast<long long>(scaled + 0.5));
        // The scaled number is still below one half and has no digit yet; 0.0001 times 10 is such
        // a case.
        if (m == 0) continue;
        while (m >= power[digits_of_m])
            ++digits_of_m;
        // The scaled number just below a power of ten has a digit less than m.
        int const places = m == power[digits_of_m - 1] ? digits_of_m - 1 : digits_of_m;
        // More digits than fifteen: the number needs rounding beyond its units.
        if (places >= static_cast<int>(std::size(half_digit))) return nullptr;
        // The rounded product tells most misses; the exact difference decides the rest.
        if (std::fabs(scaled - m) > half_digit[places] + scaled * 0x1p-52) continue;
        // The single rounding of the fused operation keeps the error of size * power[k] out of the
        // difference, which near the limit could otherwise decide wrongly.
        if (!(std::fabs(std::fma(size, power[k], -m)) < half_digit[places])) continue;
        char digits[24];
        int count = static_cast<int>(
            std::to_chars(digits, digits + sizeof digits, static_cast<long long>(m)).ptr - digits);
        // Dropping a trailing zero takes away one decimal as well. 2.9999999999999996 matches at k
        // = 1 with m = 30, which becomes digit 3 with k = 0 and is written as 3.
        while (k > 0 && digits[count - 1] == '0')
            --count, --k;
        if (v < 0) *out++ = '-';
        // count - k digits stand before the point: 12.5 has m = 125 and k = 1. With none left,
        // zeros fill the gap: 0.05 has m = 5 and k = 2, giving "0.", one zero and 5.
        if (count > k) {
            out = std::copy(digits, digits + count - k, out);
            if (k == 0) return out;
            *out++ = '.';
            return std::copy(digits + count - k, digits + count, out);
        }
        *out++ = '0';
        *out++ = '.';
        out = std::fill_n(out, k - count, '0');
        return std::copy(digits, digits + count, out);
    }
    return nullptr;
}

} // namespace

// Writes at out and returns the end, without a terminating null. The caller provides
// number_text_size characters. Cases are tried from cheap to costly: no finite value, zero, whole
// number, short decimal, then full rounding.
char* number_text(char* out, double v) {
    // A number without a value or beyond the doubles is written as the error it
    // stands for: a text that reads back, never "inf" or "nan".
    if (!std::isfinite(v)) {
        static constexpr char num[] = "#NUM!";
        return std::copy(num, num + sizeof num - 1, out);
    }
    // Negative zero compares equal too and so loses its sign.
    if (v == 0) {
        *out = '0';
        return out + 1;
    }
    // A whole number of up to sixteen digits is its digits, as spreadsheet programs
    // write it.
    if (std::fabs(v) < 1e16 && std::trunc(v) == v)
        return std::to_chars(out, out + number_text_size, static_cast<long long>(v)).ptr;

    if (char* const end = short_decimal(out, v)) return end;

    // Fifteen significant digits, rounded to nearest, then laid out by hand:
    // the exponent always has a sign and at least three digits. to_chars knows
    // no locale, so the point stays a point whatever the host's locale.
    char text[40];
    // Fourteen decimals after the leading digit make the fifteen significant digits.
    char const* const end =
        std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, 14).ptr;
    bool const negative = text[0] == '-';
    char const* const e = std::find(static_cast<char const*>(text), end, 'e');
    char digits[24];
    int count = 0;
    for (char const* p = text + (negative ? 1 : 0); p < e; ++p)
        if (*p != '.') digits[count++] = *p;
    int exponent = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
    // Trailing zeros carry no value; the first digit stays whatever it is.
    while (count > 1 && digits[count - 1] == '0')
        --count;

    if (negative) *out++ = '-';
    // Outside this range the exponent form is used: 1.5e-7 becomes 1.5e-007, and 1e16, too large
    // for the whole-number case above, becomes 1e+016.
    if (exponent < -4 || exponent >= 15) {
        *out++ = digits[0];
        if (count > 1) {
            *out++ = '.';
            out = std::copy(digits + 1, digits + count, out);
        }
        *out++ = 'e';
        *out++ = exponent < 0 ? '-' : '+';
        int const size = std::abs(exponent);
        if (size < 100) *out++ = '0';
        if (size < 10) *out++ = '0';
        return std::to_chars(out, out + 4, size).ptr;
    }
    // The point falls after exponent + 1 digits. 123456789012345.67 rounds to fifteen digits with
    // exponent 14, so no digit is left for a decimal part and no point is written.
    if (exponent >= 0) {
        int const whole = exponent + 1;
        if (count <= whole) {
            out = std::copy(digits, digits + count, out);
            return std::fill_n(out, whole - count, '0');
        }
        out = std::copy(digits, digits + whole, out);
        *out++ = '.';
        return std::copy(digits + whole, digits + count, out);
    }
    *out++ = '0';
    *out++ = '.';
    // An exponent of -4 puts three zeros after the point, as in 0.00012.
    out = std::fill_n(out, -exponent - 1, '0');
    return std::copy(digits, digits + count, out);
}

std::string number_text(double v) {
    char text[number_text_size];
    return std::string(text, number_text(text, v));
}

// Prefers the fifteen-digit text and falls back to the shortest text that gives the same double.
// The sum 0.1 + 0.2 shows as 0.3, which reads back as a different number, so it is written as
// 0.30000000000000004.
std::string formula_number_text(double v) {
    char text[number_text_size];
    char* end = number_text(text, v);
    double back = 0;
    if (std::isfinite(v) && !(std::from_chars(text, end, back).ptr == end && back == v))
        end = std::to_chars(text, text + number_text_size, v).ptr;
    return std::string(text, end);
}

namespace {

[[noreturn]] void throw_not_a_number() {
    // Boost's conversion failure names the types it converted between.
    throw boost::bad_lexical_cast(typeid(std::string), typeid(double));
}

// A decimal number, whole text: sign, digits with an optional point, exponent.
bool read_decimal(char const* first, char const* last, double& out) {
    char const* p = first;
    bool negative = false;
    // The sign is taken off here because from_chars does not accept a plus.
    if (p != last && (*p == '+' || *p == '-')) negative = *p++ == '-';
    char const* const body = p;
    std::size_t mantissa_digits = 0;
    while (p != last && std::isdigit(static_cast<unsigned char>(*p)))
        ++p, ++mantissa_digits;
    if (p != last && *p == '.') {
        ++p;
        while (p != last && std::isdigit(static_cast<unsigned char>(*p)))
            ++p, ++mantissa_digits;
    }
    if (mantissa_digits == 0) return false;
    if (p != last && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p != last && (*p == '+' || *p == '-')) ++p;
        if (p == last || !std::isdigit(static_cast<unsigned char>(*p))) return false;
        while (p != last && std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
    }
    if (p != last) return false;
    double result = 0;
    auto const r = std::from_chars(body, last, result, std::chars_format::general);
    // A number out of range for a double, such as 1e999, is refused here rather than turned into
    // infinity.
    if (r.ec != std::errc() || r.ptr != last) return false;
    out = negative ? -result : result;
    return true;
}

// A decimal number, a percent sign after it dividing by 100 (what follows the
// sign is not read).
bool read_literal(std::string_view text, double& out) {
    std::size_t const percent = text.find('%');
    if (!read_decimal(text.data(), text.data() + std::min(percent, text.size()), out)) return false;
    if (percent != std::string_view::npos) out /= 100;
    return true;
}

// A number as number formats write it: a decimal number whose digits before the
// point may be grouped by commas in threes (1,234,567.5), with a sign before it or
// a minus after it, a dollar sign before or after it, brackets around it for a
// negative (inside or outside the dollar sign, never with a sign), or a percent
// sign after it; blanks between the parts.
bool read_written(std::string_view text, double& out) {
    std::size_t at = 0;
    auto peek = [&] { return at < text.size() ? text[at] : '\0'; };
    // Blanks are skipped after a part that was found, so the caller must have removed those in
    // front of the first.
    auto take = [&](char ch) {
        if (peek() != ch) return false;
        ++at;
        while (peek() == ' ')
            ++at;
        return true;
    };
    auto sign = [&](bool& negative) {
        if (take('-')) return negative = true;
        return take('+');
    };
    bool negative = false;
    bool const signed_before = sign(negative);
    bool bracket = !signed_before && take('(');
    bool currency = take('$');
    // Covers brackets inside the dollar sign: $(1,234.50) sets currency, then bracket, and ends as
    // -1234.5.
    if (!signed_before && !bracket && currency) bracket = take('(');
    bool const signed_after_currency = !signed_before && !bracket && currency && sign(negative);
    // The digits, commas dropped; a comma must stand before three digits and after one.
    char digits[400];
    std::size_t n = 0;
    std::size_t const start = at;
    // Characters beyond the buffer stay unread, and the check for the end of the text then refuses
    // the whole.
    while (n < sizeof digits && at < text.size()) {
        char const ch = text[at];
        bool const digit = std::isdigit(static_cast<unsigned char>(ch)) != 0;
        if (ch == ',') {
            std::size_t const group_end = at + 4;
            // 1,234 passes; 1,23 and 1,2345 fail, as does a comma after the point. Testing at ==
            // start first keeps a sign or bracket before the number from being looked at.
            if (at == start || !std::isdigit(static_cast<unsigned char>(text[at - 1])) ||
                group_end > text.size() ||
                !std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                             text.begin() + static_cast<std::ptrdiff_t>(group_end),
                             [](char d) { return std::isdigit(static_cast<unsigned char>(d)); }) ||
                (group_end < text.size() &&
                 std::isdigit(static_cast<unsigned char>(text[group_end]))) ||
                std::memchr(digits, '.', n) || std::memchr(digits, 'e', n))
                return false;
            ++at;
            continue;
        }
        bool const exponent = (ch == 'e' || ch == 'E') && n > 0;
        // A sign belongs to the number only right after its exponent letter. Elsewhere it ends the
        // loop, which leaves the minus of 5- for the trailing-sign step below.
        bool const exponent_sign =
            (ch == '+' || ch == '-') && n > 0 && (digits[n - 1] == 'e' || digits[n - 1] == 'E');
        if (!(digit || ch == '.' || exponent || exponent_sign)) break;
        digits[n++] = ch;
        ++at;
    }
    double x = 0;
    if (!read_decimal(digits, digits + n, x)) return false;
    while (peek() == ' ')
        ++at;
    // A percent sign goes with neither brackets nor a dollar sign, so $5% stays partly unread and
    // is refused.
    bool const percent = !bracket && !currency && take('%');
    if (!percent && !currency) currency = take('$');
    if (bracket && !take(')')) return false;
    // A trailing minus counts only when no sign, bracket or percent has been seen, so -5- is
    // refused.
    if (!signed_before && !signed_after_currency && !bracket && !percent && take('-'))
        negative = true;
    if (at != text.size()) return false;
    if (percent) x /= 100;
    out = negative || bracket ? -x : x;
    return true;
}

// A whole number and a fraction, as "# ?/?" writes them: 1 1/2, -1 3/4, 1 5/4.
bool read_mixed_fraction(std::string_view text, double& out) {
    std::size_t at = 0;
    bool const negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++at;
    double parts[3] = {};
    for (int i = 0; i < 3; ++i) {
        std::size_t const from = at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
            ++at;
        if (at == from || !read_decimal(text.data() + from, text.data() + at, parts[i]))
            return false;
        if (i == 0) {
            std::size_t const blanks = at;
            while (at < text.size() && text[at] == ' ')
                ++at;
            // Blanks after the whole number are required, so a bare 3/4 is not taken here and
            // number::read passes it on to date_time_serial.
            if (at == blanks) return false;
        } else if (i == 1 && !(at < text.size() && text[at++] == '/')) {
            return false;
        }
    }
    // A zero denominator is refused before the division.
    if (at != text.size() || parts[2] == 0) return false;
    double const x = parts[0] + parts[1] / parts[2];
    out = negative ? -x : x;
    return true;
}

} // namespace

// Takes plain decimals and percentages but no dates, commas or currency; those go through convert.
double number::literal(std::string const& text) {
    double x = 0;
    if (!read_literal(text, x)) throw_not_a_number();
    return x;
}

// Blanks around the text are dropped, and text that is empty or blank fails. The order matters:
// dates come last, so text that also reads as a number stays a number.
bool number::read(std::string_view text, double& out, number_forms forms) {
    std::size_t const first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return false;
    text = text.substr(first, text.find_last_not_of(' ') + 1 - first);
    if (forms == number_forms::written)
        return read_written(text, out) || read_mixed_fraction(text, out) ||
               date_time_serial(text, out);
    return read_literal(text, out) || date_time_serial(text, out);
}

// The throwing form of read, behind the constructors and assignments from text and
// string::xpr_number.
double number::convert(std::string const& text) {
    double x = 0;
    if (!read(text, x, number_forms::written)) throw_not_a_number();
    return x;
}

// ---- number --------------------------------------------------------------------

number::number(std::string const& text) : value_(convert(text)) {}
number::number(string const& s) : value_(convert(s.text())) {}
number::number(booleanx const& b) : value_(b.c_bool() ? 1 : 0) {}
number::number(datetime const& d) : value_(d.c_double()) {}

number& number::operator=(std::string const& text) {
    value_ = convert(text);
    return *this;
}
number& number::operator=(string const& s) {
    return *this = s.text();
}
number& number::operator=(booleanx const& b) {
    value_ = b.c_bool() ? 1 : 0;
    return *this;
}
number& number::operator=(datetime const& d) {
    value_ = d.c_double();
    return *this;
}

// Rounds down, so -1.5 gives -2, and stops at the limits of int. The limits are tested before the
// cast because casting a double out of range is undefined; a NaN has no nearest int and throws.
int number::c_int() const {
    if (std::isnan(value_)) throw_bad_cast();
    double const f = std::floor(value_);
    if (f <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (f >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(f);
}

string number::xpr_string() const {
    return string(number_text(value_));
}
booleanx number::xpr_booleanx() const {
    return booleanx(value_ != 0);
}
// Drops the time of day: 45000.75 becomes day 45000. A value between -1 and 0 truncates to zero
// and passes, and the negated test makes a NaN throw.
datetime number::xpr_datetime() const {
    double const t = std::trunc(value_);
    if (!(t >= 0 && t <= datetime::last_serial_day)) throw_bad_cast();
    return datetime(static_cast<int>(t));
}
// Uses the text that reads back to the same double, where xpr_string keeps to fifteen digits.
std::string number::xml_string(context&) const {
    return formula_number_text(value_);
}
// create gives a default value of the same class and clone a copy; both return a new heap object
// for the caller to own.
number* number::create() const {
    return new number;
}
number* number::clone() const {
    return new number(*this);
}

// ---- string --------------------------------------------------------------------

string::string(number const& n) : text_(number_text(n.c_double())) {}
string::string(booleanx const& b) : text_(b.std_string()) {}
string::string(datetime const& d) : text_(d.std_string()) {}
string& string::operator=(number const& n) {
    text_ = number_text(n.c_double());
    return *this;
}
string& string::operator=(booleanx const& b) {
    text_ = b.std_string();
    return *this;
}
string& string::operator=(datetime const& d) {
    text_ = d.std_string();
    return *this;
}
number string::xpr_number() const {
    return number(number::convert(text_));
}
// The match is exact, so "true" or "1" gives false without an error.
booleanx string::xpr_booleanx() const {
    return booleanx(text_ == "TRUE");
}
// Goes through parse_date, so text without a date throws.
datetime string::xpr_datetime() const {
    return datetime(text_);
}
string* string::create() const {
    return new string;
}
string* string::clone() const {
    return new string(*this);
}

// ---- booleanx ------------------------------------------------------------------

booleanx::booleanx(number const& n) : value_(n.c_int() != 0) {}
booleanx::booleanx(string const& s) : value_(s.text() == "TRUE") {}
booleanx::booleanx(datetime const& d) : value_(d.c_int() != 0) {}
booleanx& booleanx::operator=(number const& n) {
    value_ = n.c_int() != 0;
    return *this;
}
booleanx& booleanx::operator=(string const& s) {
    value_ = s.text() == "TRUE";
    return *this;
}
booleanx& booleanx::operator=(datetime const& d) {
    value_ = d.c_int() != 0;
    return *this;
}
number booleanx::xpr_number() const {
    return number(value_ ? 1 : 0);
}
string booleanx::xpr_string() const {
    return string(std_string());
}
datetime booleanx::xpr_datetime() const {
    return datetime(value_ ? 1 : 0);
}
booleanx* booleanx::create() const {
    return new booleanx;
}
booleanx* booleanx::clone() const {
    return new booleanx(*this);
}

// ---- blank ---------------------------------------------------------------------

number blank::xpr_number() const {
    return number(0);
}
string blank::xpr_string() const {
    return string();
}
booleanx blank::xpr_booleanx() const {
    return booleanx(false);
}
array blank::xpr_array() const {
    return array();
}
datetime blank::xpr_datetime() const {
    return datetime();
}

namespace {

// The blank lives in static storage, so the handle to it must not delete it.
struct no_delete {
    void operator()(expression const*) const {}
};

// Made when the library loads, before any use, and read for every absent cell.
never_destroyed<blank const> const the_blank;
// Has to stay below the_blank, since objects in one source file are initialised in order and this
// one takes its address. The cast drops const to fit the handle; nobody may write through it.
never_destroyed<expression_ptr const> const the_shared_blank(const_cast<blank*>(&*the_blank),
                                                             no_delete());

} // namespace

blank const& blank::instance() {
    return *the_blank;
}

// Hands out a reference to the one handle, so asking for it allocates nothing.
expression_ptr const& blank::shared() {
    return *the_shared_blank;
}

// ---- error ---------------------------------------------------------------------

namespace {
// The order must follow the error codes: get_error turns a position into a code, and std_string
// uses the code as an index.
char const* const error_texts[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                                   "#NAME?", "#NUM!",   "#N/A"};
}

// The text must match exactly, capitals included; other text throws bad_cast.
error::errors error::get_error(std::string const& text) {
    for (int code = 0; code < 7; ++code)
        if (text == error_texts[code]) return static_cast<errors>(code);
    throw_bad_cast();
}

std::string error::std_string() const {
    // Guards the table below, as code_ is used directly as its index.
    if (code_ < 0 || code_ > 6) throw_bad_cast();
    return error_texts[code_];
}

error* error::create() const {
    return new error;
}
error* error::clone() const {
    return new error(*this);
}

namespace {
// One shared object for each code, placed at the index equal to that code, as instance expects.
struct error_values {
    error all[7] = {error(error::error_null),  error(error::error_divby0),
                    error(error::error_value), error(error::error_reference),
                    error(error::error_name),  error(error::error_num),
                    error(error::error_na)};
};
never_destroyed<error_values const> const the_errors;
} // namespace

// A code outside the table gives the #N/A object instead of throwing.
error const& error::instance(errors code) {
    return the_errors->all[code >= 0 && code <= 6 ? code : error_na];
}

// ---- datetime --------------------------------------------------------------------

namespace {

// Day zero of the serial count, so day 1 is 1900-01-01. It also marks day zero in the datetime
// methods, which compare against it.
boost::gregorian::date const base_date(1899, 12, 31);

// Serial day and seconds of the day, rounded to the nearest second and carried
// into the next day; the last day keeps its last second.
void split_serial(double serial, int& day, int& seconds) {
    double const whole = std::floor(serial);
    long long s = std::llround((serial - whole) * 86400.0);
    long long d = static_cast<long long>(whole);
    // 1.999999 has 86399.9136 seconds in its fraction, which round to 86400, so it becomes day 2
    // at midnight.
    if (s >= 86400) {
        ++d;
        s -= 86400;
    }
    if (d > datetime::last_serial_day) {
        d = datetime::last_serial_day;
        s = 86399;
    }
    day = static_cast<int>(d);
    seconds = static_cast<int>(s);
}

// days_of_serial turns the serial day into real days from base_date; serial_of makes the way back
// in c_double and c_int.
boost::posix_time::ptime serial_time(int day, int seconds) {
    long const days = static_cast<long>(days_of_serial(day));
    return boost::posix_time::ptime(base_date + boost::gregorian::date_duration(days),
                                    boost::posix_time::seconds(seconds));
}

} // namespace

// Only year, month and day are used, so a time in the text is dropped. Text with a time but no
// date throws.
boost::gregorian::date datetime::parse_date(std::string const& text) {
    date_time_text shown;
    if (!read_date_time(text, shown) || !shown.has_date) throw_bad_cast();
    return boost::gregorian::date(static_cast<unsigned short>(shown.date.year),
                                  static_cast<unsigned short>(shown.date.month),
                                  static_cast<unsigned short>(shown.date.day));
}

datetime::datetime() : time_(base_date) {}
datetime::datetime(double serial) : time_(base_date) {
    set_serial(serial);
}
datetime::datetime(number const& n) : time_(base_date) {
    set_serial(n.c_double());
}
datetime::datetime(int serial_day) : time_(base_date) {
    set_day(serial_day);
}
datetime::datetime(std::string const& text) : time_(parse_date(text)) {}
datetime::datetime(string const& s) : time_(parse_date(s.text())) {}
datetime::datetime(booleanx const& b) : time_(base_date) {
    set_day(b.c_bool() ? 1 : 0);
}

// The check comes before the members change, so a refused serial leaves the old value, and its
// negated form refuses NaN too. Below last_serial_day + 1 the last day is accepted with its time.
void datetime::set_serial(double serial) {
    if (!(serial >= 0 && serial < last_serial_day + 1)) throw_bad_cast();
    int day = 0, seconds = 0;
    split_serial(serial, day, seconds);
    time_ = serial_time(day, seconds);
    // Taken from the day after rounding, since a time just before midnight may have been carried
    // into the phantom day. The flag is needed because 1900-02-29 does not exist in the calendar
    // and time_ cannot hold it.
    phantom_ = day == phantom_serial;
}

void datetime::set_day(int serial_day) {
    if (serial_day < 0 || serial_day > last_serial_day) throw_bad_cast();
    time_ = serial_time(serial_day, 0);
    phantom_ = serial_day == phantom_serial;
}

datetime& datetime::operator=(boost::posix_time::ptime const& t) {
    time_ = t;
    // A real calendar time is not the phantom day; with the flag left set, c_double would still
    // return the phantom serial.
    phantom_ = false;
    return *this;
}
datetime& datetime::operator=(boost::gregorian::date const& d) {
    time_ = boost::posix_time::ptime(d);
    phantom_ = false;
    return *this;
}
datetime& datetime::operator=(double serial) {
    set_serial(serial);
    return *this;
}
datetime& datetime::operator=(number const& n) {
    return *this = n.c_double();
}
datetime& datetime::operator=(int serial_day) {
    set_day(serial_day);
    return *this;
}
datetime& datetime::operator=(std::string const& text) {
    // Parsing comes first, so text that throws leaves the old value in place.
    time_ = boost::posix_time::ptime(parse_date(text));
    phantom_ = false;
    return *this;
}
datetime& datetime::operator=(string const& s) {
    return *this = s.text();
}
datetime& datetime::operator=(booleanx const& b) {
    set_day(b.c_bool() ? 1 : 0);
    return *this;
}

// Day plus the fraction of 86400 seconds; parts of a second are dropped. Day zero and the phantom
// day are answered before serial_of is asked, so day zero at 18:00 gives 64800 / 86400 = 0.75.
double datetime::c_double() const {
    double const fraction = time_.time_of_day().total_seconds() / 86400.0;
    boost::gregorian::date const d = time_.date();
    if (d == base_date) return fraction;
    if (phantom_) return static_cast<double>(phantom_serial) + fraction;
    return static_cast<double>(serial_of((d - base_date).days())) + fraction;
}

int datetime::c_int() const {
    boost::gregorian::date const d = time_.date();
    if (d == base_date) return 0;
    if (phantom_) return static_cast<int>(phantom_serial);
    return static_cast<int>(serial_of((d - base_date).days()));
}

// Writes the date without its time. Day zero and the phantom day have no calendar date of their
// own, so their text is fixed.
std::string datetime::std_string() const {
    boost::gregorian::date const d = time_.date();
    if (d == base_date) return "1900-01-00";
    if (phantom_) return "1900-02-29";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", static_cast<int>(d.year()),
                  static_cast<int>(d.month()), static_cast<int>(d.day()));
    return buf;
}

number datetime::xpr_number() const {
    return number(c_double());
}
string datetime::xpr_string() const {
    return string(std_string());
}
// Day zero is false even when it carries a time, in step with c_int giving 0.
booleanx datetime::xpr_booleanx() const {
    return booleanx(time_.date() != base_date);
}
datetime* datetime::create() const {
    return new datetime;
}
datetime* datetime::clone() const {
    return new datetime(*this);
}

} // namespace Orvex::Spreadsheet::Expression
