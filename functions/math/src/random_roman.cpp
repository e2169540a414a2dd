// RAND, RANDBETWEEN and ROMAN.
#include <orvex/functions/math.hpp>

#include <chrono>
#include <cmath>
#include <random>

namespace Orvex::Spreadsheet::Expression::Math {

namespace {

// One generator for each thread, seeded from the clock on first use there.
std::mt19937_64& generator() {
    thread_local std::mt19937_64 g(
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    return g;
}

} // namespace

double rand::compute() const {
    // 53 random bits: from 0 up to but never 1.
    return static_cast<double>(generator()() >> 11) * 0x1.0p-53;
}

double randbetween::compute(double bottom, double top) const {
    int const a = whole_number(bottom);
    int const b = whole_number(top);
    if (a > b)
        throw invalid_arg(9054, error::error_num,
                          "randbetween: bottom must not be greater than top");
    return static_cast<double>(std::uniform_int_distribution<long long>(a, b)(generator()));
}

std::string roman::compute(double x, defaults_to<0> form) const {
    if (std::floor(form) != 0)
        throw invalid_arg(9043, error::error_value, "roman: argument form must be 0");
    double const whole = std::floor(x);
    if (!(whole >= 0 && whole <= 3999))
        throw invalid_arg(9044, error::error_value, "roman: argument number out of range");
    int const n = static_cast<int>(whole);
    static char const letters[] = "MDCLXVI";
    std::string out(static_cast<std::size_t>(n / 1000), 'M');
    for (int position = 2, scale = 100; position >= 0; --position, scale /= 10) {
        int const digit = n / scale % 10;
        char const one = letters[6 - 2 * position];
        char const five = letters[5 - 2 * position];
        char const ten = letters[4 - 2 * position];
        if (digit == 9) {
            out += one;
            out += ten;
        } else if (digit == 4) {
            out += one;
            out += five;
        } else {
            if (digit >= 5) out += five;
            out.append(static_cast<std::size_t>(digit % 5), one);
        }
    }
    return out;
}

} // namespace Orvex::Spreadsheet::Expression::Math
