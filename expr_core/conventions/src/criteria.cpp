#include <orvex/conventions/criteria.hpp>
#include <orvex/conventions/text_match.hpp>
#include <orvex/expression/collectors.hpp>
#include <orvex/expression/xpr.hpp>

namespace Orvex::Spreadsheet::Expression {

namespace {

std::string_view trimmed(std::string_view text) {
    std::size_t const first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

template <class T>
int order_of(T a, T b) {
    return a < b ? -1 : b < a ? 1 : 0;
}

} // namespace

expression const& criteria_value(expression const& value, context& c) {
    if (is<array>(value)) {
        array const& a = as<array>(value);
        return a.empty() ? blank::instance() : a.get(0u);
    }
    if (is<static_range2>(value)) {
        address2* const cell = as<static_range2>(value).cell_at(0, 0);
        return cell ? cell->get_value(c) : blank::instance();
    }
    return value;
}

criterion::criterion(expression const& value) {
    if (is<number>(value)) {
        number_ = as<number>(value).c_double();
    } else if (is<datetime>(value)) {
        number_ = as<datetime>(value).c_double();
    } else if (is<booleanx>(value)) {
        kind_ = kind::truth;
        truth_ = as<booleanx>(value).c_bool();
    } else if (is<error>(value)) {
        kind_ = kind::error_code;
        error_ = as<error>(value).get_error_type();
    } else if (is<string>(value)) {
        read_text(as<string>(value).text());
    }
    // Anything else (blank, missing) stays the number 0.
}

criterion::criterion(std::string_view text) {
    read_text(text);
}

void criterion::read_text(std::string_view text) {
    std::string_view operand = text;
    bool has_operator = true;
    if (text.substr(0, 2) == "<=") {
        relation_ = relation::less_equal;
        operand.remove_prefix(2);
    } else if (text.substr(0, 2) == ">=") {
        relation_ = relation::greater_equal;
        operand.remove_prefix(2);
    } else if (text.substr(0, 2) == "<>") {
        relation_ = relation::unequal;
        operand.remove_prefix(2);
    } else if (text.substr(0, 1) == "<") {
        relation_ = relation::less;
        operand.remove_prefix(1);
    } else if (text.substr(0, 1) == ">") {
        relation_ = relation::greater;
        operand.remove_prefix(1);
    } else if (text.substr(0, 1) == "=") {
        operand.remove_prefix(1);
    } else {
        has_operator = false;
    }
    if (operand.empty()) {
        if (!has_operator)
            kind_ = kind::empty_or_no_text;
        else if (relation_ == relation::equal)
            kind_ = kind::empty;
        else if (relation_ == relation::unequal)
            kind_ = kind::not_empty;
        else
            kind_ = kind::text;
        return;
    }
    if (number::read(operand, number_)) {
        kind_ = kind::number;
        return;
    }
    std::string_view const word = trimmed(operand);
    if (read_truth(word, truth_)) {
        kind_ = kind::truth;
        return;
    }
    kind_ = kind::text;
    text_ = std::string(operand);
    wildcards_ =
        (relation_ == relation::equal || relation_ == relation::unequal) && has_wildcards(text_);
    if (wildcards_) pattern_ = wildcard_pattern(text_);
}

bool criterion::holds(int order) const {
    switch (relation_) {
    case relation::equal:
        return order == 0;
    case relation::unequal:
        return order != 0;
    case relation::less:
        return order < 0;
    case relation::less_equal:
        return order <= 0;
    case relation::greater:
        return order > 0;
    case relation::greater_equal:
        return order >= 0;
    }
    return false;
}

bool criterion::equals(expression const& value) const {
    switch (kind_) {
    case kind::number:
        // A number, the commonest cell value, first.
        if (is<number>(value)) return as<number>(value).c_double() == number_;
        if (is<datetime>(value)) return as<datetime>(value).c_double() == number_;
        if (is<string>(value)) {
            double x = 0;
            return number::read(as<string>(value).text(), x) && x == number_;
        }
        return false;
    case kind::truth:
        return is<booleanx>(value) && as<booleanx>(value).c_bool() == truth_;
    case kind::error_code:
        return is<error>(value) && as<error>(value).get_error_type() == error_;
    case kind::text:
        if (!is<string>(value)) return false;
        if (wildcards_) return pattern_.matches(as<string>(value).text());
        return compare_folded(as<string>(value).text(), text_) == 0;
    default:
        return false;
    }
}

bool criterion::operator()(expression const& value) const {
    if (relation_ == relation::equal || relation_ == relation::unequal) {
        switch (kind_) {
        case kind::empty:
            return is<blank>(value);
        case kind::not_empty:
            return !is<blank>(value);
        case kind::empty_or_no_text:
            return is<blank>(value) || (is<string>(value) && as<string>(value).text().empty());
        default:
            return equals(value) == (relation_ == relation::equal);
        }
    }
    // An ordering tests values of the operand's own kind only.
    switch (kind_) {
    case kind::number:
        // A number, the commonest cell value, first.
        if (is<number>(value)) return holds(order_of(as<number>(value).c_double(), number_));
        if (is<datetime>(value)) return holds(order_of(as<datetime>(value).c_double(), number_));
        return false;
    case kind::truth:
        return is<booleanx>(value) && holds(order_of(as<booleanx>(value).c_bool(), truth_));
    case kind::text:
        return is<string>(value) && holds(compare_folded(as<string>(value).text(), text_));
    default:
        return false;
    }
}

} // namespace Orvex::Spreadsheet::Expression

namespace Orvex::Spreadsheet::Expression {

bool criteria_groups::counts(criterion const& c) {
    return (c.relation_ == criterion::relation::equal ||
            c.relation_ == criterion::relation::unequal) &&
           (c.kind_ == criterion::kind::number || c.kind_ == criterion::kind::truth ||
            c.kind_ == criterion::kind::error_code);
}

bool criteria_groups::sums(criterion const& c) {
    return counts(c) && c.relation_ == criterion::relation::equal;
}

std::size_t criteria_groups::key_hash::operator()(key const& k) const {
    return std::hash<double>()(k.value) * 31 + static_cast<std::size_t>(k.kind);
}

// What criterion::equals compares a value by: a number, a date-time and a text that reads
// as a number by that number (0 and -0 alike), a truth value and an error by their own.
bool criteria_groups::key_of(expression const& value, key& k) {
    double x = 0;
    if (is<number>(value))
        x = as<number>(value).c_double();
    else if (is<datetime>(value))
        x = as<datetime>(value).c_double();
    else if (is<string>(value)) {
        if (!number::read(as<string>(value).text(), x)) return false;
    } else if (is<booleanx>(value)) {
        k = key{criterion::kind::truth, as<booleanx>(value).c_bool() ? 1.0 : 0.0};
        return true;
    } else if (is<error>(value)) {
        k = key{criterion::kind::error_code, double(as<error>(value).get_error_type())};
        return true;
    } else {
        return false;
    }
    if (x != x) return false; // equal to nothing
    k = key{criterion::kind::number, x == 0 ? 0.0 : x};
    return true;
}

criteria_groups::key criteria_groups::key_of(criterion const& c) {
    switch (c.kind_) {
    case criterion::kind::truth:
        return key{c.kind_, c.truth_ ? 1.0 : 0.0};
    case criterion::kind::error_code:
        return key{c.kind_, double(c.error_)};
    default:
        return key{criterion::kind::number, c.number_ == 0 ? 0.0 : c.number_};
    }
}

void criteria_groups::add(expression const& value, expression const* beside) {
    ++values_;
    key k{};
    if (!key_of(value, k)) return;
    group& g = groups_[k];
    ++g.count;
    if (!beside || g.error >= 0) return;
    // An error value is kept for the sum rather than ending the read; the rest as SUMIF
    // reads a sum cell.
    expression const& v = *beside;
    double x = 0;
    if (is<error>(v))
        g.error = as<error>(v).get_error_type();
    else if (aggregate_element(v, aggregate_reading::numbers, x))
        g.total += x;
}

double criteria_groups::count(criterion const& c) const {
    auto const found = groups_.find(key_of(c));
    double const equal = found == groups_.end() ? 0 : found->second.count;
    return c.relation_ == criterion::relation::equal ? equal : values_ - equal;
}

double criteria_groups::sum(criterion const& c) const {
    auto const found = groups_.find(key_of(c));
    if (found == groups_.end()) return 0;
    if (found->second.error >= 0)
        throw error_result(static_cast<error::errors>(found->second.error));
    return found->second.total;
}

bool criteria_read::take(address2& cell, expression const& value, context& c) {
    expression const* summand = nullptr;
    if (beside_) {
        unsigned const column = beside_column_ + (cell.get_column_index() - column_);
        unsigned const row = beside_row_ + (cell.get_row_index() - row_);
        if (column < max_columns && row < max_rows)
            if (address2* const other = beside_->find_cell(column, row))
                summand = &other->get_value(c);
    }
    groups_.add(value, summand);
    return true;
}

} // namespace Orvex::Spreadsheet::Expression
