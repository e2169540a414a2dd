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
    // Both bounds round up.
    int const a = whole_number(std::ceil(bottom));
    int const b = whole_number(std::ceil(top));
    if (a > b)
        throw invalid_arg(9054, error::error_num, traits, "bottom must not be greater than top");
    return static_cast<double>(std::uniform_int_distribution<long long>(a, b)(generator()));
}

std::string roman::compute(double x, defaults_to<0> form) const {
    double const mode = std::floor(form);
    if (!(mode >= 0 && mode <= 4))
        throw invalid_arg(9043, error::error_value, traits, "argument form must lie in 0..4");
    double const whole = std::floor(x);
    if (!(whole >= 0 && whole <= 3999))
        throw invalid_arg(9044, error::error_value, traits, "argument number out of range");
    static char const letters[] = "MDCLXVI";
    static int const values[] = {1000, 500, 100, 50, 10, 5, 1};
    int const last = 6;
    int n = static_cast<int>(whole);
    int const steps = static_cast<int>(mode);
    std::string out;
    // By powers of ten: M, C, X, I at the even places.
    for (int place = 0; place <= last; place += 2) {
        int const digit = n / values[place];
        if (digit % 5 == 4) {
            // 4 or 9 of this power: a smaller letter before a larger one. Each step
            // of the form takes the next smaller letter while the pair still fits,
            // so that 1999 becomes MIM in the most concise form.
            int const larger = digit == 4 ? place - 1 : place - 2;
            int smaller = place;
            for (int step = 0; step < steps && smaller < last; ++step) {
                if (values[larger] - values[smaller + 1] > n) break;
                ++smaller;
            }
            out += letters[smaller];
            out += letters[larger];
            n += values[smaller] - values[larger];
        } else {
            if (digit > 4) out += letters[place - 1];
            out.append(static_cast<std::size_t>(digit % 5), letters[place]);
            n %= values[place];
        }
    }
    return out;
}

} // namespace Orvex::Spreadsheet::Expression::Math
