#include <orvex/kernel/adapter.hpp>

#include <stdexcept>
#include <typeinfo>

namespace Orvex::Spreadsheet::Expression::Extension {

expression const& unparsed_formula::operator()(context&) const {
    return error::instance(error::error_na);
}

expression* unparsed_formula::create() const {
    throw std::runtime_error("unparsed_formula: virtual constructor not supported");
}

member_text::~member_text() = default;

formula_group::~formula_group() = default;

void formula_group::member_dirty(address2 const* cell, bool dirty) {
    if (dirty) {
        ++dirty_members_;
        std::size_t const at = cell ? position_of(*cell) : 0;
        if (at < first_dirty_) first_dirty_ = at;
        if (at > last_dirty_) last_dirty_ = at;
    } else if (--dirty_members_ == 0) {
        first_dirty_ = ~std::size_t(0);
        last_dirty_ = 0;
    }
}

std::unique_ptr<member_text> formula_group::text(address2&) {
    return nullptr;
}

adapter::adapter(address2* cell, expression_ptr formula, formula_group* group)
    : formula_(std::move(formula)), cell_(cell), group_(group) {
    if (group_) {
        group_->join();
        group_->member_dirty(cell_, true);
    }
}

adapter::adapter(adapter const& o)
    : expression(o), formula_(o.formula_), cell_(o.cell_), group_(o.group_), cached_(o.cached_),
      dirty_(o.dirty_), reads_position_(o.reads_position_), shows_caller_(o.shows_caller_) {
    if (group_) {
        group_->join();
        if (dirty_) group_->member_dirty(cell_, true);
    }
}

adapter::~adapter() {
    if (group_) {
        if (dirty_) group_->member_dirty(cell_, false);
        group_->leave();
    }
}

void adapter::take_result(adapter const& other) {
    if (other.has_result()) cached_.set_copy(other.get_expression());
    set_dirty(other.dirty_ || !other.has_result());
    reads_position_ = other.reads_position_;
    shows_caller_ = shows_caller_ || other.shows_caller_;
}

expression* adapter::create() const {
    throw std::runtime_error("adapter: virtual constructor not supported");
}

std::string adapter::xml_string(context& ctx) const {
    std::string out;
    append_xml_string(out, ctx);
    return out;
}

void adapter::append_xml_string(std::string& out, context& ctx) const {
    text(out, ctx, true, "", "");
}

void adapter::text(std::string& out, context& ctx, bool xml, char const* open,
                   char const* close) const {
    if (*open) out += open;
    // A formula group prints from this cell; where it was placed, it stays.
    struct placement {
        formula_group* group;
        unsigned column = 0, row = 0;
        bool was = false;
        ~placement() {
            if (was) group->place_at(column, row);
        }
    } keep{group_};
    if (group_) {
        keep.was = group_->placed(keep.column, keep.row);
        group_->place(*cell_);
    }
    expression const& f = *formula_;
    std::type_info const& t = typeid(f);
    if (&t == &typeid(unparsed_formula) || t == typeid(unparsed_formula)) {
        out += static_cast<unparsed_formula const&>(f).text();
    } else {
        out += '=';
        if (xml)
            formula_->append_xml_string(out, ctx);
        else
            out += formula_->std_string(ctx);
    }
    if (*close) out += close;
}

void adapter::set_formula_error_reference() {
    formula_.reset(new error(error::error_reference));
    set_dirty(true);
}

// Computes the formula, and what it yields once more (a reference gives its cell's
// value), outside any handler: a failure there leaves the adapter dirty and
// passes unchanged. Only the conversion is guarded.
expression const& adapter::operator()(context& ctx) const {
    if (!dirty_) return cached_.get();
    struct computing {
        formula_group* group;
        ~computing() {
            if (group) group->set_busy(false);
        }
    } const running{group_};
    if (group_) {
        group_->place(*cell_);
        group_->set_busy(true);
    }
    expression const& r = (*formula_)(ctx)(ctx);
    set_dirty(false);
    try {
        return cached_.set_copy(convert(r, ctx));
    } catch (...) {
        set_dirty(true);
        throw std::runtime_error(failure_text());
    }
}

} // namespace Orvex::Spreadsheet::Expression::Extension
