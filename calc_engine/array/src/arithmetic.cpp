/*
 * Each operator hands on_numbers or on_values a small function, and the frame around it evaluates
 * the operands and stores the result. A plain double returned from that function still passes
 * through number_result, so an overflowing sum becomes #NUM! without a test here.
 */
#include <orvex/array/operators.hpp>

#include <cmath>

namespace Orvex::Spreadsheet::Expression::Operators {

expression const& add::compute(context& c) const {
    return on_numbers(c, [](double l, double r) { return l + r; });
}

expression const& subtract::compute(context& c) const {
    return on_numbers(c, [](double l, double r) { return l - r; });
}

expression const& multiply::compute(context& c) const {
    return on_numbers(c, [](double l, double r) { return l * r; });
}

expression const& divide::compute(context& c) const {
    return on_numbers(c, [](double l, double r) {
        // The zero test comes first, so 0/0 is #DIV/0! and not the #NUM! of a NaN. A ready result
        // skips the frame's finiteness check, hence the explicit number_result.
        return r == 0 ? error_result(error::error_divby0) : number_result(l / r);
    });
}

expression const& power::compute(context& c) const {
    return on_numbers(c, [](double l, double r) { return std::pow(l, r); });
}

expression const& percent::compute(context& c) const {
    return on_numbers(c, [](double v) { return v / 100; });
}

expression const& plus::compute(context& c) const {
    return on_values(c, [](expression const& v) -> result_slot {
        // Uses on_values because on_numbers would convert the text before it could be kept.
        if (is<string>(v)) return expression_ptr(new string(static_cast<string const&>(v)));
        return number_result(to_double(v));
    });
}

expression const& minus::compute(context& c) const {
    return on_numbers(c, [](double v) { return -v; });
}

} // namespace Orvex::Spreadsheet::Expression::Operators
