/*
 * Evaluates a function call position by position over its range and array arguments. An array_call
 * builds an elementwise_call, which evaluates the arguments and records those to walk; the
 * function then runs once, or once per position with its argument list rewritten in place. The
 * destructor puts the original list back. Results are copied into a new array, clipped for the
 * root of the formula to the rectangle held in a thread-local chain of shown_extent scopes.
 */
#include <orvex/array/array_formula.hpp>

#include <orvex/expression/array.hpp>
#include <orvex/runtime/pooled.hpp>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <climits>

namespace Orvex::Spreadsheet::Expression::Extension {

namespace {

// An expression that the caller keeps alive, handed on without a count of its own.
expression_ptr borrowed(expression const& e) {
    // The empty first pointer leaves the result without an owner: copying or dropping it never
    // frees e, so e must outlive every copy.
    return expression_ptr(expression_ptr(), const_cast<expression*>(&e));
}

// A walked argument's shape and kind; false for what is not walked.
template <class Source>
bool shape_of(expression const& v, unsigned& width, unsigned& height, Source& from) {
    // Source is deduced because the enum it stands for is private to elementwise_call and cannot
    // be named here.
    switch (v.tag()) {
    case kind::static_range:
    case kind::auto_range: {
        auto const& r = as<range>(v);
        width = r.width();
        height = r.height();
        from = is<auto_range>(v) ? Source::computed : Source::cells;
        return true;
    }
    case kind::array: {
        auto const& a = as<array>(v);
        width = a.width();
        height = a.height();
        from = Source::constant;
        return true;
    }
    default:
        return false;
    }
}

// A result at one position as an element of the result array: a reference its cell's
// value, a range or array its first element, a date-time its serial number, blank 0.
arrayable_ptr element_value(expression const& r, context& c) {
    expression const* v = &r(c);
    switch (v->tag()) {
    case kind::static_range: {
        auto const& g = as<static_range2>(*v);
        if (!g.valid()) return arrayable_ptr(new error(error::error_reference));
        address2* const cell = g.cell_at(0, 0);
        // A position without a cell reads as blank, which the second switch turns into 0.
        v = cell ? &cell->get_value() : &blank::instance();
        break;
    }
    case kind::auto_range: {
        auto const& a = as<auto_range>(*v);
        if (a.empty()) return arrayable_ptr(new error(error::error_value));
        v = &a.get(0, 0)(c);
        break;
    }
    case kind::array: {
        auto const& a = as<array>(*v);
        if (a.empty()) return arrayable_ptr(new error(error::error_value));
        v = &a.get(0u);
        break;
    }
    default:
        break;
    }
    // The value is copied in each case, so the array does not depend on objects that evaluating
    // the next position may replace.
    switch (v->tag()) {
    // The common result with its count in one pooled block.
    case kind::number:
        return make_pooled<number>(as<number>(*v));
    case kind::string:
        return arrayable_ptr(new string(as<string>(*v)));
    case kind::booleanx:
        return arrayable_ptr(new booleanx(as<booleanx>(*v)));
    case kind::error:
        return arrayable_ptr(new error(as<error>(*v)));
    case kind::datetime:
        return arrayable_ptr(new number(as<datetime>(*v).c_double()));
    case kind::blank:
    case kind::missing:
        return arrayable_ptr(new number(0));
    default:
        return arrayable_ptr(new error(error::error_value));
    }
}

} // namespace

bool element_shown(unsigned width, unsigned height, unsigned column, unsigned row,
                   unsigned& at_column, unsigned& at_row) {
    // The product is widened because 641 x 6700417 would wrap to 1 in 32 bits and pass for a
    // single element. Of a 3 x 1 result, position (1, 4) shows (1, 0); of a 2 x 2 result, position
    // (2, 0) shows nothing, and the outputs stay unset.
    if (static_cast<unsigned long long>(width) * height == 1)
        at_column = 0, at_row = 0;
    else if (column < width && row < height)
        at_column = column, at_row = row;
    else if (column < width && height == 1)
        at_column = column, at_row = 0;
    else if (row < height && width == 1)
        at_column = 0, at_row = row;
    else
        return false;
    return true;
}

// ---- shown_extent --------------------------------------------------------------------

namespace {
thread_local shown_extent const* innermost_shown = nullptr;
}

shown_extent::shown_extent(expression const* root, unsigned width, unsigned height)
    : root_(root), width_(width), height_(height), outer_(innermost_shown) {
    // Scopes link through outer_, so they must end in reverse order on the thread that opened
    // them.
    innermost_shown = this;
}

shown_extent::~shown_extent() {
    innermost_shown = outer_;
}

std::pair<unsigned, unsigned> shown_extent::of(expression const* node) {
    shown_extent const* const s = innermost_shown;
    // Only the innermost scope is looked at, so a node nested below the root gets no bound.
    if (s && s->root_ == node) return {s->width_, s->height_};
    return {UINT_MAX, UINT_MAX};
}

// ---- elementwise_call ----------------------------------------------------------------

elementwise_call::elementwise_call(formula& call, argument_kinds const& kinds, context& c)
    : call_(call), context_(c) {
    // The constructor changes only copies. If an argument throws, no destructor runs, and the
    // call's list is still as it was.
    own_ = call_.args();
    prepared_ = own_;
    for (std::size_t i = 0; i < own_.size(); ++i) {
        expression const& argument = *own_[i];
        argument_kind const kind = kinds.of(i);
        // A nested call is evaluated here, once; references and constants go as
        // they stand, the function reading them as it would anywhere.
        bool const computed = dynamic_cast<formula const*>(&argument) != nullptr;
        // References are evaluated too, to learn their shape, but prepared_ keeps the original for
        // them.
        expression const& v = argument(c);
        if (computed) prepared_[i] = borrowed(v);
        unsigned w = 0, h = 0;
        source from = source::constant;
        if (argument_kinds::is_whole(kind) || !shape_of(v, w, h, from)) continue;
        // A row's place is its first cell's, and so is a column's.
        if (kind == argument_kind::one_row) w = std::min(w, 1u);
        // A 3 x 5 argument becomes 3 x 1 here, one position per column. Taking the minimum keeps a
        // size of 0, which the test for empty needs.
        if (kind == argument_kind::one_column) h = std::min(h, 1u);
        walked_.push_back({i, &v, w, h, argument_kinds::is_place(kind), from});
        // A 0 x 0 argument adds nothing to width_ and height_; this flag alone then makes
        // iterated() true.
        if (w == 0 || h == 0) empty_ = true;
        // Width and height grow separately: a 3 x 1 and a 1 x 4 argument give 3 x 4, so 12
        // evaluations.
        width_ = std::max(width_, w);
        height_ = std::max(height_, h);
    }
}

elementwise_call::~elementwise_call() {
    // Runs on an exception as well, so a failed evaluation does not leave borrowed pointers in the
    // call.
    call_.args().swap(own_);
}

expression const& elementwise_call::once(evaluation evaluate) {
    call_.args() = prepared_;
    return evaluate();
}

expression const* elementwise_call::element(walked const& w, unsigned column, unsigned row,
                                            expression_ptr& made) const {
    unsigned at_column = 0, at_row = 0;
    if (!element_shown(w.width, w.height, column, row, at_column, at_row)) return nullptr;
    if (w.from == source::cells) {
        auto const& g = static_cast<static_range2 const&>(*w.value);
        if (!g.valid()) return &error::instance(error::error_reference);
        rectangle const& a = g.area();
        if (w.as_cell) {
            // The parameter needs a place, not a value, so a reference is made; made owns it until
            // each() has stored the result.
            made.reset(new single_reference2(*g.grid(), a.column1 + at_column, a.row1 + at_row));
            return made.get();
        }
        // Read through the position: no cell is made where none exists.
        address2* const cell = g.grid()->find_cell(a.column1 + at_column, a.row1 + at_row);
        return cell ? &cell->get_value() : &blank::instance();
    }
    if (w.from == source::computed)
        return &static_cast<auto_range const&>(*w.value).get(at_column, at_row);
    return &static_cast<array const&>(*w.value).get(at_column, at_row);
}

boost::shared_ptr<array> elementwise_call::each(evaluation evaluate,
                                                std::pair<unsigned, unsigned> most) {
    // Clipping comes before the size limit, so 1 x 1000 under a bound of 2 x 10 counts as 1 x 10,
    // and a large argument under a small rectangle need not fail.
    unsigned const width = std::min(width_, most.first), height = std::min(height_, most.second);
    if (static_cast<unsigned long long>(width) * height > largest_computed_array) {
        boost::shared_ptr<array> out(new array(1, 1));
        (*out)(0, 0) = arrayable_ptr(new error(error::error_value));
        return out;
    }
    boost::shared_ptr<array> out(new array(width, height));
    formula::arguments& here = call_.args();
    // Arguments that are not walked are set once here; the loop overwrites only the walked slots.
    here = prepared_;
    std::vector<expression_ptr> made(walked_.size());
    for (unsigned row = 0; row < height; ++row)
        for (unsigned column = 0; column < width; ++column) {
            for (std::size_t k = 0; k < walked_.size(); ++k) {
                expression const* const e = element(walked_[k], column, row, made[k]);
                // A reference made for this position is passed with its ownership, anything else
                // is borrowed. A position past an argument's elements gets #N/A as its argument,
                // and the function still runs and decides what comes of it.
                here[walked_[k].slot] = e ? (made[k] ? made[k] : borrowed(*e))
                                          : borrowed(error::instance(error::error_na));
            }
            (*out)(column, row) = element_value(evaluate(), context_);
            // Released only after element_value has copied the result, which may refer to them. A
            // filled entry counts as the current position's element, so none is carried over.
            for (expression_ptr& m : made)
                m.reset();
        }
    return out;
}

// ---- array_call ------------------------------------------------------------------

array_call::array_call(expression_ptr function, argument_kinds const& kinds) : kinds_(kinds) {
    arguments_.push_back(std::move(function));
}

expression const& array_call::operator()(context& c) const {
    formula& f = function();
    elementwise_call call(f, kinds_, c);
    auto const evaluate = [&]() -> expression const& { return f(c); };
    if (!call.iterated()) return call.once(evaluate);
    // Only the root is clipped: a nested call computes its full array, since the function around
    // it may use elements that no cell shows.
    return set_expression(call.each(evaluate, shown_extent::of(this)));
}

array_call* array_call::clone() const {
    array_call* const copy = new array_call(*this);
    // The copy constructor leaves both objects with the same function. Evaluation rewrites that
    // function's argument list, so the copy gets a function of its own.
    copy->arguments_.front().reset(function().clone());
    return copy;
}

std::string array_call::std_string(context& c) const {
    return function().std_string(c);
}

std::string array_call::xml_string(context& c) const {
    return function().xml_string(c);
}

void array_call::append_xml_string(std::string& out, context& c) const {
    function().append_xml_string(out, c);
}

} // namespace Orvex::Spreadsheet::Expression::Extension
