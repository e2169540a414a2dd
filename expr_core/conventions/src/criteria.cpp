#include <orvex/conventions/criteria.hpp>
#include <orvex/conventions/text_match.hpp>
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
