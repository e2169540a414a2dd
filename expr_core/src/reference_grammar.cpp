/*
 * Turns the text of cell references into written_reference values and back, in the A1 and R1C1
 * grammars, and judges which sheet names and defined names could be mistaken for references.
 * Reading splits the text at a colon and hands each side to the corner reader of the resolver's
 * grammar; writing runs the same path backwards through the corner writers. A part holds either a
 * zero-based position or a signed offset from the formula's cell, and place() later turns it into
 * a position checked against the sheet's size. Sheet prefixes are read and written apart from the
 * corners, with read_sheet() telling where the reference text begins.
 */
#include <orvex/expression/address.hpp>
#include <orvex/expression/reference.hpp>
#include <orvex/expression/reference_grammar.hpp>
#include <orvex/expression/utf8.hpp>

#include "name_characters.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <stdexcept>

namespace Orvex::Spreadsheet::Expression {

namespace {

// Numbers read from reference text stay within this bound, so no arithmetic on them overflows.
constexpr long long number_limit = 1LL << 40;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Digits at i, at least one, as a number up to the bound.
bool read_number(std::string_view t, std::size_t& i, long long& out) {
    std::size_t const first = i;
    out = 0;
    // The bound is applied after each digit, so a long run of digits is still consumed whole and
    // leaves i past it, with the value stuck at the bound.
    for (; i < t.size() && is_digit(t[i]); ++i)
        out = std::min(out * 10 + (t[i] - '0'), number_limit);
    // False leaves i where it was, which lets read_r1c1_part treat a letter without digits as a
    // valid part.
    return i > first;
}

// n at `at`: its end, or `at` itself where the buffer has no room for it.
char* write_count(char* at, char* end, long long n) {
    std::to_chars_result const r = std::to_chars(at, end, n);
    return r.ec == std::errc() ? r.ptr : at;
}

void append_number(std::string& out, long long n) {
    // digits10 is 18 for a 64-bit value, so 21 chars hold the longest case of a sign and 19
    // digits.
    char text[std::numeric_limits<long long>::digits10 + 3];
    char const* const end = write_count(text, text + sizeof text, n);
    out.append(text, static_cast<std::size_t>(end - text));
}

// A part fixed at `position`, or relative to `here` where it is not.
reference_part part_at(bool relative, long long position, unsigned here) {
    // "B3" read in a formula at column 4 gives the column part {true, 1 - 4}, an offset of -3;
    // "$B3" gives {false, 1} from any cell.
    return relative ? reference_part{true, position - here} : reference_part{false, position};
}

// ---- A1 ----

// [$]letters[$]digits, [$]letters alone (a whole column) or [$]digits alone (a whole row).
bool read_a1_corner(std::string_view t, bool& has_column, reference_part& column, bool& has_row,
                    reference_part& row, unsigned here_column, unsigned here_row) {
    // A part that is absent leaves its output untouched, so callers must look at has_column and
    // has_row before using column or row.
    std::size_t i = 0;
    bool const first_mark = t.size() > 1 && t[0] == '$';
    if (first_mark) ++i;
    std::size_t const letters = i;
    long long c = 0;
    while (i < t.size() && is_letter(t[i]) && i - letters < 3) {
        // Base 26 without a zero digit, with | 0x20 folding to lower case: "AB" gives 1, then 1 *
        // 26 + 2 = 28, stored as index 27.
        c = c * 26 + (t[i] | 0x20) - 'a' + 1;
        ++i;
    }
    has_column = i > letters;
    if (has_column) {
        // The loop takes a third letter only for it to be refused here, so "ABC1" is no A1
        // reference.
        if (i - letters > 2 || c > max_columns) return false;
        column = part_at(!first_mark, c - 1, here_column);
        if (i == t.size()) {
            has_row = false;
            return true;
        }
    }
    // With no letters, a leading "$" was the row's mark and is already consumed; after letters,
    // the row has a "$" of its own still to be skipped.
    bool const row_mark = has_column ? i < t.size() && t[i] == '$' : first_mark;
    if (has_column && row_mark) ++i;
    long long r = 0;
    if (!read_number(t, i, r) || i != t.size()) return false;
    has_row = true;
    // The row is not held to the sheet's size here, so "A99999999" still reads as a reference; in
    // A1, place() refuses a row off the sheet.
    row = part_at(!row_mark, r - 1, here_row);
    return true;
}

void write_a1_corner(std::string& out, bool has_column, reference_part column, bool has_row,
                     reference_part row, unsigned here_column, unsigned here_row) {
    if (has_column) {
        if (!column.relative) out += '$';
        // An offset is added back to the cell being written for, so the same stored part gives
        // other text in another cell: -1 gives index 1 from column 2, and index 4 from column 5.
        // The sum must not be negative, since it is cast to unsigned.
        long long const c = column.relative ? here_column + column.value : column.value;
        out += address2::convert_index(static_cast<unsigned>(c));
    }
    if (has_row) {
        if (!row.relative) out += '$';
        append_number(out, (row.relative ? here_row + row.value : row.value) + 1);
    }
}

// ---- R1C1 ----

// One part after its letter: nothing (the cell's own), digits, or [sign digits].
bool read_r1c1_part(std::string_view t, std::size_t& i, reference_part& out) {
    if (i < t.size() && t[i] == '[') {
        ++i;
        bool const negative = i < t.size() && t[i] == '-';
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        long long n = 0;
        // Brackets need at least one digit and a closing "]": "R[-3]" gives offset -3, while "R[]"
        // and "R[-]" are refused.
        if (!read_number(t, i, n) || i >= t.size() || t[i] != ']') return false;
        ++i;
        out = {true, negative ? -n : n};
        return true;
    }
    long long n = 0;
    // "R5" is the fixed index 4, and a bare "R" is offset 0, the formula's own row.
    out = read_number(t, i, n) ? reference_part{false, n - 1} : reference_part{true, 0};
    return true;
}

// "R" or "C" in either case.
bool is_r1c1_letter(std::string_view t, std::size_t i, char letter) {
    // Clearing bit 0x20 folds to upper case, so `letter` must be given in upper case.
    return i < t.size() && (t[i] & ~0x20) == letter;
}

bool read_r1c1_corner(std::string_view t, bool& has_column, reference_part& column, bool& has_row,
                      reference_part& row) {
    std::size_t i = 0;
    has_row = is_r1c1_letter(t, i, 'R');
    // ++i steps over the letter before the part is read, and the part moves i on to where a "C"
    // may follow.
    if (has_row && !read_r1c1_part(t, ++i, row)) return false;
    has_column = is_r1c1_letter(t, i, 'C');
    if (has_column && !read_r1c1_part(t, ++i, column)) return false;
    // The row must come first: in "C3R2" the "R2" is left over, so i falls short of the end and
    // the text is refused.
    return (has_row || has_column) && i == t.size();
}

// A part after its letter, into a buffer of room enough for two parts: its end.
char* write_r1c1_part(char* at, char* end, char letter, reference_part p) {
    if (at == end) return at;
    *at++ = letter;
    // Back to counting from one: position 4 is written as R5.
    if (!p.relative) return write_count(at, end, p.value + 1);
    // Offset 0 is the bare letter, matching how read_r1c1_part reads it.
    if (p.value == 0 || at == end) return at;
    *at++ = '[';
    at = write_count(at, end, p.value);
    if (at != end) *at++ = ']';
    return at;
}

void write_r1c1_corner(std::string& out, bool has_column, reference_part column, bool has_row,
                       reference_part row) {
    // One part takes at most 23 chars: the letter, two brackets, a sign and 19 digits. The buffer
    // holds two such parts.
    char text[2 * (std::numeric_limits<long long>::digits10 + 5)];
    char* const end = text + sizeof text;
    char* at = text;
    if (has_row) at = write_r1c1_part(at, end, 'R', row);
    if (has_column) at = write_r1c1_part(at, end, 'C', column);
    out.append(text, static_cast<std::size_t>(at - text));
}

// ---- sheet names ----

// Letters then digits, one to three letters: a cell of some sheet, or a column alone.
bool looks_like_cell(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && is_letter(s[i]))
        ++i;
    // Letters without digits give false. Three letters count although read_a1_corner takes only
    // two, so a sheet called "ABC1" is quoted as well.
    if (i == 0 || i > 3 || i == s.size()) return false;
    while (i < s.size() && is_digit(s[i]))
        ++i;
    return i == s.size();
}

// R, C, R5, C7, R2C3 in either case.
bool looks_like_r1c1(std::string_view s) {
    std::size_t i = 0;
    // Each letter is tried once and in this order, so "RC" and "r2c3" match but "C3R2" does not.
    // Bracketed offsets need no case, as needs_quotes has already returned true for a "[".
    for (char const letter : {'r', 'c'})
        if (i < s.size() && (s[i] | 0x20) == letter)
            for (++i; i < s.size() && is_digit(s[i]);)
                ++i;
    return i == s.size() && i > 0;
}

// TRUE or FALSE in either case of letters: a truth value, never a name.
bool is_truth_word(std::string_view t) {
    auto const is = [&](std::string_view word) {
        // The form of equal with both ends compares lengths too, so "TRUEST" does not match
        // "TRUE".
        return std::equal(t.begin(), t.end(), word.begin(), word.end(),
                          [](char a, char b) { return (a & ~0x20) == b; });
    };
    return is("TRUE") || is("FALSE");
}

bool needs_quotes(std::string_view sheet) {
    if (sheet.empty() || is_digit(sheet[0])) return true;
    for (char const ch : sheet)
        if (!(is_letter(ch) || is_digit(ch) || ch == '_' || ch == '.' ||
              static_cast<unsigned char>(ch) >= 0x80))
            return true;
    // Plain characters alone do not spare the quotes: "A1", "R2C3" and "true" would read back as a
    // cell or a truth value.
    return looks_like_cell(sheet) || looks_like_r1c1(sheet) || is_truth_word(sheet);
}

// The place `back` steps before `position` on an axis of `size` places, counted round the
// sheet's edges.
unsigned counted_round(unsigned position, unsigned back, unsigned size) {
    // Adding size before the subtraction keeps the unsigned sum from going below zero: position 1,
    // 3 back, on 10 places is (1 + 10 - 3) % 10 = 8. The wide type keeps the sum from overflowing.
    return static_cast<unsigned>((static_cast<unsigned long long>(position) + size - back % size) %
                                 size);
}

} // namespace

written_reference written_reference::cell(unsigned column, unsigned row) {
    written_reference r;
    r.row = {false, row};
    r.column = {false, column};
    return r;
}

bool written_reference::operator==(written_reference const& o) const {
    // Parts the flags rule out are skipped, so values left in an absent row, column or second
    // corner do not make equal references differ.
    return has_row == o.has_row && has_column == o.has_column && range == o.range &&
           (!has_row || (row == o.row && (!range || last_row == o.last_row))) &&
           (!has_column || (column == o.column && (!range || last_column == o.last_column)));
}

bool reference_resolver::read(std::string_view text, written_reference& out, unsigned column,
                              unsigned row) const {
    std::size_t const colon = text.find(':');
    // Without a colon, npos makes this the whole text. A second colon ends up in the second
    // corner, which refuses it.
    std::string_view const first = text.substr(0, colon);
    auto const corner = [&](std::string_view t, reference_part& c, reference_part& r,
                            bool& has_column, bool& has_row) {
        // The formula's cell matters to A1 only, where relative parts are written as plain
        // addresses; R1C1 text carries its offsets itself.
        return grammar_ == reference_grammar::a1
                   ? read_a1_corner(t, has_column, c, has_row, r, column, row)
                   : read_r1c1_corner(t, has_column, c, has_row, r);
    };
    written_reference r;
    if (!corner(first, r.column, r.row, r.has_column, r.has_row)) return false;
    r.range = colon != std::string_view::npos;
    if (r.range) {
        bool has_column = false, has_row = false;
        // Both corners must have the same shape: "A:B" and "A1:B2" are read, "A1:B" is refused.
        // The corners keep their written order and are not sorted.
        if (!corner(text.substr(colon + 1), r.last_column, r.last_row, has_column, has_row) ||
            has_column != r.has_column || has_row != r.has_row)
            return false;
    }
    // Assigned only once everything has been read, so a refused text leaves the caller's value as
    // it was.
    out = r;
    return true;
}

void reference_resolver::write(std::string& out, written_reference const& r, unsigned column,
                               unsigned row) const {
    auto const corner = [&](reference_part c, reference_part w) {
        if (grammar_ == reference_grammar::a1) {
            write_a1_corner(out, r.has_column, c, r.has_row, w, column, row);
            return;
        }
        write_r1c1_corner(out, r.has_column, c, r.has_row, w);
    };
    corner(r.column, r.row);
    if (!r.range) return;
    out += ':';
    corner(r.last_column, r.last_row);
}

bool reference_resolver::place(reference_part part, unsigned here, unsigned size, unsigned& out,
                               edges e) const {
    long long v = part.relative ? here + part.value : part.value;
    // Only a place before the first is wrapped, and only once: R[-1] from row 0 becomes size - 1,
    // while an offset past the last place, or more than one sheet back, still fails below.
    if (grammar_ == reference_grammar::r1c1 && e == wrap_before_first && v < 0) v += size;
    if (v < 0 || v >= static_cast<long long>(size)) return false;
    out = static_cast<unsigned>(v);
    return true;
}

unsigned reference_resolver::place_row(reference_part part, unsigned here, edges e) const {
    unsigned out = 0;
    if (!place(part, here, max_rows, out, e))
        throw std::out_of_range("Worksheet: row index out of range");
    return out;
}

unsigned reference_resolver::place_column(reference_part part, unsigned here, edges e) const {
    unsigned out = 0;
    if (!place(part, here, max_columns, out, e))
        throw std::out_of_range("Worksheet: column index out of range");
    return out;
}

bool is_name_word(std::string_view t) {
    auto const letter = [](char c) {
        return is_letter(c) || c == '_' || c == '\\' || static_cast<unsigned char>(c) >= 0x80;
    };
    // Any byte from 0x80 up passes as a letter at this stage; is_valid_defined_name looks at the
    // decoded characters.
    if (t.empty() || !letter(t[0])) return false;
    for (char const c : t)
        if (!letter(c) && !is_digit(c) && c != '.') return false;
    return !is_truth_word(t);
}

bool is_valid_defined_name(std::string_view t) {
    // The encoding is checked before the loop below decodes, as the loop steps by the length of
    // each decoded character.
    if (!is_name_word(t) || !well_formed_utf8(t)) return false;
    // Characters, not bytes; past ASCII, letters, marks and digits of any script.
    std::size_t characters = 0;
    for (std::size_t at = 0; at < t.size(); ++characters) {
        utf8_char const c = decode_utf8(t, at);
        if (c.code >= 0x80 && refused_in_name(c.code)) return false;
        at += c.length;
    }
    if (characters > max_name_length) return false;
    return !reads_as_reference(t);
}

bool reads_as_reference(std::string_view t) {
    // In A1 a column alone ("A") names no cell; in R1C1 a row or column alone does.
    written_reference w;
    // The A1 reader also accepts "A" or "5" alone, hence the test for both parts. Through the R1C1
    // test that follows, "R" and "C" count as references while "A" does not.
    if (reference_resolver(reference_grammar::a1).read(t, w) && w.has_row && w.has_column)
        return true;
    return reference_resolver(reference_grammar::r1c1).read(t, w);
}

std::string invalid_name_message(std::string_view t) {
    std::string out = "\"";
    out += t;
    out += "\" is not a valid defined name";
    return out;
}

std::string reference_resolver::sheet_prefix(std::string_view sheet) const {
    std::string out;
    // Both grammars quote alike: a name only where it could be read back as something else,
    // as established programs write their files and read them.
    if (!needs_quotes(sheet)) {
        out.append(sheet);
    } else {
        out += '\'';
        for (char const ch : sheet) {
            out += ch;
            // An apostrophe inside the name is doubled, which read_quoted undoes: It's is written
            // as 'It''s'!.
            if (ch == '\'') out += '\'';
        }
        out += '\'';
    }
    out += '!';
    return out;
}

// Returns the index just past the "!", or 0 when there is no sheet prefix, in which case `sheet`
// is left alone. "Data!A1" gives 5.
std::size_t reference_resolver::read_sheet(std::string_view text, std::string& sheet) {
    std::string name;
    std::size_t end = 0;
    if (!text.empty() && text[0] == '\'') {
        std::size_t const close = read_quoted(text, '\'', name);
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != '!')
            return 0;
        end = close + 2;
    } else {
        std::size_t const bang = text.find('!');
        if (bang == std::string_view::npos || bang == 0) return 0;
        name = text.substr(0, bang);
        end = bang + 1;
    }
    sheet = std::move(name);
    return end;
}

std::string reference_resolver::unquoted_sheet(std::string_view token) {
    std::string name;
    // The closing quote must be the last character; any other token is returned as it stands,
    // quotes included.
    if (!token.empty() && token[0] == '\'' && read_quoted(token, '\'', name) == token.size() - 1)
        return name;
    return std::string(token);
}

std::size_t read_quoted(std::string_view text, char quote, std::string& inner) {
    inner.clear();
    // Starts at 1 because the caller has already seen the opening quote at 0. Returns the index of
    // the closing quote; without one, npos, with `inner` holding what was read so far.
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] != quote) {
            inner += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == quote) {
            inner += quote;
            ++i;
        } else {
            return i;
        }
    }
    return std::string_view::npos;
}

// The writers of fixed positions, which every formula saved or shown writes, go straight to
// the corner's writer.
void append_r1c1(std::string& out, unsigned column, unsigned row) {
    write_r1c1_corner(out, true, {false, column}, true, {false, row});
}

void append_r1c1(std::string& out, rectangle const& area) {
    append_r1c1(out, area.column1, area.row1);
    out += ':';
    append_r1c1(out, area.column2, area.row2);
}

// Parts relative to A1 lead to the position itself, written without "$" marks.
void append_a1(std::string& out, unsigned column, unsigned row) {
    write_a1_corner(out, true, {true, column}, true, {true, row}, 0, 0);
}

void append_a1(std::string& out, rectangle const& area) {
    append_a1(out, area.column1, area.row1);
    out += ':';
    append_a1(out, area.column2, area.row2);
}

std::string a1_text(unsigned column, unsigned row) {
    std::string out;
    append_a1(out, column, row);
    return out;
}

std::string a1_text(rectangle const& area) {
    std::string out;
    append_a1(out, area);
    return out;
}

written_reference array_origin(unsigned column, unsigned row, unsigned column_offset,
                               unsigned row_offset) {
    // If either offset reaches past the sheet's first column or row, both parts become fixed
    // positions counted round the edge: column 1 with offset 3 gives max_columns - 2.
    if (column < column_offset || row < row_offset)
        return written_reference::cell(counted_round(column, column_offset, max_columns),
                                       counted_round(row, row_offset, max_rows));
    written_reference r;
    // The cast comes before the minus, as negating an unsigned offset would wrap to a large
    // positive number.
    r.column = {true, -static_cast<long long>(column_offset)};
    r.row = {true, -static_cast<long long>(row_offset)};
    return r;
}

void array_offsets(unsigned column, unsigned row, unsigned origin_column, unsigned origin_row,
                   unsigned& column_offset, unsigned& row_offset) {
    // Undoes array_origin, round the edge as well: column 1 with its origin at max_columns - 2
    // gives offset 3 again.
    column_offset = counted_round(column, origin_column, max_columns);
    row_offset = counted_round(row, origin_row, max_rows);
}

} // namespace Orvex::Spreadsheet::Expression
