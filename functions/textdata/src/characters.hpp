// Byte classes of the text functions: ASCII only, the same in every locale.
// Bytes of 128 and above are neither letters nor white space.
#pragma once

#include <orvex/conventions/text_match.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace Orvex::Spreadsheet::Expression::TextData {

inline bool is_lower(char ch) {
    return ch >= 'a' && ch <= 'z';
}
inline bool is_upper(char ch) {
    return ch >= 'A' && ch <= 'Z';
}
inline bool is_alpha(char ch) {
    return is_lower(ch) || is_upper(ch);
}
// Blank, tab, line feed, vertical tab, form feed and carriage return.
inline bool is_space(char ch) {
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}
inline char to_lower(char ch) {
    return is_upper(ch) ? static_cast<char>(ch - 'A' + 'a') : ch;
}
inline char to_upper(char ch) {
    return is_lower(ch) ? static_cast<char>(ch - 'a' + 'A') : ch;
}

// The byte offset `n` characters on from the byte offset `from`.
inline std::size_t chars_on(std::string_view s, std::size_t from, std::size_t n) {
    return from + code_point_offset(s.substr(from), n);
}

} // namespace Orvex::Spreadsheet::Expression::TextData
