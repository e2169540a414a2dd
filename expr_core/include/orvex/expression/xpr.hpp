// Conversion of any expression to a value type, by its exact dynamic type.
#pragma once

#include <orvex/expression/array.hpp>
#include <orvex/expression/reference.hpp>
#include <orvex/expression/values.hpp>

namespace Orvex::Spreadsheet::Expression {

// Fails with bad_cast ("bad cast") where no conversion exists; text that is no
// number fails with boost::bad_lexical_cast. An argument written empty converts as
// a blank (0, "", FALSE); one left out at the end of a call does not convert.
template <class T>
T xpr(expression const& e);

template <>
number xpr<number>(expression const& e);
template <>
string xpr<string>(expression const& e);
template <>
booleanx xpr<booleanx>(expression const& e);
template <>
error xpr<error>(expression const& e);
template <>
datetime xpr<datetime>(expression const& e);
template <>
blank xpr<blank>(expression const& e);
// A union from a single reference, a range, a computed range or a union.
template <>
ranges xpr<ranges>(expression const& e);

// The reference types and arrays convert only from themselves.
template <class T>
T xpr(expression const& e) {
    if (!is<T>(e)) throw_bad_cast();
    return static_cast<T const&>(e);
}

} // namespace Orvex::Spreadsheet::Expression
