// COUNT, COUNTA, COUNTBLANK and COUNTIF. Empty cells count as the positions
// without a cell do; the counts cost the cells that exist, not the area.
#include <orvex/conventions/criteria.hpp>
#include <orvex/functions/statistical.hpp>

namespace Orvex::Spreadsheet::Expression::Statistical {

namespace {

// The cell range of a range argument; a value that is none ends the evaluation
// with its error or #VALUE!.
static_range2 const& cell_range(expression const& value) {
    if (!is<static_range2>(value))
        throw error_result(is<error>(value) ? as<error>(value).get_error_type()
                                            : error::error_value);
    return as<static_range2>(value);
}

// How many cells of the range meet the criterion: the existing cells that do,
// and the positions without a cell when an empty cell does.
double matching_cells(static_range2 const& r, criterion const& meets, context& c) {
    // A range read again (filled down, or growing with the fill) is grouped once.
    if (criteria_groups::counts(meets))
        if (auto const kept = kept_read(r, "criteria", c, criteria_read(), keep_reads::second)) {
            double n = kept->groups().count(meets);
            if (meets.matches_empty()) n += static_cast<double>(r.size()) - kept->groups().values();
            return n;
        }
    double n = 0, existing = 0;
    for_each_element(r, c, [&](expression const& e) {
        ++existing;
        if (meets(e)) ++n;
        return true;
    });
    if (meets.matches_empty()) n += static_cast<double>(r.size()) - existing;
    return n;
}

} // namespace

namespace {

bool is_not_blank(expression const& e) {
    return !is<blank>(e);
}

bool shows_nothing(expression const& e) {
    return is<blank>(e) || (is<string>(e) && as<string>(e).text().empty());
}

struct count_fold {
    static constexpr char const* name = "count";
    double n = 0;
    void add(double) { ++n; }
};

} // namespace

double count::compute(context& c) const {
    double n = 0;
    for (expression_ptr const& argument : args()) {
        evaluated_argument const a = guarded_evaluated_argument(*argument, c);
        if (a.form == argument_form::direct && is<missing>(a.value)) continue;
        if (a.form == argument_form::cells) {
            // The numbers and date-times of the cells, the rest skipped.
            count_fold f;
            fold_numbers(a.value, a.form, c, aggregate_reading::counted, fold_of(f));
            n += f.n;
            continue;
        }
        for_each_argument_element(a.value, a.form, c, [&n, &a](expression const& e) {
            if (counts_as_number(e, a.form)) ++n;
            return true;
        });
    }
    return n;
}

double counta::compute(context& c) const {
    double n = 0;
    for (expression_ptr const& argument : args()) {
        evaluated_argument const a = guarded_evaluated_argument(*argument, c);
        if (a.form == argument_form::direct && is<missing>(a.value)) continue;
        if (is<static_range2>(a.value)) {
            n += count_cells(as<static_range2>(a.value), c, is_not_blank).passing;
            continue;
        }
        for_each_argument_element(a.value, a.form, c, [&n](expression const& e) {
            if (!is<blank>(e)) ++n;
            return true;
        });
    }
    return n;
}

double countblank::compute(context& c, expression const& range) const {
    // The positions without a value, and the cells that show the empty text.
    static_range2 const& r = cell_range(range);
    cell_counts const n = count_cells(r, c, shows_nothing);
    return static_cast<double>(r.size()) - n.cells + n.passing;
}

double countif::compute(context& c, expression const& range, expression const& criteria) const {
    return matching_cells(cell_range(range), criterion(criteria_value(criteria, c)), c);
}

} // namespace Orvex::Spreadsheet::Expression::Statistical
