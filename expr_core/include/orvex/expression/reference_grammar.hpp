// Reference text in the two grammars of formula text, read and written in one place:
// A1 ("B3", "$B$3"; "B" or "3" alone for a whole column or row) and R1C1 ("R3C2",
// "R[-1]C"; "R2" or "C[1]" alone for a whole row or column).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Orvex::Spreadsheet::Expression {

struct rectangle;

enum class reference_grammar { a1, r1c1 };

// One row or one column of a reference as written: a position counted from 0, or
// (relative) a distance from the cell the text is read at.
struct reference_part {
    bool relative = false;
    long long value = 0;

    bool operator==(reference_part const& o) const {
        return relative == o.relative && value == o.value;
    }
    bool operator!=(reference_part const& o) const { return !(*this == o); }
};

// One reference as written: a cell (a row part and a column part), a whole row (no
// column part) or a whole column (no row part); with `range`, a second corner of the
// same kind after ":".
struct written_reference {
    bool has_row = true, has_column = true;
    reference_part row, column;
    bool range = false;
    reference_part last_row, last_column;

    // The cell at the position, every part fixed.
    static written_reference cell(unsigned column, unsigned row);
    bool operator==(written_reference const&) const;
    bool operator!=(written_reference const& o) const { return !(*this == o); }
};

// Reads and writes the references of one grammar, each as seen from a cell (the one whose
// formula holds the text; column and row 0 where there is none). In A1 a part without "$"
// is relative: it reads as its distance from that cell and writes the position it leads to.
// In R1C1 a part counts from 1, or stands in brackets as a distance; a part alone ("R",
// "C") is the cell's own row or column, R and C in either case ("r1c1"). A1 columns run
// from A to IV, in letters of either case.
class reference_resolver {
public:
    explicit reference_resolver(reference_grammar g) : grammar_(g) {}

    // Reads text that is one reference and nothing else: false when it is not of the
    // grammar. Numbers too large for the sheet read as they are, up to a bound past it:
    // `place` says whether they lie on the sheet.
    bool read(std::string_view text, written_reference& out, unsigned column = 0,
              unsigned row = 0) const;
    // Appends the reference's text.
    void write(std::string& out, written_reference const& r, unsigned column = 0,
               unsigned row = 0) const;

    // What a place before the first row or column stands for: nothing, or (in R1C1 formula
    // text) the place that many steps back from the other edge.
    enum edges { sheet_ends, wrap_before_first };

    // Where a part leads from `here` on an axis of `size` places: false when that lies off
    // the sheet. With `wrap_before_first`, in R1C1 a place before the first, by at most the
    // axis's size, wraps round to the other edge (R[-1]C in the first row is the last row,
    // R0 too).
    bool place(reference_part part, unsigned here, unsigned size, unsigned& out,
               edges e = wrap_before_first) const;
    // Where a part leads on the sheet's rows or columns, as `place` finds it; what lies off
    // the sheet fails with std::out_of_range "Worksheet: row index out of range" (or column).
    unsigned place_row(reference_part part, unsigned here, edges e = wrap_before_first) const;
    unsigned place_column(reference_part part, unsigned here, edges e = wrap_before_first) const;

    // A sheet's name and the "!" after it, as reference text writes them: the name bare, or
    // in apostrophes with each of its own doubled ("'It''s'!"). A1 and R1C1 text quote a name
    // only where it could be read back as something else (a reference of either grammar, a
    // number, TRUE) or holds what a bare name cannot (a blank, punctuation).
    std::string sheet_prefix(std::string_view sheet) const;
    // Reads the sheet name that starts the text and the "!" after it: a quoted name, or a bare
    // one up to the first "!". The bytes read, "!" among them; 0 when no name starts the text.
    static std::size_t read_sheet(std::string_view text, std::string& sheet);
    // The name a sheet token stands for: 'It''s' is It's; a token that is not one quoted name
    // is the name itself.
    static std::string unquoted_sheet(std::string_view token);

private:
    reference_grammar grammar_;
};

// A word formula text reads as a name: a letter, "_" or "\\" first, then those, digits and
// "."; bytes of UTF-8 letters count as letters. TRUE and FALSE are truth values.
bool is_name_word(std::string_view text);
// Whether text may be a defined name: a name word that no grammar reads as a cell ("A1",
// "IV65536", "R1C1", "RC", "R2", "C") and of at most `max_name_length` characters.
bool is_valid_defined_name(std::string_view text);
constexpr std::size_t max_name_length = 255;
// Whether a grammar reads the text as a cell, a whole row or a whole column: a cell in A1
// ("A1"), anything in R1C1 ("R1C1", "rc", "R2", "C"). Such a word is never a name.
bool reads_as_reference(std::string_view text);
// "\"<text>\" is not a valid defined name", which a caller leads by its own prefix.
std::string invalid_name_message(std::string_view text);
// Formula text in quotes (a string in '"', a sheet name in "'"), starting at the text's first
// byte: the index of the closing quote, or npos where none closes it; each doubled quote
// inside stands for one, and `inner` gets what the quotes hold.
std::size_t read_quoted(std::string_view text, char quote, std::string& inner);

// "R<row>C<column>" of a position counted from 0, added to out.
void append_r1c1(std::string& out, unsigned column, unsigned row);
// "R<row>C<column>:R<row>C<column>" of a rectangle.
void append_r1c1(std::string& out, rectangle const& area);
// The A1 text of a position, as formula text shows it: no "$".
void append_a1(std::string& out, unsigned column, unsigned row);
// "A1:B2" of a rectangle.
void append_a1(std::string& out, rectangle const& area);
std::string a1_text(unsigned column, unsigned row);
std::string a1_text(rectangle const& area);

// A cell cut from its array formula keeps the offsets it had in the formula's rectangle:
// its R1C1 range names the cell they count from, that many columns and rows back. Where
// that cell would lie off the sheet it is counted round the sheet's edges and written
// fixed; a reader counts the offsets back from it the same way round.
written_reference array_origin(unsigned column, unsigned row, unsigned column_offset,
                               unsigned row_offset);
// The offsets of the cell at (column, row) from the cell they count from.
void array_offsets(unsigned column, unsigned row, unsigned origin_column, unsigned origin_row,
                   unsigned& column_offset, unsigned& row_offset);

} // namespace Orvex::Spreadsheet::Expression
