#include <orvex/formula/parser.hpp>

#include "unresolved.hpp"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <stdexcept>

namespace Orvex::Spreadsheet::FormulaParser {

using namespace Expression;

namespace {

int const last_column = static_cast<int>(max_columns) - 1;
int const last_row = static_cast<int>(max_rows) - 1;

expression_ptr ref_error() {
    return expression_ptr(new error(error::error_reference));
}

void check_row(long long row) {
    if (row < 0 || row > last_row) throw std::out_of_range("Worksheet: row index out of range");
}

void check_column(long long column) {
    if (column < 0 || column > last_column)
        throw std::out_of_range("Worksheet: column index out of range");
}

template <class T>
T* exactly(expression_ptr const& e) {
    return e && is<T>(*e) ? static_cast<T*>(e.get()) : nullptr;
}

} // namespace

VirtualReference::VirtualReference(int c, int r)
    : column(c), row(r), written{{c, false}, {r, false}, {c, false}, {r, false}} {}

VirtualReference::VirtualReference(int c, int r, int lc, int lr)
    : column(c), row(r), last_column(lc), last_row(lr),
      single(false), written{{c, false}, {r, false}, {lc, false}, {lr, false}} {}

expression_ptr FormulaParser::ParseReference(std::string const& text, bool r1c1) const {
    return r1c1 ? ParseR1C1Reference(text) : ParseA1Reference(text);
}

// [$]letters[$]digits, letters alone (a whole column) or digits alone (a whole row).
expression_ptr FormulaParser::ParseA1Reference(std::string const& text) const {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '$') ++i;
    std::size_t const letters = i;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])))
        ++i;
    std::string const column_text = text.substr(letters, i - letters);
    if (i < text.size() && text[i] == '$') ++i;
    std::string const row_text = text.substr(i);
    if (column_text.empty() && row_text.empty()) return ref_error();
    long long column = -1, row = -1;
    if (!column_text.empty()) {
        column = address2::convert_column(column_text);
        check_column(column);
    }
    if (!row_text.empty()) {
        row = static_cast<long long>(boost::lexical_cast<int>(row_text)) - 1;
        check_row(row);
    }
    if (row < 0)
        return expression_ptr(
            new VirtualReference(static_cast<int>(column), 0, static_cast<int>(column), last_row));
    if (column < 0)
        return expression_ptr(
            new VirtualReference(0, static_cast<int>(row), last_column, static_cast<int>(row)));
    return expression_ptr(new VirtualReference(static_cast<int>(column), static_cast<int>(row)));
}

// R and C parts: absolute numbers, relative [n], or nothing (the current cell's). Without
// a current cell (a defined name) relative parts count from A1.
expression_ptr FormulaParser::ParseR1C1Reference(std::string const& text) const {
    long long row = -1, column = -1;
    bool has_row = false, has_column = false;
    Coordinate row_written, column_written;
    std::size_t i = 0;
    while (i < text.size()) {
        char const part = text[i++];
        if (part != 'R' && part != 'C') return ref_error();
        (part == 'R' ? has_row : has_column) = true;
        long long const here = !current_cell_ ? 0
                               : part == 'R'  ? current_cell_->get_row_index()
                                              : current_cell_->get_column_index();
        long long value;
        Coordinate& written = part == 'R' ? row_written : column_written;
        if (i < text.size() && text[i] == '[') {
            std::size_t const close = text.find(']', i);
            if (close == std::string::npos) return ref_error();
            int const distance = boost::lexical_cast<int>(text.substr(i + 1, close - i - 1));
            value = here + distance;
            written = {distance, true};
            i = close + 1;
        } else {
            std::size_t const digits = i;
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
                ++i;
            value =
                i == digits ? here : boost::lexical_cast<int>(text.substr(digits, i - digits)) - 1;
            written =
                i == digits ? Coordinate{0, true} : Coordinate{static_cast<int>(value), false};
        }
        // One step before the first row or column wraps to the last.
        if (part == 'R') {
            row = value < 0 ? value + max_rows : value;
            check_row(row);
            value = row;
        } else {
            column = value < 0 ? value + max_columns : value;
            check_column(column);
            value = column;
        }
        if (!written.relative) written.value = static_cast<int>(value);
    }
    int const r = static_cast<int>(row), c = static_cast<int>(column);
    VirtualReference* v;
    if (has_row && has_column)
        v = new VirtualReference(c, r);
    else if (has_row)
        v = new VirtualReference(0, r, last_column, r);
    else if (has_column)
        v = new VirtualReference(c, 0, c, last_row);
    else
        return ref_error();
    expression_ptr const out(v);
    if (has_column) v->written[0] = v->written[2] = column_written;
    if (has_row) v->written[1] = v->written[3] = row_written;
    return out;
}

namespace {

// 0 when coordinate a is at most b from every member position [first, last] on its
// axis, 1 when b is at most a, -1 when that depends on the member.
int smaller(Coordinate a, Coordinate b, int first, int last) {
    if (a.relative == b.relative) return a.value <= b.value ? 0 : 1;
    if (a.relative) {
        int const other = smaller(b, a, first, last);
        return other < 0 ? -1 : 1 - other;
    }
    if (a.value <= first + b.value) return 0;
    if (a.value >= last + b.value) return 1;
    return -1;
}

} // namespace

expression_ptr FormulaParser::BindSheet(expression_ptr const& left, expression_ptr const& right) {
    string const* const sheet = exactly<string>(left);
    if (name const* const named = exactly<name>(right); sheet && named && !named->qualified())
        return QualifiedName(sheet->text(), named->text());
    VirtualReference* const target = exactly<VirtualReference>(right);
    if (!sheet || !target) return ref_error();
    target->sheet = workbook_->FindWorksheet(sheet->text());
    target->missing_sheet = target->sheet ? std::string() : sheet->text();
    return right;
}

bool FormulaParser::FoldRange(expression_ptr const& left, expression_ptr const& right) const {
    VirtualReference* const a = exactly<VirtualReference>(left);
    VirtualReference const* const b = exactly<VirtualReference>(right);
    if (!a || !b || a->single != b->single || (b->sheet && b->sheet != a->sheet) ||
        (!b->missing_sheet.empty() && b->missing_sheet != a->missing_sheet))
        return false;
    if (group_build_) {
        // The corners as written, in an order that holds for every member.
        rectangle const& block = group_build_->block;
        int const first[2] = {static_cast<int>(block.column1), static_cast<int>(block.row1)};
        int const last[2] = {static_cast<int>(block.column2), static_cast<int>(block.row2)};
        for (int axis = 0; axis < 2; ++axis) {
            int const low = smaller(a->written[axis], b->written[axis], first[axis], last[axis]);
            int const high =
                smaller(a->written[axis + 2], b->written[axis + 2], first[axis], last[axis]);
            if (low < 0 || high < 0) {
                group_build_->refused = true;
            } else {
                if (low == 1) a->written[axis] = b->written[axis];
                if (high == 0) a->written[axis + 2] = b->written[axis + 2];
            }
        }
    }
    int const c2 = std::max({a->column, b->column, a->last_column, b->last_column});
    int const r2 = std::max({a->row, b->row, a->last_row, b->last_row});
    a->column = std::min(a->column, b->column);
    a->row = std::min(a->row, b->row);
    a->last_column = c2;
    a->last_row = r2;
    a->single = false;
    return true;
}

// Every reference is registered with the workbook, so that it follows inserted and
// deleted cells and ranges take in cells created later; owners are added once the
// formula stands in its cell (OwnReferences).
expression_ptr FormulaParser::ResolveReference(expression_ptr const& e) const {
    VirtualReference const* const v = exactly<VirtualReference>(e);
    if (!v) return e;
    if (!v->missing_sheet.empty()) {
        // Parsed again when a sheet of that name comes; never shared, as each cell waits.
        if (group_build_) group_build_->refused = true;
        rectangle const area{static_cast<unsigned>(v->column), static_cast<unsigned>(v->row),
                             static_cast<unsigned>(v->single ? v->column : v->last_column),
                             static_cast<unsigned>(v->single ? v->row : v->last_row)};
        return expression_ptr(new UnboundReference(v->missing_sheet, area, v->single));
    }
    Kernel::Worksheet* const ws = v->sheet        ? v->sheet
                                  : current_cell_ ? &current_cell_->GetWorksheet()
                                                  : nullptr;
    if (!ws) return ref_error();
    if (group_build_) return ResolveInGroup(*v, *ws);
    if (v->single)
        return workbook_->reg(*ws, static_cast<unsigned>(v->column), static_cast<unsigned>(v->row));
    rectangle const area{static_cast<unsigned>(v->column), static_cast<unsigned>(v->row),
                         static_cast<unsigned>(v->last_column), static_cast<unsigned>(v->last_row)};
    return workbook_->reg(*ws, area);
}

// A reference of a formula group: made outside the registry, placed at each member
// before it computes; its corners as written must stay on the sheet for every member.
expression_ptr FormulaParser::ResolveInGroup(VirtualReference const& v,
                                             Kernel::Worksheet& ws) const {
    rectangle const& block = group_build_->block;
    int const first[2] = {static_cast<int>(block.column1), static_cast<int>(block.row1)};
    int const last[2] = {static_cast<int>(block.column2), static_cast<int>(block.row2)};
    int const limit[2] = {last_column, last_row};
    for (int i = 0; i < 4; ++i) {
        Coordinate const c = v.written[i];
        int const axis = i % 2;
        if (c.relative && (first[axis] + c.value < 0 || last[axis] + c.value > limit[axis]))
            group_build_->refused = true;
    }
    GroupReference r{
        {}, v.single, {v.written[0], v.written[1], v.written[2], v.written[3]}, &ws, ws.grid_id()};
    expression_ptr node;
    if (v.single) {
        node.reset(new single_reference2(ws, static_cast<unsigned>(v.column),
                                         static_cast<unsigned>(v.row)));
    } else {
        rectangle const area{static_cast<unsigned>(v.column), static_cast<unsigned>(v.row),
                             static_cast<unsigned>(v.last_column),
                             static_cast<unsigned>(v.last_row)};
        auto* const range = new static_range2(ws, area, nullptr, false);
        node.reset(range);
        range->set_unlinked();
    }
    r.node = node;
    group_build_->references.push_back(r);
    return node;
}

expression_ptr FormulaParser::CreateConstant(std::string const& text) const {
    if (text.empty()) return expression_ptr(new missing);
    if (text[0] == '"') {
        // The closing quote, and inner quotes doubled.
        std::string inner;
        std::size_t i = 1;
        for (; i < text.size(); ++i) {
            if (text[i] != '"') {
                inner += text[i];
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                inner += '"';
                ++i;
            } else {
                break;
            }
        }
        if (i + 1 != text.size()) throw std::logic_error("logic_error: text is not closed");
        return expression_ptr(new string(inner));
    }
    if (boost::algorithm::iequals(text, "TRUE")) return expression_ptr(new booleanx(true));
    if (boost::algorithm::iequals(text, "FALSE")) return expression_ptr(new booleanx(false));
    try {
        return expression_ptr(new number(number::literal(text)));
    } catch (std::exception const&) {
        return expression_ptr(new error(error::error_value));
    }
}

} // namespace Orvex::Spreadsheet::FormulaParser
