#include <orvex/com_server/convert.hpp>

#include <orvex/expression/array.hpp>
#include <orvex/expression/values.hpp>

#include <cmath>
#include <new>
#include <stdexcept>
#include <string>

namespace Orvex::Spreadsheet::COM {

using namespace Expression;

namespace {

// The text as UTF-8. A surrogate without its partner names no character: U+FFFD in its place
// would keep a text the client never gave, so it is refused, as the object model refuses bytes
// that are no UTF-8.
std::string WellFormed(BSTR text, std::uint32_t length) {
    for (std::uint32_t i = 0; i < length; ++i) {
        char16_t const unit = text[i];
        if (unit < 0xD800 || unit > 0xDFFF) continue;
        if (unit <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            ++i;
        else
            throw std::runtime_error("Convert: a text must be well-formed UTF-16");
    }
    return Narrow(text, length);
}

} // namespace

std::string ValueText(BSTR text) {
    return WellFormed(text, SysStringLen(text));
}

std::string PlainText(BSTR text) {
    std::uint32_t const length = SysStringLen(text);
    if (std::char_traits<OLECHAR>::find(text, length, 0))
        throw std::runtime_error("Convert: text contains a NUL character");
    return WellFormed(text, length);
}

namespace {

VARIANT Text(std::string const& text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = Widen(text);
    if (!v.bstrVal) throw std::bad_alloc();
    return v;
}

} // namespace

VARIANT Convert(expression const& e) {
    VARIANT v;
    VariantInit(&v);
    if (is<number>(e)) {
        v.vt = VT_R8;
        v.dblVal = as<number>(e).c_double();
    } else if (is<string>(e)) {
        v = Text(as<string>(e).std_string());
    } else if (is<booleanx>(e)) {
        v.vt = VT_BOOL;
        v.boolVal = as<booleanx>(e).c_bool() ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (is<error>(e)) {
        v = Text(as<error>(e).std_string());
    } else if (is<datetime>(e)) {
        v.vt = VT_DATE;
        v.date = as<datetime>(e).c_double();
    } else if (is<blank>(e) || is<missing>(e)) {
        v.vt = VT_NULL;
    } else if (is<array>(e)) {
        v = Text(as<array>(e).std_string());
    } else {
        throw std::runtime_error("Convert: unsupported expression type");
    }
    return v;
}

namespace {

// A new value from the value library's own pool: the module makes no pooled
// object itself, so every object goes back to the pool it came from.
template <class V>
expression_ptr Pooled(V const& value) {
    return expression_ptr(value.clone());
}

// A number from a floating variant: without a finite value it is #NUM!, as the engine
// stores such a number.
expression_ptr Floating(double x) {
    if (!std::isfinite(x)) return Pooled(error(error::error_num));
    return Pooled(number(x));
}

} // namespace

expression_ptr Convert(VARIANT const& v) {
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
        return blank::shared();
    case VT_I2:
        return Pooled(number(int(v.iVal)));
    case VT_I4:
    case VT_INT:
        return Pooled(number(int(v.lVal)));
    case VT_R4:
        return Floating(double(v.fltVal));
    case VT_R8:
        return Floating(v.dblVal);
    case VT_CY:
        return Pooled(number(static_cast<double>(v.cyVal.int64) / 10000.0));
    case VT_DATE:
        if (!std::isfinite(v.date)) return Pooled(error(error::error_num));
        return Pooled(datetime(v.date));
    case VT_BSTR:
        return Pooled(string(ValueText(v.bstrVal)));
    case VT_BOOL:
        return Pooled(booleanx(v.boolVal != 0));
    case VT_I1:
        return Pooled(number(int(v.cVal)));
    case VT_UI1:
        return Pooled(number(int(v.bVal)));
    case VT_UI2:
        return Pooled(number(int(v.uiVal)));
    case VT_UI4:
    case VT_UINT:
        return Pooled(number(static_cast<double>(v.ulVal)));
    case VT_I8:
        return Pooled(number(static_cast<double>(v.llVal)));
    case VT_UI8:
        return Pooled(number(static_cast<double>(v.ullVal)));
    default:
        throw std::runtime_error("Convert: unsupported variant type");
    }
}

} // namespace Orvex::Spreadsheet::COM
