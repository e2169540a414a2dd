/*
 * Reads spreadsheet criteria such as ">=10", "<>" or "a*" and applies them to cell values, one at
 * a time or to many values gathered in advance. Parsing reduces a criterion to a relation, an
 * operand kind and an operand, and the test then goes by that kind. For repeated questions over
 * the same cells, the values are filed into groups that match the equality rules of the one-by-one
 * test, so counts come from tallies and sums visit one group's cells. Both routes must give the
 * same answers, so a change to the comparison rules in one has to be made in the other. Ask
 * whether the groups can answer a criterion before asking them for its count or sum.
 */
#include <orvex/conventions/criteria.hpp>
#include <orvex/conventions/text_match.hpp>
#include <orvex/expression/collectors.hpp>
#include <orvex/expression/xpr.hpp>

namespace Orvex::Spreadsheet::Expression {

namespace {

// Strips spaces only, so tabs and other blanks stay. The early return for a text of spaces alone
// keeps npos out of the length arithmetic.
std::string_view trimmed(std::string_view text) {
    std::size_t const first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Needs nothing but <, so it also orders truth values, FALSE before TRUE.
template <class T>
int order_of(T a, T b) {
    return a < b ? -1 : b < a ? 1 : 0;
}

} // namespace

// An array or a range stands for its top-left value. An empty array or a place without a cell
// gives a blank, which criterion then reads as the number 0.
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

// The number and date-time branches leave kind_ and relation_ alone, relying on a fresh criterion
// being an equality with a number.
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
        // A text value is parsed for an operator too: a value holding the text ">5" becomes an
        // ordering, not a search for those two characters.
        read_text(as<string>(value).text());
    }
    // Anything else (blank, missing) stays the number 0.
}

criterion::criterion(std::string_view text) {
    read_text(text);
}

// Splits off the operator, then tries the operand as a number, a truth value and a text, in that
// order. ">=10" becomes greater_equal with the number 10, and "=abc" an equality with the text
// abc. Without an operator the relation stays equality.
void criterion::read_text(std::string_view text) {
    std::string_view operand = text;
    bool has_operator = true;
    // The two-character operators are tested first; otherwise "<=5" would be read as less than the
    // text "=5".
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
    // With no operand, "" takes blanks and empty texts, "=" blanks alone and "<>" whatever is not
    // blank. The orderings compare with an empty text_, so ">" alone takes the texts that are not
    // empty.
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
    // Trimming serves the truth test only: " TRUE " is a truth value, while a text operand keeps
    // its spaces in text_ and they count in the comparison.
    std::string_view const word = trimmed(operand);
    if (read_truth(word, truth_)) {
        kind_ = kind::truth;
        return;
    }
    kind_ = kind::text;
    text_ = std::string(operand);
    // Wildcards work under = and <> only; "<a*" orders against the literal text a*. A lone ~ also
    // selects the pattern, so that the escape in "~*" is resolved. The pattern is built once here
    // for use on many values.
    wildcards_ =
        (relation_ == relation::equal || relation_ == relation::unequal) && has_wildcards(text_);
    if (wildcards_) pattern_ = wildcard_pattern(text_);
}

// `order` is the sign of the value against the operand, negative when the value comes first.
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

// Compares without regard to relation_; the caller turns the result round for <>.
// criteria_groups::key_of has to match these rules.
bool criterion::equals(expression const& value) const {
    switch (kind_) {
    case kind::number:
        // A number, the commonest cell value, first.
        if (is<number>(value)) return as<number>(value).c_double() == number_;
        if (is<datetime>(value)) return as<datetime>(value).c_double() == number_;
        // A text that reads as the number counts as equal, so "=10" takes both 10 and the text
        // "10". The orderings do not extend this to texts.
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
            // For <> this inverts equals, so values of another kind pass: a blank under "<>5"
            // gives false == false, which is true.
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

// Groups are keyed by whole texts, so a pattern has no single group. Where this is false, count
// must not be used, as it would look the pattern up as a plain text.
bool criteria_groups::counts(criterion const& c) {
    return !(c.kind_ == criterion::kind::text && c.wildcards_);
}

// A sum reads exactly one group, which rules out orderings and <>. The blank kinds are out as
// well, since add files blanks in no group.
bool criteria_groups::sums(criterion const& c) {
    switch (c.kind_) {
    case criterion::kind::number:
    case criterion::kind::truth:
    case criterion::kind::error_code:
    case criterion::kind::text:
        return counts(c) && c.relation_ == criterion::relation::equal;
    default:
        return false;
    }
}

// Texts differing only in case become one key, as they are equal to criterion::equals.
bool criteria_groups::folded_less::operator()(std::string const& a, std::string const& b) const {
    return compare_folded(a, b) < 0;
}

// The kind is mixed in because TRUE and the number 1 both carry the value 1.0.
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
        // A text that is no number gets no key here; add has already filed it under its text.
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

// Must build the same key as the overload for values, down to turning -0 into 0. Text and blank
// criteria would fall into the number case, so callers handle them beforehand.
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

// A text that reads as a number joins two groups: "10" goes under its text and under the number
// 10, where "=10" finds it. Cells stay in the order they were added, which is the order sum
// follows.
void criteria_groups::add(unsigned column, unsigned row, expression const& value) {
    ++values_;
    if (is<blank>(value)) {
        ++blanks_;
        return;
    }
    // Takes an index, not a reference, because adding a group can move the others.
    auto const join = [&](std::size_t index) {
        group& g = groups_[index];
        ++g.count;
        g.cells.push_back(position{column, row});
    };
    // Only real numbers and date-times are kept for the orderings; numeric texts are left out, as
    // criterion's orderings refuse them.
    if (is<number>(value) || is<datetime>(value)) {
        double const x =
            is<number>(value) ? as<number>(value).c_double() : as<datetime>(value).c_double();
        if (x == x) unordered_.push_back(x);
    } else if (is<string>(value)) {
        ordered_counts<std::string, folded_less>::id const i = texts_.add(as<string>(value).text());
        // text_groups_ is indexed by text id, so an id equal to its size marks a text met for the
        // first time. This relies on ids being handed out in sequence from 0.
        if (i == text_groups_.size()) {
            text_bytes_ += texts_.key(i).capacity();
            text_groups_.push_back(groups_.size());
            groups_.emplace_back();
        }
        join(text_groups_[i]);
    }
    key k{};
    if (!key_of(value, k)) return;
    // The next free index is offered with the key, and a group is appended only if the key was
    // new, which keeps the indexes in step with groups_.
    auto const found = by_key_.emplace(k, groups_.size());
    if (found.second) groups_.emplace_back();
    join(found.first->second);
}

// Ordering is put off until an ordering criterion asks. ordered_count_ marks how far it got: after
// 100 numbers and then 5 more, the next call adds just the 5.
ordered_counts<double> const& criteria_groups::numbers() const {
    for (; ordered_count_ < unordered_.size(); ++ordered_count_)
        ordered_.add(unordered_[ordered_count_]);
    return ordered_;
}

// `index` is set only when a group is found. The pointer leads into groups_ and holds until add
// next grows it.
criteria_groups::group const* criteria_groups::find(criterion const& c, std::size_t& index) const {
    if (c.kind_ == criterion::kind::text) {
        ordered_counts<std::string, folded_less>::id i = 0;
        if (!texts_.find(c.text_, i)) return nullptr;
        index = text_groups_[i];
    } else {
        auto const found = by_key_.find(key_of(c));
        if (found == by_key_.end()) return nullptr;
        index = found->second;
    }
    return &groups_[index];
}

double criteria_groups::count(criterion const& c) const {
    typedef criterion::relation relation;
    switch (c.kind_) {
    case criterion::kind::empty:
        return blanks_;
    case criterion::kind::not_empty:
        return values_ - blanks_;
    case criterion::kind::empty_or_no_text:
        return blanks_ + static_cast<double>(texts_.equal(std::string()));
    default:
        break;
    }
    // <> is all values less the equal ones, blanks included. For 5, the text "5", a blank and "a",
    // "=5" counts 2 and "<>5" counts 4 - 2 = 2.
    if (c.relation_ == relation::equal || c.relation_ == relation::unequal) {
        std::size_t index = 0;
        group const* const g = find(c, index);
        double const equal = g ? g->count : 0;
        return c.relation_ == relation::equal ? equal : values_ - equal;
    }
    // An ordering counts values of the operand's own kind.
    double all = 0, less = 0, same = 0;
    // Each case finds how many values share the operand's kind, lie below it and equal it; the
    // rest are greater. For 1, 3, 3, 7 against 3 that is 4, 1 and 2, leaving 1 greater, so ">=3"
    // counts 3.
    switch (c.kind_) {
    case criterion::kind::number: {
        ordered_counts<double> const& o = numbers();
        all = static_cast<double>(o.size());
        less = static_cast<double>(o.below(c.number_));
        same = static_cast<double>(o.equal(c.number_));
        break;
    }
    case criterion::kind::text:
        all = static_cast<double>(texts_.size());
        less = static_cast<double>(texts_.below(c.text_));
        same = static_cast<double>(texts_.equal(c.text_));
        break;
    case criterion::kind::truth: {
        auto const truths = [this](bool t) {
            auto const found = by_key_.find(key{criterion::kind::truth, t ? 1.0 : 0.0});
            return found == by_key_.end() ? 0.0 : groups_[found->second].count;
        };
        double const falses = truths(false), trues = truths(true);
        all = falses + trues;
        // Nothing lies below FALSE, and below TRUE lie all the FALSE values.
        less = c.truth_ ? falses : 0;
        same = c.truth_ ? trues : falses;
        break;
    }
    default:
        return 0;
    }
    double const greater = all - less - same;
    switch (c.relation_) {
    case relation::less:
        return less;
    case relation::less_equal:
        return less + same;
    case relation::greater:
        return greater;
    default:
        return greater + same;
    }
}

// Adds the cells that lie beside the group's cells, keeping a running total for each group so that
// a later call reads only cells added since. The totals do not record `at`, so calls on one object
// must pass the same one.
double criteria_groups::sum(criterion const& c, beside const& at, context& context) {
    std::size_t index = 0;
    group const* const g = find(c, index);
    if (!g) return 0;
    if (sums_.size() < groups_.size()) sums_.resize(groups_.size());
    partial& p = sums_[index];
    // The cells beside not read yet, in order, as SUMIF adds them.
    for (; p.read < g->cells.size() && p.error < 0; ++p.read) {
        position const& cell = g->cells[p.read];
        // Shifts the cell by its distance from the origin: with origin column 0 and `at` column 2,
        // a cell in column 0 leads to column 2. Unsigned wrap-around cancels out for a cell left
        // of the origin; a place before column 0 ends up huge and fails the bounds test.
        unsigned const column = at.column + (cell.column - at.origin_column);
        unsigned const row = at.row + (cell.row - at.origin_row);
        if (column >= max_columns || row >= max_rows) continue;
        address2* const target = at.grid.find_cell(column, row);
        if (!target) continue;
        // Evaluating a cell can run other code while g and p point into vectors, so nothing may
        // add to these groups or grow sums_ meanwhile. If it throws, p.read has not moved and the
        // next call reads this cell again.
        expression const& v = target->get_value(context);
        double x = 0;
        if (is<error>(v))
            p.error = as<error>(v).get_error_type();
        else if (aggregate_element(v, aggregate_reading::numbers, x))
            p.total += x;
    }
    // The first error ends the reading for good: p.error stays set, and later calls for this group
    // throw it again without reading further.
    if (p.error >= 0) throw error_result(static_cast<error::errors>(p.error));
    return p.total;
}

// An estimate: each hash map entry is counted as its key and three pointers' worth of overhead.
std::size_t criteria_groups::held_bytes() const {
    std::size_t n = sizeof *this + groups_.capacity() * sizeof(group) +
                    by_key_.size() * (sizeof(key) + 3 * sizeof(void*)) +
                    unordered_.capacity() * sizeof(double) + ordered_.held_bytes() +
                    texts_.held_bytes() + text_groups_.capacity() * sizeof(std::size_t) +
                    sums_.capacity() * sizeof(partial) + text_bytes_;
    for (group const& g : groups_)
        n += g.cells.capacity() * sizeof(position);
    return n;
}

// Files the value under the cell's own position, which sum later shifts to the cell beside it.
bool criteria_read::take(address2& cell, expression const& value, context&) {
    groups_.add(cell.get_column_index(), cell.get_row_index(), value);
    return true;
}

// busy is true exactly while the sum may be evaluating other cells. An error among them leaves as
// an exception in the ordinary course, so the flag must be cleared on that path too.
double criteria_read::sum(criterion const& c, criteria_groups::beside const& at, context& context) {
    busy = true;
    try {
        double const total = groups_.sum(c, at, context);
        busy = false;
        return total;
    } catch (...) {
        busy = false;
        throw;
    }
}

} // namespace Orvex::Spreadsheet::Expression
