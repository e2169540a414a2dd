// COUNT, COUNTA, COUNTBLANK and COUNTIF. Empty cells count as the positions
// without a cell do; the counts cost the cells that exist, not the area.
#include <orvex/expression/criteria.hpp>
#include <orvex/functions/statistical.hpp>

namespace Orvex::Spreadsheet::Expression::Statistical {

namespace {

static_range2 const& cell_range(expression const& value) {
    if (!is<static_range2>(value)) throw_bad_cast();
    return as<static_range2>(value);
}

// The cells of the range that hold something: neither nothing nor the empty text.
double occupied_cells(static_range2 const& r, context& c) {
    double n = 0;
    for_each_element(r, c, [&n](expression const& e) {
        if (!is<blank>(e) && !(is<string>(e) && as<string>(e).text().empty())) ++n;
        return true;
    });
    return n;
}

} // namespace

double count::compute(context& c) const {
    double n = 0;
    auto add = [&n](double) { ++n; };
    for (expression_ptr const& argument : args()) {
        expression const& v = guarded_argument_value(*argument, c);
        if (is<array>(v))
            collect_numbers(v, c, is_neither_string_nor_booleanx, add);
        else if (is<static_range2>(v) || is<ranges>(v))
            collect_numbers(v, c, is_neither_string_booleanx_nor_blank, add);
        else if (!is<blank>(v) && !is<missing>(v))
            add(number_argument(v));
    }
    return n;
}

double counta::compute(context& c) const {
    double n = 0;
    for (expression_ptr const& argument : args()) {
        expression const& v = guarded_argument_value(*argument, c);
        if (is<array>(v))
            n += as<array>(v).size();
        else if (is<static_range2>(v) || is<ranges>(v))
            for_each_element(v, c, [&n](expression const& e) {
                if (!is<blank>(e)) ++n;
                return true;
            });
        else if (!is<blank>(v) && !is<missing>(v))
            ++n;
    }
    return n;
}

double countblank::compute(context& c, expression const& range) const {
    static_range2 const& r = cell_range(range);
    return static_cast<double>(r.size()) - occupied_cells(r, c);
}

double countif::compute(context& c, expression const& range, expression const& criteria) const {
    static_range2 const& r = cell_range(range);
    // An empty criteria cell is the number 0.
    std::string const text = is<blank>(criteria) ? "0" : xpr<string>(criteria).text();
    // The empty text counts the empty positions.
    if (text.empty()) return static_cast<double>(r.size()) - occupied_cells(r, c);
    criterion const meets(text);
    double n = 0;
    for_each_element(r, c, [&](expression const& e) {
        if (!is<blank>(e) && meets(e)) ++n;
        return true;
    });
    return n;
}

} // namespace Orvex::Spreadsheet::Expression::Statistical
