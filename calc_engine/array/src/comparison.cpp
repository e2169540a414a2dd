/*
 * Computes the six comparison operators on two operand values. Each compute hands on_values a
 * callable fixed to its relation; that callable runs compare, which settles number pairs at once
 * and otherwise unwraps arrays, passes errors on and turns ranges into an error before
 * compare_values picks a rule by kind. Every path that yields a truth value ends in holds, so the
 * relation is interpreted in one place.
 */
#include <orvex/array/operators.hpp>

#include <orvex/conventions/text_match.hpp>
#include <orvex/expression/array.hpp>
#include <orvex/expression/reference.hpp>

namespace Orvex::Spreadsheet::Expression::Operators {

namespace {

enum class relation { equal, not_equal, less, less_equal, greater, greater_equal };

template <class T>
bool holds(relation op, T const& x, T const& y) {
    switch (op) {
    case relation::equal:
        return x == y;
    case relation::not_equal:
        // Built from == alone, so this stays the exact opposite of equal, for NaN too.
        return !(x == y);
    case relation::less:
        return x < y;
    case relation::less_equal:
        return x <= y;
    case relation::greater:
        return x > y;
    case relation::greater_equal:
        return x >= y;
    }
    return false;
}

bool ordering(relation op) {
    return op != relation::equal && op != relation::not_equal;
}

// Texts compare with the case of ASCII letters folded, then byte by byte, unsigned.
bool texts(relation op, std::string const& x, std::string const& y) {
    // Equality needs only a yes or no, so the folded match is itself compared with true: for "ABC"
    // and "abc", equal gives true and not_equal gives false.
    if (!ordering(op)) return holds(op, equal_folded(x, y), true);
    return holds(op, compare_folded(x, y), 0);
}

// The kinds by which values order. Anything else on the left counts as blank; on
// the right it ranks above numbers and below texts (`other`).
enum class kind { numeric = 0, other = 1, text = 2, boolean = 3, blank = 4 };

kind kind_of(expression const& e) {
    if (is<number>(e) || is<datetime>(e)) return kind::numeric;
    if (is<string>(e)) return kind::text;
    if (is<booleanx>(e)) return kind::boolean;
    if (is<blank>(e)) return kind::blank;
    return kind::other;
}

double numeric(expression const& e) {
    return is<number>(e) ? as<number>(e).c_double() : as<datetime>(e).c_double();
}
std::string const& text(expression const& e) {
    return as<string>(e).text();
}
bool truth(expression const& e) {
    return as<booleanx>(e).c_bool();
}

// A blank takes the zero value of the other side's kind: 0, empty text or false. So a blank equals
// 0 and is less than 5.
bool compare_values(relation op, expression const& l, expression const& r, context& c) {
    kind a = kind_of(l);
    kind const b = kind_of(r);
    // From here on a is never other, which the default branches below rely on to mean boolean.
    if (a == kind::other) a = kind::blank;
    if (a == kind::blank) {
        switch (b) {
        case kind::numeric:
            return holds(op, 0.0, numeric(r));
        case kind::text:
            return texts(op, std::string(), text(r));
        case kind::boolean:
            return holds(op, false, truth(r));
        case kind::blank:
            return holds(op, 0, 0);
        case kind::other:
            return texts(op, std::string(), r.std_string(c));
        }
    }
    if (b == kind::blank) {
        switch (a) {
        case kind::numeric:
            return holds(op, numeric(l), 0.0);
        case kind::text:
            return texts(op, text(l), std::string());
        default:
            return holds(op, truth(l), false);
        }
    }
    // Different kinds compare by rank alone, whatever the values: TRUE > "z" holds as 3 > 2, and
    // 1000 < "1" as 0 < 2.
    if (a != b) return holds(op, static_cast<int>(a), static_cast<int>(b));
    switch (a) {
    case kind::numeric:
        return holds(op, numeric(l), numeric(r));
    case kind::text:
        return texts(op, text(l), text(r));
    default:
        return holds(op, truth(l), truth(r));
    }
}

// An array constant stands for its first element.
expression const& first_element(expression const& e) {
    // An empty array has no first element and is passed on whole, to be ranked by kind_of as
    // other.
    if (is<array>(e) && !as<array>(e).empty()) return as<array>(e).item_at(0);
    return e;
}

bool is_reference(expression const& e) {
    return is<static_range2>(e) || is<ranges>(e);
}

result_slot compare(relation op, expression const& left, expression const& right, context& c) {
    // Two numbers, the common case, compare at once.
    if (is<number>(left) && is<number>(right))
        return result_slot(holds(op, as<number>(left).c_double(), as<number>(right).c_double()));
    expression const& l = first_element(left);
    expression const& r = first_element(right);
    // Tested after unwrapping, so an error as an array's first element counts too; with errors on
    // both sides the left one is returned.
    if (is<error>(l)) return error_copy(as<error>(l));
    if (is<error>(r)) return error_copy(as<error>(r));
    if (is_reference(l) || is_reference(r)) return error_result(error::error_value);
    return result_slot(compare_values(op, l, r, c));
}

template <relation Op>
auto comparison(context& c) {
    // The callable holds c by reference and must not outlive it.
    return [&c](expression const& l, expression const& r) { return compare(Op, l, r, c); };
}

} // namespace

expression const& equal::compute(context& c) const {
    return on_values(c, comparison<relation::equal>(c));
}

expression const& not_equal::compute(context& c) const {
    return on_values(c, comparison<relation::not_equal>(c));
}

expression const& less::compute(context& c) const {
    return on_values(c, comparison<relation::less>(c));
}

expression const& less_equal::compute(context& c) const {
    return on_values(c, comparison<relation::less_equal>(c));
}

expression const& greater::compute(context& c) const {
    return on_values(c, comparison<relation::greater>(c));
}

expression const& greater_equal::compute(context& c) const {
    return on_values(c, comparison<relation::greater_equal>(c));
}

} // namespace Orvex::Spreadsheet::Expression::Operators
