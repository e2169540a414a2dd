// SUM, PRODUCT, SUMSQ, SUMPRODUCT, the paired sums SUMX2MY2, SUMX2PY2 and
// SUMXMY2, and SERIESSUM.
#include <orvex/functions/math.hpp>

#include <cmath>

namespace Orvex::Spreadsheet::Expression::Math {

namespace {

// Adds term(x, y) over the pairs in their stored order, starting from 0. No pairs would give 0, so
// the three callers reject an empty set first.
template <class Term>
double sum_of(number_pairs const& p, Term term) {
    double total = 0;
    for (auto const& [x, y] : p.numbers)
        total = term(x, y) + total;
    return total;
}

} // namespace

namespace {

// Added in order, one by one.
struct running_sum {
    static constexpr char const* name = "sum";
    double total = 0;
    void add(double x) { total += x; }
};

// The product starts at 1, so 1 alone cannot tell "no numbers" from numbers that multiply to 1.
// The any field keeps that difference and becomes 1 with the first number.
struct running_product {
    static constexpr char const* name = "product";
    double product = 1;
    double any = 0;
    void add(double x) {
        product *= x;
        any = 1;
    }
};

struct running_squares {
    static constexpr char const* name = "sumsq";
    double total = 0;
    void add(double x) { total += x * x; }
};

} // namespace

double sum::compute(context& c) const {
    running_sum s;
    fold_arguments(c, aggregate_reading::numbers, s);
    return s.total;
}

double product::compute(context& c) const {
    running_product p;
    fold_arguments(c, aggregate_reading::numbers, p);
    // Without a number the result is 0, not the starting 1.
    return p.any != 0 ? p.product : 0;
}

double sumsq::compute(context& c) const {
    running_squares s;
    fold_arguments(c, aggregate_reading::numbers, s);
    return s.total;
}

// Works in two passes: every argument is first resolved to a value or range, and only then are the
// values read as matrices. Between the passes, a call made of ranges alone may be answered by
// sum_of_products.
double sumproduct::compute(context& c) const {
    auto const read = [&c](expression const& v) {
        try {
            // A text inside an array or a range counts as 0.
            return to_matrix(v, c, true);
        } catch (std::bad_cast const&) {
            // A failed conversion surfaces as bad_cast, which is replaced here by the first error
            // found in the value itself.
            throw error_result(first_error_in(v, c));
        }
    };
    // Sized once for all arguments, because the loop passes out references to its elements and
    // keeps pointers to what comes back. Growing it inside the loop could leave those pointers
    // dangling.
    std::vector<one_cell_range> one_cells(size());
    std::vector<expression const*> values;
    std::vector<static_range2 const*> ranges;
    for (std::size_t i = 0; i < size(); ++i) {
        try {
            values.push_back(&guarded_range_argument_value(*args()[i], c, one_cells[i]));
        } catch (...) {
            // The arguments before are read first, as each is read before the next is taken.
            for (expression const* const v : values)
                read(*v);
            // Reached only if the earlier arguments read without an error; otherwise the error of
            // the leftmost one has already been thrown in place of this one.
            throw;
        }
        if (is<static_range2>(*values.back())) ranges.push_back(&as<static_range2>(*values.back()));
    }
    // Long ranges over the same rows go on from a kept read.
    double kept = 0;
    // The sizes are equal only when each argument is a range. If sum_of_products returns false,
    // kept is ignored and the full read below runs.
    if (!ranges.empty() && ranges.size() == values.size() &&
        sum_of_products(ranges.data(), ranges.size(), c, kept))
        return kept;
    std::vector<number_matrix> matrices;
    matrices.reserve(size());
    for (expression const* const v : values)
        matrices.push_back(read(*v));
    if (matrices.empty()) return 0;
    // Checked after every matrix is read, so an error from reading an argument comes before a size
    // mismatch. Width and height must both agree: 4 by 1 and 2 by 2 hold four values each but are
    // rejected.
    for (number_matrix const& m : matrices)
        if (m.width != matrices[0].width || m.height != matrices[0].height)
            throw invalid_arg(9031, error::error_value, traits,
                              "arrays must have the same dimensions");
    double total = 0;
    // Equal dimensions let one index address the same cell in each matrix. {1,2} and {3,4} give
    // 1*3 + 2*4 = 11.
    for (std::size_t i = 0; i < matrices[0].size(); ++i) {
        double p = 1;
        for (number_matrix const& m : matrices)
            p *= m.values[i];
        total += p;
    }
    return total;
}

double sumx2my2::compute(context& c, expression const& array_x, expression const& array_y) const {
    number_pairs const p = pair_positions(array_x, array_y, c);
    if (p.sizes_differ)
        throw invalid_arg(9041, error::error_value, traits,
                          "array_x and array_y must have the same size");
    if (p.numbers.empty())
        throw invalid_arg(9042, error::error_value, traits,
                          "array_x and array_y must not be empty");
    // The factored form of x*x - y*y: for 3 and 2 it is 1 * 5 = 5. With x and y both 1e200 it
    // gives 0, where the two squares would overflow and their difference be NaN.
    return sum_of(p, [](double x, double y) { return (x - y) * (y + x); });
}

double sumx2py2::compute(context& c, expression const& array_x, expression const& array_y) const {
    number_pairs const p = pair_positions(array_x, array_y, c);
    if (p.sizes_differ)
        throw invalid_arg(9039, error::error_value, traits,
                          "array_x and array_y must have the same size");
    if (p.numbers.empty())
        throw invalid_arg(9040, error::error_value, traits,
                          "array_x and array_y must not be empty");
    return sum_of(p, [](double x, double y) { return y * y + x * x; });
}

double sumxmy2::compute(context& c, expression const& array_x, expression const& array_y) const {
    number_pairs const p = pair_positions(array_x, array_y, c);
    if (p.sizes_differ)
        throw invalid_arg(9037, error::error_value, traits,
                          "array_x and array_y must have the same size");
    if (p.numbers.empty())
        throw invalid_arg(9038, error::error_value, traits,
                          "array_x and array_y must not be empty");
    return sum_of(p, [](double x, double y) { return (x - y) * (x - y); });
}

double seriessum::compute(context& c, expression const& x, expression const& n, expression const& m,
                          expression const& coefficients) const {
    // The three scalars are converted in argument order before the coefficients are read, so a
    // failure in x, n or m comes first.
    double const base = xpr_if<number>(x, is_neither_booleanx_nor_array).c_double();
    double const first = xpr_if<number>(n, is_neither_booleanx_nor_array).c_double();
    double const step = xpr_if<number>(m, is_neither_booleanx_nor_array).c_double();
    // Every position of the coefficients takes its power, also one without a number.
    double total = 0;
    // The exponent follows from the position, not from a count of the numbers seen. With x = 2, n
    // = 1 and m = 2, a coefficient 5 at position 1 adds 2^3 * 5 = 40.
    for (auto const& [position, a] : read_positions(coefficients, c).numbers)
        total = std::pow(base, first + position * step) * a + total;
    return total;
}

} // namespace Orvex::Spreadsheet::Expression::Math
