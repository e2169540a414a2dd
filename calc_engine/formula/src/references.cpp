#include <orvex/formula/parser.hpp>

#include <orvex/formula/unresolved.hpp>

#include <boost/algorithm/string/predicate.hpp>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace Orvex::Spreadsheet::FormulaParser {

using namespace Expression;

namespace {

int const last_column = static_cast<int>(max_columns) - 1;
int const last_row = static_cast<int>(max_rows) - 1;

expression_ptr ref_error() {
    return expression_ptr(new error(error::error_reference));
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

// One reference token as the grammar reads it; parts that lie off the sheet fail as the
// worksheet's cells do. A1 parts stand fixed whatever their "$" marks; without a current
// cell (a defined name) a relative R1C1 part has nothing to count from (CountsFromNoCell).
expression_ptr FormulaParser::ParseReference(std::string const& text, bool r1c1) const {
    reference_resolver const resolver(r1c1 ? reference_grammar::r1c1 : reference_grammar::a1);
    unsigned const here_column = current_cell_ ? current_cell_->get_column_index() : 0;
    unsigned const here_row = current_cell_ ? current_cell_->get_row_index() : 0;
    written_reference w;
    if (!resolver.read(text, w, here_column, here_row) || w.range) return ref_error();
    if (r1c1 && !current_cell_ &&
        ((w.has_row && w.row.relative) || (w.has_column && w.column.relative)))
        throw CountsFromNoCell();
    unsigned row = 0, column = 0;
    auto const place_row = [&] {
        if (w.has_row) row = resolver.place_row(w.row, here_row);
    };
    auto const place_column = [&] {
        if (w.has_column) column = resolver.place_column(w.column, here_column);
    };
    // In the order written.
    if (r1c1)
        place_row(), place_column();
    else
        place_column(), place_row();
    auto const written = [&](reference_part p, unsigned position) {
        return r1c1 && p.relative ? Coordinate{static_cast<int>(p.value), true}
                                  : Coordinate{static_cast<int>(position), false};
    };
    int const r = static_cast<int>(row), c = static_cast<int>(column);
    VirtualReference* v;
    if (w.has_row && w.has_column)
        v = new VirtualReference(c, r);
    else if (w.has_row)
        v = new VirtualReference(0, r, last_column, r);
    else
        v = new VirtualReference(c, 0, c, last_row);
    expression_ptr const out(v);
    if (r1c1 && w.has_column) v->written[0] = v->written[2] = written(w.column, column);
    if (r1c1 && w.has_row) v->written[1] = v->written[3] = written(w.row, row);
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

// A sheet leads a reference or a name (the empty sheet only a name, the workbook's), or
// "#REF!" where a reference's cells were deleted; anything else after it is no formula.
expression_ptr FormulaParser::BindSheet(expression_ptr const& left, expression_ptr const& right) {
    string const* const sheet = exactly<string>(left);
    if (name const* const named = exactly<name>(right); sheet && named && !named->qualified())
        return QualifiedName(sheet->text(), named->text());
    error const* const deleted = exactly<error>(right);
    if (sheet && deleted && deleted->get_error_type() == error::error_reference) return ref_error();
    VirtualReference* const target = exactly<VirtualReference>(right);
    if (!sheet || !target || sheet->text().empty() || target->sheet ||
        !target->missing_sheet.empty())
        throw std::logic_error(no_reference_after_sheet);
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
        // Another workbook's sheet: its book in brackets, a path before it ("C:\d\[B.xls]S").
        std::size_t const open = v->missing_sheet.rfind('[');
        std::size_t const close = v->missing_sheet.find(']', open + 1);
        if (gaps_ && open != std::string::npos && close != std::string::npos)
            gaps_->other_books.push_back(v->missing_sheet.substr(open + 1, close - open - 1));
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
    if (text.empty()) return expression_ptr(new missing(true));
    if (text[0] == '"') {
        std::string inner;
        std::size_t const close = read_quoted(text, '"', inner);
        if (close == std::string::npos || close + 1 != text.size())
            throw std::logic_error(failure_text::not_a_formula);
        return expression_ptr(new string(inner));
    }
    if (boost::algorithm::iequals(text, "TRUE")) return expression_ptr(new booleanx(true));
    if (boost::algorithm::iequals(text, "FALSE")) return expression_ptr(new booleanx(false));
    try {
        return expression_ptr(new number(number::literal(text)));
    } catch (std::exception const&) {
        // A number past the range of numbers is #VALUE!; a word that is no number, text,
        // truth value, reference or name is no formula.
        if (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.')
            return expression_ptr(new error(error::error_value));
        throw std::logic_error("logic_error: formula holds a word that is no value");
    }
}

} // namespace Orvex::Spreadsheet::FormulaParser
