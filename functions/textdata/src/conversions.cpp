// CHAR, CODE, CLEAN, ASC, PROPER, T and VALUE.
#include "arguments.hpp"
#include "characters.hpp"

#include <algorithm>

namespace Orvex::Spreadsheet::Expression::TextData {

namespace {

// The control bytes and the five that CLEAN removes besides them.
bool is_unprintable(char ch) {
    unsigned char const b = static_cast<unsigned char>(ch);
    return b < 32 || b == 129 || b == 141 || b == 143 || b == 144 || b == 157;
}

} // namespace

std::string asc::compute(context&, expression const& text) const {
    return text_of(text);
}

std::string charx::compute(context&, expression const& number) const {
    int const code = whole_of(number);
    if (code < 1 || code > 255)
        throw invalid_arg(11000, error::error_value, "charx: number out of range");
    return std::string(1, static_cast<char>(static_cast<unsigned char>(code)));
}

std::string clean::compute(context&, expression const& text) const {
    std::string s = text_of(text);
    s.erase(std::remove_if(s.begin(), s.end(), &is_unprintable), s.end());
    return s;
}

double code::compute(context&, expression const& text) const {
    std::string const s = text_of(text);
    if (s.empty()) throw invalid_arg(11001, error::error_value, "code: text must not be empty");
    return static_cast<unsigned char>(s[0]);
}

std::string proper::compute(context&, expression const& text) const {
    std::string s = text_of(text);
    // A letter after a byte that is no letter starts a word.
    char previous = ' ';
    for (char& ch : s) {
        ch = is_alpha(previous) ? to_lower(ch) : to_upper(ch);
        previous = ch;
    }
    return s;
}

std::string t::compute(context&, expression const& value) const {
    if (typeid(value) != typeid(string)) return std::string();
    return static_cast<string const&>(value).text();
}

double value::compute(context&, expression const& text) const {
    return xpr<number>(text).c_double();
}

} // namespace Orvex::Spreadsheet::Expression::TextData
