// The numbers of a long cell range in order, as a read kept with the grid: a range that grows
// with a fill, or one that every member reads, is read once, and each order statistic over it
// (LARGE, SMALL, MEDIAN, MODE, PERCENTILE, QUARTILE, PERCENTRANK, RANK) costs a member its new
// rows and a logarithm.
#pragma once

#include <orvex/expression/collectors.hpp>
#include <orvex/expression/function.hpp>
#include <orvex/expression/ordered_counts.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace Orvex::Spreadsheet::Expression::Statistical {

// The numbers of the cells read so far, as aggregate_numbers takes them (numbers and
// date-times; the first error value ends the read), in order, with the most frequent value
// that MODE answers.
class ordered_numbers final : public numbers_read {
public:
    ordered_numbers() : numbers_read(aggregate_reading::numbers) {}
    void add(double const* x, std::size_t n) override;
    std::size_t held_bytes() const override {
        return sizeof *this + numbers_.held_bytes() + first_.capacity() * sizeof(std::uint32_t);
    }

    // The numbers taken, or the error value that ended the read (error_result).
    ordered_counts<double> const& numbers() const {
        check();
        return numbers_;
    }
    // The k-th smallest, from 0.
    double nth(std::size_t k) const { return numbers().nth(k); }
    std::size_t size() const { return numbers().size(); }
    // The most frequent number, the first taken of those as frequent; false when none is
    // taken twice.
    bool mode(double& x) const;

private:
    ordered_counts<double> numbers_;
    std::vector<std::uint32_t> first_; // where each distinct number was first taken
    std::uint32_t taken_ = 0;
    ordered_counts<double>::id best_ = 0;
    std::size_t best_count_ = 0;
};

// The kept read of a data argument that is a long cell range, brought up to its last row; null
// for any other argument (the caller collects its numbers).
std::shared_ptr<ordered_numbers const> kept_numbers(expression const& data, context& c);

// The kept read of a list function's arguments when they are one long cell range; otherwise
// null, and the numbers of the arguments (aggregate_numbers) are in `x`.
template <class F>
std::shared_ptr<ordered_numbers const> kept_or_listed(F const& f, context& c,
                                                      std::vector<double>& x) {
    for (expression_ptr const& argument : f.args()) {
        evaluated_argument const a = guarded_evaluated_argument(*argument, c);
        if (f.args().size() == 1)
            if (std::shared_ptr<ordered_numbers const> kept = kept_numbers(a.value, c)) return kept;
        aggregate_numbers(a.value, a.form, c, aggregate_reading::numbers,
                          [&x](double v) { x.push_back(v); });
    }
    return nullptr;
}

} // namespace Orvex::Spreadsheet::Expression::Statistical
