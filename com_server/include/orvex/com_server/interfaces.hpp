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
#define OVX_INTERFACE(name, number, help) struct name;
#include <orvex/com_server/automation.def>
#undef OVX_INTERFACE

// A member's C++ name and parameters, which the server classes use as well:
// get_X, put_X or the method's name.
#define OVX_METHOD_get(name) get_##name
#define OVX_METHOD_put(name) put_##name
#define OVX_METHOD_method(name) name
#define OVX_METHOD_newenum(name) name
#define OVX_IN(type, name) type name
#define OVX_OPT(type, name) type name
#define OVX_OUT(type, name) type* name

#define OVX_PURE(interface, kind, name, dispid, help, parameters)                                  \
    virtual HRESULT OVX_METHOD_##kind(name) parameters = 0;
#define OVX_INTERFACE(name, number, help)                                                          \
    struct name : IDispatch {                                                                      \
    protected:                                                                                     \
        ~name() = default;                                                                         \
                                                                                                   \
    public:                                                                                        \
        OVX_MEMBERS_##name(OVX_PURE)                                                               \
    };                                                                                             \
    extern IID const IID_##name;                                                                   \
    template <>                                                                                    \
    struct interface_id<name> {                                                                    \
        static IID const& get() { return IID_##name; }                                             \
    };
#include <orvex/com_server/automation.def>
#undef OVX_INTERFACE
#undef OVX_PURE

// The class identifiers of the coclasses, and the coclass of each interface
// with the source text of its server class's error objects.
template <class I>
struct coclass_of;
#define OVX_COCLASS(name, interface, number, flags, help)                                          \
    extern CLSID const CLSID_##name;                                                               \
    template <>                                                                                    \
    struct coclass_of<interface> {                                                                 \
        static CLSID const& clsid() { return CLSID_##name; }                                       \
        static constexpr char const* source = "class Orvex::Spreadsheet::COM::" #name;             \
    };
#include <orvex/com_server/automation.def>
#undef OVX_COCLASS

// The type library's constant tables.
TLIBATTR const& TypeLibrary();

} // namespace Orvex::Spreadsheet::COM
