// The server's enumerations and dual interfaces, expanded from the one table
// of the type library (automation.def).
#pragma once

#include <orvex/com/object.hpp>
#include <orvex/com/typelib.hpp>

namespace Orvex::Spreadsheet::COM {

extern GUID const LIBID_OrvexSpreadSheet;

// Enumerations.
#define OVX_ENUM_BEGIN(name) enum class name : std::int32_t {
#define OVX_ENUM_VALUE(type, member, value) member = value,
#define OVX_ENUM_END(name)                                                                         \
    }                                                                                              \
    ;
#include <orvex/com_server/automation.def>
#undef OVX_ENUM_BEGIN
#undef OVX_ENUM_VALUE
#undef OVX_ENUM_END

// Interfaces, declared first so that members may name each other.
#define OVX_INTERFACE_BEGIN(name, number, help) struct name;
#define OVX_INTERFACE_END(name)
#define OVX_MEMBER(interface, kind, name, dispid, help, parameters)
#define OVX_NEWENUM(interface, help)
#include <orvex/com_server/automation.def>
#undef OVX_INTERFACE_BEGIN
#undef OVX_INTERFACE_END

// A member's C++ name: get_X, put_X or the method's name.
#define OVX_METHOD_get(name) get_##name
#define OVX_METHOD_put(name) put_##name
#define OVX_METHOD_method(name) name
#define OVX_IN(type, name) type name
#define OVX_OPT(type, name) type name
#define OVX_OUT(type, name) type* name

#undef OVX_MEMBER
#undef OVX_NEWENUM
#define OVX_INTERFACE_BEGIN(name, number, help) struct name : IDispatch {
#define OVX_MEMBER(interface, kind, name, dispid, help, parameters)                                \
    virtual HRESULT OVX_METHOD_##kind(name) parameters = 0;
#define OVX_NEWENUM(interface, help) virtual HRESULT NewEnum(IUnknown** ppUnk) = 0;
#define OVX_INTERFACE_END(name)                                                                    \
protected:                                                                                         \
    ~name() = default;                                                                             \
    }                                                                                              \
    ;                                                                                              \
    extern IID const IID_##name;                                                                   \
    template <>                                                                                    \
    struct interface_id<name> {                                                                    \
        static IID const& get() { return IID_##name; }                                             \
    };
#include <orvex/com_server/automation.def>
#undef OVX_INTERFACE_BEGIN
#undef OVX_INTERFACE_END
#undef OVX_MEMBER
#undef OVX_NEWENUM
#undef OVX_IN
#undef OVX_OPT
#undef OVX_OUT

// The class identifiers of the coclasses.
#define OVX_COCLASS(name, interface, number, flags, help) extern CLSID const CLSID_##name;
#include <orvex/com_server/automation.def>
#undef OVX_COCLASS

// The type library's constant tables.
TLIBATTR const& TypeLibrary();

} // namespace Orvex::Spreadsheet::COM
