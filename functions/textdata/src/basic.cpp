// CONCATENATE, LEN, LOWER, UPPER, TRIM, EXACT, LEFT, RIGHT and MID.
#include "arguments.hpp"
#include "characters.hpp"

#include <algorithm>

namespace Orvex::Spreadsheet::Expression::TextData {

bool is_not_error(expression const& value) {
    return !is<error>(value);
}

std::string concatenate::compute(context& c) const {
    std::string out;
    auto const append = [&out](std::string const& piece) {
        check_length(out.size() + piece.size());
        out += piece;
    };
    for (expression_ptr const& argument : args()) {
        expression const& v = guarded_argument_value(*argument, c);
        if (is<blank>(v) || is<missing>(v)) continue;
        bool const walked = is<array>(v) || is<static_range2>(v);
        try {
            if (walked) {
                for_each_element(v, c, [&](expression const& element) {
                    append(xpr_if<string>(element, &is_not_error).text());
                    return true;
                });
            } else {
                append(xpr_if<string>(v, &is_not_error).text());
            }
        } catch (std::bad_cast const&) {
            // An array's or range's first error value, another argument's own
            // error value, else #VALUE!; the later arguments stay unread.
            expression const* const self = &v;
            throw error_result(walked ? first_error_in(v, c) : first_error_of(&self, 1));
        }
    }
    return out;
}

expression* exact::compute(context&, expression const& text1, expression const& text2) const {
    std::string const a = text_of(text1);
    return new booleanx(a == text_of(text2));
}

std::string left::compute(context&, expression const& text, expression const& num_chars) const {
    std::string s = text_of(text);
    int const n = whole_or(num_chars, 1);
    if (n < 0) throw invalid_arg(11004, error::error_value, traits, "num_chars out of range");
    s.resize(code_point_offset(s, static_cast<std::size_t>(n)));
    return s;
}

double len::compute(context&, expression const& text) const {
    return static_cast<double>(code_points(text_of(text)));
}

std::string lower::compute(context&, expression const& text) const {
    return lower_case(text_of(text));
}

std::string mid::compute(context&, expression const& text, expression const& start_num,
                         expression const& num_chars) const {
    std::string const s = text_of(text);
    // The start is read through its text: a number by its number text, while a
    // truth value, a blank or a date-time has a text that is no number.
    int const start = number(text_of(start_num)).c_int();
    int const n = whole_of(num_chars);
    if (start < 1) throw invalid_arg(11005, error::error_value, traits, "start_num out of range");
    std::size_t const from = code_point_offset(s, static_cast<std::size_t>(start) - 1);
    if (from >= s.size()) return std::string();
    if (n < 0) throw invalid_arg(11006, error::error_value, traits, "num_chars out of range");
    return s.substr(from, chars_on(s, from, static_cast<std::size_t>(n)) - from);
}

std::string right::compute(context&, expression const& text, expression const& num_chars) const {
    std::string const s = text_of(text);
    int const n = whole_or(num_chars, 1);
    if (n < 0) throw invalid_arg(11010, error::error_value, traits, "num_chars out of range");
    std::size_t const length = code_points(s);
    std::size_t const keep = std::min(length, static_cast<std::size_t>(n));
    return s.substr(code_point_offset(s, length - keep));
}

std::string trim::compute(context&, expression const& text) const {
    std::string const s = text_of(text);
    std::size_t first = 0, last = s.size();
    // Spaces only: tabs, line breaks and other blanks stay.
    while (first < last && s[first] == ' ')
        ++first;
    while (last > first && s[last - 1] == ' ')
        --last;
    // Inside, a run of spaces becomes one.
    std::string out;
    out.reserve(last - first);
    for (std::size_t i = first; i < last; ++i)
        if (s[i] != ' ' || s[i - 1] != ' ') out += s[i];
    return out;
}

std::string upper::compute(context&, expression const& text) const {
    return upper_case(text_of(text));
}

} // namespace Orvex::Spreadsheet::Expression::TextData
