// CELL and INFO: what a referenced cell is and where the calculation runs.
#include <orvex/conventions/text_match.hpp>
#include <orvex/functions/information.hpp>

#include <memory>

namespace Orvex::Spreadsheet::Expression::Information {

namespace {

// An argument taken as a reference: a cell reference as written, anything else
// evaluated once (a name gives what it stands for, a range itself). Its
// failures leave the function as they came.
expression const& reference_argument(expression const& argument, context& c) {
    if (is<single_reference2>(argument)) return argument;
    try {
        return argument(c);
    } catch (...) {
        throw argument_failure{std::current_exception()};
    }
}

// A cell's A1 text, its worksheet led by "!" or not, made absolute: "$B$3".
std::string absolute_address(std::string text) {
    std::size_t const bang = text.rfind('!');
    std::size_t const column = bang == std::string::npos ? 0 : bang + 1;
    std::size_t row = column;
    while (row < text.size() && !(text[row] >= '0' && text[row] <= '9'))
        ++row;
    text.insert(row, 1, '$');
    text.insert(column, 1, '$');
    return text;
}

} // namespace

bool isref::compute(context& c) const {
    expression const& target = reference_argument(*arguments_.at(0), c);
    return is<single_reference2>(target) || is<static_range2>(target) || is<ranges>(target);
}

result_slot cell::compute(context& c) const {
    expression const* const type_text = first_element(guarded_argument_value(*arguments_.at(0), c));
    if (!type_text) throw error_result(error::error_value);
    expression const& target = reference_argument(*arguments_.at(1), c);
    std::string key;
    try {
        key = fold_case(xpr<string>(*type_text).text());
        if (!is<single_reference2>(target) && !is<static_range2>(target)) throw_bad_cast();
    } catch (std::bad_cast const&) {
        expression const* const values[] = {type_text, &target};
        throw error_result(first_error_of(values, 2));
    }
    result_slot result;
    // A range stands for its top-left cell.
    std::unique_ptr<single_reference2> corner;
    if (is<static_range2>(target)) {
        static_range2 const& range = as<static_range2>(target);
        if (!range.grid()) {
            result.set_error(error::error_reference);
            return result;
        }
        corner.reset(new single_reference2(*range.grid(), range.area().column1, range.area().row1));
    }
    single_reference2 const& reference = corner ? *corner : as<single_reference2>(target);
    if (key == "contents") {
        result.set_copy(reference(c));
    } else if (key == "type") {
        // b blank, l label (a text), v any other value.
        expression const& value = reference(c);
        result.set(new string(is<blank>(value) ? "b" : is<string>(value) ? "l" : "v"));
    } else if (key != "address" && key != "col" && key != "row") {
        result.set_error(error::error_value);
    } else if (!reference.valid()) {
        result.set_error(error::error_reference);
    } else if (key == "address") {
        result.set(new string(absolute_address(reference.std_string(c))));
    } else {
        result.set_number(
            1.0 + (key == "col" ? reference.get_column_index() : reference.get_row_index()));
    }
    return result;
}

std::string info::compute(context& c, expression const& type_text) const {
    std::string const key = fold_case(xpr<string>(type_text).text());
    if (key == "origin") return "$A:$A$1";
    if (key == "recalc") return "Automatic";
    if (key == "release") return "11.0";
    if (key == "directory") {
        // The host's provider may fail in any way; its failure is #N/A.
        directory_provider const& provider = c.get_directory_provider();
        if (!provider) throw error_result(error::error_na);
        try {
            return provider();
        } catch (...) {
            throw error_result(error::error_na);
        }
    }
    if (key == "ovk") return "4.2";
    if (key == "author") return "Orvex Spreadsheet";
    if (key == "system") return "pcdos";
    throw error_result(error::error_value);
}

} // namespace Orvex::Spreadsheet::Expression::Information
