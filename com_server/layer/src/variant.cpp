/*
 * Implements the VARIANT and SAFEARRAY primitives of automation: initialising, clearing, copying,
 * converting and element access. A variant owns its text, object reference or array unless
 * VT_BYREF is set, and the clear and copy functions build on that rule. Conversion first resolves
 * references into an owned copy, reads that into a neutral scalar form and writes the target type
 * from there. Arrays keep their elements in one zero-initialised block and use the variant
 * functions for VARIANT elements, while variants holding arrays use the array functions in turn.
 * Variants must be initialised before they are cleared or used as a copy's destination.
 */
#include <orvex/com/interfaces.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace Orvex::Spreadsheet::COM {

// Overwrites without releasing anything, so it is meant for raw memory or for a variant whose
// content has been moved elsewhere.
void VariantInit(VARIANT* v) {
    std::memset(v, 0, sizeof *v);
    v->vt = VT_EMPTY;
}

// Releases what the variant owns and leaves it Empty, so clearing it twice does no harm. Plain
// scalars need no release and just fall through to the reset.
HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_INVALIDARG;
    // A by-reference variant only borrows its target, so the target is left alone.
    if (!(v->vt & VT_BYREF)) {
        if (v->vt & VT_ARRAY) {
            HRESULT const hr = SafeArrayDestroy(v->parray);
            // A locked array cannot be destroyed. The variant then keeps it, and the caller can
            // clear again after the lock is gone.
            if (FAILED(hr)) return hr;
        } else {
            switch (v->vt) {
            case VT_BSTR:
                SysFreeString(v->bstrVal);
                break;
            case VT_DISPATCH:
            case VT_UNKNOWN:
                if (v->punkVal) v->punkVal->Release();
                break;
            default:
                break;
            }
        }
    }
    VariantInit(v);
    return S_OK;
}

// Makes a copy that owns its content: arrays and texts are duplicated, objects gain a reference. A
// by-reference variant is copied as a reference to the same target.
HRESULT VariantCopy(VARIANT* dest, VARIANT const* source) {
    if (!dest || !source) return E_INVALIDARG;
    if (dest == source) return S_OK;
    VARIANT copy = *source;
    if (!(source->vt & VT_BYREF)) {
        if (source->vt & VT_ARRAY) {
            copy.parray = nullptr;
            if (source->parray) {
                HRESULT const hr = SafeArrayCopy(source->parray, &copy.parray);
                if (FAILED(hr)) return hr;
            }
        } else if (source->vt == VT_BSTR && source->bstrVal) {
            // Passing the length keeps zero characters inside the text, at which a copy by
            // terminator would stop.
            copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
            if (!copy.bstrVal) return E_OUTOFMEMORY;
        } else if ((source->vt == VT_DISPATCH || source->vt == VT_UNKNOWN) && source->punkVal) {
            source->punkVal->AddRef();
        }
    }
    // The old content goes only after the copy is complete. An allocation failure thus leaves dest
    // unchanged, and source may even be an element of an array that dest owns.
    VariantClear(dest);
    *dest = copy;
    return S_OK;
}

namespace {

// The bytes of a scalar of the type in a VARIANT or behind a reference; 0 for a type
// that is no scalar.
std::size_t ScalarSize(VARTYPE vt) {
    switch (vt) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE:
    case VT_CY:
        return 8;
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return sizeof(void*);
    default:
        return 0;
    }
}

} // namespace

// Like VariantCopy, but a by-reference source is followed, so the result holds the value itself.
HRESULT VariantCopyInd(VARIANT* dest, VARIANT const* source) {
    if (!dest || !source) return E_INVALIDARG;
    if (!(source->vt & VT_BYREF)) return VariantCopy(dest, source);
    if (!source->byref) return E_INVALIDARG;
    VARTYPE const vt = source->vt & ~VT_BYREF;
    // The inner variant may itself refer to a scalar or an array, which the recursive call
    // resolves. With a further variant reference refused here, the recursion ends after that one
    // step.
    if (vt == VT_VARIANT) {
        VARIANT const* inner = source->pvarVal;
        if (inner->vt == (VT_BYREF | VT_VARIANT))
            return E_INVALIDARG; // a reference to a reference is not followed
        return VariantCopyInd(dest, inner);
    }
    VARIANT value;
    VariantInit(&value);
    value.vt = vt;
    if (vt & VT_ARRAY) {
        // A reference to an array points at the variable holding the SAFEARRAY pointer, hence the
        // extra indirection.
        value.parray = *static_cast<SAFEARRAY**>(source->byref);
    } else {
        std::size_t const size = ScalarSize(vt);
        if (!size) return DISP_E_BADVARTYPE;
        std::memcpy(&value.llVal, source->byref, size); // the union's members share an address
    }
    // value borrows what the reference points at; the copy makes it owned.
    VARIANT result;
    VariantInit(&result);
    HRESULT const hr = VariantCopy(&result, &value);
    // value must not be cleared, here or below, since it owns nothing: doing so would free the
    // referenced text, object or array.
    if (FAILED(hr)) return hr;
    VariantClear(dest);
    *dest = result;
    return S_OK;
}

namespace {

// The scalar forms a value passes through on its way to another type.
enum class Form { none, null, number, integer, boolean, text, object };

// The neutral value between ReadScalar and the writing of the target type. The form tells which
// field is meaningful; the others keep their defaults.
struct Scalar {
    Form form = Form::none;
    double number = 0;
    std::int64_t integer = 0;
    std::uint64_t unsigned_integer = 0;
    bool is_unsigned = false;
    bool boolean = false;
    std::string text;
    // Borrowed from the variant that was read, which must therefore stay alive while the Scalar is
    // used.
    IUnknown* object = nullptr;
};

// Expects a variant with references already resolved: a type carrying VT_BYREF or VT_ARRAY matches
// no case and gives a type mismatch.
HRESULT ReadScalar(VARIANT const& v, Scalar& s) {
    switch (v.vt) {
    case VT_EMPTY:
        s.form = Form::none;
        return S_OK;
    case VT_NULL:
        s.form = Form::null;
        return S_OK;
    case VT_I1:
        s.form = Form::integer, s.integer = v.cVal;
        return S_OK;
    case VT_UI1:
        s.form = Form::integer, s.integer = v.bVal;
        return S_OK;
    case VT_I2:
        s.form = Form::integer, s.integer = v.iVal;
        return S_OK;
    case VT_UI2:
        s.form = Form::integer, s.integer = v.uiVal;
        return S_OK;
    case VT_I4:
    case VT_INT:
        s.form = Form::integer, s.integer = v.lVal;
        return S_OK;
    case VT_UI4:
    case VT_UINT:
        s.form = Form::integer, s.integer = v.ulVal;
        return S_OK;
    case VT_I8:
        s.form = Form::integer, s.integer = v.llVal;
        return S_OK;
    case VT_UI8:
        s.form = Form::integer, s.unsigned_integer = v.ullVal, s.is_unsigned = true;
        // The exact value stays in unsigned_integer; the signed field is capped so that the cast
        // cannot wrap. For 2^63 it holds 2^63 - 1.
        s.integer = v.ullVal > std::uint64_t(std::numeric_limits<std::int64_t>::max())
                        ? std::numeric_limits<std::int64_t>::max()
                        : static_cast<std::int64_t>(v.ullVal);
        return S_OK;
    case VT_R4:
        s.form = Form::number, s.number = v.fltVal;
        return S_OK;
    case VT_R8:
    case VT_DATE:
        s.form = Form::number, s.number = v.dblVal;
        return S_OK;
    case VT_CY:
        // Currency is an integer count of ten-thousandths, so a stored 12500 reads as 1.25.
        s.form = Form::number, s.number = static_cast<double>(v.cyVal.int64) / 10000.0;
        return S_OK;
    case VT_BOOL:
        s.form = Form::boolean, s.boolean = v.boolVal != 0;
        return S_OK;
    case VT_BSTR:
        s.form = Form::text, s.text = Narrow(v.bstrVal, SysStringLen(v.bstrVal));
        return S_OK;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        s.form = Form::object, s.object = v.punkVal;
        return S_OK;
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// Integers beyond 2^53 may be rounded here, as a double has 53 bits of precision.
double AsDouble(Scalar const& s) {
    switch (s.form) {
    case Form::integer:
        return s.is_unsigned ? static_cast<double>(s.unsigned_integer)
                             : static_cast<double>(s.integer);
    case Form::boolean:
        return s.boolean ? -1 : 0;
    default:
        return s.number;
    }
}

// A number in the text, trimmed of blanks; false when the text is not one.
bool ParseNumber(std::string const& text, double& value) {
    std::size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos) return false;
    std::size_t e = text.find_last_not_of(" \t");
    std::string const t = text.substr(b, e - b + 1);
    // strtod alone would also take forms such as "0x10", "inf" and "nan"; the character check
    // keeps them out.
    if (t.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(t.c_str(), &end);
    // The whole text must be consumed, so "1-2" fails at the minus, and "1e999" fails because it
    // becomes infinite.
    return end == t.c_str() + t.size() && std::isfinite(value);
}

// Ignores the case of ASCII letters only; the final test rejects a text that is merely a prefix of
// the other.
bool EqualsNoCase(std::string const& a, char const* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return i == a.size() && !b[i];
}

// The number a value stands for: numbers, truth values (-1 and 0), empty (0)
// and texts of numbers.
HRESULT NumberOf(Scalar const& s, double& value) {
    switch (s.form) {
    case Form::none:
        value = 0;
        return S_OK;
    case Form::number:
    case Form::integer:
    case Form::boolean:
        value = AsDouble(s);
        return S_OK;
    case Form::text:
        return ParseNumber(s.text, value) ? S_OK : DISP_E_TYPEMISMATCH;
    // Null and objects have no numeric value, unlike Empty, which counts as 0.
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// Rounds half to even, as automation does, and checks the range.
HRESULT ToInteger(double value, double low, double high, std::int64_t& result) {
    if (!std::isfinite(value)) return DISP_E_OVERFLOW;
    // The range is tested after rounding. With the limits of VT_I2, 32767.4 becomes 32767 and
    // fits, while 32767.5 becomes 32768 and overflows. In the default rounding mode 2.5 gives 2
    // and 3.5 gives 4.
    double const r = std::nearbyint(value);
    if (r < low || r > high) return DISP_E_OVERFLOW;
    result = static_cast<std::int64_t>(r);
    return S_OK;
}

// Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as 0.3. From 1e15 on the exponent
// form is used, giving "1E+15".
std::string NumberText(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15G", value);
    return buffer;
}

} // namespace

// Works on an owned copy of the source and writes dest at the very end. A failed conversion leaves
// dest as it was, and dest and source may be the same variant. The flags argument is ignored.
HRESULT VariantChangeType(VARIANT* dest, VARIANT const* source, std::uint16_t, VARTYPE vt) {
    if (!dest || !source) return E_INVALIDARG;
    VARIANT in;
    VariantInit(&in);
    HRESULT hr = VariantCopyInd(&in, source);
    if (FAILED(hr)) return hr;
    VARIANT out;
    VariantInit(&out);
    // No conversion is needed: the content moves to out, and in is reset without a release so that
    // the VariantClear below does not free it. The target VT_VARIANT accepts whatever type the
    // value has.
    if (vt == in.vt || vt == VT_VARIANT) {
        out = in;
        VariantInit(&in);
    } else {
        Scalar s;
        hr = (in.vt & VT_ARRAY) ? DISP_E_TYPEMISMATCH : ReadScalar(in, s);
        double number = 0;
        std::int64_t integer = 0;
        if (SUCCEEDED(hr)) {
            out.vt = vt;
            switch (vt) {
            case VT_EMPTY:
            case VT_NULL:
                hr = DISP_E_TYPEMISMATCH;
                break;
            case VT_I1:
            case VT_UI1:
            case VT_I2:
            case VT_UI2:
            case VT_I4:
            case VT_INT:
            case VT_UI4:
            case VT_UINT:
            case VT_I8: {
                hr = NumberOf(s, number);
                if (FAILED(hr)) break;
                // These limits serve VT_I4 and VT_INT; the branches below replace them for the
                // other types. The upper limit for VT_I8 is the largest double below 2^63, because
                // 2^63 - 1 itself would round up to 2^63 and the cast would overflow.
                double low = -2147483648.0, high = 2147483647.0;
                if (vt == VT_I1)
                    low = -128, high = 127;
                else if (vt == VT_UI1)
                    low = 0, high = 255;
                else if (vt == VT_I2)
                    low = -32768, high = 32767;
                else if (vt == VT_UI2)
                    low = 0, high = 65535;
                else if (vt == VT_UI4 || vt == VT_UINT)
                    low = 0, high = 4294967295.0;
                else if (vt == VT_I8)
                    low = -9223372036854775808.0, high = 9223372036854774784.0;
                // Signed integers bypass the double, which cannot hold them all: 9007199254740993
                // would come out as 9007199254740992.
                if (s.form == Form::integer && !s.is_unsigned && vt == VT_I8) {
                    out.llVal = s.integer;
                    break;
                }
                hr = ToInteger(number, low, high, integer);
                if (SUCCEEDED(hr))
                    out.llVal = integer; // little-endian: the narrow fields read the low bytes
                if (SUCCEEDED(hr) && vt != VT_I8) {
                    // Zeroes the whole union before storing the narrow value. Otherwise -1 as
                    // VT_I2 would leave set bits in the bytes above its own two.
                    std::int64_t const keep = integer;
                    out.llVal = 0;
                    if (vt == VT_I1 || vt == VT_UI1)
                        out.bVal = static_cast<std::uint8_t>(keep);
                    else if (vt == VT_I2 || vt == VT_UI2)
                        out.uiVal = static_cast<std::uint16_t>(keep);
                    else
                        out.ulVal = static_cast<std::uint32_t>(keep);
                }
                break;
            }
            case VT_R4:
                hr = NumberOf(s, number);
                if (SUCCEEDED(hr) && std::fabs(number) > std::numeric_limits<float>::max())
                    hr = DISP_E_OVERFLOW;
                if (SUCCEEDED(hr)) out.fltVal = static_cast<float>(number);
                break;
            case VT_R8:
            case VT_DATE:
                hr = NumberOf(s, number);
                if (SUCCEEDED(hr)) out.dblVal = number;
                break;
            case VT_CY:
                // Scales back to ten-thousandths, so 1.25 is stored as 12500 and further decimals
                // are rounded. The limits lie just inside the signed 64-bit range.
                hr = NumberOf(s, number);
                if (SUCCEEDED(hr))
                    hr = ToInteger(number * 10000.0, -9.2233720368547e18, 9.2233720368547e18,
                                   out.cyVal.int64);
                break;
            case VT_BOOL:
                // The words are tried first because NumberOf would reject them. Other texts must
                // be numbers: "0" is false, "-3" is true, "yes" is a type mismatch.
                if (s.form == Form::text &&
                    (EqualsNoCase(s.text, "true") || EqualsNoCase(s.text, "false"))) {
                    out.boolVal = EqualsNoCase(s.text, "true") ? VARIANT_TRUE : VARIANT_FALSE;
                    break;
                }
                hr = NumberOf(s, number);
                if (SUCCEEDED(hr)) out.boolVal = number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
                break;
            // A text source does not get here, having been moved above. Dates are read as plain
            // numbers, so a VT_DATE of 1.5 becomes "1.5", not a calendar date.
            case VT_BSTR: {
                std::string text;
                if (s.form == Form::none)
                    text.clear();
                else if (s.form == Form::boolean)
                    text = s.boolean ? "True" : "False";
                else if (s.form == Form::integer)
                    text = s.is_unsigned ? std::to_string(s.unsigned_integer)
                                         : std::to_string(s.integer);
                else if (s.form == Form::number)
                    text = NumberText(s.number);
                else
                    hr = DISP_E_TYPEMISMATCH;
                if (SUCCEEDED(hr)) {
                    out.bstrVal = Widen(text);
                    if (!out.bstrVal) hr = E_OUTOFMEMORY;
                }
                break;
            }
            case VT_DISPATCH:
            case VT_UNKNOWN:
                // No scalar converts to an object; only a change between the two interface types
                // is possible.
                if (s.form != Form::object) {
                    hr = DISP_E_TYPEMISMATCH;
                    break;
                }
                out.punkVal = nullptr;
                // A null object converts successfully and stays null.
                if (s.object) {
                    void* p = nullptr;
                    // Asks the object for the requested interface instead of just changing the
                    // tag. The returned pointer has its own reference, so clearing in below does
                    // not invalidate it.
                    hr = s.object->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                                                  &p);
                    if (FAILED(hr))
                        hr = DISP_E_TYPEMISMATCH;
                    else
                        out.punkVal = static_cast<IUnknown*>(p);
                }
                break;
            default:
                hr = DISP_E_BADVARTYPE;
                break;
            }
        }
        // On each failing path out owns nothing yet, so a reset without a release is enough.
        if (FAILED(hr)) VariantInit(&out);
    }
    VariantClear(&in);
    if (FAILED(hr)) return hr;
    // Nothing can fail from here on, and ownership of out passes to dest by plain assignment.
    VariantClear(dest);
    *dest = out;
    return S_OK;
}

// The payload stays zero, so the pointer types start out as null. The makers below fill in the
// field that belongs to the type.
VARIANT MakeVariantOfType(VARTYPE vt) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}

VARIANT MakeVariant(std::int32_t value) {
    VARIANT v = MakeVariantOfType(VT_I4);
    v.lVal = value;
    return v;
}

VARIANT MakeVariant(double value) {
    VARIANT v = MakeVariantOfType(VT_R8);
    v.dblVal = value;
    return v;
}

VARIANT MakeVariant(bool value) {
    VARIANT v = MakeVariantOfType(VT_BOOL);
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

VARIANT MakeVariant(std::string const& text) {
    VARIANT v = MakeVariantOfType(VT_BSTR);
    v.bstrVal = Widen(text);
    // The makers return the variant itself and have no HRESULT, so a failed allocation is thrown
    // as bad_alloc.
    if (!v.bstrVal) throw std::bad_alloc();
    return v;
}

VARIANT MakeVariant(OLECHAR const* text) {
    VARIANT v = MakeVariantOfType(VT_BSTR);
    // A null pointer becomes an allocated empty text, not a null BSTR.
    v.bstrVal = SysAllocString(text ? text : u"");
    if (!v.bstrVal) throw std::bad_alloc();
    return v;
}

VARIANT MakeVariant(IDispatch* object) {
    VARIANT v = MakeVariantOfType(VT_DISPATCH);
    v.pdispVal = object;
    // The variant takes a reference of its own, which VariantClear releases; the caller keeps the
    // one it had.
    if (object) object->AddRef();
    return v;
}

// The automation convention for an omitted optional argument. InvokeFromTable fills such
// parameters with it and recognises it in the arguments it is given.
VARIANT MakeMissing() {
    VARIANT v = MakeVariantOfType(VT_ERROR);
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
}

// ---- safe arrays

namespace {

// 16,777,216 elements over all dimensions together.
constexpr std::uint64_t max_elements = 1u << 24;

// The types a safe array holds: VARIANTs and four scalars.
std::uint32_t ElementSize(VARTYPE vt) {
    if (vt == VT_VARIANT) return sizeof(VARIANT);
    if (vt == VT_I4 || vt == VT_R8 || vt == VT_BSTR || vt == VT_BOOL)
        return static_cast<std::uint32_t>(ScalarSize(vt));
    // Zero marks an unsupported element type, which makes SafeArrayCreate fail.
    return 0;
}

// Cannot overflow for arrays made by SafeArrayCreate, which limits this product to max_elements.
// An empty dimension makes it 0.
std::uint64_t ElementCount(SAFEARRAY const* a) {
    std::uint64_t n = 1;
    for (std::uint16_t d = 0; d < a->cDims; ++d)
        n *= a->rgsabound[d].cElements;
    return n;
}

// The element's offset in memory, the first dimension varying fastest; false
// outside the bounds.
bool Offset(SAFEARRAY const* a, std::int32_t const* indices, std::uint64_t& offset) {
    // Take 8-byte elements, a first dimension of 2 from bound 1 and a second of 3 from bound 0.
    // The indices {2, 1} give steps 1 and 1, position 1 * 1 + 1 * 2 = 3 and offset 24.
    std::uint64_t position = 0, stride = 1;
    for (std::uint16_t d = 0; d < a->cDims; ++d) {
        // Computed in 64 bits, since the difference of two 32-bit values, such as a large index
        // and a negative lower bound, may not fit in 32.
        std::int64_t const i = std::int64_t(indices[d]) - a->rgsabound[d].lLbound;
        if (i < 0 || i >= std::int64_t(a->rgsabound[d].cElements)) return false;
        position += std::uint64_t(i) * stride;
        stride *= a->rgsabound[d].cElements;
    }
    offset = position * a->cbElements;
    return true;
}

// Releases what the elements own but leaves the stale bytes behind, so the block must be freed
// afterwards. Scalar elements need nothing.
void ClearElements(SAFEARRAY* a) {
    std::uint64_t const n = ElementCount(a);
    char* p = static_cast<char*>(a->pvData);
    for (std::uint64_t i = 0; i < n; ++i, p += a->cbElements) {
        if (a->vt == VT_VARIANT)
            VariantClear(reinterpret_cast<VARIANT*>(p));
        else if (a->vt == VT_BSTR) {
            BSTR s;
            std::memcpy(&s, p, sizeof s);
            SysFreeString(s);
        }
    }
}

} // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, std::uint32_t dims, SAFEARRAYBOUND const* bounds) {
    std::uint32_t const size = ElementSize(vt);
    if (size == 0 || dims == 0 || dims > 8 || !bounds) return nullptr;
    std::uint64_t n = 1;
    for (std::uint32_t d = 0; d < dims; ++d) {
        // Checking after every factor keeps the product from wrapping: n is at most 2^24 before
        // being multiplied by a 32-bit count, which stays below 2^56.
        n *= bounds[d].cElements;
        if (n > max_elements) return nullptr;
    }
    SAFEARRAY* const a = new (std::nothrow) SAFEARRAY{};
    if (!a) return nullptr;
    a->cDims = static_cast<std::uint16_t>(dims);
    a->cbElements = size;
    a->vt = vt;
    for (std::uint32_t d = 0; d < dims; ++d)
        a->rgsabound[d] = bounds[d];
    // An array without elements still gets one element's memory, because calloc may return null
    // for size 0, which would look like a failed allocation.
    a->pvData = std::calloc(n ? n : 1, size);
    if (!a->pvData) {
        delete a;
        return nullptr;
    }
    // calloc's zero bytes are Empty variants, null texts, zeros.
    return a;
}

// Frees the elements first, then their block, then the descriptor. A null array counts as already
// destroyed, which lets VariantClear pass its pointer on unchecked.
HRESULT SafeArrayDestroy(SAFEARRAY* a) {
    if (!a) return S_OK;
    if (a->cLocks) return DISP_E_ARRAYISLOCKED;
    ClearElements(a);
    std::free(a->pvData);
    delete a;
    return S_OK;
}

// Makes a deep copy: texts and variants are duplicated element by element. The new array starts
// unlocked, whatever the source's lock count.
HRESULT SafeArrayCopy(SAFEARRAY const* source, SAFEARRAY** result) {
    if (!source || !result) return E_INVALIDARG;
    *result = nullptr;
    SAFEARRAY* const a = SafeArrayCreate(source->vt, source->cDims, source->rgsabound);
    if (!a) return E_OUTOFMEMORY;
    std::uint64_t const n = ElementCount(source);
    char const* from = static_cast<char const*>(source->pvData);
    char* to = static_cast<char*>(a->pvData);
    for (std::uint64_t i = 0; i < n; ++i, from += a->cbElements, to += a->cbElements) {
        if (a->vt == VT_VARIANT) {
            HRESULT const hr =
                VariantCopy(reinterpret_cast<VARIANT*>(to), reinterpret_cast<VARIANT const*>(from));
            if (FAILED(hr)) {
                // The elements not reached yet are still zero, that is Empty or null, so
                // destroying a half-filled copy releases just what was copied.
                SafeArrayDestroy(a);
                return hr;
            }
        } else if (a->vt == VT_BSTR) {
            BSTR s;
            std::memcpy(&s, from, sizeof s);
            BSTR const copy = s ? SysAllocStringLen(s, SysStringLen(s)) : nullptr;
            if (s && !copy) {
                SafeArrayDestroy(a);
                return E_OUTOFMEMORY;
            }
            std::memcpy(to, &copy, sizeof copy);
        } else {
            std::memcpy(to, from, a->cbElements);
        }
    }
    *result = a;
    return S_OK;
}

std::uint32_t SafeArrayGetDim(SAFEARRAY const* a) {
    return a ? a->cDims : 0;
}

// Dimensions are numbered from 1 here, while rgsabound starts at 0.
HRESULT SafeArrayGetLBound(SAFEARRAY const* a, std::uint32_t dim, std::int32_t* bound) {
    if (!a || !bound) return E_INVALIDARG;
    if (dim < 1 || dim > a->cDims) return DISP_E_BADINDEX;
    *bound = a->rgsabound[dim - 1].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY const* a, std::uint32_t dim, std::int32_t* bound) {
    if (!a || !bound) return E_INVALIDARG;
    if (dim < 1 || dim > a->cDims) return DISP_E_BADINDEX;
    // The upper bound is inclusive: lower bound 0 with 5 elements gives 4. An empty dimension
    // gives one less than its lower bound, here -1. The sum is formed in 64 bits so that its
    // intermediate steps cannot overflow.
    SAFEARRAYBOUND const& b = a->rgsabound[dim - 1];
    *bound = static_cast<std::int32_t>(std::int64_t(b.lLbound) + std::int64_t(b.cElements) - 1);
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY const* a, VARTYPE* vt) {
    if (!a || !vt) return E_INVALIDARG;
    *vt = a->vt;
    return S_OK;
}

// Hands out an independent copy, so the caller must clear the VARIANT or free the BSTR it
// receives. element points to storage of the element type, a BSTR variable in the case of texts.
HRESULT SafeArrayGetElement(SAFEARRAY const* a, std::int32_t const* indices, void* element) {
    if (!a || !indices || !element) return E_INVALIDARG;
    std::uint64_t offset;
    if (!Offset(a, indices, offset)) return DISP_E_BADINDEX;
    char const* p = static_cast<char const*>(a->pvData) + offset;
    if (a->vt == VT_VARIANT) {
        VARIANT* const out = static_cast<VARIANT*>(element);
        // The target is treated as raw memory: whatever it held before is overwritten, not
        // released.
        VariantInit(out);
        return VariantCopy(out, reinterpret_cast<VARIANT const*>(p));
    }
    if (a->vt == VT_BSTR) {
        BSTR s;
        std::memcpy(&s, p, sizeof s);
        BSTR const copy = s ? SysAllocStringLen(s, SysStringLen(s)) : nullptr;
        if (s && !copy) return E_OUTOFMEMORY;
        std::memcpy(element, &copy, sizeof copy);
        return S_OK;
    }
    std::memcpy(element, p, a->cbElements);
    return S_OK;
}

// Stores a copy, so the caller keeps ownership of what it passes in, and the replaced element is
// released.
HRESULT SafeArrayPutElement(SAFEARRAY* a, std::int32_t const* indices, void const* element) {
    if (!a || !indices || !element) return E_INVALIDARG;
    std::uint64_t offset;
    if (!Offset(a, indices, offset)) return DISP_E_BADINDEX;
    char* p = static_cast<char*>(a->pvData) + offset;
    if (a->vt == VT_VARIANT)
        return VariantCopy(reinterpret_cast<VARIANT*>(p), static_cast<VARIANT const*>(element));
    if (a->vt == VT_BSTR) {
        // For texts element is the BSTR itself, not a pointer to one, unlike in
        // SafeArrayGetElement.
        BSTR const s = static_cast<BSTR>(const_cast<void*>(element));
        BSTR const copy = SysAllocStringLen(s, SysStringLen(s));
        if (!copy) return E_OUTOFMEMORY;
        BSTR old;
        std::memcpy(&old, p, sizeof old);
        // The old text is freed only after the new one is allocated. A failure thus keeps the
        // element intact, and storing an element's own text into it works.
        SysFreeString(old);
        std::memcpy(p, &copy, sizeof copy);
        return S_OK;
    }
    std::memcpy(p, element, a->cbElements);
    return S_OK;
}

} // namespace Orvex::Spreadsheet::COM
