// The layer's object interfaces: identity and reference counting, late-bound
// dispatch, enumeration, error objects, class objects and type descriptions.
#pragma once

#include <orvex/com/base.hpp>

namespace Orvex::Spreadsheet::COM {

extern IID const IID_IUnknown;
extern IID const IID_IDispatch;
extern IID const IID_IEnumVARIANT;
extern IID const IID_ISupportErrorInfo;
extern IID const IID_IErrorInfo;
extern IID const IID_ICreateErrorInfo;
extern IID const IID_IClassFactory;
extern IID const IID_IProvideClassInfo;
extern IID const IID_ITypeInfo;
extern IID const IID_ITypeLib;
extern IID const IID_NULL;

// The interfaces' destructors are protected: objects go with their last Release.
struct IUnknown {
    virtual HRESULT QueryInterface(IID const& iid, void** object) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

enum : std::uint16_t {
    DISPATCH_METHOD = 1,
    DISPATCH_PROPERTYGET = 2,
    DISPATCH_PROPERTYPUT = 4,
    DISPATCH_PROPERTYPUTREF = 8
};

// The arguments of Invoke, last argument first; named arguments stand first.
struct DISPPARAMS {
    VARIANT* rgvarg = nullptr;
    DISPID* rgdispidNamedArgs = nullptr;
    std::uint32_t cArgs = 0;
    std::uint32_t cNamedArgs = 0;
};

// What a failing call reports through Invoke; the caller frees the texts.
struct EXCEPINFO {
    std::uint16_t wCode = 0;
    std::uint16_t wReserved = 0;
    BSTR bstrSource = nullptr;
    BSTR bstrDescription = nullptr;
    BSTR bstrHelpFile = nullptr;
    std::uint32_t dwHelpContext = 0;
    void* pvReserved = nullptr;
    void* pfnDeferredFillIn = nullptr;
    SCODE scode = 0;
};

struct ITypeInfo;
struct ITypeLib;

struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(std::uint32_t* count) = 0;
    virtual HRESULT GetTypeInfo(std::uint32_t index, LCID lcid, ITypeInfo** info) = 0;
    virtual HRESULT GetIDsOfNames(IID const& iid, OLECHAR const* const* names, std::uint32_t count,
                                  LCID lcid, DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID member, IID const& iid, LCID lcid, std::uint16_t flags,
                           DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                           std::uint32_t* argument_error) = 0;

protected:
    ~IDispatch() = default;
};

struct IEnumVARIANT : IUnknown {
    virtual HRESULT Next(std::uint32_t count, VARIANT* items, std::uint32_t* fetched) = 0;
    virtual HRESULT Skip(std::uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumVARIANT** copy) = 0;

protected:
    ~IEnumVARIANT() = default;
};

struct ISupportErrorInfo : IUnknown {
    virtual HRESULT InterfaceSupportsErrorInfo(IID const& iid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

struct IErrorInfo : IUnknown {
    virtual HRESULT GetGUID(GUID* guid) = 0;
    virtual HRESULT GetSource(BSTR* source) = 0;
    virtual HRESULT GetDescription(BSTR* description) = 0;
    virtual HRESULT GetHelpFile(BSTR* file) = 0;
    virtual HRESULT GetHelpContext(std::uint32_t* context) = 0;

protected:
    ~IErrorInfo() = default;
};

struct ICreateErrorInfo : IUnknown {
    virtual HRESULT SetGUID(GUID const& guid) = 0;
    virtual HRESULT SetSource(OLECHAR const* source) = 0;
    virtual HRESULT SetDescription(OLECHAR const* description) = 0;
    virtual HRESULT SetHelpFile(OLECHAR const* file) = 0;
    virtual HRESULT SetHelpContext(std::uint32_t context) = 0;

protected:
    ~ICreateErrorInfo() = default;
};

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, IID const& iid, void** object) = 0;
    virtual HRESULT LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

struct IProvideClassInfo : IUnknown {
    virtual HRESULT GetClassInfo(ITypeInfo** info) = 0;

protected:
    ~IProvideClassInfo() = default;
};

// A new error object with its fields empty.
HRESULT CreateErrorInfo(ICreateErrorInfo** creator);
// Makes the error object the calling thread's current one (null clears it).
HRESULT SetErrorInfo(std::uint32_t reserved, IErrorInfo* info);
// Hands over the thread's current error object and clears it; S_FALSE and null
// when there is none.
HRESULT GetErrorInfo(std::uint32_t reserved, IErrorInfo** info);

} // namespace Orvex::Spreadsheet::COM
