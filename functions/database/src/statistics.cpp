// The eleven statistics of the database functions: nine from the list of the
// field's numbers in record order, DCOUNT and DGET from the field values.
#include <orvex/functions/database.hpp>

#include <algorithm>
#include <cmath>

namespace Orvex::Spreadsheet::Expression::Database {

namespace {

double sum(std::vector<double> const& x) {
    double s = 0;
    for (double v : x)
        s += v;
    return s;
}

// The sum of the squared deviations from the mean, the mean computed first.
double squared_deviations(std::vector<double> const& x) {
    double const mean = sum(x) / static_cast<double>(x.size());
    double s = 0;
    for (double v : x)
        s += (v - mean) * (v - mean);
    return s;
}

// The sample variance; fewer than two numbers have none (#NUM!, as in Gnumeric).
double sample_variance(std::vector<double> const& x) {
    if (x.size() < 2) throw error_result(error::error_num);
    return squared_deviations(x) / static_cast<double>(x.size() - 1);
}

// The population variance; no number has none (#NUM!).
double population_variance(std::vector<double> const& x) {
    if (x.empty()) throw error_result(error::error_num);
    return squared_deviations(x) / static_cast<double>(x.size());
}

} // namespace

double daverage::statistic(std::vector<double> const& x) const {
    if (x.empty())
        throw invalid_arg(1003, error::error_divby0, traits,
                          "no records match with the specified criteria");
    return sum(x) / static_cast<double>(x.size());
}

double dcount::compute(context& c) const {
    // The selected numbers, or without a field the selected records.
    double n = 0;
    walk(
        c,
        [&n](expression const& v) {
            if (is<number>(v) || is<datetime>(v)) ++n;
            return true;
        },
        &n);
    return n;
}

result_slot dget::compute(context& c) const {
    result_slot result;
    std::size_t found = 0;
    walk(c, [&](expression const& v) {
        if (++found == 1) result.set_copy(v);
        return found < 2;
    });
    if (found == 0)
        throw invalid_arg(1007, error::error_value, traits,
                          "no records match with the specified criteria");
    if (found > 1)
        throw invalid_arg(1008, error::error_num, traits,
                          "more than one record maches with the specified criteria");
    return result;
}

double dmax::statistic(std::vector<double> const& x) const {
    return x.empty() ? 0 : *std::max_element(x.begin(), x.end());
}

double dmin::statistic(std::vector<double> const& x) const {
    return x.empty() ? 0 : *std::min_element(x.begin(), x.end());
}

double dproduct::statistic(std::vector<double> const& x) const {
    if (x.empty()) return 0;
    double p = 1;
    for (double v : x)
        p *= v;
    return p;
}

double dstdev::statistic(std::vector<double> const& x) const {
    return std::sqrt(sample_variance(x));
}

double dstdevp::statistic(std::vector<double> const& x) const {
    return std::sqrt(population_variance(x));
}

double dsum::statistic(std::vector<double> const& x) const {
    return sum(x);
}

double dvar::statistic(std::vector<double> const& x) const {
    return sample_variance(x);
}

double dvarp::statistic(std::vector<double> const& x) const {
    return population_variance(x);
}

} // namespace Orvex::Spreadsheet::Expression::Database
