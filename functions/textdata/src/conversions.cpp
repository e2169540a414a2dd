// CHAR, CODE, CLEAN, ASC, PROPER, T and VALUE.
#include "arguments.hpp"
#include "characters.hpp"

#include <orvex/conventions/text_match.hpp>

#include <algorithm>

namespace Orvex::Spreadsheet::Expression::TextData {

namespace {

// The control characters and the five that CLEAN removes besides them.
bool is_unprintable(unsigned long cp) {
    return cp < 32 || cp == 129 || cp == 141 || cp == 143 || cp == 144 || cp == 157;
}

} // namespace

std::string asc::compute(context&, expression const& text) const {
    return text_of(text).str();
}

std::string charx::compute(context&, expression const& number) const {
    int const code = whole_of(number);
    if (code < 1 || code > 255)
        throw invalid_arg(11000, error::error_value, "charx: number out of range");
    // The character of that code point (Latin-1 above 127), as UTF-8.
    std::string out;
    append_utf8(out, static_cast<char32_t>(code));
    return out;
}

std::string clean::compute(context&, expression const& text) const {
    xpr_text const text_read = text_of(text);
    std::string_view const s = text_read;
    std::string out;
    out.reserve(s.size());
    for (std::size_t at = 0; at < s.size();) {
        utf8_char const c = decode_utf8(s, at);
        if (!is_unprintable(c.code)) out.append(s.substr(at, c.length));
        at += c.length;
    }
    return out;
}

double code::compute(context&, expression const& text) const {
    xpr_text const s = text_of(text);
    if (s.empty()) throw invalid_arg(11001, error::error_value, traits, "text must not be empty");
    return static_cast<double>(decode_utf8(s, 0).code);
}

std::string proper::compute(context&, expression const& text) const {
    return proper_case(text_of(text));
}

std::string t::compute(context&, expression const& value) const {
    // An error passes through; any other value that is no text gives "".
    if (is<error>(value)) throw error_result(static_cast<error const&>(value).get_error_type());
    if (!is<string>(value)) return std::string();
    return static_cast<string const&>(value).text();
}

double value::compute(context&, expression const& text) const {
    if (!is<string>(text)) return xpr<number>(text).c_double();
    // Blanks around the number are allowed.
    std::string const& s = static_cast<string const&>(text).text();
    std::size_t first = 0, last = s.size();
    while (first < last && is_space(s[first]))
        ++first;
    while (last > first && is_space(s[last - 1]))
        --last;
    std::string const shown = s.substr(first, last - first);
    // TRUE and FALSE, in any case, are 1 and 0.
    bool truth = false;
    if (read_truth(shown, truth)) return truth ? 1 : 0;
    return number::convert(shown);
}

} // namespace Orvex::Spreadsheet::Expression::TextData
