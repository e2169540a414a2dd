// Outside array formulas, a range given where one value is taken gives one cell of it.
#pragma once

#include <orvex/expression/formula.hpp>
#include <orvex/expression/function_library.hpp>
#include <orvex/runtime/mem_manager.hpp>

#include <string>

namespace Orvex::Spreadsheet::Expression::Extension {

// An argument of a parameter that takes one value, outside array formulas: a range it
// yields gives the cell of it that the formula cell's row or column crosses (#VALUE!
// where none does), anything else stands as it is. It writes the argument's texts.
class one_value_argument final : public formula, public mem_manager<one_value_argument, 1024> {
public:
    static constexpr enum kind own_kind = kind::one_value_argument;
    enum kind tag() const override { return own_kind; }

    explicit one_value_argument(expression_ptr argument);
    one_value_argument(one_value_argument const&) = default;

    expression const& operator()(context& c) const override;
    one_value_argument* clone() const override;
    std::string std_string(context& c) const override;
    std::string xml_string(context& c) const override;
    void append_xml_string(std::string& out, context& c) const override;

    expression const& argument() const { return *arguments_.front(); }
};

// Outside array formulas: wraps each argument of a call whose parameter takes one value
// and that may yield a range (a reference, a name, a reference operator, a call).
void take_one_value_each(formula& call, argument_kinds const& kinds);

} // namespace Orvex::Spreadsheet::Expression::Extension
