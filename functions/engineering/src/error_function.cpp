// ERF, ERFC, DELTA and GESTEP.
#include "arguments.hpp"

#include <orvex/functions/engineering.hpp>

#include <cmath>
#include <typeinfo>

namespace Orvex::Spreadsheet::Expression::Engineering {

namespace {

double checked(double x) {
    if (x < 0) throw invalid_arg(3044, error::error_num, "erf: number must not be negative");
    return x;
}

} // namespace

double erf::compute(context&, expression const& lower, expression const& upper) const {
    double const a = number_of(lower);
    if (omitted(upper)) return std::erf(checked(a));
    double const b = checked(number_of(upper));
    checked(a);
    // Far in the tail the complements keep the digits that 1 - ... would lose.
    if (a > 0.5 && b > 0.5) return std::erfc(a) - std::erfc(b);
    return std::erf(b) - std::erf(a);
}

double erfc::compute(context&, expression const& x) const {
    double const v = number_of(x);
    if (v < 0) throw invalid_arg(3045, error::error_num, "erfc: number must not be negative");
    return std::erfc(v);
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
