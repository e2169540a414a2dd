// Cash flows at equal periods (NPV, IRR, MIRR, FVSCHEDULE) and on dates (XNPV,
// XIRR), and the rate conversions whose failed conversions have values of their
// own (EFFECT, NOMINAL).
#include "calendar.hpp"

#include <algorithm>
#include <typeinfo>
#include <vector>

namespace Orvex::Spreadsheet::Expression::Financial {

namespace {

// An array, a range or a union: walked element by element.
bool is_list(expression const& e) {
    return is<array>(e) || is<static_range2>(e) || is<auto_range>(e) || is<ranges>(e);
}

// A value as a number; an array or computed range gives its first element.
double as_number(expression const& e) {
    return xpr<number>(e).c_double();
}

error::errors code_of(expression const& e) {
    return static_cast<error const&>(e).get_error_type();
}

// The flows of IRR and MIRR: the numbers of a range or an array; blank cells,
// texts and truth values are left out, an error is the result. A value given
// alone converts or fails.
std::vector<double> flows(expression const& values, context& c) {
    std::vector<double> out;
    if (!is_list(values)) {
        out.push_back(as_number(values));
        return out;
    }
    for_each_element(values, c, [&](expression const& e) {
        if (is<error>(e)) throw error_result(code_of(e));
        if (is<number>(e) || is<datetime>(e)) out.push_back(xpr<number>(e).c_double());
        return true;
    });
    return out;
}

// The dates of a list, each converted under the predicate; an error among them is
// the result.
std::vector<datetime> dates_of(expression const& dates, context& c, predicate accept) {
    std::vector<datetime> out;
    for_each_element(dates, c, [&](expression const& e) {
        if (is<error>(e)) throw error_result(code_of(e));
        out.push_back(date_value::of(e, accept).value);
        return true;
    });
    return out;
}

// Whether the flows hold a value below 0 and one above.
bool both_signs(std::vector<double> const& x) {
    return std::any_of(x.begin(), x.end(), [](double v) { return v < 0; }) &&
           std::any_of(x.begin(), x.end(), [](double v) { return v > 0; });
}

double sum_of(std::vector<double> const& x) {
    double total = 0;
    for (double v : x)
        total += v;
    return total;
}

// The flows discounted at r, periodic or at their offsets in years, and the sum of
// the discounted flows' sizes.
double present_value(std::vector<double> const& x, std::vector<double> const& years, double r,
                     double* size = nullptr) {
    double s = 0, total = 0;
    if (years.empty()) {
        // Discounted with a running factor, from the last flow back.
        double const v = 1 / (1 + r);
        for (std::size_t i = x.size(); i-- > 0;) {
            s = s * v + x[i];
            total = total * v + std::fabs(x[i]);
        }
    } else {
        double const l = std::log1p(r);
        for (std::size_t i = 0; i < x.size(); ++i) {
            double const d = r > -1 ? std::exp(-years[i] * l) : 1 / std::pow(1 + r, years[i]);
            s += x[i] * d;
            total += std::fabs(x[i]) * d;
        }
    }
    if (size) *size = total;
    return s;
}

// The internal rate of return of flows at day offsets (offsets in years), or of
// periodic flows when there are no offsets: the bracketing search started with the
// guess's sign chosen by the first flow and the total.
double rate_of_return(std::vector<double> const& x, std::vector<double> const& years, double guess,
                      double total) {
    if (guess == 0) guess = 0.1;
    double const start = (x.front() < 0) != (total < 0) ? std::fabs(guess) : -std::fabs(guess);
    double const sign = total >= 0 ? 1 : -1;
    auto direction = [&](double r) { return sign * present_value(x, years, r); };
    double const r = bracket_search(start, {1e-10, 1000, true, false}, direction);
    // A search may end where the flows do not balance.
    double size = 0;
    double const value = present_value(x, years, r, &size);
    if (!(r > -1) || !holds(value, size)) return std::nan("");
    return r;
}

} // namespace

double npv::compute(context& c) const {
    std::vector<expression const*> v;
    // A cell reference among the values is a range of its one cell.
    std::vector<one_cell_range> cells(size());
    for (std::size_t i = 0; i < size(); ++i)
        v.push_back(i == 0 ? &guarded_argument_value(*args()[i], c)
                           : &guarded_range_argument_value(*args()[i], c, cells[i]));
    if (v.empty()) throw error_result(error::error_value);
    double rate = 0;
    try {
        expression const* first = first_element(*v[0]);
        if (!first) throw_bad_cast();
        rate = xpr<number>(*first).c_double();
    } catch (std::bad_cast const&) {
        throw error_result(first_error_of(v.data(), v.size()));
    }
    std::vector<double> values;
    for (std::size_t i = 1; i < v.size(); ++i) {
        expression const& x = *v[i];
        if (is_list(x)) {
            // Numbers count; text, truth values and blanks are skipped.
            for_each_element(x, c, [&](expression const& e) {
                if (is<number>(e) || is<datetime>(e)) values.push_back(xpr<number>(e).c_double());
                if (is<error>(e)) throw error_result(code_of(e));
                return true;
            });
        } else if (is<error>(x)) {
            throw error_result(code_of(x));
        } else if (!is<booleanx>(x) && !is<missing>(x) && !is<blank>(x)) {
            try {
                values.push_back(xpr<number>(x).c_double());
            } catch (std::bad_cast const&) {
            }
        }
    }
    if (rate == -1) throw invalid_arg(5098, error::error_divby0, traits, "rate must not be -1");
    double sum = 0, factor = 1;
    for (double x : values) {
        factor *= 1 + rate;
        sum += x / factor;
    }
    return sum;
}

double irr::compute(context& c, expression const& values, expression const& guess) const {
    std::vector<double> const x = flows(values, c);
    double const g = is<missing>(guess) ? 0.1 : as_number(guess);
    if (!both_signs(x))
        throw invalid_arg(5085, error::error_num, traits,
                          "at least one positive and one negative number required");
    double const total = sum_of(x);
    if (total == 0) return 0;
    double const r = rate_of_return(x, {}, g, total);
    if (std::isnan(r)) throw invalid_arg(5086, error::error_num, traits, "IRR does not converge");
    return r;
}

double mirr::compute(context& c, expression const& values, expression const& finance_rate,
                     expression const& reinvest_rate) const {
    std::vector<double> const x = flows(values, c);
    double const finance = as_number(finance_rate);
    double const reinvest = as_number(reinvest_rate);
    std::size_t const n = x.size();
    if (n < 2)
        throw invalid_arg(5093, error::error_divby0, traits,
                          "values must consist of two or more numbers");
    double positive = 0, negative = 0, pf = 1, nf = 1;
    for (double v : x) {
        if (v > 0) positive += v * pf;
        if (v < 0) negative += v * nf;
        pf /= 1 + reinvest;
        nf /= 1 + finance;
    }
    if (negative == 0)
        throw invalid_arg(5094, error::error_divby0, traits, "the denominator must not be 0");
    if (positive == 0)
        throw invalid_arg(5183, error::error_divby0, traits, "values must hold a positive number");
    double const periods = static_cast<double>(n - 1);
    return std::pow(std::pow(1 + reinvest, periods) * -(positive / negative), 1 / periods) - 1;
}

double fvschedule::compute(context& c, expression const& principal,
                           expression const& schedule) const {
    double p = 0;
    std::vector<double> rates;
    try {
        p = xpr_if<number>(principal, is_neither_booleanx_nor_array).c_double();
        rates = collect_numbers_checked(schedule, c, is_not_booleanx);
    } catch (std::bad_cast const&) {
        expression const* v[] = {&principal, &schedule};
        error::errors code = first_error_of(v, 2);
        if (code == error::error_value && (is<missing>(principal) || is<missing>(schedule)))
            code = error::error_na;
        throw error_result(code);
    }
    for (double r : rates)
        p *= 1 + r;
    return p;
}

double xnpv::compute(context& c, expression const& rate, expression const& values,
                     expression const& dates) const {
    double const r = xpr_if<number>(rate, is_neither_booleanx_nor_array).c_double();
    std::vector<double> const x = collect_numbers_checked(values, c, is_not_booleanx);
    std::vector<datetime> const d = dates_of(dates, c, is_not_booleanx);
    if (r == -1) throw invalid_arg(5151, error::error_num, traits, "rate must not be -1");
    if (x.size() != d.size())
        throw invalid_arg(5152, error::error_num, traits,
                          "values must consist of as many entries as dates");
    if (x.size() < 2)
        throw invalid_arg(5153, error::error_num, traits,
                          "values must consist of more than one entry");
    int const d0 = d.front().c_int();
    for (datetime const& day : d)
        if (day.c_int() < d0)
            throw invalid_arg(5155, error::error_num, traits,
                              "first date must indicate the beginning of the schedule of payments");
    double sum = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        sum += x[i] / std::pow(1 + r, (d[i].c_int() - d0) / 365.0);
    return sum;
}

double xirr::compute(context& c, expression const& values, expression const& dates,
                     expression const& guess) const {
    std::vector<double> const x = collect_numbers_checked(values, c, accept_any);
    std::vector<datetime> const d = dates_of(dates, c, accept_any);
    double const g = is<missing>(guess) ? 0.1 : as_number(guess);
    if (x.size() != d.size())
        throw invalid_arg(5148, error::error_num, traits, "as many numbers as dates required");
    if (!both_signs(x))
        throw invalid_arg(5149, error::error_num, traits,
                          "at least one positive and one negative number required");
    double const total = sum_of(x);
    if (total == 0) return 0;
    datetime const* base = &d.front();
    for (datetime const& day : d)
        if (day < *base) base = &day;
    std::vector<double> years;
    for (datetime const& day : d)
        years.push_back((day.c_int() - base->c_int()) / 365.0);
    double const r = rate_of_return(x, years, g, total);
    if (std::isnan(r)) throw invalid_arg(5150, error::error_num, traits, "XIRR does not converge");
    return r;
}

// ---- Rate conversions ----------------------------------------------------------------

namespace {

// Both arguments as numbers; a failed conversion ends with the first error among
// them, else #N/A for an omitted first argument where `missing_gives_na`, else #NUM!
// for a blank one, else #VALUE!.
std::pair<double, double> rate_and_count(expression const& a, expression const& b,
                                         bool missing_gives_na) {
    try {
        double const first = xpr_if<number>(a, is_neither_booleanx_nor_array).c_double();
        return {first, xpr_if<number>(b, is_neither_booleanx_nor_array).c_double()};
    } catch (std::bad_cast const&) {
        expression const* v[] = {&a, &b};
        error::errors code = first_error_of(v, 2);
        if (code == error::error_value) {
            if (missing_gives_na && is<missing>(a))
                code = error::error_na;
            else if (is<blank>(a) || is<blank>(b))
                code = error::error_num;
        }
        throw error_result(code);
    }
}

} // namespace

double effect::compute(context&, expression const& nominal_rate, expression const& npery) const {
    auto const [rate, count] = rate_and_count(nominal_rate, npery, true);
    if (rate <= 0 || count < 1)
        throw invalid_arg(5077, error::error_num, traits, "invalid argument");
    int const n = whole_number(count);
    return std::pow(rate / n + 1, n) - 1;
}

double nominal::compute(context&, expression const& effect_rate, expression const& npery) const {
    auto const [rate, count] = rate_and_count(effect_rate, npery, false);
    if (rate <= 0 || count < 1)
        throw invalid_arg(5095, error::error_num, traits, "invalid argument");
    int const n = whole_number(count);
    return n * (std::pow(10.0, std::log10(rate + 1) / n) - 1);
}

} // namespace Orvex::Spreadsheet::Expression::Financial
