// DOLLAR, FIXED and TEXT: numbers written as texts, rounded half away from zero
// by our own arithmetic, never by the C library's rounding or its locale.
#include "arguments.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace Orvex::Spreadsheet::Expression::TextData {

namespace {

// Beyond this many decimals either way a power of ten leaves the doubles.
constexpr int max_decimals = 300;

// The exact decimal digits of a finite number of 0 or more: every double is a
// finite decimal fraction, at most 1074 places long.
struct decimal_digits {
    std::string integer;
    std::string fraction;
};

decimal_digits exact_digits(double a) {
    int exponent = 0;
    std::uint64_t bits = static_cast<std::uint64_t>(std::ldexp(std::frexp(a, &exponent), 53));
    int scale = exponent - 53;
    for (; bits && !(bits & 1); bits >>= 1)
        ++scale;
    int const places = bits && scale < 0 ? -scale : 0;
    char buffer[1500]; // 309 integer digits, the point and 1074 places
    auto const written =
        std::to_chars(buffer, buffer + sizeof buffer, a, std::chars_format::fixed, places);
    if (written.ec != std::errc()) throw std::runtime_error("text: number not written");
    std::string const all(buffer, written.ptr);
    std::size_t const point = std::min(all.find('.'), all.size());
    return {all.substr(0, point), point < all.size() ? all.substr(point + 1) : std::string()};
}

// The digits rounded half away from zero to `places` fraction digits (fewer
// when the number has fewer: the caller pads with zeros).
void round_digits(decimal_digits& d, std::size_t places) {
    if (d.fraction.size() <= places) return;
    bool const up = d.fraction[places] >= '5';
    d.fraction.resize(places);
    if (!up) return;
    for (std::string* part : {&d.fraction, &d.integer}) {
        for (auto it = part->rbegin(); it != part->rend(); ++it) {
            if (*it != '9') {
                ++*it;
                return;
            }
            *it = '0';
        }
    }
    d.integer.insert(d.integer.begin(), '1');
}

// The date of a serial number as month/day/year; the 1900 system's day 60 is
// 1900-02-29.
std::string date_text(double serial) {
    datetime const moment(serial);
    if (moment.phantom_day()) return "02/29/1900";
    boost::gregorian::date const day = moment.boost_date();
    char text[40];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", static_cast<int>(day.month()),
                  static_cast<int>(day.day()), static_cast<int>(day.year()));
    return text;
}

char const pattern_characters[] = "0#.,";

} // namespace

std::size_t count_in_set(std::string const& text, std::string const& set) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [&set](char ch) { return set.find(ch) != std::string::npos; }));
}

std::string round_format(double x, int decimals) {
    if (decimals > max_decimals || decimals < -max_decimals) throw error_result(error::error_value);
    double const rounded = round_half_away(x, decimals);
    if (!std::isfinite(rounded)) throw error_result(error::error_num);
    return number_text(rounded);
}

std::string format_number(double x, std::string const& format) {
    if (format.empty()) return std::string();
    if (format == "mm/dd/yyyy") return date_text(x);

    // The prefix, one pattern of 0 # . , and the suffix. The pattern's first
    // character sets the fill: 0 zeros after the sign, # blanks before it (and
    // a decimal point always).
    std::size_t const begin = format.find_first_of(pattern_characters);
    if (begin == std::string::npos || format[begin] == '.' || format[begin] == ',')
        throw error_result(error::error_value);
    std::size_t const end =
        std::min(format.find_first_not_of(pattern_characters, begin), format.size());
    std::string const pattern = format.substr(begin, end - begin);
    std::size_t const dot = std::min(pattern.find('.'), pattern.size());
    std::size_t const places = count_in_set(pattern.substr(dot), "0#");
    std::size_t const width =
        count_in_set(pattern.substr(0, dot), "0#") + places + (dot < pattern.size() ? 1 : 0);
    bool const zero_fill = pattern[0] == '0';

    if (!std::isfinite(x)) throw error_result(error::error_num);
    decimal_digits d = exact_digits(std::fabs(x));
    round_digits(d, places);
    std::string const sign = x < 0 ? "-" : "";
    bool const point = places > 0 || !zero_fill;
    std::size_t const body = sign.size() + d.integer.size() + (point ? 1 : 0) + places;
    std::size_t const fill = width > body ? width - body : 0;
    check_length(begin + fill + body + (format.size() - end));

    std::string out = format.substr(0, begin);
    out.reserve(begin + fill + body + (format.size() - end));
    if (!zero_fill) out.append(fill, ' ');
    out += sign;
    if (zero_fill) out.append(fill, '0');
    out += d.integer;
    if (point) out += '.';
    out += d.fraction;
    out.append(places - d.fraction.size(), '0');
    out.append(format, end, std::string::npos);
    return out;
}

std::string dollar::compute(double x, defaults_to<2> decimals) const {
    return round_format(x, whole_of(decimals));
}

std::string fixed::compute(context&, expression const& x, expression const& decimals,
                           expression const& no_commas) const {
    double const n = xpr<number>(x).c_double();
    int const places = whole_or(decimals, 2);
    // The flag changes nothing, but it must be a truth value.
    if (typeid(no_commas) != typeid(missing)) xpr<booleanx>(no_commas);
    return round_format(n, places);
}

std::string text::compute(context&, expression const& x, expression const& format_text) const {
    double const n = xpr<number>(x).c_double();
    return format_number(n, text_of(format_text));
}

} // namespace Orvex::Spreadsheet::Expression::TextData
