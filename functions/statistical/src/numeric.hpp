// Arithmetic the statistical functions share: compensated sums and the means
// and deviations built on them.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace Orvex::Spreadsheet::Expression::Statistical {

// A running sum that carries the rounding error of each addition (Neumaier).
class accurate_sum {
public:
    void add(double x) {
        double const t = sum_ + x;
        if (std::fabs(sum_) >= std::fabs(x))
            carry_ += (sum_ - t) + x;
        else
            carry_ += (x - t) + sum_;
        sum_ = t;
    }
    double value() const { return sum_ + carry_; }

private:
    double sum_ = 0;
    double carry_ = 0;
};

inline double sum_of(std::vector<double> const& x) {
    accurate_sum s;
    for (double v : x)
        s.add(v);
    return s.value();
}

inline double mean_of(std::vector<double> const& x) {
    return sum_of(x) / static_cast<double>(x.size());
}

// The sum of (x - m)^power over the list, power 1 meaning |x - m|.
template <class Term>
double sum_over(std::vector<double> const& x, Term term) {
    accurate_sum s;
    for (double v : x)
        s.add(term(v));
    return s.value();
}

// The sum of squared deviations from the mean, from a second pass.
inline double squared_deviations(std::vector<double> const& x, double m) {
    return sum_over(x, [m](double v) { return (v - m) * (v - m); });
}

} // namespace Orvex::Spreadsheet::Expression::Statistical
