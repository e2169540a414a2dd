/*
 * Counts numbers as they are added and keeps the leading one current, so the mode needs no scan; a
 * range argument that qualifies gets its tally from a kept read.
 */
#include "ordered.hpp"

namespace Orvex::Spreadsheet::Expression::Statistical {

void ordered_numbers::add(double const* x, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
        ordered_counts<double>::id const i = numbers_.add(x[k]);
        // An id equal to the size of first_ means a new number, so ids must run 0, 1, 2 in order
        // of first appearance.
        if (i == first_.size()) first_.push_back(taken_);
        ++taken_;
        // Only this number's count grew: it leads when it passes the leader, or ties with it
        // and came first.
        std::size_t const count = numbers_.count(i);
        // With 5, 7, 7, 5 the 7 leads at two until the last 5 ties and wins, first taken at 0
        // against 1.
        if (count > best_count_ || (count == best_count_ && first_[i] < first_[best_])) {
            best_ = i;
            best_count_ = count;
        }
    }
}

bool ordered_numbers::mode(double& x) const {
    // Called only for its check, so an error value that ended the read is raised before any
    // answer.
    numbers();
    if (best_count_ < 2) return false;
    x = numbers_.key(best_);
    return true;
}

std::shared_ptr<ordered_numbers const> kept_numbers(expression const& data, context& c) {
    if (!is<static_range2>(data)) return nullptr;
    static_range2 const& r = as<static_range2>(data);
    if (!keeps_reads(r)) return nullptr;
    std::shared_ptr<ordered_numbers const> kept =
        kept_read(r, "ordered", c, ordered_numbers(), keep_reads::second);
    // Raises the read's error here, before the caller gets the pointer.
    if (kept) kept->numbers();
    return kept;
}

} // namespace Orvex::Spreadsheet::Expression::Statistical
