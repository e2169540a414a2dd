// Criteria of SUMIF, COUNTIF and the database functions: a text such as "3",
// ">2", "<abc" or "abc" becomes one comparator that tests cell values.
#pragma once

#include <orvex/expression/expression.hpp>

#include <memory>
#include <string>

namespace Orvex::Spreadsheet::Expression {

// Tests a value against the operand; the tested value stands on the left.
template <class T, class R = bool>
class comparator {
public:
    comparator() = default;
    explicit comparator(T operand) : operand(std::move(operand)) {}
    virtual ~comparator() = default;
    virtual R operator()(T const& x) const = 0;

    T operand{};
};

template <class T, class R = bool>
class less : public comparator<T, R> {
public:
    using comparator<T, R>::comparator;
    R operator()(T const& x) const override { return x < this->operand; }
};

template <class T, class R = bool>
class greater : public comparator<T, R> {
public:
    using comparator<T, R>::comparator;
    R operator()(T const& x) const override { return x > this->operand; }
};

template <class T, class R = bool>
class equal_to : public comparator<T, R> {
public:
    using comparator<T, R>::comparator;
    R operator()(T const& x) const override { return x == this->operand; }
};

// The comparator of a one-character operator: "<" less, ">" greater, any other
// equal.
template <class T>
std::unique_ptr<comparator<T>> make_comparator(char op, T operand) {
    switch (op) {
    case '<':
        return std::make_unique<less<T>>(std::move(operand));
    case '>':
        return std::make_unique<greater<T>>(std::move(operand));
    default:
        return std::make_unique<equal_to<T>>(std::move(operand));
    }
}

// The text lower-cased by the global locale.
std::string lower_case(std::string text);

// One criterion. A text of only "<>=+-0123456789. " is numeric: its first
// character may be "<", "=" or ">" and the rest must read as one number. Any
// other text compares as lower-cased text, also with a leading "<", "=" or ">".
// There are no two-character operators and no wildcards.
class criterion {
public:
    // A numeric criterion whose number does not read fails with "bad cast".
    explicit criterion(std::string const& text);

    // The empty criterion, which no value meets.
    bool empty() const { return !number_ && !text_; }
    // Whether a value meets it: a numeric criterion tests the value as a number,
    // a textual one its lower-cased text; a value that does not convert fails it.
    bool operator()(expression const& value) const;

private:
    std::unique_ptr<comparator<double>> number_;
    std::unique_ptr<comparator<std::string>> text_;
};

} // namespace Orvex::Spreadsheet::Expression
