// Byte classes of the text functions: ASCII only, the same in every locale.
// Bytes of 128 and above are no white space.
#pragma once

#include <orvex/conventions/text_match.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace Orvex::Spreadsheet::Expression::TextData {

// Blank, tab, line feed, vertical tab, form feed and carriage return.
inline bool is_space(char ch) {
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

// The byte offset `n` characters on from the byte offset `from`.
inline std::size_t chars_on(std::string_view s, std::size_t from, std::size_t n) {
    return from + code_point_offset(s.substr(from), n);
}

} // namespace Orvex::Spreadsheet::Expression::TextData
