// MDETERM, MINVERSE and MMULT, and the matrix arithmetic behind them.
#include <orvex/functions/math.hpp>

#include <cmath>
#include <memory>
#include <utility>

namespace Orvex::Spreadsheet::Expression::Math {

namespace {

// Elimination runs in extended precision where the platform has it, so that
// small integer matrices come out exact.
typedef long double extended;

// Working copy of a square matrix for elimination, so the caller's numbers stay as they were. The
// order is taken from the height alone: the matrix must already be known to be square, or at()
// would index wrongly. Note that at() takes the row first, while number_matrix takes the column
// first.
struct square {
    std::vector<extended> a;
    unsigned n;

    explicit square(number_matrix const& m) : a(m.values.begin(), m.values.end()), n(m.height) {}
    extended& at(unsigned row, unsigned column) { return a[row * n + column]; }
    // The row from k down whose element in column k is largest in magnitude.
    unsigned pivot_row(unsigned k) {
        // Dividing by the largest element keeps the elimination factors at magnitude 1 or below,
        // which limits rounding error. On a tie the upper row stays.
        unsigned p = k;
        for (unsigned i = k + 1; i < n; ++i)
            if (std::fabs(at(i, k)) > std::fabs(at(p, k))) p = i;
        return p;
    }
    void swap_rows(unsigned i, unsigned j) {
        for (unsigned c = 0; c < n; ++c)
            std::swap(at(i, c), at(j, c));
    }
};

// Builds a range of number results cell by cell. The unique_ptr frees the range if a cell throws;
// on return, ownership passes to the caller as a raw pointer.
expression* to_auto_range(number_matrix const& m) {
    std::unique_ptr<auto_range> out(new auto_range(m.width, m.height));
    for (unsigned r = 0; r < m.height; ++r)
        for (unsigned c = 0; c < m.width; ++c)
            (*out)(c, r) = expression_ptr(number_result(m(c, r)));
    return out.release();
}

} // namespace

// Reduces the copy to triangular form and multiplies the pivots. For rows (1, 2) and (3, 4) the
// rows swap, so det is -1, then -3; the element left is 2 - 4/3 = 2/3, and the result is -2, up to
// rounding.
double matrix_determinant(number_matrix const& m) {
    square s(m);
    extended det = 1;
    for (unsigned k = 0; k < s.n; ++k) {
        unsigned const p = s.pivot_row(k);
        // The largest candidate is 0, so the whole rest of the column is 0 and so is the
        // determinant.
        if (s.at(p, k) == 0) return 0;
        if (p != k) {
            s.swap_rows(p, k);
            det = -det;
        }
        det *= s.at(k, k);
        for (unsigned i = k + 1; i < s.n; ++i) {
            extended const factor = s.at(i, k) / s.at(k, k);
            // Starts right of the pivot: the elements below it are not read again, so they are not
            // cleared.
            if (factor != 0)
                for (unsigned c = k + 1; c < s.n; ++c)
                    s.at(i, c) -= factor * s.at(k, c);
        }
    }
    return static_cast<double>(det);
}

// Returns false when a column offers no pivot other than 0, and then leaves inverse untouched.
// Each step applied to s is applied to v as well, so when s has become the identity, v holds the
// inverse.
bool matrix_inverse(number_matrix const& m, number_matrix& inverse) {
    // Gauss-Jordan on the matrix and the identity side by side.
    square s(m);
    number_matrix unit;
    unit.width = unit.height = m.height;
    unit.values.assign(m.values.size(), 0.0);
    for (unsigned i = 0; i < s.n; ++i)
        unit(i, i) = 1;
    square v(unit);
    for (unsigned k = 0; k < s.n; ++k) {
        unsigned const p = s.pivot_row(k);
        if (s.at(p, k) == 0) return false;
        s.swap_rows(p, k);
        v.swap_rows(p, k);
        // A copy is needed: the loop turns the pivot element itself into 1 at c == k, and later
        // columns would then be divided by 1.
        extended const pivot = s.at(k, k);
        for (unsigned c = 0; c < s.n; ++c) {
            s.at(k, c) /= pivot;
            v.at(k, c) /= pivot;
        }
        for (unsigned i = 0; i < s.n; ++i) {
            // Copied for the same reason, as s.at(i, k) becomes 0 within the loop. Rows above the
            // pivot are cleared too, unlike in matrix_determinant.
            extended const factor = s.at(i, k);
            if (i == k || factor == 0) continue;
            for (unsigned c = 0; c < s.n; ++c) {
                s.at(i, c) -= factor * s.at(k, c);
                v.at(i, c) -= factor * v.at(k, c);
            }
        }
    }
    inverse = unit;
    for (std::size_t i = 0; i < v.a.size(); ++i)
        inverse.values[i] = static_cast<double>(v.a[i]);
    return true;
}

// Expects a.width to equal b.height, which mmult tests beforehand. The result has the rows of a
// and the columns of b.
number_matrix matrix_product(number_matrix const& a, number_matrix const& b) {
    number_matrix out;
    out.width = b.width;
    out.height = a.height;
    out.values.assign(static_cast<std::size_t>(out.width) * out.height, 0.0);
    for (unsigned i = 0; i < a.height; ++i)
        for (unsigned j = 0; j < b.width; ++j) {
            double total = 0;
            // k walks along row i of a and down column j of b.
            for (unsigned k = 0; k < a.width; ++k)
                total += a(k, i) * b(j, k);
            out(j, i) = total;
        }
    return out;
}

// The tests come before matrix_determinant, which does not check the shape itself.
double mdeterm::compute(context& c, expression const& matrix) const {
    number_matrix const m = to_matrix(matrix, c);
    if (m.size() == 0) throw invalid_arg(9020, error::error_num, traits, "array must not be empty");
    if (m.width != m.height)
        throw invalid_arg(9021, error::error_value, traits,
                          "array must have an equal number of rows and columns");
    if (m.width > 73)
        throw invalid_arg(9022, error::error_num, traits,
                          "array must not have more than 73 rows or columns");
    return matrix_determinant(m);
}

expression* minverse::compute(context& c, expression const& matrix) const {
    number_matrix const m = to_matrix(matrix, c);
    if (m.size() == 0) throw invalid_arg(9045, error::error_num, traits, "array must not be empty");
    if (m.width != m.height)
        throw invalid_arg(9046, error::error_num, traits,
                          "array must have an equal number of rows and columns");
    if (m.width > 52)
        throw invalid_arg(9047, error::error_num, traits,
                          "array must not have more than 52 rows or columns");
    number_matrix inverse;
    if (!matrix_inverse(m, inverse))
        throw invalid_arg(9048, error::error_num, traits,
                          "matrix with a determinant of 0 has no inverse matrix");
    return to_auto_range(inverse);
}

expression* mmult::compute(context& c, expression const& array1, expression const& array2) const {
    number_matrix const a = to_matrix(array1, c);
    number_matrix const b = to_matrix(array2, c);
    if (a.size() == 0 || b.size() == 0)
        throw invalid_arg(9049, error::error_num, traits, "arrays must not be empty");
    if (a.width != b.height)
        throw invalid_arg(9050, error::error_num, traits,
                          "array1 must have as many columns as array2 has rows");
    // Widened before multiplying so that the product cannot wrap in unsigned. 70 rows by 78
    // columns is exactly 5460 and still passes.
    if (static_cast<std::size_t>(a.height) * b.width > 5460)
        throw invalid_arg(9051, error::error_num, traits,
                          "resulting array must not have more than 5460 cells");
    return to_auto_range(matrix_product(a, b));
}

} // namespace Orvex::Spreadsheet::Expression::Math
