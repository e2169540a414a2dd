// ERF, ERFC, DELTA and GESTEP.
#include "arguments.hpp"

#include <orvex/functions/engineering.hpp>

#include <cmath>
#include <typeinfo>

namespace Orvex::Spreadsheet::Expression::Engineering {

namespace {

// erf(b) - erf(a); where both lie on one side far from 0 the complements keep the
// digits that 1 - ... would lose.
double erf_between(double a, double b) {
    if (a > 0.5 && b > 0.5) return std::erfc(a) - std::erfc(b);
    if (a < -0.5 && b < -0.5) return std::erfc(-b) - std::erfc(-a);
    return std::erf(b) - std::erf(a);
}

} // namespace

double erf::compute(context&, expression const& lower, expression const& upper) const {
    double const a = number_of(lower);
    if (omitted(upper)) return std::erf(a);
    return erf_between(a, number_of(upper));
}

double erfc::compute(context&, expression const& x) const {
    return std::erfc(number_of(x));
}

double delta::compute(context&, expression const& number1, expression const& number2) const {
    double const a = number_of(number1);
    double const b = omitted(number2) ? 0 : number_of(number2);
    return a == b ? 1 : 0;
}

double gestep::compute(context&, expression const& number, expression const& step) const {
    double const n = number_of(number);
    double const s = omitted(step) ? 0 : number_of(step);
    return s <= n ? 1 : 0;
}

} // namespace Orvex::Spreadsheet::Expression::Engineering
