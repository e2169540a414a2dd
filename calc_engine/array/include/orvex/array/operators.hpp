// The 18 operators of formula text: arithmetic, comparison, concatenation and the
// three reference operators (range, union, intersection).
#pragma once

#include <orvex/expression/formula.hpp>
#include <orvex/expression/function_library.hpp>
#include <orvex/expression/xpr.hpp>
#include <orvex/language/precedence.hpp>
#include <orvex/runtime/mem_manager.hpp>

#include <cmath>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Orvex::Spreadsheet::Expression::Operators {

// Where the symbol stands: between two operands, before or after the only one.
enum class notation { infix, prefix, postfix };

// What every operator shares that does not depend on the operator: how operands
// are taken, which error a failed conversion yields, and the text forms. A tree
// of operators computes, prints and goes away without recursion, however long
// its chains: only the operands that are no operators (calls, names) nest.
class operator_frame : public formula {
public:
    // Every operator is of one kind; is tells the operators apart.
    static constexpr enum kind own_kind = kind::operation;
    enum kind tag() const override { return own_kind; }

    // Computes the operators below this one first, deepest first, from an explicit
    // stack; each then finds its operator operands' results in place.
    expression const& operator()(context& c) const final;

    // The operator as formula text knows it; none for the union.
    virtual FormulaParser::Op code() const = 0;
    // The operators at the left and right edges of the operator's A1 text that the
    // text leaves open to a neighbouring operator; brackets close the others.
    void spines(FormulaParser::OpSet& left, FormulaParser::OpSet& right) const;

    // Inside an array formula: operands that are ranges or arrays are taken element
    // by element, the result an array of the operator over each.
    void compute_elementwise() { elementwise_ = true; }
    bool elementwise() const { return elementwise_; }

protected:
    operator_frame() = default;
    operator_frame(operator_frame const&);
    ~operator_frame() override;

    // The operator's own computation, its operands' results at hand.
    virtual expression const& compute(context& c) const = 0;

    // The operand evaluated, and what that yielded evaluated once more: a
    // reference becomes its cell's value, a name its target's value, a range the
    // cell of it that the formula cell's row or column crosses (one_value_of).
    expression const& operand_value(std::size_t i, context& c) const;
    // The operand of a reference operator: a cell reference as it stands, anything
    // else evaluated once. A reference whose worksheet is gone stands for #REF!.
    expression const& operand_reference(std::size_t i, context& c) const;

    // The first operand that is exactly an error value, left first, or null.
    static error const* first_error(expression const& a, expression const* b);
    // A copy of the first error value among the operands, else #VALUE!.
    static result_slot conversion_failure(expression const& a, expression const* b);

    // The A1 text (or, with xml, the SpreadsheetML text) of the tree from here, added
    // to out: brackets only where the parser would otherwise group the text differently.
    void text(std::string& out, context& c, bool xml) const;
    virtual char const* symbol() const = 0;
    virtual notation position() const = 0;

private:
    // The operator's computation, element by element where it is one of an array formula.
    expression const& compute_here(context& c) const;
    // The operand's text needs no brackets around it.
    bool bare(std::size_t i) const;
    // Works out the spines of every operator below, deepest first.
    void know_spines() const;
    void work_out_spines() const;
    mutable FormulaParser::OpSet left_spine_ = 0, right_spine_ = 0;
    mutable bool spines_known_ = false;
    // Computed in the walk under way: its result stands.
    mutable bool fresh_ = false;
    bool elementwise_ = false;
};

// A result value, held in place where it fits.
inline result_slot error_result(error::errors code) {
    return result_slot(code);
}
// A number that overflowed or has no value (NaN) is #NUM!, as in the functions.
inline result_slot number_result(double v) {
    if (!std::isfinite(v)) return error_result(error::error_num);
    return result_slot(v);
}
inline result_slot error_copy(error const& e) {
    return error_result(e.get_error_type());
}
inline double to_double(expression const& e) {
    return xpr<number>(e).c_double();
}

// The frame of one operator class: constructors from its operands, its own pool,
// clone, the text forms, and the evaluation of its operands around the
// operator's computation. Derived names its symbol and the message of its
// catch-all handler (null when it has none):
//   static constexpr char const* symbol = "+";
//   static constexpr char const* failure = "add: unexpected error";
template <class Derived, notation Notation>
class operator_base : public operator_frame, public mem_manager<Derived, 1024> {
public:
    static constexpr bool binary = Notation == notation::infix;

    template <bool B = binary, std::enable_if_t<B, int> = 0>
    operator_base(expression_ptr left, expression_ptr right) {
        arguments_.reserve(2);
        arguments_.push_back(std::move(left));
        arguments_.push_back(std::move(right));
    }
    template <bool B = binary, std::enable_if_t<!B, int> = 0>
    explicit operator_base(expression_ptr operand) {
        arguments_.push_back(std::move(operand));
    }

    // Shares the operands and the last result.
    expression* clone() const override { return new Derived(static_cast<Derived const&>(*this)); }
    FormulaParser::Op code() const override {
        // Looked up once per operator class.
        static FormulaParser::Op const op = [] {
            std::string s = Derived::symbol;
            return FormulaParser::OperatorCode(Notation == notation::prefix ? s + "S" : s);
        }();
        return op;
    }
    std::string std_string(context& c) const override {
        std::string out;
        text(out, c, false);
        return out;
    }
    std::string xml_string(context& c) const override {
        std::string out;
        text(out, c, true);
        return out;
    }
    void append_xml_string(std::string& out, context& c) const override { text(out, c, true); }

protected:
    operator_base(operator_base const&) = default;
    char const* symbol() const override { return Derived::symbol; }
    notation position() const override { return Notation; }

    // Evaluates the operands to values, then stores what compute makes of them
    // (compute(left, right) or compute(operand), returning the new result).
    template <class F>
    expression const& on_values(context& c, F compute) const {
        if constexpr (binary) {
            expression const& l = operand_value(0, c);
            expression const& r = operand_value(1, c);
            return guarded([&] { return compute(l, r); }, l, &r);
        } else {
            expression const& v = operand_value(0, c);
            return guarded([&] { return compute(v); }, v, nullptr);
        }
    }

    // As on_values, the operands converted to numbers, left first; compute gets
    // doubles and returns a double or the result itself.
    template <class F>
    expression const& on_numbers(context& c, F compute) const {
        if constexpr (binary) {
            return on_values(c, [&](expression const& l, expression const& r) {
                double const x = to_double(l);
                double const y = to_double(r);
                return as_result(compute(x, y));
            });
        } else {
            return on_values(c,
                             [&](expression const& v) { return as_result(compute(to_double(v))); });
        }
    }

    // Takes the two operands of a reference operator, then stores what compute
    // makes of them.
    template <class F>
    expression const& on_references(context& c, F compute) const {
        expression const& a = operand_reference(0, c);
        expression const& b = operand_reference(1, c);
        return guarded([&] { return compute(a, b); }, a, &b);
    }

private:
    static result_slot as_result(double v) { return number_result(v); }
    static result_slot as_result(result_slot&& e) { return std::move(e); }

    // Runs the computation under the operator's handler, if it has one: a failed
    // conversion yields the operands' first error value or #VALUE!, any other
    // std::exception leaves as the operator's "unexpected error" (any other failure as it
    // came).
    template <class F>
    expression const& guarded(F compute, expression const& a, expression const* b) const {
        if constexpr (Derived::failure == nullptr) {
            return set_expression(compute());
        } else {
            try {
                return set_expression(compute());
            } catch (std::bad_cast const&) {
                return set_expression(conversion_failure(a, b));
            } catch (std::exception const&) {
                throw std::runtime_error(Derived::failure);
            }
        }
    }
};

// ---- arithmetic ---------------------------------------------------------------------

class add : public operator_base<add, notation::infix> {
public:
    static constexpr char const* symbol = "+";
    static constexpr char const* failure = "add: unexpected error";
    using operator_base::operator_base;
    expression const& compute(context&) const override;
};

class subtract : public operator_base<subtract, notation::infix> {
public:
    static constexpr char const* symbol = "-";
    static constexpr char const* failure = "subtract: unexpected error";
    using operator_base::operator_base;
    expression const& compute(context&) const override;
};

class multiply : public operator_base<multiply, notation::infix> {
public:
    static constexpr char const* symbol = "*";
    static constexpr char const* failure = "multiply: unexpected error";
    using operator_base::operator_base;
    expression const& compute(context&) const override;
};

// A divisor of 0 gives #DIV/0!, once both operands are converted.
class divide : public operator_base<divide, notation::infix> {
public:
    static constexpr char const* symbol = "/";
    static constexpr char const* failure = "divide: unexpected error";
    using operator_base::operator_base;
    expression const& compute(context&) const override;
};

// pow(); a result that is not finite is #NUM!.
class power : public operator_base<power, notation::infix> {
public:
    static constexpr char const* symbol = "^";
    static constexpr char const* failure = "power: unexpected error";
    using operator_base::operator_base;
    expression const& compute(context&) const override;
};

class percent : public operator_base<percent, notation::postfix> {
public:
    static constexpr char const* symbol = "%";
    static constexpr char const* failure = "percent: unexpected error";
    using operator_base::operator_base;
    expression const& compute(context&) const override;
};

// A text operand stays text; anything else becomes its number.
class plus : public operator_base<plus, notation::prefix> {
public:
    static constexpr char const* symbol = "+";
    static constexpr char const* failure = "plus: unexpected error";
    using operator_base::operator_base;
    expression const& compute(context&) const override;
};

class minus : public operator_base<minus, notation::prefix> {
public:
    static constexpr char const* symbol = "-";
    static constexpr char const* failure = "minus: unexpected error";
    using operator_base::operator_base;
    expression const& compute(context&) const override;
};

// ---- comparison ---------------------------------------------------------------------
// Values of different kinds order by kind: numbers and date-times, then texts,
// then FALSE, then TRUE; a blank is 0, the empty text or FALSE. Texts compare
// ignoring the case of letters. An error operand gives its error, the left one first.

class equal : public operator_base<equal, notation::infix> {
public:
    static constexpr char const* symbol = "=";
    static constexpr char const* failure = nullptr;
    using operator_base::operator_base;
    expression const& compute(context&) const override;
};

class not_equal : public operator_base<not_equal, notation::infix> {
public:
    static constexpr char const* symbol = "<>";
    static constexpr char const* failure = nullptr;
    using operator_base::operator_base;
    expression const& compute(context&) const override;
};

class less : public operator_base<less, notation::infix> {
public:
    static constexpr char const* symbol = "<";
    static constexpr char const* failure = nullptr;
    using operator_base::operator_base;
    expression const& compute(context&) const override;
};

class less_equal : public operator_base<less_equal, notation::infix> {
public:
    static constexpr char const* symbol = "<=";
    static constexpr char const* failure = nullptr;
    using operator_base::operator_base;
    expression const& compute(context&) const override;
};

class greater : public operator_base<greater, notation::infix> {
public:
    static constexpr char const* symbol = ">";
    static constexpr char const* failure = nullptr;
    using operator_base::operator_base;
    expression const& compute(context&) const override;
};

class greater_equal : public operator_base<greater_equal, notation::infix> {
public:
    static constexpr char const* symbol = ">=";
    static constexpr char const* failure = nullptr;
    using operator_base::operator_base;
    expression const& compute(context&) const override;
};

// ---- text and references ------------------------------------------------------------

// Joins the texts of two values; a range or union contributes its reference text.
class ampersand : public operator_base<ampersand, notation::infix> {
public:
    static constexpr char const* symbol = "&";
    static constexpr char const* failure = nullptr;
    using operator_base::operator_base;
    expression const& compute(context&) const override;
};

// The rectangle between two cells of one worksheet.
class colon : public operator_base<colon, notation::infix> {
public:
    static constexpr char const* symbol = ":";
    static constexpr char const* failure = "colon: unexpected error";
    using operator_base::operator_base;
    expression const& compute(context&) const override;
};

// The union of references, in the order written.
class comma : public operator_base<comma, notation::infix> {
public:
    static constexpr char const* symbol = ",";
    static constexpr char const* failure = nullptr;
    using operator_base::operator_base;
    expression const& compute(context&) const override;
};

// The cells two references have in common: one reference, a union, or #NULL!.
class space : public operator_base<space, notation::infix> {
public:
    static constexpr char const* symbol = " ";
    static constexpr char const* failure = "space: unexpected error";
    using operator_base::operator_base;
    expression const& compute(context&) const override;
};

// The creator of an operator's class over its operands, by the symbol the function
// table lists it under ("+S" and "-S" for the prefix signs); null for none.
function_creator creator_of(std::string_view symbol);

} // namespace Orvex::Spreadsheet::Expression::Operators
