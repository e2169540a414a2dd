// The adapters the formula language makes: a cell formula's, and one cell's of an
// array formula.
#pragma once

#include <orvex/kernel/adapter.hpp>

namespace Orvex::Spreadsheet::Expression::Extension {

class standard_adapter : public adapter, public mem_manager<standard_adapter, 1024> {
public:
    standard_adapter(address2* cell, expression_ptr formula, formula_group* group = nullptr);
    standard_adapter(address2* cell, expression* formula);

    standard_adapter* clone() const override { return new standard_adapter(*this); }
    std::string std_string(context& ctx) const override;

protected:
    expression const& convert(expression const& result, context& ctx) const override;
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

    unsigned column_offset() const { return column_offset_; }
    unsigned row_offset() const { return row_offset_; }

protected:
    expression const& convert(expression const& result, context& ctx) const override;
    char const* failure_text() const override { return "matrix_adapter: unexpected error"; }

private:
    bool element(unsigned width, unsigned height, unsigned& column, unsigned& row) const;

    unsigned column_offset_ = 0;
    unsigned row_offset_ = 0;
};

} // namespace Orvex::Spreadsheet::Expression::Extension
