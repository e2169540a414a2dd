// NETWORKDAYS and WORKDAY: Monday to Friday are working days, less a list of
// holidays. Both count whole weeks arithmetically and take the holidays from a
// sorted list of distinct dates.
#include "calendar.hpp"

#include <algorithm>
#include <vector>

namespace Orvex::Spreadsheet::Expression::DateTime {

namespace {

// Days counted from Monday 1899-12-25.
long long from_monday(long long days) {
    return days + 6;
}

bool is_working_day(long long days) {
    return floor_mod(from_monday(days), 7) < 5;
}

// The number of working days before a day; on a working day, its ordinal.
long long working_days_before(long long days) {
    long long const x = from_monday(days);
    return 5 * floor_div(x, 7) + std::min<long long>(floor_mod(x, 7), 5);
}

// The working day of an ordinal.
long long working_day(long long ordinal) {
    return 7 * floor_div(ordinal, 5) + floor_mod(ordinal, 5) - 6;
}

// The distinct holidays that fall on working days, in order. The argument's
// elements are read as dates: an array's, a range's existing cells (an absent
// cell would read as 1899-12-31, a Sunday), a union's areas in turn. An error
// among them is the result, before any failed conversion.
std::vector<long long> holiday_list(expression const& holidays, context& c) {
    std::vector<long long> out;
    if (is<missing>(holidays)) return out;
    try {
        for_each_element(holidays, c, [&](expression const& e) {
            if (is<error>(e)) throw error_result(static_cast<error const&>(e).get_error_type());
            long long const d = calendar_day::of(e).days();
            if (is_working_day(d)) out.push_back(d);
            return true;
        });
    } catch (std::bad_cast const&) {
        throw error_result(first_error_in(holidays, c));
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Working days from s to e (s on or before e), both counted, less the holidays.
long long working_days(long long s, long long e, std::vector<long long> const& holidays) {
    long long const between = std::upper_bound(holidays.begin(), holidays.end(), e) -
                              std::lower_bound(holidays.begin(), holidays.end(), s);
    return working_days_before(e + 1) - working_days_before(s) - between;
}

} // namespace

double networkdays::compute(context& c, expression const& start_date, expression const& end_date,
                            expression const& holidays) const {
    long long const s = calendar_day::of(start_date).days();
    long long const e = calendar_day::of(end_date).days();
    std::vector<long long> const list = holiday_list(holidays, c);
    if (e < s) return -static_cast<double>(working_days(e, s, list));
    return static_cast<double>(working_days(s, e, list));
}

double workday::compute(context& c, expression const& start_date, expression const& days,
                        expression const& holidays) const {
    long long const s = calendar_day::of(start_date).days();
    long long const k = whole_number(xpr<number>(days).c_double());
    std::vector<long long> const list = holiday_list(holidays, c);
    if (k == 0) return result_serial(s);
    long long ordinal = 0;
    if (k > 0) {
        // The k-th working day after s; each holiday from s on that it reaches
        // moves it one working day on.
        ordinal = working_days_before(s + 1) + k - 1;
        for (auto h = std::upper_bound(list.begin(), list.end(), s);
             h != list.end() && working_days_before(*h) <= ordinal; ++h)
            ++ordinal;
    } else {
        ordinal = working_days_before(s) + k;
        for (auto h = std::lower_bound(list.begin(), list.end(), s);
             h != list.begin() && working_days_before(*(h - 1)) >= ordinal; --h)
            --ordinal;
    }
    return result_serial(working_day(ordinal));
}

} // namespace Orvex::Spreadsheet::Expression::DateTime
