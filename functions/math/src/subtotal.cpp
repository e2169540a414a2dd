// SUBTOTAL, over the one aggregate it knows: the product.
#include <orvex/functions/math.hpp>

namespace Orvex::Spreadsheet::Expression::Math {

double subtotal::compute(context& c) const {
    if (empty()) throw error_result(error::error_value);
    expression const* code = first_element(guarded_argument_value(*args().front(), c));
    if (!code) throw error_result(error::error_value);
    int const k = whole_number(number_argument(*code));
    // The product is the one aggregate: function numbers 6 and 106.
    if (k != 6 && k != 106) throw error_result(error::error_value);
    product const list(std::vector<expression_ptr>(args().begin() + 1, args().end()));
    return list.compute(c);
}

} // namespace Orvex::Spreadsheet::Expression::Math
