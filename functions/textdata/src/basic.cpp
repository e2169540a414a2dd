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
    longest_text_guard length;
    // An error value converts to no text.
    auto const append = [&out, &length](expression const& v) {
        if (!is_not_error(v)) throw_bad_cast();
        xpr_text const piece(v);
        if (!length.admits(out, piece.view())) throw error_result(error::error_value);
        out += piece.view();
    };
    for (expression_ptr const& argument : args()) {
        expression const& v = guarded_argument_value(*argument, c);
        if (is<blank>(v) || is<missing>(v)) continue;
        bool const walked = is<array>(v) || is<static_range2>(v);
        try {
            if (walked) {
                for_each_element(v, c, [&](expression const& element) {
                    append(element);
                    return true;
                });
            } else {
                append(v);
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
    return new booleanx(text_of(text1).view() == text_of(text2).view());
}

std::string left::compute(context&, expression const& text, expression const& num_chars) const {
    xpr_text const s = text_of(text);
    int const n = whole_or(num_chars, 1);
    if (n < 0) throw invalid_arg(11004, error::error_value, traits, "num_chars out of range");
    return std::string(s.view().substr(0, code_point_offset(s, static_cast<std::size_t>(n))));
}

double len::compute(context&, expression const& text) const {
    return static_cast<double>(code_points(text_of(text)));
}

std::string lower::compute(context&, expression const& text) const {
    return lower_case(text_of(text));
}

std::string mid::compute(context&, expression const& text, expression const& start_num,
                         expression const& num_chars) const {
    xpr_text const s = text_of(text);
    // The start is read through its text: a number by its number text, while a
    // truth value, a blank or a date-time has a text that is no number.
    int const start = number(text_of(start_num).str()).c_int();
    int const n = whole_of(num_chars);
    if (start < 1) throw invalid_arg(11005, error::error_value, traits, "start_num out of range");
    std::size_t const from = code_point_offset(s, static_cast<std::size_t>(start) - 1);
    if (from >= s.size()) return std::string();
    if (n < 0) throw invalid_arg(11006, error::error_value, traits, "num_chars out of range");
    return std::string(
        s.view().substr(from, chars_on(s, from, static_cast<std::size_t>(n)) - from));
}

std::string right::compute(context&, expression const& text, expression const& num_chars) const {
    xpr_text const s = text_of(text);
    int const n = whole_or(num_chars, 1);
    if (n < 0) throw invalid_arg(11010, error::error_value, traits, "num_chars out of range");
    std::size_t const length = code_points(s);
    std::size_t const keep = std::min(length, static_cast<std::size_t>(n));
    return std::string(s.view().substr(code_point_offset(s, length - keep)));
}

std::string trim::compute(context&, expression const& text) const {
    xpr_text const text_read = text_of(text);
    std::string_view const s = text_read;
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
