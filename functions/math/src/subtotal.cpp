// SUBTOTAL: one of eleven aggregates over its references, by function number
// (1-11, and 101-111 alike: the engine hides no rows).
#include <orvex/functions/math.hpp>
#include <orvex/functions/statistical.hpp>

namespace Orvex::Spreadsheet::Expression::Math {

namespace {

// Builds a temporary function object of class F over the list and runs its compute directly, so an
// error it throws leaves SUBTOTAL unchanged.
template <class F>
double aggregate(std::vector<expression_ptr> const& list, context& c) {
    F const f(list);
    return f.compute(c);
}

} // namespace

double subtotal::compute(context& c) const {
    if (empty()) throw error_result(error::error_value);
    // first_element can give a null pointer, which must be turned into error_value before code is
    // dereferenced below.
    expression const* code = first_element(guarded_argument_value(*args().front(), c));
    if (!code) throw error_result(error::error_value);
    int const k = whole_number(number_argument(*code));
    // Drops the function number, so that SUBTOTAL(9, A1:A4) sums A1:A4 without adding the 9.
    std::vector<expression_ptr> const list(args().begin() + 1, args().end());
    namespace S = Statistical;
    // Codes above 100 lose 100: 109 runs sum as 9 does. 0, 12, 100 and 112 end in default, 100
    // because it is not above 100.
    switch (k > 100 ? k - 100 : k) {
    case 1:
        return aggregate<S::average>(list, c);
    case 2:
        return aggregate<S::count>(list, c);
    case 3:
        return aggregate<S::counta>(list, c);
    case 4:
        return aggregate<S::maxx>(list, c);
    case 5:
        return aggregate<S::minx>(list, c);
    case 6:
        return aggregate<product>(list, c);
    case 7:
        return aggregate<S::stdev>(list, c);
    case 8:
        return aggregate<S::stdevp>(list, c);
    case 9:
        return aggregate<sum>(list, c);
    case 10:
        return aggregate<S::var>(list, c);
    case 11:
        return aggregate<S::varp>(list, c);
    default:
        throw error_result(error::error_value);
    }
}

} // namespace Orvex::Spreadsheet::Expression::Math
