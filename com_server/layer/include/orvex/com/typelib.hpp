// Type libraries as constant tables, served through ITypeLib and ITypeInfo, and
// the late-bound dispatch that runs from them.
#pragma once

#include <orvex/com/interfaces.hpp>

#include <string>

namespace Orvex::Spreadsheet::COM {

enum TYPEKIND : std::uint16_t { TKIND_ENUM = 0, TKIND_DISPATCH = 4, TKIND_COCLASS = 5 };

enum INVOKEKIND : std::uint16_t { INVOKE_FUNC = 1, INVOKE_PROPERTYGET = 2, INVOKE_PROPERTYPUT = 4 };

enum : std::uint16_t {
    PARAMFLAG_FIN = 1,
    PARAMFLAG_FOUT = 2,
    PARAMFLAG_FRETVAL = 8,
    PARAMFLAG_FOPT = 16
};

enum : std::uint16_t {
    TYPEFLAG_FAPPOBJECT = 0x1,
    TYPEFLAG_FCANCREATE = 0x2,
    TYPEFLAG_FHIDDEN = 0x10,
    TYPEFLAG_FDUAL = 0x40,
    TYPEFLAG_FNONEXTENSIBLE = 0x80,
    TYPEFLAG_FOLEAUTOMATION = 0x100,
    TYPEFLAG_FNONCREATABLE = 0x8000 // the library's mark of a coclass clients cannot create
};

// A parameter's type: a base type (VT_I4, VT_BSTR, VT_VARIANT, VT_UNKNOWN,
// VT_DISPATCH or VT_USERDEFINED with the index of an enum or interface of the
// library) behind `pointers` levels of indirection.
struct TYPEREF {
    VARTYPE vt;
    std::int16_t user;
    std::uint16_t pointers;
};

struct PARAMDESC {
    char const* name;
    TYPEREF type;
    std::uint16_t flags;
};

// Calls the member on `self` (a pointer to the member's interface) with the
// in-arguments already coerced to their declared types, in declaration order;
// stores the result, if any, in `result`.
typedef HRESULT (*Invoker)(void* self, VARIANT* arguments, VARIANT* result);

struct FUNCDESC {
    char const* name;
    DISPID memid;
    INVOKEKIND invkind;
    PARAMDESC const* params;
    std::uint16_t cParams;
    char const* help;
    Invoker invoke;
};

struct VARDESC {
    char const* name;
    std::int32_t value;
};

struct TYPEATTR {
    TYPEKIND typekind;
    char const* name;
    GUID guid;
    char const* help;
    std::uint16_t flags;
    std::uint16_t major, minor;
    FUNCDESC const* funcs;
    std::uint16_t cFuncs;
    VARDESC const* vars;
    std::uint16_t cVars;
    // A coclass's one implemented interface, by index in the library; -1 otherwise.
    std::int16_t implemented;
};

struct TLIBATTR {
    char const* name;
    GUID guid;
    char const* help;
    std::uint16_t major, minor;
    LCID lcid;
    TYPEATTR const* const* types;
    std::uint16_t cTypes;
};

struct ITypeInfo : IUnknown {
    virtual HRESULT GetTypeAttr(TYPEATTR const** attr) = 0;
    virtual HRESULT GetContainingTypeLib(ITypeLib** library, std::uint32_t* index) = 0;
    // The type a coclass implements.
    virtual HRESULT GetImplementedType(ITypeInfo** info) = 0;
    virtual HRESULT GetIDsOfNames(OLECHAR const* const* names, std::uint32_t count,
                                  DISPID* ids) = 0;
    // Late-bound call on an object that answers this interface.
    virtual HRESULT Invoke(IUnknown* instance, DISPID member, std::uint16_t flags,
                           DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                           std::uint32_t* argument_error) = 0;

protected:
    ~ITypeInfo() = default;
};

struct ITypeLib : IUnknown {
    virtual std::uint32_t GetTypeInfoCount() = 0;
    virtual HRESULT GetTypeInfo(std::uint32_t index, ITypeInfo** info) = 0;
    virtual HRESULT GetTypeInfoOfGuid(GUID const& guid, ITypeInfo** info) = 0;
    virtual HRESULT GetLibAttr(TLIBATTR const** attr) = 0;

protected:
    ~ITypeLib() = default;
};

// A library object over the constant tables; it holds a reference to owner
// (which keeps the tables' module loaded) while it or a type of it is in use.
HRESULT CreateTypeLib(TLIBATTR const& attr, IUnknown* owner, ITypeLib** library);

// Late-bound dispatch from the tables, for the interface at `index` of the
// library: names (the member, then its parameters) to DISPIDs without regard
// to case, and calls with the arguments coerced to the declared types. A
// failing member gives DISP_E_EXCEPTION with its HRESULT and, when the object
// supports error objects for the interface, the thread's error object in
// *exception.
HRESULT IDsOfNamesFromTable(TLIBATTR const& library, std::uint16_t index,
                            OLECHAR const* const* names, std::uint32_t count, DISPID* ids);
HRESULT InvokeFromTable(TLIBATTR const& library, std::uint16_t index, IUnknown* instance,
                        DISPID member, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, std::uint32_t* argument_error);

// The type's name as a script writes it: "IRange", "long", "BSTR*", "HAlign".
std::string TypeName(TLIBATTR const& library, TYPEREF const& type);
// The whole library as text, one line per type, member and parameter: a
// contract that a test can compare.
std::string DumpTypeLib(TLIBATTR const& library);

} // namespace Orvex::Spreadsheet::COM
