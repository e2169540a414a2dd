// Annuities (PV, FV, PMT, NPER, RATE) and the interest and principal portions of
// their payments (IPMT, PPMT, CUMIPMT, CUMPRINC, ISPMT). Powers of (1 + rate) go
// through expm1 and log1p so that small rates stay exact.
#include "calendar.hpp"

namespace Orvex::Spreadsheet::Expression::Financial {

namespace {

// The level payment of an annuity, rate neither 0 nor -1.
double payment(double rate, double nper, double pv, double fv, bool beginning) {
    double const h1 = growth_minus_one(rate, nper);
    double const h = h1 + 1;
    return -(rate / h1) * (pv * h + fv) / (beginning ? 1 + rate : 1);
}

// The interest portion of period per, rate not 0; payments due at the beginning
// take the end-of-period interest over (1 + rate), and nothing in period 1, whose
// payment falls before any interest.
double interest_portion(double rate, double per, double nper, double pv, double fv,
                        bool beginning) {
    if (beginning && per == 1) return 0;
    double const a1 = growth_minus_one(rate, nper);
    double const b = growth(rate, per - 1);
    double const a_minus_b = b * growth_minus_one(rate, nper - per + 1);
    double const b1 = growth_minus_one(rate, per - 1);
    return -((pv * a_minus_b - fv * b1) / a1 * rate / (1 + rate * (beginning ? 1 : 0)));
}

void check_ipmt(double per, double nper) {
    if (per < 1)
        throw invalid_arg(5082, error::error_num, ipmt::traits, "per must not be negative");
    if (nper <= 0)
        throw invalid_arg(5083, error::error_num, ipmt::traits, "nper must not be 0 or negative");
    if (per - 1 >= nper)
        throw invalid_arg(5084, error::error_num, ipmt::traits,
                          "nper must not be smaller than per");
}

} // namespace

// ---- Annuities ---------------------------------------------------------------------

double fv::compute(double rate, double nper, double pmt, defaults_to<0> pv,
                   defaults_to<0> type) const {
    if (rate == 0) return -(pv + pmt * nper);
    double const h1 = growth_minus_one(rate, nper);
    double const payments = pmt * h1 / rate * (due_at_beginning(type) ? 1 + rate : 1);
    return -(pv * (h1 + 1) + payments);
}

double nper::compute(double rate, double pmt, double pv, defaults_to<0> fv,
                     defaults_to<0> type) const {
    if (rate <= -1)
        throw invalid_arg(5096, error::error_num, traits, "rate must not be -1 or smaller");
    if (rate == 0) return -(fv + pv) / pmt;
    double const m = type != 0 ? pmt * (1 + rate) : pmt;
    double const denominator = m + rate * pv;
    double const q = (m - rate * fv) / denominator;
    if (q <= 0) throw invalid_arg(5097, error::error_num, traits, "internal error");
    // ln q through log1p of q - 1.
    return std::log1p(-rate * (fv + pv) / denominator) / std::log1p(rate);
}

double pmt::compute(double rate, double nper, double pv, defaults_to<0> fv,
                    defaults_to<0> type) const {
    if (rate == -1) {
        if (nper == 0) throw invalid_arg(5099, error::error_num, traits, "nper must not be 0");
        if (nper < 0)
            throw invalid_arg(5100, error::error_divby0, traits, "nper must not be negative");
        // Nothing is left of a future value discounted at -1.
        if (fv != 0) return std::nan("");
    }
    // Without periods there is no payment: #NUM!, as at a rate of -1.
    if (rate == 0) {
        if (nper == 0) throw invalid_arg(5101, error::error_num, traits, "nper must not be 0");
        return -(fv + pv) / nper;
    }
    if (growth_minus_one(rate, nper) == 0)
        throw invalid_arg(2, error::error_num, traits, "internal error");
    return payment(rate, nper, pv, fv, type != 0);
}

double pv::compute(double rate, double nper, double pmt, defaults_to<0> fv,
                   defaults_to<0> type) const {
    if (rate == 0) return -(fv + pmt * nper);
    if (rate == -1) {
        if (nper == 0) throw invalid_arg(5119, error::error_num, traits, "nper must not be 0");
        throw invalid_arg(5120, error::error_divby0, traits, "rate must not be -1");
    }
    double const h1 = growth_minus_one(rate, nper);
    double const t = type != 0 ? 1 : 0;
    return -(pmt * (1 + rate * t) * h1 / rate + fv) / (h1 + 1);
}

namespace {

// The annuity equation at a rate above -1, pv (1 + r)^n + pmt (1 + r type)
// ((1 + r)^n - 1) / r + fv, and the sum of its terms' sizes.
struct annuity_equation {
    double nper, pmt, pv, fv;
    bool beginning;
    double operator()(double r, double* size = nullptr) const {
        double const h1 = r == 0 ? 0 : growth_minus_one(r, nper);
        double const payments = pmt * (beginning ? 1 + r : 1) * (r == 0 ? nper : h1 / r);
        double const present = pv * (h1 + 1);
        if (size) *size = std::fabs(present) + std::fabs(payments) + std::fabs(fv);
        return present + payments + fv;
    }
};

} // namespace

double rate::compute(double nper, double pmt, double pv, defaults_to<0> fv, defaults_to<0> type,
                     defaults_to<0> guess) const {
    double const present = std::fabs(pv);
    double const future = fv;
    bool const beginning = type != 0;
    // Above 0 while the discounted value at g exceeds |pv|: g is too low.
    auto direction = [&](double g) {
        double const h1 = growth_minus_one(g, nper);
        double const h = h1 + 1;
        double const s = pmt * h1 / (h * g) + future / h;
        double const v =
            beginning ? future / h + (std::fabs(s) - future / h) * (1 + g) : std::fabs(s);
        return v - present;
    };
    double const start = guess == 0 ? 0.1 : static_cast<double>(guess);
    double r = bracket_search(start, {1e-7, 100, false, true}, direction);
    // The search may end where only the sizes balance, or miss a rate below 0:
    // then the rate where the equation changes sign nearest the guess.
    annuity_equation const equation{nper, pmt, pv, future, beginning};
    auto solves = [&](double g) {
        double size = 0;
        double const value = equation(g, &size);
        return g > -1 && holds(value, size);
    };
    if (!solves(r)) r = root_by_scan(start, [&](double g) { return equation(g); });
    if (!solves(r)) throw invalid_arg(5121, error::error_num, traits, "rate does not converge");
    return r;
}

// ---- Interest and principal portions -----------------------------------------------

double ipmt::compute(double rate, double per, double nper, double pv, defaults_to<0> fv,
                     defaults_to<0> type) const {
    check_ipmt(per, nper);
    if (rate == 0) return 0;
    return interest_portion(rate, per, nper, pv, fv, due_at_beginning(type));
}

double ppmt::compute(double rate, double per, double nper, double pv, defaults_to<0> fv,
                     defaults_to<0> type) const {
    if (per < 1)
        throw invalid_arg(5102, error::error_num, traits, "per must not be smaller than 1");
    if (per - 1 >= nper)
        throw invalid_arg(5103, error::error_num, traits, "nper must not be smaller than per - 1");
    if (rate == 0) return -(fv + pv) / nper;
    if (rate == -1) return 0;
    bool const beginning = due_at_beginning(type);
    // The payment less its interest: the balance relation.
    return payment(rate, nper, pv, fv, beginning) -
           interest_portion(rate, per, nper, pv, fv, beginning);
}

double cumipmt::compute(double rate, double nper, double pv, double start_period, double end_period,
                        double type) const {
    if (rate <= 0)
        throw invalid_arg(5038, error::error_num, traits, "rate must not be 0 or negative");
    if (nper <= 0)
        throw invalid_arg(5039, error::error_num, traits, "nper must not be 0 or negative");
    if (pv <= 0) throw invalid_arg(5040, error::error_num, traits, "pv must not be 0 or negative");
    int const s = whole_number(start_period);
    if (s < 1)
        throw invalid_arg(5041, error::error_num, traits,
                          "start_period must not be smaller than 1");
    int const e = whole_number(end_period);
    if (e < s)
        throw invalid_arg(5042, error::error_num, traits,
                          "end_period must not be smaller than start_period");
    if (e > nper)
        throw invalid_arg(5043, error::error_num, traits,
                          "end_period must not be greater than nper");
    int const t = whole_number(type);
    if (t != 0 && t != 1) throw invalid_arg(5044, error::error_num, traits, "type out of range");
    check_period_count(static_cast<double>(e) - s + 1);
    double sum = 0;
    for (long long i = s; i <= e; ++i)
        sum += interest_portion(rate, static_cast<double>(i), nper, pv, 0, t == 1);
    return sum;
}

double cumprinc::compute(double rate, double nper, double pv, double start_period,
                         double end_period, double type) const {
    if (rate <= 0)
        throw invalid_arg(5045, error::error_num, traits, "rate must not be negative or 0");
    int const n = whole_number(nper);
    if (n <= 0) throw invalid_arg(5046, error::error_num, traits, "nper must not be negative or 0");
    if (pv <= 0) throw invalid_arg(5047, error::error_num, traits, "pv must not be negative or 0");
    int s = whole_number(start_period);
    if (s < 1)
        throw invalid_arg(5048, error::error_num, traits,
                          "start_period must not be smaller than 1");
    int const e = whole_number(end_period);
    if (e < s)
        throw invalid_arg(5049, error::error_num, traits,
                          "end_period must not be smaller then start_period");
    if (e > n)
        throw invalid_arg(5050, error::error_num, traits,
                          "end_period must not be greater than nper");
    int const t = whole_number(type);
    if (t != 0 && t != 1) throw invalid_arg(5051, error::error_num, traits, "type out of range");
    check_period_count(static_cast<double>(e) - s + 1);
    double const d = growth_minus_one(rate, n);
    double sum = 0;
    // Due at the beginning, the first payment is all principal.
    if (t == 1 && s == 1) {
        sum = growth(rate, n - 1) * pv / d * rate;
        s = 2;
    }
    for (long long i = s; i <= e; ++i)
        sum = growth(rate, static_cast<double>(i - 1 - t)) * pv / d * rate + sum;
    return -sum;
}

double ispmt::compute(double rate, double per, double nper, double pv) const {
    if (nper == 0) throw invalid_arg(5087, error::error_divby0, traits, "nper must not be 0");
    return (per / nper - 1) * (pv * rate);
}

} // namespace Orvex::Spreadsheet::Expression::Financial
