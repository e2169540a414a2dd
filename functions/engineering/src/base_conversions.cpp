// BIN2DEC ... OCT2HEX: integers between binary, octal, decimal and hexadecimal,
// with ten-digit two's complement for negative numbers. Values are checked
// against the ten-digit ranges in 64 bits before they become integers; a number
// written with more than ten digits is none.
#include "arguments.hpp"

#include <orvex/functions/engineering.hpp>

#include <cmath>
#include <cstdint>

namespace Orvex::Spreadsheet::Expression::Engineering {

namespace {

struct base {
    int radix;
    char const* digits;
    std::int64_t tenth_power; // radix^10
    std::int64_t low() const { return -tenth_power / 2; }
    std::int64_t high() const { return tenth_power / 2 - 1; }
};

constexpr base binary{2, "01", 1024};
constexpr base octal{8, "01234567", 1073741824};
constexpr base hexadecimal{16, "0123456789ABCDEF", 1099511627776};

// The invalid argument of the function of the traits.
[[noreturn]] void fail(function_traits const& of, int code, char const* text) {
    throw invalid_arg(code, error::error_num, of, text);
}

// The number rounded down when it lies in [low, high]; fails with the code.
std::int64_t whole_in(double x, std::int64_t low, std::int64_t high, function_traits const& of,
                      int code, char const* text) {
    double const f = std::floor(x);
    if (!(f >= static_cast<double>(low) && f <= static_cast<double>(high))) fail(of, code, text);
    return static_cast<std::int64_t>(f);
}

// A number whose decimal digits are binary ones, at most ten of them: x is the
// argument v converted; a text of more than ten characters is none. Every function that
// reads one fails as BIN2DEC.
std::int64_t read_binary(expression const& v, double x) {
    function_traits const& of = bin2dec::traits;
    if (is<string>(v) && static_cast<string const&>(v).text().size() > 10)
        fail(of, 3001, "maximum length of 10 bits exceeded");
    double const f = std::floor(x);
    if (!(f >= 0)) fail(of, 3000, "no binary number");
    if (f >= 1e10) fail(of, 3001, "maximum length of 10 bits exceeded");
    std::int64_t digits = static_cast<std::int64_t>(f), value = 0, weight = 1;
    for (; digits; digits /= 10, weight *= 2) {
        if (digits % 10 > 1) fail(of, 3000, "no binary number");
        value += digits % 10 * weight;
    }
    return value >= 512 ? value - 1024 : value;
}

// The number a binary argument shows; an empty text is 0, as for the other bases.
double binary_number_of(expression const& v) {
    if (is<string>(v) && static_cast<string const&>(v).text().empty()) return 0;
    return whole_number_of(v);
}

int digit_value(char ch, int radix) {
    int d = ch >= '0' && ch <= '9'   ? ch - '0'
            : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
            : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                     : radix;
    return d < radix ? d : -1;
}

// Hexadecimal or octal text of at most ten digits: ten digits with the high bit
// set are negative.
std::int64_t read_digits(std::string const& text, base const& b, function_traits const& of,
                         int code, char const* failure) {
    if (text.size() > 10) fail(of, code, failure);
    std::int64_t value = 0;
    for (char ch : text) {
        int const d = digit_value(ch, b.radix);
        if (d < 0) fail(of, code, failure);
        value = value * b.radix + d;
    }
    if (value > b.high()) return value - b.tenth_power;
    return value;
}

// Every function that reads hexadecimal text fails as HEX2DEC, octal text as OCT2DEC.
std::int64_t read_hexadecimal(std::string const& text) {
    return read_digits(text, hexadecimal, hex2dec::traits, 3019, "no hexadecimal number");
}

std::int64_t read_octal(std::string const& text) {
    return read_digits(text, octal, oct2dec::traits, 3035, "no octal number");
}

std::int64_t in_range(std::int64_t v, base const& b, function_traits const& of, int code,
                      char const* text) {
    if (v < b.low() || v > b.high()) fail(of, code, text);
    return v;
}

// The places argument converted, or 0 when it is omitted.
double places_of(expression const& places) {
    return omitted(places) ? 0 : whole_number_of(places);
}

struct places_codes {
    int places;
    char const* places_text;
    int overflow;
    char const* overflow_text;
};

// The integer in the base: ten digits for a negative one, else its digits padded
// to the places (1 to 10) when given.
std::string write(std::int64_t v, base const& b, expression const& places, double p,
                  function_traits const& of, places_codes codes) {
    bool const padded = !omitted(places);
    std::int64_t const width = padded ? whole_in(p, 1, 10, of, codes.places, codes.places_text) : 0;
    std::uint64_t u = static_cast<std::uint64_t>(v < 0 ? v + b.tenth_power : v);
    std::string out;
    do {
        out.insert(out.begin(), b.digits[u % b.radix]);
        u /= b.radix;
    } while (u);
    if (v >= 0 && padded) {
        if (static_cast<std::int64_t>(out.size()) > width)
            fail(of, codes.overflow, codes.overflow_text);
        out.insert(0, static_cast<std::size_t>(width) - out.size(), '0');
    }
    return out;
}

// Runs a conversion whose wrong kinds of argument give #NUM!: an error argument
// still comes back (the first), a missing first argument is #VALUE!.
template <class F>
std::string refusing_with_num(expression const& value, expression const& places, F convert) {
    try {
        return convert();
    } catch (std::bad_cast const&) {
        if (is<error>(value) || is<error>(places) || is<missing>(value)) throw;
        throw error_result(error::error_num);
    }
}

} // namespace

double bin2dec::compute(context&, expression const& value) const {
    return static_cast<double>(read_binary(value, binary_number_of(value)));
}

double hex2dec::compute(context&, expression const& value) const {
    return static_cast<double>(read_hexadecimal(text_of(value)));
}

double oct2dec::compute(context&, expression const& value) const {
    return static_cast<double>(read_octal(text_of(value)));
}

std::string bin2hex::compute(context&, expression const& value, expression const& places) const {
    double const x = binary_number_of(value), p = places_of(places);
    return write(
        read_binary(value, x), hexadecimal, places, p, traits,
        {3002, "argument places out of range", 3003, "hex number exceeds number of places"});
}

std::string bin2oct::compute(context&, expression const& value, expression const& places) const {
    double const x = binary_number_of(value), p = places_of(places);
    return write(
        read_binary(value, x), octal, places, p, traits,
        {3004, "argument places out of range", 3005, "oct number exceeds number of places"});
}

std::string dec2bin::compute(context&, expression const& value, expression const& places) const {
    return refusing_with_num(value, places, [&] {
        double const x = whole_number_of(value), p = places_of(places);
        std::int64_t const v =
            whole_in(x, binary.low(), binary.high(), traits, 3007, "argument dec out of range");
        return write(
            v, binary, places, p, traits,
            {3009, "argument places out of range", 3010, "bin number exceeds number of places"});
    });
}

std::string dec2hex::compute(context&, expression const& value, expression const& places) const {
    double const x = whole_number_of(value), p = places_of(places);
    std::int64_t const v = whole_in(x, hexadecimal.low(), hexadecimal.high(), traits, 3011,
                                    "argument dec out of range");
    return write(
        v, hexadecimal, places, p, traits,
        {3011, "argument places out of range", 3012, "hex number exceeds number of places"});
}

std::string dec2oct::compute(context&, expression const& value, expression const& places) const {
    double const x = whole_number_of(value), p = places_of(places);
    std::int64_t const v =
        whole_in(x, octal.low(), octal.high(), traits, 3013, "argument dec out of range");
    return write(
        v, octal, places, p, traits,
        {3013, "argument places out of range", 3014, "oct number exceeds number of places"});
}

std::string hex2bin::compute(context&, expression const& value, expression const& places) const {
    return refusing_with_num(value, places, [&] {
        std::string const text = text_of(value);
        double const p = places_of(places);
        std::int64_t const v =
            in_range(read_hexadecimal(text), binary, traits, 3015, "argument hex out of range");
        return write(
            v, binary, places, p, traits,
            {3017, "argument places out of range", 3018, "bin number exceeds number of places"});
    });
}

std::string hex2oct::compute(context&, expression const& value, expression const& places) const {
    return refusing_with_num(value, places, [&] {
        std::string const text = text_of(value);
        double const p = places_of(places);
        std::int64_t const v =
            in_range(read_hexadecimal(text), octal, traits, 3020, "argument hex out of range");
        return write(
            v, octal, places, p, traits,
            {3022, "argument places out of range", 3023, "bin number exceeds number of places"});
    });
}

std::string oct2bin::compute(context&, expression const& value, expression const& places) const {
    return refusing_with_num(value, places, [&] {
        std::string const text = text_of(value);
        double const p = places_of(places);
        std::int64_t const v =
            in_range(read_octal(text), binary, traits, 3031, "argument oct out of range");
        return write(
            v, binary, places, p, traits,
            {3033, "argument places out of range", 3034, "bin number exceeds number of places"});
    });
}

std::string oct2hex::compute(context&, expression const& value, expression const& places) const {
    return refusing_with_num(value, places, [&] {
        std::string const text = text_of(value);
        double const p = places_of(places);
        return write(
            read_octal(text), hexadecimal, places, p, traits,
            {3036, "argument places out of range", 3037, "hex number exceeds number of places"});
    });
}

} // namespace Orvex::Spreadsheet::Expression::Engineering
