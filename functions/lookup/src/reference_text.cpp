// ADDRESS writes the text of a cell address; INDIRECT reads one back, or a
// defined name, as a live reference.
#include "search.hpp"

#include <orvex/conventions/text_match.hpp>
#include <orvex/expression/reference_grammar.hpp>

#include <algorithm>
#include <array>

namespace Orvex::Spreadsheet::Expression::Lookup {

using namespace detail;

// ---- ADDRESS -----------------------------------------------------------------------

expression const& address::evaluate(context& c) const {
    std::array<expression const*, 5> v;
    argument_values<false>(c, v);
    try {
        long long const row = whole_argument(*v[0]);
        long long const col = whole_argument(*v[1]);
        long long const kind = is<missing>(*v[2]) ? 1 : whole_argument(*v[2]);
        bool const a1 = is<missing>(*v[3]) || xpr<booleanx>(*v[3]).c_bool();
        std::string const sheet = is<missing>(*v[4]) ? std::string() : xpr<string>(*v[4]).text();
        char const* const invalid = "address: invalid argument";
        long long const rows = max_rows, columns = max_columns;
        if ((a1 || kind == 1) && (row < 1 || row > rows || col < 1 || col > columns))
            fail_with(8004, error::error_value, invalid);
        // A relative offset reaches at most from one edge of the grid to the other.
        if (row > rows || row < 1 - rows || col > columns || col < 1 - columns)
            fail_with(8005, error::error_value, invalid);
        if (kind == 2 && row < 1) fail_with(8006, error::error_value, invalid);
        if (kind == 3 && col < 1) fail_with(8007, error::error_value, invalid);
        if (kind < 1 || kind > 4)
            fail_with(8008, error::error_value, "address: abs_num out of range");
        bool const absolute_row = kind == 1 || kind == 2;
        bool const absolute_column = kind == 1 || kind == 3;
        // A sheet name that could not be read back bare is quoted.
        std::string text = sheet.empty() ? std::string() : sheet_prefix_a1(sheet);
        // A1 writes a relative part's position, seen from A1; R1C1 its distance.
        written_reference r;
        r.row =
            absolute_row || a1 ? reference_part{!absolute_row, row - 1} : reference_part{true, row};
        r.column = absolute_column || a1 ? reference_part{!absolute_column, col - 1}
                                         : reference_part{true, col};
        reference_resolver(a1 ? reference_grammar::a1 : reference_grammar::r1c1).write(text, r);
        return store(std::move(text));
    } catch (...) {
        return fail(v.data(), v.size());
    }
}

// ---- INDIRECT ----------------------------------------------------------------------

namespace {

// The longest text that can name a reference: a quoted sheet name of 255
// characters, every one an apostrophe doubled, and two corners in R1C1 form.
constexpr std::size_t longest_reference = 2 * 255 + 3 + 2 * 20;

struct corner {
    long long column = 0, row = 0;
};

// A small reader of reference text: [sheet!]corner[:corner], A1 or R1C1 (its letters in
// either case), as formula text reads it: each corner a cell on the sheet, or whole
// columns or rows (B:B, 1:3; C2, R[1], R1:R4).
class reference_reader {
public:
    reference_reader(std::string const& text, bool a1, address2 const& here)
        : text_(text), a1_(a1), here_(here) {}

    // Reads the whole text; false when anything else stands in it.
    bool read(std::string& sheet, bool& has_sheet, corner& first, corner& second,
              bool& has_second) {
        has_sheet = read_sheet(sheet);
        std::string rest = text_.substr(at_);
        if (!a1_)
            for (char& ch : rest)
                if (ch == 'r' || ch == 'c') ch = static_cast<char>(ch - 'a' + 'A');
        reference_resolver const resolver(a1_ ? reference_grammar::a1 : reference_grammar::r1c1);
        unsigned const column = here_.get_column_index(), row = here_.get_row_index();
        written_reference w;
        if (!resolver.read(rest, w, column, row)) return false;
        // In A1 a column or row alone is no reference: only a range of them is.
        bool const whole = !w.has_row || !w.has_column;
        if (whole && a1_ && !w.range) return false;
        has_second = w.range || whole;
        auto const place = [&](bool has, reference_part p, reference_part last, unsigned from,
                               unsigned size, long long& out1, long long& out2) {
            if (!has) {
                out1 = 0;
                out2 = size - 1;
                return true;
            }
            unsigned at = 0;
            if (!resolver.place(p, from, size, at, reference_resolver::sheet_ends)) return false;
            out1 = out2 = at;
            if (!w.range) return true;
            if (!resolver.place(last, from, size, at, reference_resolver::sheet_ends)) return false;
            out2 = at;
            return true;
        };
        return place(w.has_column, w.column, w.last_column, column, max_columns, first.column,
                     second.column) &&
               place(w.has_row, w.row, w.last_row, row, max_rows, first.row, second.row);
    }

    // The text after the sheet's "!" (all of it without a sheet), once read.
    std::string rest() const { return text_.substr(at_); }

private:
    bool read_sheet(std::string& sheet) {
        std::size_t const length =
            reference_resolver::read_sheet(std::string_view(text_).substr(at_), sheet);
        at_ += length;
        return length > 0;
    }

    std::string const& text_;
    bool a1_;
    address2 const& here_;
    std::size_t at_ = 0;
};

} // namespace

expression const& indirect::evaluate(context& c) const {
    std::array<expression const*, 2> v;
    argument_values<false>(c, v);
    try {
        std::string const text = xpr<string>(*v[0]).text();
        bool const a1 = is<missing>(*v[1]) || xpr<booleanx>(*v[1]).c_bool();
        char const* const unreadable = "indirect: ref_text can't be parsed";
        if (text.size() > longest_reference) fail_with(8010, error::error_reference, unreadable);
        if (expression* const named = c.get_name(text)) return store(named->clone());
        address2& here = c.get_current_address();
        // The text as written: a leading blank or "=" names no reference.
        reference_reader reader(text, a1, here);
        std::string sheet;
        bool has_sheet = false, has_second = false;
        corner first, second;
        // A text that names no reference (a stray word, row 0, an unknown sheet)
        // gives #REF!.
        if (!reader.read(sheet, has_sheet, first, second, has_second)) {
            // A worksheet's own name, qualified by its sheet as formula text qualifies it.
            if (has_sheet)
                if (expression* const named = c.get_qualified_name(sheet, reader.rest()))
                    return store(named->clone());
            fail_with(8010, error::error_reference, unreadable);
        }
        cell_grid* const grid = has_sheet ? c.find_grid(sheet) : &here.get_grid();
        if (!grid) fail_with(8010, error::error_reference, unreadable);
        if (!has_second) second = first;
        rectangle const area{static_cast<unsigned>(std::min(first.column, second.column)),
                             static_cast<unsigned>(std::min(first.row, second.row)),
                             static_cast<unsigned>(std::max(first.column, second.column)),
                             static_cast<unsigned>(std::max(first.row, second.row))};
        if (area.column1 == area.column2 && area.row1 == area.row2)
            return set_expression(
                expression_ptr(new single_reference2(*grid, area.column1, area.row1)));
        return set_expression(expression_ptr(new static_range2(*grid, area)));
    } catch (...) {
        return fail(v.data(), v.size());
    }
}

} // namespace Orvex::Spreadsheet::Expression::Lookup
