// The automation layer's basic types: result codes, GUIDs, length-prefixed
// UTF-16 strings, tagged variants and safe arrays, with the functions that
// create, copy, convert and free them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Orvex::Spreadsheet::COM {

typedef std::int32_t HRESULT;
// The type library's 32-bit long.
typedef std::int32_t LONG;
typedef std::int32_t DISPID;
typedef std::int32_t SCODE;
typedef std::uint16_t VARTYPE;
typedef std::int16_t VARIANT_BOOL;
typedef std::uint32_t LCID;
typedef char16_t OLECHAR;
// A UTF-16 text whose length in bytes stands in the four bytes before it.
typedef OLECHAR* BSTR;

constexpr HRESULT hresult(std::uint32_t code) {
    return static_cast<HRESULT>(code);
}
constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = hresult(0x80004001);
constexpr HRESULT E_NOINTERFACE = hresult(0x80004002);
constexpr HRESULT E_POINTER = hresult(0x80004003);
constexpr HRESULT E_FAIL = hresult(0x80004005);
constexpr HRESULT E_UNEXPECTED = hresult(0x8000FFFF);
constexpr HRESULT E_OUTOFMEMORY = hresult(0x8007000E);
constexpr HRESULT E_INVALIDARG = hresult(0x80070057);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = hresult(0x80020001);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = hresult(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = hresult(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = hresult(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = hresult(0x80020006);
constexpr HRESULT DISP_E_NONAMEDARGS = hresult(0x80020007);
constexpr HRESULT DISP_E_BADVARTYPE = hresult(0x80020008);
constexpr HRESULT DISP_E_EXCEPTION = hresult(0x80020009);
constexpr HRESULT DISP_E_OVERFLOW = hresult(0x8002000A);
constexpr HRESULT DISP_E_BADINDEX = hresult(0x8002000B);
constexpr HRESULT DISP_E_BADPARAMCOUNT = hresult(0x8002000E);
constexpr HRESULT DISP_E_ARRAYISLOCKED = hresult(0x8002000D);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = hresult(0x8002802B);
constexpr HRESULT CLASS_E_NOAGGREGATION = hresult(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hresult(0x80040111);
constexpr HRESULT REGDB_E_READREGDB = hresult(0x80040150);
constexpr HRESULT REGDB_E_WRITEREGDB = hresult(0x80040151);
constexpr HRESULT REGDB_E_KEYMISSING = hresult(0x80040152);
constexpr HRESULT REGDB_E_CLASSNOTREG = hresult(0x80040154);
constexpr HRESULT CO_E_CLASSSTRING = hresult(0x800401F3);
constexpr HRESULT CO_E_DLLNOTFOUND = hresult(0x800401F8);
constexpr HRESULT CO_E_ERRORINDLL = hresult(0x800401F9);

constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr DISPID DISPID_NEWENUM = -4;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};
};
typedef GUID IID;
typedef GUID CLSID;

bool operator==(GUID const& a, GUID const& b);
inline bool operator!=(GUID const& a, GUID const& b) {
    return !(a == b);
}
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case digits.
std::string StringFromGUID(GUID const& g);
// The same form, either case; false for any other text.
bool GUIDFromString(std::string const& text, GUID& g);

// Texts. The engine's single-byte texts are UTF-8 (the layer's "ANSI code page").
BSTR SysAllocString(OLECHAR const* text);
BSTR SysAllocStringLen(OLECHAR const* text, std::uint32_t length);
void SysFreeString(BSTR text);
// Characters, not counting the terminating NUL; 0 for a null BSTR.
std::uint32_t SysStringLen(BSTR text);
// UTF-16 to UTF-8: up to the first NUL, or the length's characters, NULs and
// all. A null text is empty; an unpaired surrogate becomes U+FFFD.
std::string Narrow(OLECHAR const* text);
std::string Narrow(OLECHAR const* text, std::size_t length);
// UTF-8 to UTF-16, NULs and all; a malformed sequence becomes U+FFFD.
std::u16string WidenText(std::string const& text);
// A new BSTR of the widened text; null when it cannot be allocated.
BSTR Widen(std::string const& text);

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_USERDEFINED = 29,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF
};

struct IUnknown;
struct IDispatch;
struct SAFEARRAY;
struct VARIANT;

// A currency: the amount times 10000.
struct CY {
    std::int64_t int64;
};

// 16 bytes: the tag, three reserved words and the value the tag selects.
struct VARIANT {
    VARTYPE vt;
    std::uint16_t wReserved1, wReserved2, wReserved3;
    union {
        std::int8_t cVal;
        std::uint8_t bVal;
        std::int16_t iVal;
        std::uint16_t uiVal;
        std::int32_t lVal;
        std::uint32_t ulVal;
        std::int32_t intVal;
        std::uint32_t uintVal;
        std::int64_t llVal;
        std::uint64_t ullVal;
        float fltVal;
        double dblVal;
        double date;
        CY cyVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        VARIANT* pvarVal;
        void* byref;
    };
};
static_assert(sizeof(VARIANT) == 16, "a VARIANT is 16 bytes");

void VariantInit(VARIANT* v);
// Frees what the variant owns (text, object reference, array) and makes it Empty.
HRESULT VariantClear(VARIANT* v);
// A deep copy: a new text, a new reference, a copied array; by-reference
// variants are copied as references.
HRESULT VariantCopy(VARIANT* dest, VARIANT const* source);
// Like VariantCopy, but a by-reference source gives the value it refers to.
HRESULT VariantCopyInd(VARIANT* dest, VARIANT const* source);
// Converts to the scalar type vt (by-reference sources are followed):
// DISP_E_TYPEMISMATCH when the value has no such form, DISP_E_OVERFLOW when it
// does not fit. dest may be source.
HRESULT VariantChangeType(VARIANT* dest, VARIANT const* source, std::uint16_t flags, VARTYPE vt);

// The makers of common variants.
VARIANT MakeVariant(std::int32_t value);
VARIANT MakeVariant(double value);
VARIANT MakeVariant(bool value);
// Takes ownership of a new BSTR of the text.
VARIANT MakeVariant(std::string const& text);
VARIANT MakeVariant(OLECHAR const* text);
// Adds a reference.
VARIANT MakeVariant(IDispatch* object);
VARIANT MakeVariantOfType(VARTYPE vt);
VARIANT MakeMissing();

struct SAFEARRAYBOUND {
    std::uint32_t cElements;
    std::int32_t lLbound;
};

// An array of one element type with up to 8 dimensions; the first dimension
// varies slowest in the index lists and fastest in memory.
struct SAFEARRAY {
    std::uint16_t cDims;
    std::uint16_t fFeatures;
    std::uint32_t cbElements;
    std::uint32_t cLocks;
    VARTYPE vt;
    void* pvData;
    SAFEARRAYBOUND rgsabound[8];
};

// Arrays of VT_VARIANT, VT_I4, VT_R8, VT_BSTR and VT_BOOL elements; null when the
// dimensions or element count (at most 2^24) are out of bounds or memory is short.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, std::uint32_t dims, SAFEARRAYBOUND const* bounds);
HRESULT SafeArrayDestroy(SAFEARRAY* array);
HRESULT SafeArrayCopy(SAFEARRAY const* source, SAFEARRAY** result);
std::uint32_t SafeArrayGetDim(SAFEARRAY const* array);
// dim counts from 1.
HRESULT SafeArrayGetLBound(SAFEARRAY const* array, std::uint32_t dim, std::int32_t* bound);
HRESULT SafeArrayGetUBound(SAFEARRAY const* array, std::uint32_t dim, std::int32_t* bound);
HRESULT SafeArrayGetVartype(SAFEARRAY const* array, VARTYPE* vt);
// indices[0] is the index of dimension 1. Get copies out (a new text, a deep
// variant copy); Put copies in.
HRESULT SafeArrayGetElement(SAFEARRAY const* array, std::int32_t const* indices, void* element);
HRESULT SafeArrayPutElement(SAFEARRAY* array, std::int32_t const* indices, void const* element);

// Whether size bytes from p can be written, without touching the bytes or faulting: the
// kernel's answer, or known at once for the calling thread's stack above its frame.
bool IsWritable(void const* p, std::size_t size);

} // namespace Orvex::Spreadsheet::COM
