// The root of every cell formula: caches the result behind a dirty flag and
// turns it into the one value the cell shows.
#pragma once

#include <orvex/expression/expr_core.hpp>

namespace Orvex::Spreadsheet::Expression::Extension {

class adapter : public expression {
public:
    adapter(address2* cell, expression_ptr formula);
    adapter(adapter const&) = default;
    ~adapter() override;

    expression const& operator()(context& ctx) const override;
    expression* create() const override;
    std::string type() const override { return "Adapter"; }

    expression const& get_expression() const { return *cached_; }
    bool has_result() const { return static_cast<bool>(cached_); }
    expression const& set_expression(expression_ptr e) const;
    expression const& set_expression(expression* e) const;
    expression const& set_error_null() const { return set_error(error::error_null); }
    expression const& set_error_divby0() const { return set_error(error::error_divby0); }
    expression const& set_error_value() const { return set_error(error::error_value); }
    expression const& set_error_reference() const { return set_error(error::error_reference); }
    expression const& set_error_name() const { return set_error(error::error_name); }
    expression const& set_error_num() const { return set_error(error::error_num); }
    expression const& set_error_na() const { return set_error(error::error_na); }

    void set_dirty(bool dirty) { dirty_ = dirty; }
    bool is_dirty() const { return dirty_; }
    expression& get_formula() const { return *formula_; }
    expression_ptr const& formula() const { return formula_; }
    // The formula becomes #REF! and computes again.
    void set_formula_error_reference();
    address2* cell() const { return cell_; }
    // Whether the last result was taken from where the cell stands (a range crossed by
    // the cell's row or column): moving the cell changes what it shows.
    bool reads_position() const { return reads_position_; }

protected:
    // The cell's value made of what the formula yielded.
    virtual expression_ptr convert(expression const& result, context& ctx) const = 0;
    virtual char const* failure_text() const = 0;
    expression const& set_error(error::errors code) const;

    expression_ptr formula_;
    address2* cell_;
    mutable expression_ptr cached_;
    mutable bool dirty_ = true;
    mutable bool reads_position_ = false;
};

class standard_adapter : public adapter, public mem_manager<standard_adapter, 1024> {
public:
    standard_adapter(address2* cell, expression_ptr formula);
    standard_adapter(address2* cell, expression* formula);

    standard_adapter* clone() const override { return new standard_adapter(*this); }
    std::string std_string(context& ctx) const override;
    std::string xml_string(context& ctx) const override;

protected:
    expression_ptr convert(expression const& result, context& ctx) const override;
    char const* failure_text() const override { return "standard_adapter: unexpected error"; }
};

// One cell of an array formula, at an offset inside the formula's range.
class matrix_adapter : public adapter, public mem_manager<matrix_adapter, 1024> {
public:
    matrix_adapter(address2* cell, unsigned column_offset, unsigned row_offset,
                   expression_ptr formula);
    matrix_adapter(address2* cell, expression* formula);

    matrix_adapter* clone() const override { return new matrix_adapter(*this); }
    std::string std_string(context& ctx) const override;
    std::string xml_string(context& ctx) const override;

    unsigned column_offset() const { return column_offset_; }
    unsigned row_offset() const { return row_offset_; }

protected:
    expression_ptr convert(expression const& result, context& ctx) const override;
    char const* failure_text() const override { return "matrix_adapter: unexpected error"; }

private:
    bool element(unsigned width, unsigned height, unsigned& column, unsigned& row) const;

    unsigned column_offset_ = 0;
    unsigned row_offset_ = 0;
};

} // namespace Orvex::Spreadsheet::Expression::Extension
