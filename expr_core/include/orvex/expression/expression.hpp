// The root of every value, reference and formula node.
#pragma once

#include <boost/shared_ptr.hpp>

#include <string>
#include <type_traits>
#include <typeinfo>

namespace Orvex::Spreadsheet::Expression {

class context;
class address2;

// The value model's conversion failure.
class bad_cast : public std::bad_cast {
public:
    char const* what() const noexcept override { return "bad cast"; }
};

[[noreturn]] void throw_bad_cast();

// The class of an expression: each class that code tells apart names its own kind
// (its own_kind) and reports it by overriding tag(), as a token carries its opcode.
// Classes nobody tells apart (functions, formulas) leave it as other. A switch over
// the kind takes a class derived from one of these as its base.
enum class kind : unsigned char {
    other,
    // Values.
    number,
    string,
    booleanx,
    blank,
    missing,
    error,
    datetime,
    array,
    // References.
    single_reference,
    static_range,
    auto_range,
    ranges,
    name,
    // Formula nodes.
    operation, // every operator
    one_value_argument,
    unparsed_formula,
    standard_adapter,
    group_member,
    array_computation,
    array_adapter,
    defined_formula,
    undefined_name,
    unbound_reference,
};

class expression {
public:
    expression() = default;
    expression(expression const&) {}
    expression& operator=(expression const&) { return *this; }
    virtual ~expression();

    // The expression's class, one virtual call. The class gives it rather than a byte in
    // each object: aligned, that byte would grow most values by 8 bytes (a number from 24
    // to 32, a blank from 8 to 16) and a 65,000-row workbook's peak memory by 11%.
    virtual enum kind tag() const { return kind::other; }

    // Evaluates in the context; the result lives in the evaluated object (or,
    // for a single-cell reference, in the referenced cell).
    virtual expression const& operator()(context&) const = 0;
    virtual expression* create() const = 0;
    virtual expression* clone() const = 0;
    virtual std::string type() const = 0;
    // Formula text in A1 notation, seen from the context.
    virtual std::string std_string(context&) const = 0;
    // Formula text as SpreadsheetML writes it (R1C1 notation).
    virtual std::string xml_string(context&) const;
    // The same text, added to the end of out.
    virtual void append_xml_string(std::string& out, context&) const;
};

typedef boost::shared_ptr<expression> expression_ptr;

class value : public expression {
public:
    expression const& operator()(context&) const override { return *this; }
    std::string std_string(context&) const override;
    using expression::xml_string;

    virtual value& operator=(std::string const&) = 0;
    // The value's own text: no quotes, no context.
    virtual std::string std_string() const = 0;
};

// A value that may stand in an array constant: number, string, booleanx, error.
class arrayable {
public:
    virtual ~arrayable();
    virtual arrayable& operator=(std::string const&) = 0;
    virtual expression const& operator()(context&) const = 0;
    virtual arrayable* create() const = 0;
    virtual arrayable* clone() const = 0;
    virtual std::string type() const = 0;
    virtual std::string std_string() const = 0;
    virtual std::string xml_string(context&) const = 0;
    // The element as an expression.
    virtual expression const& as_expression() const = 0;
};

typedef boost::shared_ptr<arrayable> arrayable_ptr;

// Whether an expression is exactly of class T (a derived class does not count):
// every branch of the value model goes by the exact class. The kind tells other
// classes apart; a class derived from T reports T's kind unless it overrides tag(),
// and the type information, compared by address first, tells it from T.
template <class T>
bool is(expression const& e) {
    if constexpr (std::is_final_v<T>)
        return e.tag() == T::own_kind;
    else
        return e.tag() == T::own_kind && (&typeid(e) == &typeid(T) || typeid(e) == typeid(T));
}
template <class T>
T const& as(expression const& e) {
    return static_cast<T const&>(e);
}

// A text in double quotes with inner quotes doubled, as formula text writes it.
std::string quoted(std::string const& text);
// The same, added to out.
void append_quoted(std::string& out, std::string const& text);

} // namespace Orvex::Spreadsheet::Expression
