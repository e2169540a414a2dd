// AND, OR, NOT and IF: truth values from numbers, truth values, the texts
// "true" and "false", and the computed values of arrays and cell ranges.
#include <orvex/conventions/text_match.hpp>
#include <orvex/functions/logical.hpp>

namespace Orvex::Spreadsheet::Expression::Logical {

namespace {

// A value's own error code, else #VALUE!: what a value that does not convert gives.
error_result failure_of(expression const& value) {
    expression const* const values[] = {&value};
    return error_result(first_error_of(values, 1));
}

// The text rule: "true" or "false" in any case, whole; any other text ends the
// evaluation with #VALUE!.
bool text_truth(string const& text) {
    bool truth = false;
    if (!read_truth(text.text(), truth)) throw error_result(error::error_value);
    return truth;
}

// A scalar's truth value; an error or a value that does not convert ends the
// evaluation with its own error value or #VALUE!.
bool truth(expression const& value) {
    try {
        return xpr<booleanx>(value).c_bool();
    } catch (std::bad_cast const&) {
        throw failure_of(value);
    }
}

// What IF and NOT decide on: an array's first element, a cell range's top-left
// cell's computed value (blank when the cell does not exist), any other value itself.
expression const& condition(expression const& value, context& c) {
    if (is<array>(value)) {
        expression const* const first = first_element(value);
        if (!first) throw error_result(error::error_value);
        return *first;
    }
    if (is<static_range2>(value)) {
        address2* const cell = as<static_range2>(value).cell_at(0, 0);
        return cell ? cell->get_value(c) : blank::instance();
    }
    return value;
}

// The truth values that AND and OR fold.
struct truth_values {
    bool any_true = false;
    bool any_false = false;

    void add(bool b) { (b ? any_true : any_false) = true; }
};

// Whether a cell's value is a truth value, true or false, as AND and OR count it.
template <bool wanted>
bool counts_as(expression const& e) {
    return !is<blank>(e) && !is<string>(e) && !is<error>(e) && truth(e) == wanted;
}

// Reads nothing but the first error value.
struct first_error {
    static constexpr char const* name = "first error";
    double none = 0;
    void add(double) {}
};

// The truth values of a long range by kept reads: filled down, each member reads its new
// rows. The first error value ends the evaluation. False where a plain walk reads it.
bool gather_kept(static_range2 const& r, context& c, truth_values& found) {
    if (!keeps_reads(r)) return false;
    first_error errors;
    fold_numbers(r, argument_form::cells, c, aggregate_reading::numbers, fold_of(errors));
    if (count_cells(r, c, counts_as<true>).passing != 0) found.any_true = true;
    if (count_cells(r, c, counts_as<false>).passing != 0) found.any_false = true;
    return true;
}

// Gathers the truth values of every argument in order. In cells (a range, a
// union, a single-cell reference) and arrays, numbers and truth values count,
// texts and empty cells are skipped, and the first error value ends the
// evaluation; a direct value converts, a text by the text rule, an argument
// written empty as FALSE; a blank gives none. No truth value at all is #VALUE!.
truth_values gather(formula::arguments const& arguments, context& c) {
    truth_values found;
    for (expression_ptr const& argument : arguments) {
        evaluated_argument const a = guarded_evaluated_argument(*argument, c);
        if (is<static_range2>(a.value) && gather_kept(as<static_range2>(a.value), c, found))
            continue;
        if (a.form != argument_form::direct) {
            for_each_element(a.value, c, [&found](expression const& e) {
                if (is<error>(e)) throw error_result(as<error>(e).get_error_type());
                if (!is<blank>(e) && !is<string>(e)) found.add(truth(e));
                return true;
            });
        } else if (is<string>(a.value)) {
            found.add(text_truth(as<string>(a.value)));
        } else if (!is<blank>(a.value) && (!is<missing>(a.value) || written_empty(a.value))) {
            found.add(truth(a.value));
        }
    }
    if (!found.any_true && !found.any_false) throw error_result(error::error_value);
    return found;
}

} // namespace

bool andx::compute(context& c) const {
    return !gather(arguments_, c).any_false;
}

bool orx::compute(context& c) const {
    return gather(arguments_, c).any_true;
}

bool notx::compute(context& c, expression const& logical) const {
    // A text is TRUE or FALSE in any case, as IF reads it.
    expression const& value = condition(logical, c);
    return !(is<string>(value) ? text_truth(as<string>(value)) : truth(value));
}

result_slot ifx::compute(context& c) const {
    expression const& value = condition(guarded_argument_value(*arguments_.at(0), c), c);
    bool const chosen = is<string>(value) ? text_truth(as<string>(value)) : truth(value);
    result_slot result;
    // A branch written empty ("IF(A1,,2)") is 0; the third left out is FALSE.
    // The value chosen, a reference as it stands.
    if (chosen) {
        expression const& then = guarded_handed_on(*arguments_.at(1), c);
        if (written_empty(then))
            result.set_number(0);
        else
            result.set_copy(then);
        return result;
    }
    expression const& otherwise = guarded_handed_on(*arguments_.at(2), c);
    if (written_empty(otherwise))
        result.set_number(0);
    else if (is<missing>(otherwise))
        result.set_boolean(false);
    else if (is<blank>(otherwise))
        result.set_number(0);
    else
        result.set_copy(otherwise);
    return result;
}

} // namespace Orvex::Spreadsheet::Expression::Logical
