// COMBIN, FACT, FACTDOUBLE, GCD, LCM, MOD, QUOTIENT and MULTINOMIAL.
#include <orvex/functions/math.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace Orvex::Spreadsheet::Expression::Math {

namespace {

// Computes counting functions and whole-number division on doubles. Methods with fixed arguments
// cut or test them and then calculate, while gcd, lcm and multinomial first gather their numbers
// into a list through for_each_number and then fold it into one running value. combin and
// multinomial share binomial, which relies on its callers for whole, ordered arguments; gcd and
// lcm share whole_operand, which relies on them to have turned negatives away.
constexpr double exact_limit = 9007199254740992.0; // 2^53

// n over k for whole n >= k >= 0. It stops as soon as the value overflows, which
// happens within about a thousand steps, and is exact while below 2^53.
double binomial(double n, double k) {
    // n over k equals n over n - k, so the shorter way is taken: 10 over 8 needs two steps, not
    // eight.
    double const steps = std::min(k, n - k);
    double c = 1;
    for (double i = 0; i < steps; ++i) {
        // After this step c is n over i + 1, a whole number. Multiplying first keeps it so: 10
        // over 2 runs 10, then 10 * 9 / 2 = 45.
        c = c * (n - i) / (i + 1);
        if (std::isinf(c)) return c;
    }
    return c < exact_limit ? std::round(c) : c;
}

// GCD and LCM work on whole numbers up to 2^63; #NUM! beyond.
constexpr unsigned long long operand_limit = 1ULL << 63;
unsigned long long whole_operand(double f) {
    // Written as a negated "less than" so that NaN fails too; converting either NaN or a value too
    // large for the type would be undefined.
    if (!(f < 9223372036854775808.0)) throw error_result(error::error_num);
    return static_cast<unsigned long long>(f);
}

} // namespace

// Arguments are floored before the tests, so 5.9 and 2.9 give 5 over 2 = 10, while -0.5 becomes -1
// and is refused.
double combin::compute(double number, double number_chosen) const {
    double const n = std::floor(number);
    double const k = std::floor(number_chosen);
    if (n < 0) throw invalid_arg(9005, error::error_num, traits, "number must not be negative");
    if (k < 0)
        throw invalid_arg(9006, error::error_num, traits, "number_chosen must not be negative");
    if (k > n)
        throw invalid_arg(9007, error::error_num, traits,
                          "number must not be smaller than number_chosen");
    return binomial(n, k);
}

double fact::compute(double x) const {
    int const n = whole_number(x);
    if (n < 0) throw invalid_arg(9009, error::error_num, traits, "number must not be negative");
    // 170! is about 7.26e306; 171! no longer fits a double.
    if (n > 170)
        throw invalid_arg(9010, error::error_num, traits, "number must not be greater than 170");
    double f = 1;
    for (int i = 2; i <= n; ++i)
        f *= i;
    return f;
}

double factdouble::compute(double x) const {
    int const n = whole_number(x);
    if (n < 0) throw invalid_arg(9011, error::error_num, traits, "number must not be negative");
    // The double factorial of 300 is about 8.2e307, and that of 301 would overflow.
    if (n > 300)
        throw invalid_arg(9012, error::error_num, traits, "number must not be greater than 300");
    double f = 1;
    // Every second factor, down to 2 or 3: 7 gives 7 * 5 * 3 = 105. For 0 and 1 the loop does not
    // run and the result is 1.
    for (int i = n; i > 1; i -= 2)
        f *= i;
    return f;
}

double gcd::compute(context& c) const {
    std::vector<double> list;
    for_each_number(c, aggregate_reading::numbers, [&list](double x) { list.push_back(x); });
    if (list.empty()) throw error_result(error::error_value);
    // 0 is the neutral start, since gcd(0, m) is m: 24 and 36 give 24, then 12.
    unsigned long long g = 0;
    for (double x : list) {
        double const m = std::floor(x);
        if (m < 0) throw invalid_arg(9033, error::error_num, traits, "number must not be negative");
        g = std::gcd(g, whole_operand(m));
    }
    return static_cast<double>(g);
}

double lcm::compute(context& c) const {
    std::vector<double> list;
    for_each_number(c, aggregate_reading::numbers, [&list](double x) { list.push_back(x); });
    if (list.empty()) throw error_result(error::error_value);
    unsigned long long l = 1;
    for (double x : list) {
        double const f = std::floor(x);
        // Returns before later numbers are looked at, and keeps m from being 0 in the division
        // below.
        if (f == 0) return 0;
        if (f < 0) throw invalid_arg(9034, error::error_num, traits, "number must not be negative");
        unsigned long long const m = whole_operand(f);
        // Dividing before multiplying keeps the product small and lets the limit be tested without
        // overflow: 4 and 6 give factor 4 / 2 = 2, then 2 * 6 = 12.
        unsigned long long const factor = l / std::gcd(l, m);
        if (factor > operand_limit / m)
            throw invalid_arg(9053, error::error_num, traits, "result out of range");
        l = factor * m;
    }
    return static_cast<double>(l);
}

double mod::compute(double x, defaults_when_left_out<10> divisor) const {
    if (divisor == 0) throw invalid_arg(9023, error::error_divby0, traits, "divisor must not be 0");
    // A quotient that its 15 significant digits read as a whole number leaves
    // nothing: MOD(0.3,0.1) is 0.
    double const q = x / divisor;
    if (std::fabs(q) < 1e15 && q != std::trunc(q) &&
        round_decimal(q, 0, rounding::toward_zero) == round_decimal(q, 0, rounding::away_from_zero))
        return 0;
    double r = std::fmod(x, divisor);
    // The remainder takes the divisor's sign.
    if (r != 0 && (r < 0) != (divisor < 0)) r += divisor;
    return r;
}

double quotient::compute(double numerator, double denominator) const {
    if (denominator == 0)
        throw invalid_arg(9026, error::error_divby0, traits, "denominator must not be 0");
    // The quotient as its 15 significant digits read it: 0.3/0.1 is 3.
    return round_decimal(numerator / denominator, 0, rounding::toward_zero);
}

double multinomial::compute(context& c) const {
    std::vector<double> list;
    for_each_number(c, aggregate_reading::numbers,
                    [&list](double x) { list.push_back(std::floor(x)); });
    for (double a : list)
        if (a < 0) throw invalid_arg(9035, error::error_num, traits, "number must not be negative");
    // (a1 + a2 + ...)! / (a1! a2! ...) as a product of binomials.
    double sum = 0, p = 1;
    // For 2, 3, 4 the sums are 2, 5, 9 and the binomials 1, 10, 126, so p ends at 1260. An empty
    // list leaves 1.
    for (double a : list) {
        sum += a;
        p *= binomial(sum, a);
        if (std::isinf(p)) return p;
    }
    return std::floor(p + 0.5);
}

} // namespace Orvex::Spreadsheet::Expression::Math
