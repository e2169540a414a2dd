// The lookup and reference worksheet functions, one class each.
#pragma once

#include <orvex/expression/collectors.hpp>
#include <orvex/expression/function.hpp>

namespace Orvex::Spreadsheet::Expression {

// The library's table, for the formula language and the binary workbook reader.
function_library const& lookup_functions();

namespace Lookup {

// Whether searches of cell ranges keep an index per searched column or row; off, every
// search walks the cells.
computing_switch& search_index();

// The base of the library's classes: each evaluates its own arguments (some of
// them unevaluated references) and maps its failures itself.
template <class Derived, int Form>
class lookup_function : public function<Derived, Form> {
public:
    using function<Derived, Form>::function;
    // The call goes to the derived class's evaluate at compile time; evaluate itself is not
    // virtual. Each class must therefore declare an evaluate that can be called on a const object
    // and gives back an expression reference.
    expression const& operator()(context& c) const override { return this->derived().evaluate(c); }

    // The base's protected members, for the library's helpers.
    using function<Derived, Form>::argument_values;
    // The base depends on the template parameters, so its member template has to be named with
    // both typename and template, and cannot be brought in by a plain using declaration like its
    // neighbours.
    template <std::size_t N>
    using one_cell_ranges = typename function<Derived, Form>::template one_cell_ranges<N>;
    using function<Derived, Form>::store;
    using function<Derived, Form>::fail;
    using formula::set_error;
    using formula::set_expression;
};

// ---- Table searches ----------------------------------------------------------------

class vlookup : public lookup_function<vlookup, 4> {
public:
    using lookup_function::lookup_function;
    // The second argument is the table to search and has to arrive whole, while the value looked
    // for and the column number are single values.
    static constexpr function_traits traits =
        function_traits("VLOOKUP").catching_all().taking(one_value, whole_array, one_value);
    expression const& evaluate(context& c) const;
};

class hlookup : public lookup_function<hlookup, 4> {
public:
    using lookup_function::lookup_function;
    static constexpr function_traits traits =
        function_traits("HLOOKUP").catching_all().taking(one_value, whole_array, one_value);
    expression const& evaluate(context& c) const;
};

class lookup : public lookup_function<lookup, 3> {
public:
    using lookup_function::lookup_function;
    static constexpr function_traits traits =
        function_traits("LOOKUP").catching_all().taking(one_value, whole_array);
    expression const& evaluate(context& c) const;
};

class match : public lookup_function<match, 3> {
public:
    using lookup_function::lookup_function;
    static constexpr function_traits traits =
        function_traits("MATCH").catching_all().taking(one_value, whole_array, one_value);
    expression const& evaluate(context& c) const;
};

// ---- Reference text ------------------------------------------------------------------

class address : public lookup_function<address, 5> {
public:
    using lookup_function::lookup_function;
    static constexpr function_traits traits = function_traits("ADDRESS").catching_all();
    // A missing third argument means 1, both parts absolute, and a missing fourth means A1 style.
    // ADDRESS(2,3) keeps row part 1 and column part 2, counted from zero, and writes $C$2. In R1C1
    // style a relative part is kept as the distance given, so zero and negative numbers are
    // accepted there, within the size of the grid.
    expression const& evaluate(context& c) const;
};

// A defined name is tried before the text is read as a reference, and a sheet's own name only
// after that reading fails. The corners may come in either order: C3:A1 is sorted by minimum and
// maximum into A1:C3. One cell gives a single reference, anything larger a range, so the result
// stays live rather than being a copied value. Text longer than 553 characters (2 * 255 + 3 + 2 *
// 20) gives #REF! before any lookup.
class indirect : public lookup_function<indirect, 2> {
public:
    using lookup_function::lookup_function;
    static constexpr function_traits traits = function_traits("INDIRECT").catching_all();
    expression const& evaluate(context& c) const;
};

// ---- Selecting cells and values ------------------------------------------------------

// Three or four arguments: the fourth, area_num, prints only when written.
class index : public lookup_function<index, list_form> {
public:
    using lookup_function::lookup_function;
    static constexpr function_traits traits =
        function_traits("INDEX").catching_all().taking(whole_array, one_value);
    expression const& evaluate(context& c) const;
};

class offset : public lookup_function<offset, 5> {
public:
    using lookup_function::lookup_function;
    static constexpr function_traits traits =
        function_traits("OFFSET").catching_all().taking(whole);
    expression const& evaluate(context& c) const;
};

class choose : public lookup_function<choose, first_and_list_form> {
public:
    using lookup_function::lookup_function;
    static constexpr function_traits traits =
        function_traits("CHOOSE").catching_all().taking(one_value, passed_on);
    expression const& evaluate(context& c) const;
};

// ---- Reference geometry --------------------------------------------------------------

class areas : public lookup_function<areas, 1> {
public:
    using lookup_function::lookup_function;
    static constexpr function_traits traits = function_traits("AREAS").taking(whole);
    // A cell or a range counts as 1 and a union as the number of its members; anything else gives
    // #VALUE!.
    expression const& evaluate(context& c) const;
};

// Without an argument the answer is the column of the cell being computed. Indexes count from zero
// and the result from one, so C5, at column index 2, gives 3; a range answers with its first
// column.
class column : public lookup_function<column, 1> {
public:
    using lookup_function::lookup_function;
    static constexpr function_traits traits = function_traits("COLUMN").taking(one_column);
    expression const& evaluate(context& c) const;
};

class columns : public lookup_function<columns, 1> {
public:
    using lookup_function::lookup_function;
    static constexpr function_traits traits = function_traits("COLUMNS").taking(whole);
    expression const& evaluate(context& c) const;
};

class row : public lookup_function<row, 1> {
public:
    using lookup_function::lookup_function;
    static constexpr function_traits traits = function_traits("ROW").taking(one_row);
    expression const& evaluate(context& c) const;
};

// Shares its helper with COLUMNS, but the two differ on a union: ROWS gives #REF! where COLUMNS
// gives #VALUE!.
class rows : public lookup_function<rows, 1> {
public:
    using lookup_function::lookup_function;
    static constexpr function_traits traits = function_traits("ROWS").taking(whole);
    expression const& evaluate(context& c) const;
};

// The size is checked before the result is allocated, and one that is too large gives #VALUE!. A
// range 2 wide and 3 high becomes an array 3 wide and 2 high, and the cell at column offset 1, row
// offset 2 lands at (2, 1). Values are cloned into the array, and positions without a cell stay
// blank.
class transpose : public lookup_function<transpose, 1> {
public:
    using lookup_function::lookup_function;
    static constexpr function_traits traits = function_traits("TRANSPOSE").taking(whole_array);
    expression const& evaluate(context& c) const;
};

} // namespace Lookup
} // namespace Orvex::Spreadsheet::Expression
