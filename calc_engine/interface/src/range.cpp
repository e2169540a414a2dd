/*
 * Reads and writes a rectangle of worksheet cells, addressed by zero-based column and row plus
 * width and height. Cell access starts at Sheet(), which refuses a worksheet that is gone, and
 * then CheckGrid(), since a Range can be built reaching past the grid. Reads of values go through
 * ForComputedCells, which computes the cells before handing them out; writes of values and
 * formulas check their input first and then hold an AreaWrite while they store. An empty rectangle
 * is allowed: writes and shifts return early, and Value and Values give an empty result.
 */
#include "corners.hpp"

#include <orvex/expression/array.hpp>
#include <orvex/expression/function.hpp>
#include <orvex/expression/utf8.hpp>
#include <orvex/formula/parser.hpp>
#include <orvex/interface/interface.hpp>

#include <boost/algorithm/string/predicate.hpp>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <utility>

namespace Orvex::Spreadsheet::Interface {

using namespace Expression;

Range::Range(Interface::Application* application, Interface::Worksheet* worksheet)
    : Range(application, worksheet, 0, 0, 1, 1) {}

Range::Range(Interface::Application* application, Interface::Worksheet* worksheet, int column,
             int row)
    : Range(application, worksheet, column, row, 1, 1) {}

Range::Range(Interface::Application* application, Interface::Worksheet* worksheet, int column,
             int row, int width, int height)
    : application_(application), worksheet_(worksheet),
      sheet_life_(worksheet ? worksheet->Token() : LivenessToken()), column_(column), row_(row),
      width_(width), height_(height) {
    // Negative numbers are refused here. Zero width or height makes an empty range, and a
    // rectangle past the last column or row is found later, by CheckGrid, when cells are needed.
    if (column < 0) throw std::out_of_range("Range: column index out of range");
    if (row < 0) throw std::out_of_range("Range: row index out of range");
    if (width < 0) throw std::out_of_range("Range: width out of range");
    if (height < 0) throw std::out_of_range("Range: height out of range");
}

Range::~Range() = default;

// Success needs both a row and a column in the text, so one that names just whole columns or whole
// rows fails. After a false the corners must not be used.
bool ReadCorners(std::string_view text, written_reference& corners) {
    return reference_resolver(reference_grammar::a1).read(text, corners) && corners.has_row &&
           corners.has_column;
}

// The corners may come in either order: the smaller index becomes the origin, and the distance
// plus one the size. Columns 2 and 0 with rows 4 and 1 give origin (0, 1), width 3 and height 4. A
// single cell has both corners alike and comes out as 1 by 1.
Interface::Range RangeBetween(Interface::Application* application, Interface::Worksheet* sheet,
                              written_reference const& corners) {
    // Read at A1, every part leads to the position it names.
    reference_resolver const a1(reference_grammar::a1);
    auto const e = reference_resolver::sheet_ends;
    long long const column = a1.place_column(corners.column, 0, e);
    long long const row = a1.place_row(corners.row, 0, e);
    long long other_column = column, other_row = row;
    if (corners.range) {
        other_column = a1.place_column(corners.last_column, 0, e);
        other_row = a1.place_row(corners.last_row, 0, e);
    }
    return Interface::Range(application, sheet, static_cast<int>(std::min(column, other_column)),
                            static_cast<int>(std::min(row, other_row)),
                            static_cast<int>(std::llabs(other_column - column) + 1),
                            static_cast<int>(std::llabs(other_row - row) + 1));
}

// The liveness token is asked before the pointer is followed, since a Range may outlive its
// worksheet. An empty rectangle still gets this check, as the methods call it before their early
// return.
Kernel::Worksheet& Range::Sheet() const {
    if (!worksheet_ || !sheet_life_.Alive())
        throw std::runtime_error("Range: worksheet no longer exists");
    return worksheet_->GetKernel();
}

// A rectangle that reaches past the grid fails as the worksheet's cells do.
void Range::CheckGrid() const {
    // Widened before adding, because column_ plus width_ can exceed int. The result is the last
    // index inside: column 5 with width 3 ends at 7. Zero width would give the index before
    // column_, so callers test for an empty range first.
    long long const right = static_cast<long long>(column_) + width_ - 1;
    long long const bottom = static_cast<long long>(row_) + height_ - 1;
    if (right >= Kernel::Worksheet::columns)
        throw std::out_of_range("Worksheet: column index out of range");
    if (bottom >= Kernel::Worksheet::rows)
        throw std::out_of_range("Worksheet: row index out of range");
}

// Calls visit for the cells that append_cells finds, in bands of rows and in two passes. Positions
// without such a cell get no call, so callers fill in their default beforehand.
template <class Visit>
void Range::ForComputedCells(Visit visit) const {
    Kernel::Worksheet& sheet = Sheet();
    // Comes before the first get_value, so that volatile cells compute again for this read.
    sheet.GetWorkbook().MarkVolatileCellsDirty();
    if (width_ == 0 || height_ == 0) return;
    CheckGrid();
    unsigned const c0 = static_cast<unsigned>(column_), r0 = static_cast<unsigned>(row_);
    unsigned const c1 = c0 + static_cast<unsigned>(width_) - 1;
    unsigned const r1 = r0 + static_cast<unsigned>(height_) - 1;
    // A band covers at most 65536 positions unless a single row is wider, which bounds the buffer
    // whatever the height: width 100 gives 655 rows at a time. A width above 65536 would divide to
    // zero and stall the loop, hence at least one row.
    unsigned const band = std::max(1u, (1u << 16) / static_cast<unsigned>(width_));
    std::vector<address2*> cells;
    // Every cell computes before any is visited: a value seen stays as it is.
    for (bool const computing : {true, false})
        for (unsigned top = r0; top <= r1; top += band) {
            // One buffer serves all bands, so the second pass gathers the cells again.
            cells.clear();
            sheet.append_cells(c0, top, c1, std::min(r1, top + band - 1), false, cells);
            for (address2* cell : cells) {
                if (computing)
                    cell->get_value();
                else
                    visit(*cell);
            }
        }
}

// Returns copies: each non-blank value is cloned, so the result stays as it is when the sheet
// changes later. Blank and unvisited positions keep the filler given to the constructor.
auto_range Range::Value() const {
    auto_range out(static_cast<unsigned>(width_), static_cast<unsigned>(height_),
                   expression_ptr(new blank));
    unsigned const c0 = static_cast<unsigned>(column_), r0 = static_cast<unsigned>(row_);
    ForComputedCells([&](address2& cell) {
        expression const& v = cell.get_value();
        if (!is<blank>(v))
            out(cell.get_column_index() - c0, cell.get_row_index() - r0) =
                expression_ptr(v.clone());
    });
    return out;
}

// Lends instead of copying: the result stores the addresses of the cells' own values, so it can be
// used just as long as those values stay in place. A null entry marks a position that no cell was
// visited for.
RangeValues Range::Values() const {
    RangeValues out;
    // Called for its check alone, so that a lost worksheet is reported before a grid error.
    Sheet();
    if (width_ && height_) CheckGrid(); // before the room for the values is taken
    out.width_ = static_cast<unsigned>(width_);
    out.height_ = static_cast<unsigned>(height_);
    // Laid out row by row, with the product taken in size_t rather than unsigned. With width 3,
    // column 1 of row 2 is entry 7, the same sum that Get uses.
    out.values_.assign(static_cast<std::size_t>(out.width_) * out.height_, nullptr);
    unsigned const c0 = static_cast<unsigned>(column_), r0 = static_cast<unsigned>(row_);
    ForComputedCells([&](address2& cell) {
        out.values_[static_cast<std::size_t>(cell.get_row_index() - r0) * out.width_ +
                    (cell.get_column_index() - c0)] = &cell.get_value();
    });
    return out;
}

// Both indices are tested on their own, since a column past the width would otherwise land in the
// next row's entries. A null entry reads as blank.
expression const& RangeValues::Get(unsigned column, unsigned row) const {
    if (column >= width_ || row >= height_)
        throw std::out_of_range("RangeValues: index out of range");
    expression const* const v = values_[static_cast<std::size_t>(row) * width_ + column];
    return v ? *v : blank::instance();
}

namespace {

// A cell's text is saved as UTF-8: bytes that are no UTF-8 would be saved, and read back, as
// U+FFFD, and the workbook would no longer be what its file holds.
void CheckText(std::string_view text) {
    if (!well_formed_utf8(text))
        throw std::runtime_error("Range: a cell's text must be well-formed UTF-8");
}

// Looks at a plain text, or at the texts that are direct elements of an array; other values pass.
void CheckTexts(expression const& value) {
    if (is<string>(value)) CheckText(as<string>(value).text());
    if (!is<array>(value)) return;
    array const& elements = as<array>(value);
    for (unsigned i = 0; i < elements.size(); ++i)
        if (is<string>(elements.get(i))) CheckText(as<string>(elements.get(i)).text());
}

// An element left out leaves its cell as it is: an array formula has every cell written, or
// none. Costs the elements, and the array formulas' cells where one is left out.
void check_arrays_written_whole(Kernel::Worksheet& sheet, rectangle const& area,
                                auto_range const& values) {
    if (!sheet.HasArrayFormulas()) return;
    // Several left-out cells can lie in one array formula; the set has each array examined once.
    std::set<std::pair<unsigned, unsigned>> seen; // the arrays' top-left cells
    for (unsigned r = 0; r < values.height(); ++r)
        for (unsigned c = 0; c < values.width(); ++c) {
            if (values(c, r)) continue;
            Kernel::Cell const* const cell = sheet.FindCell(area.column1 + c, area.row1 + r);
            Extension::adapter const* const a = cell ? cell->GetAdapter() : nullptr;
            rectangle array;
            if (!a || !a->array_area(array) || !seen.emplace(array.column1, array.row1).second)
                continue;
            // An array that sticks out of the area is refused first, which also keeps the
            // subtractions below from going under zero and outside values.
            if (!area.contains(array)) sheet.RefusePartOfArray("Range", array);
            // One cell of this array is left out, so an element given for another makes the write
            // partial. With two of three cells given, the loop meets a given one and refuses; with
            // all three left out it passes.
            for (unsigned ar = array.row1; ar <= array.row2; ++ar)
                for (unsigned ac = array.column1; ac <= array.column2; ++ac)
                    if (values(ac - area.column1, ar - area.row1))
                        sheet.RefusePartOfArray("Range", array);
        }
}

} // namespace

// Both corners are inclusive: column 2 with width 3 gives 2 to 4. The range must not be empty, as
// zero width at column 0 would wrap to the largest unsigned value.
rectangle Range::Area() const {
    unsigned const c0 = static_cast<unsigned>(column_), r0 = static_cast<unsigned>(row_);
    return {c0, r0, c0 + static_cast<unsigned>(width_) - 1,
            r0 + static_cast<unsigned>(height_) - 1};
}

// A null element leaves its cell alone. Size, grid, texts and array formulas are checked before
// the first SetValue, so a refusal there comes before any cell is written.
void Range::Value(auto_range const& values) const {
    Kernel::Worksheet& sheet = Sheet();
    if (static_cast<int>(values.width()) != width_ || static_cast<int>(values.height()) != height_)
        throw std::runtime_error("Range: value doesn't match size of range");
    if (width_ == 0 || height_ == 0) return;
    CheckGrid();
    // Index i runs row by row: with width 3, i = 7 is column 1 of row 2.
    for (unsigned i = 0; i < values.size(); ++i)
        if (expression_ptr const& e = values(i % values.width(), i / values.width()))
            CheckTexts(*e);
    rectangle const area = Area();
    // Named, so that it lives until the function returns and spans the check and the writes below.
    Kernel::Worksheet::AreaWrite const writing(sheet, area, "Range");
    check_arrays_written_whole(sheet, area, values);
    for (int r = 0; r < height_; ++r)
        for (int c = 0; c < width_; ++c) {
            expression_ptr const& e = values(static_cast<unsigned>(c), static_cast<unsigned>(r));
            if (!e) continue;
            // A cell holds one value: an array stands for its first element there, as a
            // formula's array result shows in one cell.
            expression const& one =
                is<array>(*e) && as<array>(*e).size() > 0 ? as<array>(*e).get(0) : *e;
            // A number without a finite value is stored as #NUM!, as saving writes it.
            auto const* const n = is<number>(one) ? &as<number>(one) : nullptr;
            // The cell gets a new object in either case, so it shares none with the caller's
            // values.
            sheet.GetCell(static_cast<unsigned>(column_ + c), static_cast<unsigned>(row_ + r))
                ->SetValue(expression_ptr(n ? number_result(n->c_double()) : one.clone()));
        }
}

// Uses FindCell rather than GetCell, so asking for a cell that doesn't exist returns an empty text
// without creating it. A value prints by itself; other content prints in the context of its cell.
std::string Range::Formula() const {
    Kernel::Worksheet& sheet = Sheet();
    if (width_ != 1 || height_ != 1)
        throw std::runtime_error("Range: range must span exactly one cell");
    CheckGrid();
    Kernel::Cell* const cell =
        sheet.FindCell(static_cast<unsigned>(column_), static_cast<unsigned>(row_));
    if (!cell) return std::string();
    expression const& content = **cell->c_ptr();
    if (auto const* v = dynamic_cast<value const*>(&content)) return v->std_string();
    Kernel::CellContext at(*cell);
    return content.std_string(at);
}

namespace {

// What a text that is no formula stands for, as a cell's value.
expression_ptr value_of_text(std::string const& text) {
    // The order of the tries decides the type, with a string when nothing else fits. The
    // constructors report a text that isn't theirs with std::bad_cast, which leads to the next
    // try; other exceptions go to the caller.
    if (text.empty()) return blank::shared();
    if (boost::algorithm::iequals(text, "TRUE") || boost::algorithm::iequals(text, "FALSE"))
        return expression_ptr(new booleanx(boost::algorithm::iequals(text, "TRUE")));
    try {
        return expression_ptr(new error(text));
    } catch (std::bad_cast const&) {
    }
    try {
        return expression_ptr(new number(text));
    } catch (std::bad_cast const&) {
    }
    return expression_ptr(new string(text));
}

} // namespace

void Range::Formula(std::string const& text) const {
    Kernel::Worksheet& sheet = Sheet();
    if (width_ == 0 || height_ == 0) return;
    CheckGrid();
    CheckText(text);
    rectangle const area = Area();
    // A write takes in whole array formulas, or none of their cells.
    Kernel::Worksheet::AreaWrite const writing(sheet, area, "Range");
    // "{=" ... "}" is an array formula over the whole range, as Formula reads it back.
    if (text.size() >= 3 && text[0] == '{' && text[1] == '=' && text.back() == '}') {
        FormulaParser::FormulaParser parser(&sheet.GetWorkbook());
        FormulaParser::FormulaParser::ArrayPlacement how;
        how.write = true;
        // The braces go and the '=' stays: "{=A1}" has five characters, and substr(1, 3) hands
        // over "=A1".
        parser.PlaceArrayFormula(sheet, area, text.substr(1, text.size() - 2), how);
        return;
    }
    bool const formula = !text.empty() && text[0] == '=';
    // One parser serves all cells of the block; plain values need none, and the pointer stays null
    // for them.
    std::unique_ptr<FormulaParser::FormulaParser> parser;
    if (formula) parser.reset(new FormulaParser::FormulaParser(&sheet.GetWorkbook()));
    // A block shares one formula where it can.
    if (formula && width_ * height_ > 1) {
        std::vector<Kernel::Cell*> cells;
        cells.reserve(static_cast<std::size_t>(width_) * height_);
        for (unsigned r = area.row1; r <= area.row2; ++r)
            for (unsigned c = area.column1; c <= area.column2; ++c)
                cells.push_back(sheet.GetCell(c, r));
        // True means that the whole block is written. Otherwise the loop below writes the formula
        // cell by cell.
        if (parser->WriteGroup(cells, area, false, text)) return;
    }
    for (int r = 0; r < height_; ++r)
        for (int c = 0; c < width_; ++c) {
            Kernel::Cell* const cell =
                sheet.GetCell(static_cast<unsigned>(column_ + c), static_cast<unsigned>(row_ + r));
            if (formula)
                parser->WriteFormula(*cell, false, text);
            else
                cell->SetValue(value_of_text(text));
        }
}

void Range::Insert(InsertShiftDirection direction) const {
    Kernel::Worksheet& sheet = Sheet();
    if (width_ == 0 || height_ == 0) return;
    CheckGrid();
    // The first argument picks the direction: 0 for a shift to the right, 1 for anything else. The
    // corners are inclusive, so column 2 with width 3 passes 2 and 4.
    sheet.InsertCells(direction == ShiftToRight ? 0 : 1, column_, row_, column_ + width_ - 1,
                      row_ + height_ - 1);
}

void Range::Delete(DeleteShiftDirection direction) const {
    Kernel::Worksheet& sheet = Sheet();
    if (width_ == 0 || height_ == 0) return;
    CheckGrid();
    // Same convention as in Insert, with 0 for a shift to the left.
    sheet.DeleteCells(direction == ShiftToLeft ? 0 : 1, column_, row_, column_ + width_ - 1,
                      row_ + height_ - 1);
}

} // namespace Orvex::Spreadsheet::Interface
