// Complex numbers as text: the reader and writer, COMPLEX, and the IM functions.
#include "arguments.hpp"

#include <orvex/functions/engineering.hpp>

#include <charconv>
#include <cmath>
#include <typeinfo>
#include <vector>

namespace Orvex::Spreadsheet::Expression::Engineering {

namespace {

bool is_digit(char ch) {
    return ch >= '0' && ch <= '9';
}
// Only the lower-case letters count, so "3+4I" stops at the 'I' and get_complex refuses it.
bool is_suffix(char ch) {
    return ch == 'i' || ch == 'j';
}
bool is_sign(char ch) {
    return ch == '+' || ch == '-';
}

// Each call in get_complex passes its own code, which tells the point where reading stopped. Being
// noreturn, it may also end that function where a return would stand.
[[noreturn]] void unreadable(int code) {
    throw invalid_arg(code, error::error_num, "get_complex: no imaginary number");
}

// A decimal number at `pos` (a sign, digits with an optional point
// and fraction, an optional exponent), moving `pos` past it; false, `pos`
// unchanged, when none stands there. Beyond the doubles it is #NUM!.
bool read_number(std::string const& s, std::size_t& pos, double& out) {
    std::size_t i = pos;
    bool const negative = i < s.size() && s[i] == '-';
    if (i < s.size() && is_sign(s[i])) ++i;
    std::size_t const start = i;
    // Digits on both sides of the point share one count, so "5." and ".5" pass while "-", "." and
    // "+i" yield false with `pos` still on the sign.
    std::size_t digits = 0;
    while (i < s.size() && is_digit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i]))
            ++i, ++digits;
    }
    if (!digits) return false;
    // The exponent is taken only when a digit follows it. In "3e+" the number ends after the 3,
    // and the caller is left to deal with the 'e'.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t e = i + 1;
        if (e < s.size() && is_sign(s[e])) ++e;
        if (e < s.size() && is_digit(s[e])) {
            while (e < s.size() && is_digit(s[e]))
                ++e;
            i = e;
        }
    }
    // from_chars reads this syntax without a sign; "5." and ".5" included.
    std::string text = s.substr(start, i - start);
    if (text[0] == '.') text.insert(0, "0");
    double value = 0;
    auto const r = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports the same code for both extremes and leaves `value` alone, so the
    // exponent's sign decides: "1e-999" becomes 0 and "1e999" throws. Reading text[e + 1] stays
    // within the text because an exponent is kept only with a digit behind it.
    if (r.ec == std::errc::result_out_of_range) {
        // Too small reads as 0; too large is no finite part.
        std::size_t const e = text.find_first_of("eE");
        bool const tiny = e != std::string::npos && text[e + 1] == '-';
        if (!tiny) throw error_result(error::error_num);
        value = 0;
    } else if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
        return false;
    }
    out = negative ? -value : value;
    pos = i;
    return true;
}

// Up to 15 significant digits: the shortest text that reads back when one does.
std::string number_text(double x) {
    // Catches negative zero too, which to_chars would write as "-0".
    if (x == 0) return "0";
    char buffer[32];
    // The longest result, a sign, 15 digits, a point and an exponent such as e-308, is 22
    // characters, so the 32 suffice and r.ec needs no test. 2.0 / 3 gives 0.666666666666667.
    auto const r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 15);
    return std::string(buffer, r.ptr);
}

std::complex<double> finite(std::complex<double> z) {
    if (!std::isfinite(z.real()) || !std::isfinite(z.imag())) throw error_result(error::error_num);
    return z;
}

complex_text read(expression const& v) {
    return get_complex(complex_text_of(v));
}

// A suffix of 0 marks a number written without a unit. The first operand that has one decides, and
// 'i' stands in when neither does: "3" with "2j" gives 'j'.
char suffix_of(complex_text const& a, complex_text const& b = {}) {
    return a.suffix ? a.suffix : b.suffix ? b.suffix : 'i';
}

} // namespace

// Tries a number first and lets what follows decide whether it was the real part or the
// coefficient of the unit. "3-4j" reads 3, then -4 with its own sign, then the unit. Whatever
// remains after the unit is refused.
complex_text get_complex(std::string const& text) {
    // Blanks may lead.
    std::size_t pos = text.find_first_not_of(' ');
    if (pos == std::string::npos) pos = text.size();
    double real = 0;
    bool const has_real = read_number(text, pos, real);
    // Must precede text[pos]: a plain number ends here, and so does an empty or blank text, for
    // which `real` is still 0.
    if (pos == text.size()) return {{real, 0}, 0};
    char const at = text[pos];
    if (is_suffix(at)) {
        if (pos + 1 != text.size()) unreadable(3038);
        // The number just read belongs to the unit: "4i" is {0, 4}, and a bare "i" counts as 1.
        return {{0, has_real ? real : 1}, at};
    }
    if (!has_real) {
        // "+i" and "-j" arrive here because read_number finds no digits after the sign and leaves
        // `pos` on it.
        if (pos + 1 < text.size() && is_sign(text[pos]) && is_suffix(text[pos + 1])) {
            if (pos + 2 != text.size()) unreadable(3039);
            return {{0, text[pos] == '-' ? -1.0 : 1.0}, text[pos + 1]};
        }
        unreadable(3040);
    }
    double imaginary = 0;
    bool const has_imaginary = read_number(text, pos, imaginary);
    if (has_imaginary && pos < text.size() && is_suffix(text[pos])) {
        if (pos + 1 != text.size()) unreadable(3041);
        return {{real, imaginary}, text[pos]};
    }
    // The same bare unit behind a real part: "3-i" gives {3, -1}.
    if (!has_imaginary && pos + 1 < text.size() && is_sign(text[pos]) && is_suffix(text[pos + 1])) {
        if (pos + 2 != text.size()) unreadable(3042);
        return {{real, text[pos] == '-' ? -1.0 : 1.0}, text[pos + 1]};
    }
    unreadable(3043);
}

std::string put_complex(char suffix, std::complex<double> z) {
    // The functions that return complex text all finish here, so this one test turns an overflow
    // or a division by zero into #NUM! for them.
    finite(z);
    // Negative zero becomes plain zero in the real part; a negative zero in `y` already compares
    // equal to 0 below.
    double const x = z.real() == 0 ? 0.0 : z.real(), y = z.imag();
    std::string out;
    // A zero real part is written only when the imaginary one is zero too: {0, 5} gives "5i" and
    // {0, 0} gives "0". A result without an imaginary part carries no suffix.
    if (x != 0 || y == 0) out = number_text(x);
    if (y == 0) return out;
    // A coefficient of exactly 1 or -1 leaves just its sign: {3, 1} gives "3+i". Other negative
    // values bring their minus from number_text, so a plus is added only for positive ones behind
    // a real part.
    if (y == 1)
        out += x != 0 ? "+" : "";
    else if (y == -1)
        out += "-";
    else
        out += (x != 0 && y > 0 ? "+" : "") + number_text(y);
    return out + suffix;
}

std::string complex::compute(context&, expression const& real, expression const& imaginary,
                             expression const& suffix) const {
    double const x = number_of(real), y = number_of(imaginary);
    std::string s = "i";
    if (!omitted(suffix)) {
        s = xpr<string>(suffix).text();
        // The comparison is exact, so "I" and an empty text fail, with #VALUE! and not the #NUM!
        // of unreadable numbers. It also guarantees that s[0] below is the whole suffix.
        if (s != "i" && s != "j")
            throw invalid_arg(3006, error::error_value, traits, "argument suffix invalid");
    }
    return put_complex(s[0], {x, y});
}

double imabs::compute(context&, expression const& z) const {
    return std::abs(read(z).z);
}

double imaginary::compute(context&, expression const& z) const {
    return read(z).z.imag();
}

double imreal::compute(context&, expression const& z) const {
    return read(z).z.real();
}

double imargument::compute(context&, expression const& z) const {
    complex_text const a = read(z);
    // Negative zero compares equal to 0 as well, so "-0" fails here instead of getting an angle
    // from std::arg.
    if (a.z == 0.0) throw invalid_arg(3024, error::error_divby0, traits, "division by zero");
    return std::arg(a.z);
}

std::string imconjugate::compute(context&, expression const& z) const {
    complex_text const a = read(z);
    // Conjugating a plain 5 makes its imaginary part negative zero, which put_complex treats as
    // none, so the text stays "5".
    return put_complex(suffix_of(a), std::conj(a.z));
}

std::string imcos::compute(context&, expression const& z) const {
    complex_text const a = read(z);
    return put_complex(suffix_of(a), std::cos(a.z));
}

std::string imexp::compute(context&, expression const& z) const {
    complex_text const a = read(z);
    return put_complex(suffix_of(a), std::exp(a.z));
}

std::string imln::compute(context&, expression const& z) const {
    complex_text const a = read(z);
    // The logarithm of 0 is infinite and put_complex would refuse it anyway; testing first gives
    // the error this function's own code and text.
    if (a.z == 0.0) throw invalid_arg(3026, error::error_num, traits, "infinity");
    return put_complex(suffix_of(a), std::log(a.z));
}

std::string imlog10::compute(context&, expression const& z) const {
    complex_text const a = read(z);
    if (a.z == 0.0) throw invalid_arg(3027, error::error_num, traits, "infinity");
    return put_complex(suffix_of(a), std::log10(a.z));
}

std::string imlog2::compute(context&, expression const& z) const {
    complex_text const a = read(z);
    if (a.z == 0.0) throw invalid_arg(3047, error::error_num, traits, "invalid arg");
    // Changes the base by dividing both parts by ln 2: for 8, 2.0794 / 0.6931 is 3.
    std::complex<double> const l = std::log(a.z);
    double const ln2 = std::log(2.0);
    return put_complex(suffix_of(a), {l.real() / ln2, l.imag() / ln2});
}

std::string imsin::compute(context&, expression const& z) const {
    complex_text const a = read(z);
    return put_complex(suffix_of(a), std::sin(a.z));
}

std::string imsqrt::compute(context&, expression const& z) const {
    complex_text const a = read(z);
    return put_complex(suffix_of(a), std::sqrt(a.z));
}

std::string impower::compute(context&, expression const& z, expression const& exponent) const {
    // Both arguments are converted before the text is parsed, so an error or a wrong kind in the
    // exponent comes out ahead of #NUM! for an unreadable base.
    std::string const text = complex_text_of(z);
    double const n = number_of(exponent);
    complex_text const a = get_complex(text);
    return put_complex(suffix_of(a), std::pow(a.z, n));
}

namespace {

// Complex numbers combine in one unit: a plain number agrees with either suffix. The
// function of the traits fails with the code where they do not.
void check_one_unit(complex_text const& a, complex_text const& b, function_traits const& of,
                    int code) {
    if (a.suffix && b.suffix && a.suffix != b.suffix)
        throw invalid_arg(code, error::error_num, of, "different suffixes");
}

template <class F>
std::string combine(expression const& z1, expression const& z2, function_traits const& of, int code,
                    F op) {
    // Conversion of both arguments comes before either is parsed, so a failure to convert the
    // second wins over unreadable text in the first.
    std::string const t1 = complex_text_of(z1), t2 = complex_text_of(z2);
    complex_text const a = get_complex(t1), b = get_complex(t2);
    check_one_unit(a, b, of, code);
    return put_complex(suffix_of(a, b), op(a.z, b.z));
}

// The complex numbers of a list's arguments combined in order. Every value is read
// before any text is: an error value among them wins over a value of the wrong kind
// (#VALUE!), and that over text that is no complex number.
template <class F>
std::string combine_list(formula const& list, context& c, function_traits const& of, int code,
                         F op) {
    std::vector<std::string> texts;
    // A call without arguments has nothing to read.
    bool refused = list.args().empty();
    for (expression_ptr const& argument : list.args()) {
        evaluated_argument const a = guarded_evaluated_argument(*argument, c);
        for_each_argument_element(a.value, a.form, c, [&](expression const& e) {
            if (is<error>(e)) throw error_result(as<error>(e).get_error_type());
            // Blanks are passed over, not read as 0, which would turn a whole product into 0.
            if (is<blank>(e) || written_empty(e)) return true;
            try {
                texts.push_back(complex_text_of(e));
            } catch (std::bad_cast const&) {
                // Only noted here, so that the scan goes on and an error value further along can
                // still win.
                refused = true;
            }
            return true;
        });
    }
    if (refused) throw_bad_cast();
    if (texts.empty()) return "0";
    complex_text result = get_complex(texts.front());
    for (std::size_t i = 1; i < texts.size(); ++i) {
        complex_text const b = get_complex(texts[i]);
        check_one_unit(result, b, of, code);
        // The first suffix met is kept even when the imaginary part has vanished: after "i" times
        // "i" the result is -1 but still refuses a following "j".
        result = {op(result.z, b.z), result.suffix ? result.suffix : b.suffix};
    }
    return put_complex(suffix_of(result), result.z);
}

} // namespace

std::string imsum::compute(context& c) const {
    return combine_list(*this, c, traits, 3030, std::plus<>());
}

std::string imsub::compute(context&, expression const& z1, expression const& z2) const {
    return combine(z1, z2, traits, 3029, std::minus<>());
}

std::string improduct::compute(context& c) const {
    return combine_list(*this, c, traits, 3028, std::multiplies<>());
}

std::string imdiv::compute(context&, expression const& z1, expression const& z2) const {
    return combine(z1, z2, traits, 3025, std::divides<>());
}

} // namespace Orvex::Spreadsheet::Expression::Engineering
