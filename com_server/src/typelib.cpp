// The type library "OrvexSpreadSheet" as constant tables, expanded from the one
// table (automation.def), with a call stub per member for late-bound dispatch.
#include <orvex/com_server/interfaces.hpp>

#include <iterator>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Orvex::Spreadsheet::COM {

namespace {

// Only the first field varies with the number: Guid(0) starts with 0x4F565800 and Guid(1) with
// 0x4F565801. Two entries with the same number would get the same GUID, and renumbering an entry
// changes the identity clients ask for.
constexpr GUID Guid(std::uint32_t number) {
    return GUID{
        0x4F565800u + number, 0x5350, 0x4C31, {0x9A, 0x2E, 0x6F, 0x72, 0x76, 0x65, 0x78, 0x01}};
}

} // namespace

// The library takes number 0, so the interfaces and coclasses of the table need other numbers to
// stay distinct from it.
GUID const LIBID_OrvexSpreadSheet = Guid(0);

// Interfaces and coclasses draw on one series of numbers, so a number used in either kind of row
// is taken for both.
#define OVX_INTERFACE(name, number, help) IID const IID_##name = Guid(number);
#define OVX_COCLASS(name, interface, number, flags, help) CLSID const CLSID_##name = Guid(number);
#include <orvex/com_server/automation.def>
#undef OVX_INTERFACE
#undef OVX_COCLASS

namespace {

// The position of every type in the library.
enum TypeIndex {
// The enumerators follow the order of the table's rows. The types array below is expanded from the
// same rows, so TI_x is also the position of x's description there.
#define OVX_TYPE(kind, name) TI_##name,
#include <orvex/com_server/automation.def>
#undef OVX_TYPE
    TI_count
};
// Adding or removing a type in the table stops the build here until the count is updated too.
static_assert(TI_count == 41, "the library holds 41 type descriptions");

// The type description of a C++ parameter type.
template <class T>
struct TypeOf;
// The base types name a VARTYPE, and -1 stands where a user-defined type has its library index.
// The last number counts pointer levels and starts at 0.
template <>
struct TypeOf<LONG> {
    static constexpr TYPEREF get() { return {VT_I4, -1, 0}; }
};
template <>
struct TypeOf<BSTR> {
    static constexpr TYPEREF get() { return {VT_BSTR, -1, 0}; }
};
template <>
struct TypeOf<VARIANT> {
    static constexpr TYPEREF get() { return {VT_VARIANT, -1, 0}; }
};
template <>
struct TypeOf<IUnknown> {
    static constexpr TYPEREF get() { return {VT_UNKNOWN, -1, 0}; }
};
template <>
struct TypeOf<IDispatch> {
    static constexpr TYPEREF get() { return {VT_DISPATCH, -1, 0}; }
};
// Each pointer level strips one star and adds one to the count: LONG* gives {VT_I4, -1, 1}, and
// IRange** gives VT_USERDEFINED with the index of IRange and 2. BSTR is itself a pointer type, but
// its full specialization is preferred over this one, so it stays at 0 levels.
template <class T>
struct TypeOf<T*> {
    static constexpr TYPEREF get() {
        TYPEREF t = TypeOf<T>::get();
        ++t.pointers;
        return t;
    }
};
// The kind in each row selects one of the macros below. Interfaces and enums get a TypeOf that
// refers to their library index. Coclasses get none, so a parameter declared with a coclass type
// would not compile.
#define OVX_TYPE(kind, name) OVX_USER_##kind(name)
#define OVX_USER_coclass(name)
#define OVX_USER_interface(name)                                                                   \
    template <>                                                                                    \
    struct TypeOf<name> {                                                                          \
        static constexpr TYPEREF get() { return {VT_USERDEFINED, TI_##name, 0}; }                  \
    };
#define OVX_USER_enum(name) OVX_USER_interface(name)
#include <orvex/com_server/automation.def>
#undef OVX_TYPE
#undef OVX_USER_coclass
#undef OVX_USER_interface
#undef OVX_USER_enum

// An argument of a call stub: an in-argument read from its coerced variant, or
// the result's storage that goes into the result variant after the call.
template <class T>
constexpr bool is_out = std::is_pointer_v<T> && !std::is_same_v<T, BSTR> &&
                        !std::is_base_of_v<IUnknown, std::remove_pointer_t<T>>;

// The default argument chooses the direction from the type alone. LONG, BSTR and IRange* are
// in-arguments, while LONG*, BSTR* and IRange** are results. An interface pointer counts as an
// in-argument because what it points to derives from IUnknown.
template <class T, bool out = is_out<T>>
struct Slot;

template <class T>
struct Slot<T, false> {
    // A plain copy that takes no reference and duplicates no string. The caller's variant keeps
    // ownership and has to outlive the call.
    T value;
    explicit Slot(VARIANT& v) : value(Read(v)) {}
    T arg() { return value; }
    void store(VARIANT&) {}

    // Picks the union member by the C++ type and does not look at vt, so the coercion must have
    // happened before. Enums travel as VT_I4 and are cast back from lVal.
    static T Read(VARIANT& v) {
        if constexpr (std::is_same_v<T, LONG>)
            return v.lVal;
        else if constexpr (std::is_enum_v<T>)
            return static_cast<T>(v.lVal);
        else if constexpr (std::is_same_v<T, BSTR>)
            return v.bstrVal;
        else if constexpr (std::is_same_v<T, VARIANT>)
            return v;
        else
            return static_cast<T>(v.punkVal); // the dispatcher asked the object for this interface
    }
};

template <class T>
struct Slot<T, true> {
    typedef std::remove_pointer_t<T> Stored;
    // Zeroed first, so that a member that fails before writing its result leaves 0 or a null
    // pointer for store to pass on, not a random value.
    Stored value{};
    explicit Slot(VARIANT&) {
        if constexpr (std::is_same_v<Stored, VARIANT>) VariantInit(&value);
    }
    // Gives the member the address of the slot's own storage, so the slot must stay in place until
    // store has run.
    T arg() { return &value; }
    // Moves the value into the variant with no copy and no AddRef, so whoever holds the result
    // must clear it. VariantInit overwrites without freeing, so the variant must not own anything
    // on entry.
    void store(VARIANT& result) {
        VariantInit(&result);
        if constexpr (std::is_same_v<Stored, LONG>) {
            result.vt = VT_I4;
            result.lVal = value;
        } else if constexpr (std::is_enum_v<Stored>) {
            result.vt = VT_I4;
            // Automation has no variant type for enums, so they go out as VT_I4, just like LONG.
            result.lVal = static_cast<LONG>(value);
        } else if constexpr (std::is_same_v<Stored, BSTR>) {
            result.vt = VT_BSTR;
            result.bstrVal = value;
        } else if constexpr (std::is_same_v<Stored, VARIANT>) {
            result = value;
        } else if constexpr (std::is_base_of_v<IDispatch, std::remove_pointer_t<Stored>>) {
            // Tested before the fallback because an IDispatch pointer is an IUnknown pointer as
            // well. A range goes out as VT_DISPATCH, on which a script can call members, and a
            // bare IUnknown as VT_UNKNOWN.
            result.vt = VT_DISPATCH;
            result.pdispVal = value;
        } else {
            result.vt = VT_UNKNOWN;
            result.punkVal = value;
        }
    }
};

// Builds one slot per parameter, calls the member with the slots' arguments, then lets the slots
// store. P and K expand side by side, so parameter K reads in[K]. That works only while the result
// comes last, because an earlier one would shift the in-arguments after it.
template <class I, class... P, std::size_t... K>
HRESULT CallWith(I* self, HRESULT (I::*member)(P...), [[maybe_unused]] VARIANT* in,
                 [[maybe_unused]] VARIANT* result, std::index_sequence<K...>) {
    // The in-arguments come first and in order; the result, if any, is last.
    [[maybe_unused]] VARIANT unused;
    VariantInit(&unused);
    // A result has no entry in the array, so its slot is given the dummy. With one in-argument and
    // one result, K = 0 reads in[0] and K = 1 takes unused, and in[1] is never touched. The tuple
    // keeps the slots alive across the call, as the member writes through their addresses.
    std::tuple<Slot<P>...> slots{Slot<P>(is_out<P> ? unused : in[K])...};
    // The stores below run whatever hr is. Those of in-arguments do nothing, so a member without a
    // result, such as a property put, leaves the result variant as it was.
    HRESULT const hr = (self->*member)(std::get<K>(slots).arg()...);
    (std::get<K>(slots).store(*result), ...);
    return hr;
}

// self must have been made from an IUnknown pointer of the object's interface I, because the casts
// go back the same way and then down to I. Nothing is queried here, so a pointer to another
// interface of the object would call through the wrong vtable.
template <class I, class... P>
HRESULT Call(void* self, HRESULT (I::*member)(P...), VARIANT* in, VARIANT* result) {
    return CallWith(static_cast<I*>(static_cast<IUnknown*>(self)), member, in, result,
                    std::index_sequence_for<P...>());
}

// Parameter descriptions and call stubs, one each per member.
#undef OVX_IN
#undef OVX_OPT
#undef OVX_OUT
// The rows of the table become descriptions here: the parameter's name as text, its type through
// TypeOf, and its direction as flags.
#define OVX_IN(type, name)                                                                         \
    PARAMDESC {                                                                                    \
#name, TypeOf < type> ::get(), PARAMFLAG_FIN                                               \
    }
// Optional is a matter of description only. The C++ method still takes the parameter, so the stub
// reads a variant for it, and the dispatcher must supply one even when the caller left the
// argument out.
#define OVX_OPT(type, name)                                                                        \
    PARAMDESC {                                                                                    \
#name, TypeOf < type> ::get(), PARAMFLAG_FIN | PARAMFLAG_FOPT                              \
    }
// The row gives the type of the value, and the star is added here: LONG is described as LONG* with
// one pointer level, IRange* as IRange** with two.
#define OVX_OUT(type, name)                                                                        \
    PARAMDESC {                                                                                    \
#name, TypeOf < type*> ::get(), PARAMFLAG_FOUT | PARAMFLAG_FRETVAL                         \
    }
// The empty first entry keeps the array from having zero elements when a member has no parameters,
// which C++ does not allow. Readers must skip it, as OVX_FUNC does.
#define OVX_LIST(...)                                                                              \
    { PARAMDESC{}, __VA_ARGS__ }
// The kind is part of both generated names, so the get and the put of one property do not collide.
// Call deduces the parameter types from the member pointer, so the stub follows the C++ signature
// and the description follows the table. The two must agree.
#define OVX_STUB(interface, kind, name, dispid, help, parameters)                                  \
    PARAMDESC const params_##interface##_##kind##_##name[] = OVX_LIST parameters;                  \
    HRESULT invoke_##interface##_##kind##_##name(void* self, VARIANT* in, VARIANT* result) {       \
        return Call(self, &interface::OVX_METHOD_##kind(name), in, result);                        \
    }
#define OVX_INTERFACE(name, number, help) OVX_MEMBERS_##name(OVX_STUB)
#include <orvex/com_server/automation.def>
#undef OVX_STUB
#undef OVX_INTERFACE

#define OVX_KIND_get INVOKE_PROPERTYGET
#define OVX_KIND_put INVOKE_PROPERTYPUT
#define OVX_KIND_method INVOKE_FUNC
#define OVX_KIND_newenum INVOKE_FUNC
#define OVX_SCRIPT_get(name) #name
#define OVX_SCRIPT_put(name) #name
#define OVX_SCRIPT_method(name) #name
// Scripts know the enumerator under this conventional name, whatever the C++ method is called.
#define OVX_SCRIPT_newenum(name) "_NewEnum"
// The + 1 and - 1 step over the empty first entry. A member with two parameters has an array of
// three and is described with a count of 2. One without parameters has a count of 0 and a pointer
// just past its array, which must not be read.
#define OVX_FUNC(interface, kind, name, dispid, help, parameters)                                  \
    FUNCDESC{OVX_SCRIPT_##kind(name),                                                              \
             dispid,                                                                               \
             OVX_KIND_##kind,                                                                      \
             params_##interface##_##kind##_##name + 1,                                             \
             static_cast<std::uint16_t>(std::size(params_##interface##_##kind##_##name) - 1),      \
             help,                                                                                 \
             &invoke_##interface##_##kind##_##name},
// The array takes the members in table order and needs at least one, since its size comes from the
// list.
#define OVX_INTERFACE(name, number, help)                                                          \
    FUNCDESC const funcs_##name[] = {OVX_MEMBERS_##name(OVX_FUNC)};
#include <orvex/com_server/automation.def>
#undef OVX_INTERFACE
#undef OVX_FUNC

// The three macros open, fill and close one array, so the rows of an enum must stand together
// between its begin and its end.
#define OVX_ENUM_BEGIN(name) VARDESC const vars_##name[] = {
#define OVX_ENUM_VALUE(type, member, value) {#member, value},
#define OVX_ENUM_END(name)                                                                         \
    }                                                                                              \
    ;
#include <orvex/com_server/automation.def>
#undef OVX_ENUM_BEGIN
#undef OVX_ENUM_VALUE
#undef OVX_ENUM_END

// Shared by all interfaces: hidden from browsers, callable through both vtable and dispatch,
// closed to members added at run time, and limited to automation types. Coclasses take their flags
// from their own rows instead.
constexpr std::uint16_t interface_flags =
    TYPEFLAG_FHIDDEN | TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION;

// An interface carries functions and no variables. The closing -1 stands where a coclass names its
// interface.
#define OVX_INTERFACE(name, number, help)                                                          \
    TYPEATTR const type_##name{TKIND_DISPATCH,                                                     \
                               #name,                                                              \
                               IID_##name,                                                         \
                               help,                                                               \
                               interface_flags,                                                    \
                               0,                                                                  \
                               0,                                                                  \
                               funcs_##name,                                                       \
                               static_cast<std::uint16_t>(std::size(funcs_##name)),                \
                               nullptr,                                                            \
                               0,                                                                  \
                               -1};
// The other way round for an enum: variables and no functions.
#define OVX_ENUM_BEGIN(name)                                                                       \
    TYPEATTR const type_##name{TKIND_ENUM,                                                         \
                               #name,                                                              \
                               GUID{},                                                             \
                               "",                                                                 \
                               0,                                                                  \
                               0,                                                                  \
                               0,                                                                  \
                               nullptr,                                                            \
                               0,                                                                  \
                               vars_##name,                                                        \
                               static_cast<std::uint16_t>(std::size(vars_##name)),                 \
                               -1};
// Empty here, because one description covers the whole enum and its values already sit in the
// vars_ array.
#define OVX_ENUM_VALUE(type, member, value)
#define OVX_ENUM_END(name)
// The last field is the library index of the coclass's interface, so a row that names an interface
// unknown to the table does not compile.
#define OVX_COCLASS(name, interface, number, flags, help)                                          \
    TYPEATTR const type_##name{TKIND_COCLASS, #name, CLSID_##name, help, flags,         4, 2,      \
                               nullptr,       0,     nullptr,      0,    TI_##interface};
#include <orvex/com_server/automation.def>
#undef OVX_INTERFACE
#undef OVX_ENUM_BEGIN
#undef OVX_ENUM_VALUE
#undef OVX_ENUM_END
#undef OVX_COCLASS

// The order must stay that of TypeIndex, since the type references hold positions in this array.
// Both come from the same rows, so reordering the table moves them together.
TYPEATTR const* const types[] = {
#define OVX_TYPE(kind, name) &type_##name,
#include <orvex/com_server/automation.def>
#undef OVX_TYPE
};

TLIBATTR const library{"OrvexSpreadSheet",
                       LIBID_OrvexSpreadSheet,
                       "Orvex Spreadsheet 1.0 Type Library",
                       1,
                       0,
                       0x0409,
                       types,
                       static_cast<std::uint16_t>(std::size(types))};

} // namespace

// Hands out a reference to a constant that lasts as long as the module, so callers neither copy
// nor free it.
TLIBATTR const& TypeLibrary() {
    return library;
}

} // namespace Orvex::Spreadsheet::COM
