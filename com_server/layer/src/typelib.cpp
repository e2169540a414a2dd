/*
 * Serves type information and late-bound calls from constant tables that describe a library's
 * types, members and parameters. CreateTypeLib wraps such a table in a COM object, which hands out
 * type infos holding just a library reference and an index into the table. Name lookup and
 * invocation are free functions over the same tables, so the type infos forward to them. A call
 * finds the member, maps the caller's arguments onto the declared parameters, coerces them, and
 * runs the member's function on the interface obtained from the instance. DumpTypeLib prints the
 * tables as text.
 */
#include <orvex/com/object.hpp>
#include <orvex/com/typelib.hpp>

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace Orvex::Spreadsheet::COM {

template <>
struct interface_id<ITypeInfo> {
    static IID const& get() { return IID_ITypeInfo; }
};
template <>
struct interface_id<ITypeLib> {
    static IID const& get() { return IID_ITypeLib; }
};

namespace {

// Folds the case of A to Z alone; other characters must match exactly. Both strings must end
// together, so "Item" does not match "Items".
bool SameNameNoCase(OLECHAR const* a, char const* b) {
    for (; *a && *b; ++a, ++b) {
        char16_t x = *a;
        char y = *b;
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        // Where char is signed, a byte such as 0xE9 would become negative and could not equal the
        // UTF-16 unit 0x00E9; the cast keeps it at 233.
        if (x != static_cast<unsigned char>(y)) return false;
    }
    return !*a && !*b;
}

// Each in-argument of a call, coerced to its declared type, freed at the end.
struct Arguments {
    std::vector<VARIANT> values;
    explicit Arguments(std::size_t n) : values(n) {
        // The destructor clears every slot, also after an early return that left some unfilled, so
        // all of them must be valid Empty variants from the start.
        for (VARIANT& v : values)
            VariantInit(&v);
    }
    ~Arguments() {
        for (VARIANT& v : values)
            VariantClear(&v);
    }
};

// Has no usable state after Create alone: attr and owner must be set before a method is called,
// which CreateTypeLib does before handing the object out.
class TypeLib : public Object<NoModule, TypeLib, ITypeLib> {
public:
    // Borrowed, not owned. The tables must stay in memory as long as this object lives.
    TLIBATTR const* attr = nullptr;
    // Keeps the tables' module loaded while the library is in use.
    Ptr<IUnknown> owner;

    std::uint32_t GetTypeInfoCount() override { return attr->cTypes; }
    HRESULT GetTypeInfo(std::uint32_t index, ITypeInfo** info) override;
    // Searches the table linearly and leaves creation to GetTypeInfo. A null info is reported as
    // E_INVALIDARG when the GUID is found, but as TYPE_E_ELEMENTNOTFOUND when it is not.
    HRESULT GetTypeInfoOfGuid(GUID const& guid, ITypeInfo** info) override {
        for (std::uint32_t i = 0; i < attr->cTypes; ++i)
            if (attr->types[i]->guid == guid) return GetTypeInfo(i, info);
        if (info) *info = nullptr;
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetLibAttr(TLIBATTR const** out) override {
        if (!out) return E_INVALIDARG;
        *out = attr;
        return S_OK;
    }
};

// A view of one table entry. TypeLib::GetTypeInfo sets both fields right after creation, and the
// methods rely on that.
class TypeInfo : public Object<NoModule, TypeInfo, ITypeInfo> {
public:
    // Holds the library, and through it the owner, so the tables remain valid for a caller that
    // has released the library itself.
    Ptr<TypeLib> library;
    std::uint32_t index = 0;

    // Does no range check, because GetTypeInfo has compared the index with cTypes before storing
    // it.
    TYPEATTR const& Attr() const { return *library->attr->types[index]; }

    HRESULT GetTypeAttr(TYPEATTR const** out) override {
        if (!out) return E_INVALIDARG;
        *out = &Attr();
        return S_OK;
    }
    HRESULT GetContainingTypeLib(ITypeLib** out, std::uint32_t* position) override {
        if (!out) return E_INVALIDARG;
        *out = library.get();
        // The pointer handed out carries its own reference, which the caller must release.
        library->AddRef();
        if (position) *position = index;
        return S_OK;
    }
    HRESULT GetImplementedType(ITypeInfo** out) override {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        // A negative implemented means that the coclass names no interface; otherwise it is an
        // index into the same type table.
        if (Attr().typekind != TKIND_COCLASS || Attr().implemented < 0)
            return TYPE_E_ELEMENTNOTFOUND;
        return library->GetTypeInfo(static_cast<std::uint32_t>(Attr().implemented), out);
    }
    HRESULT GetIDsOfNames(OLECHAR const* const* names, std::uint32_t count, DISPID* ids) override {
        return IDsOfNamesFromTable(*library->attr, static_cast<std::uint16_t>(index), names, count,
                                   ids);
    }
    HRESULT Invoke(IUnknown* instance, DISPID member, std::uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* exception, std::uint32_t* argument_error) override {
        return InvokeFromTable(*library->attr, static_cast<std::uint16_t>(index), instance, member,
                               flags, params, result, exception, argument_error);
    }
};

HRESULT TypeLib::GetTypeInfo(std::uint32_t i, ITypeInfo** info) {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    if (i >= attr->cTypes) return TYPE_E_ELEMENTNOTFOUND;
    Ptr<TypeInfo> created;
    HRESULT const hr = TypeInfo::Create(created);
    if (FAILED(hr)) return hr;
    created->library = this;
    created->index = i;
    *info = created.get();
    // Gives the reference up to the caller; without this, Ptr would release the new object on
    // return.
    created.detach();
    return S_OK;
}

} // namespace

// Resolves names[0] to a member and the remaining names to its parameters. An unknown name does
// not stop the loop: its slot gets DISPID_UNKNOWN and the others are still filled, so the caller
// can see which names failed.
HRESULT IDsOfNamesFromTable(TLIBATTR const& library, std::uint16_t index,
                            OLECHAR const* const* names, std::uint32_t count, DISPID* ids) {
    if (!names || !ids || count == 0 || index >= library.cTypes) return E_INVALIDARG;
    TYPEATTR const& a = *library.types[index];
    FUNCDESC const* found = nullptr;
    // The first match wins, with one exception: a match without parameters gives way to a later
    // one that has some and is no property put. So if a parameterless "Item" is followed by a
    // method "Item" with two parameters, the second is taken, and its parameter names can be
    // resolved below.
    for (std::uint16_t f = 0; f < a.cFuncs; ++f)
        if (names[0] && SameNameNoCase(names[0], a.funcs[f].name) &&
            (!found || (found->cParams == 0 && a.funcs[f].cParams > 0 &&
                        a.funcs[f].invkind != INVOKE_PROPERTYPUT)))
            found = &a.funcs[f];
    HRESULT hr = S_OK;
    ids[0] = found ? found->memid : DISPID_UNKNOWN;
    if (!found) hr = DISP_E_UNKNOWNNAME;
    // Further names are the member's parameters; their DISPIDs are their positions.
    for (std::uint32_t n = 1; n < count; ++n) {
        ids[n] = DISPID_UNKNOWN;
        if (found && names[n])
            for (std::uint16_t p = 0; p < found->cParams; ++p)
                if (!(found->params[p].flags & PARAMFLAG_FRETVAL) &&
                    SameNameNoCase(names[n], found->params[p].name))
                    ids[n] = p;
        if (ids[n] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

namespace {

// Picks the table entry for a DISPID that several entries may share, such as the get and put of
// one property. Returns null when no kind allowed by the flags is present.
FUNCDESC const* FindMember(TYPEATTR const& a, DISPID member, std::uint16_t flags) {
    auto find = [&](INVOKEKIND kind) -> FUNCDESC const* {
        for (std::uint16_t f = 0; f < a.cFuncs; ++f)
            if (a.funcs[f].memid == member && a.funcs[f].invkind == kind) return &a.funcs[f];
        return nullptr;
    };
    // Put and putref are served by the same entry, and either flag rules out the get and method
    // lookups below.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) return find(INVOKE_PROPERTYPUT);
    FUNCDESC const* f = nullptr;
    // With both the get and method flags set, as a caller may do when it cannot tell them apart,
    // the property get is tried before the method.
    if (flags & DISPATCH_PROPERTYGET) f = find(INVOKE_PROPERTYGET);
    if (!f && (flags & DISPATCH_METHOD)) f = find(INVOKE_FUNC);
    // A script calls a property with arguments as a method: obj.Item(1).
    if (!f && (flags & DISPATCH_METHOD)) f = find(INVOKE_PROPERTYGET);
    return f;
}

// Converts one argument to its declared type and leaves the result owned by out, which must
// already be initialised. Handles VARIANT, BSTR, long, enums (as long) and pointers to the
// library's own interfaces; other declared types give DISP_E_BADVARTYPE.
HRESULT Coerce(TLIBATTR const& library, TYPEREF const& type, VARIANT const& argument,
               VARIANT& out) {
    // VariantCopy does not follow references, so a VARIANT parameter receives a by-reference
    // argument still as a reference.
    if (type.vt == VT_VARIANT && type.pointers == 0) return VariantCopy(&out, &argument);
    if (type.vt == VT_BSTR && type.pointers == 0)
        return VariantChangeType(&out, &argument, 0, VT_BSTR);
    if (type.vt == VT_I4 && type.pointers == 0) return VariantChangeType(&out, &argument, 0, VT_I4);
    if (type.vt == VT_USERDEFINED && type.user >= 0 && type.user < library.cTypes) {
        TYPEATTR const& user = *library.types[type.user];
        if (user.typekind == TKIND_ENUM && type.pointers == 0)
            return VariantChangeType(&out, &argument, 0, VT_I4);
        // The argument must hold an object that answers the declared interface. A null object is
        // accepted and passed on as a null pointer.
        if (user.typekind == TKIND_DISPATCH && type.pointers == 1) {
            VARIANT object;
            VariantInit(&object);
            HRESULT hr = VariantCopyInd(&object, &argument);
            if (SUCCEEDED(hr) && object.vt != VT_DISPATCH && object.vt != VT_UNKNOWN)
                hr = DISP_E_TYPEMISMATCH;
            void* p = nullptr;
            if (SUCCEEDED(hr) && object.punkVal &&
                FAILED(object.punkVal->QueryInterface(user.guid, &p)))
                hr = DISP_E_TYPEMISMATCH;
            // Drops the temporary's reference; p keeps its own from QueryInterface.
            VariantClear(&object);
            if (FAILED(hr)) return hr;
            VariantClear(&out);
            // Although tagged VT_UNKNOWN, the pointer is the one returned for user.guid. The tag
            // lets VariantClear release it when the Arguments go out of scope.
            out.vt = VT_UNKNOWN;
            out.punkVal = static_cast<IUnknown*>(p);
            return S_OK;
        }
    }
    return DISP_E_BADVARTYPE;
}

} // namespace

// Runs in stages: find the member, map arguments to parameters, coerce them, call, then deliver
// the result or the error. The mapping and coercion come before the instance is touched, so a bad
// argument fails without any call on it.
HRESULT InvokeFromTable(TLIBATTR const& library, std::uint16_t index, IUnknown* instance,
                        DISPID member, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, std::uint32_t* argument_error) {
    if (index >= library.cTypes) return E_INVALIDARG;
    TYPEATTR const& a = *library.types[index];
    if (a.typekind != TKIND_DISPATCH || !instance) return E_INVALIDARG;
    DISPPARAMS none;
    if (!params) params = &none;
    if (params->cNamedArgs > params->cArgs || (params->cArgs && !params->rgvarg) ||
        (params->cNamedArgs && !params->rgdispidNamedArgs))
        return E_INVALIDARG;
    FUNCDESC const* f = FindMember(a, member, flags);
    if (!f) return DISP_E_MEMBERNOTFOUND;

    // Which argument (as an index of rgvarg) goes to which in-parameter.
    std::vector<std::int64_t> source;
    std::vector<PARAMDESC const*> in;
    // The return value is no argument; it comes back through the VARIANT handed to the member's
    // function.
    for (std::uint16_t p = 0; p < f->cParams; ++p)
        if (!(f->params[p].flags & PARAMFLAG_FRETVAL)) in.push_back(&f->params[p]);
    source.assign(in.size(), -1);
    std::uint32_t const positional = params->cArgs - params->cNamedArgs;
    if (positional > in.size()) return DISP_E_BADPARAMCOUNT;
    // rgvarg is stored last argument first, with the named ones at its start. With cArgs 3 and
    // cNamedArgs 1, positional is 2, parameter 0 reads rgvarg[2], parameter 1 reads rgvarg[1], and
    // rgvarg[0] is the named one.
    for (std::uint32_t p = 0; p < positional; ++p)
        source[p] = params->cArgs - 1 - p;
    for (std::uint32_t k = 0; k < params->cNamedArgs; ++k) {
        DISPID const id = params->rgdispidNamedArgs[k];
        std::int64_t target = -1;
        // The new value of a property put goes to the last parameter. For Item(1) = 5 with two
        // in-parameters, the index 1 fills parameter 0 by position and the 5 fills parameter 1.
        if (id == DISPID_PROPERTYPUT && f->invkind == INVOKE_PROPERTYPUT && !in.empty())
            target = static_cast<std::int64_t>(in.size()) - 1;
        else if (id >= 0 && static_cast<std::size_t>(id) < in.size())
            target = id;
        // Refuses an unknown name as well as a parameter already filled by position or by an
        // earlier name. Named arguments lead rgvarg, so k is also the index of the offending
        // argument there.
        if (target < 0 || source[target] >= 0) {
            if (argument_error) *argument_error = k;
            return DISP_E_PARAMNOTFOUND;
        }
        source[target] = k;
    }

    Arguments arguments(in.size());
    for (std::size_t p = 0; p < in.size(); ++p) {
        bool const optional = in[p]->flags & PARAMFLAG_FOPT;
        if (source[p] < 0) {
            // An omitted parameter must be optional; it then reaches the member as the "missing"
            // error variant.
            if (!optional) return DISP_E_BADPARAMCOUNT;
            arguments.values[p] = MakeMissing();
            continue;
        }
        VARIANT const& given = params->rgvarg[source[p]];
        // A caller may also leave an argument out by passing the "missing" marker explicitly,
        // which a required parameter does not accept.
        if (given.vt == VT_ERROR && given.scode == DISP_E_PARAMNOTFOUND && !optional) {
            if (argument_error) *argument_error = static_cast<std::uint32_t>(source[p]);
            return DISP_E_PARAMNOTFOUND;
        }
        HRESULT const hr = Coerce(library, in[p]->type, given, arguments.values[p]);
        if (FAILED(hr)) {
            if (argument_error) *argument_error = static_cast<std::uint32_t>(source[p]);
            // Overflow is passed on as it is; other coercion failures are reported uniformly as a
            // type mismatch.
            return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
        }
    }

    // The instance must answer the interface: only then is it called through it.
    void* self = nullptr;
    if (FAILED(instance->QueryInterface(a.guid, &self)) || !self) return E_NOINTERFACE;
    VARIANT value;
    VariantInit(&value);
    // The arguments are passed in declared order, one slot per in-parameter, and stay owned by the
    // Arguments object.
    HRESULT const hr = f->invoke(self, arguments.values.data(), &value);
    static_cast<IUnknown*>(self)->Release();
    if (FAILED(hr)) {
        VariantClear(&value);
        // The member's own failure code reaches the caller only through exception->scode, as the
        // function returns DISP_E_EXCEPTION. Source, description and help context are added if the
        // instance declares error info for this very interface; otherwise a stale error of another
        // call could be reported.
        if (exception) {
            *exception = EXCEPINFO{};
            exception->scode = hr;
            Ptr<ISupportErrorInfo> support;
            instance->QueryInterface(IID_ISupportErrorInfo, support.out_void());
            Ptr<IErrorInfo> error;
            if (support && support->InterfaceSupportsErrorInfo(a.guid) == S_OK &&
                GetErrorInfo(0, error.out()) == S_OK && error) {
                error->GetSource(&exception->bstrSource);
                error->GetDescription(&exception->bstrDescription);
                error->GetHelpContext(&exception->dwHelpContext);
            }
        }
        return DISP_E_EXCEPTION;
    }
    if (result) {
        // Releases what result held, so the caller must pass an initialised VARIANT. Ownership of
        // value then moves to it, which is why value is not cleared on this path.
        VariantClear(result);
        *result = value;
    } else {
        VariantClear(&value);
    }
    return S_OK;
}

namespace {

// The attribute makes the compiler check the arguments against the format string.
void Append(std::string& out, char const* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& out, char const* format, ...) {
    // Limits one call to 511 characters; vsnprintf cuts off the rest and still terminates the
    // text.
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    out += buffer;
}

// Lists the set flags in table order, so hidden and dual together give "hidden, dual". Bits
// without an entry are left out, and no known flag gives an empty text.
std::string Flags(std::uint16_t flags) {
    static struct {
        std::uint16_t flag;
        char const* name;
    } const names[] = {{TYPEFLAG_FAPPOBJECT, "appobject"},
                       {TYPEFLAG_FCANCREATE, "cancreate"},
                       {TYPEFLAG_FNONCREATABLE, "noncreatable"},
                       {TYPEFLAG_FHIDDEN, "hidden"},
                       {TYPEFLAG_FDUAL, "dual"},
                       {TYPEFLAG_FNONEXTENSIBLE, "nonextensible"},
                       {TYPEFLAG_FOLEAUTOMATION, "oleautomation"}};
    std::string out;
    for (auto const& n : names)
        if (flags & n.flag) out += out.empty() ? n.name : std::string(", ") + n.name;
    return out;
}

} // namespace

// Keeps a pointer to attr rather than a copy, so attr must outlive the library; owner is the
// object whose lifetime guarantees that. The caller receives the one reference.
HRESULT CreateTypeLib(TLIBATTR const& attr, IUnknown* owner, ITypeLib** library) {
    if (!library) return E_INVALIDARG;
    Ptr<TypeLib> created;
    HRESULT const hr = TypeLib::Create(created);
    if (FAILED(hr)) return hr;
    created->attr = &attr;
    created->owner = owner;
    *library = created.detach();
    return S_OK;
}

// One star is added per level of indirection: VT_DISPATCH with pointers 1 becomes "IDispatch*". An
// unlisted type or a user index outside the table becomes "?".
std::string TypeName(TLIBATTR const& library, TYPEREF const& type) {
    std::string name;
    switch (type.vt) {
    case VT_I4:
        name = "long";
        break;
    case VT_BSTR:
        name = "BSTR";
        break;
    case VT_VARIANT:
        name = "VARIANT";
        break;
    case VT_UNKNOWN:
        name = "IUnknown";
        break;
    case VT_DISPATCH:
        name = "IDispatch";
        break;
    case VT_USERDEFINED:
        name = type.user >= 0 && type.user < library.cTypes ? library.types[type.user]->name : "?";
        break;
    default:
        name = "?";
    }
    return name + std::string(type.pointers, '*');
}

std::string DumpTypeLib(TLIBATTR const& lib) {
    std::string out;
    Append(out, "library %s %s version %u.%u lcid 0x%04X \"%s\"\n", lib.name,
           StringFromGUID(lib.guid).c_str(), lib.major, lib.minor, static_cast<unsigned>(lib.lcid),
           lib.help);
    // The number printed in front of a type is its table index, the same one that GetTypeInfo
    // takes.
    for (std::uint16_t t = 0; t < lib.cTypes; ++t) {
        TYPEATTR const& a = *lib.types[t];
        char const* kind = a.typekind == TKIND_ENUM      ? "enum"
                           : a.typekind == TKIND_COCLASS ? "coclass"
                                                         : "interface";
        Append(out, "%u %s %s", t, kind, a.name);
        if (a.typekind != TKIND_ENUM) Append(out, " %s", StringFromGUID(a.guid).c_str());
        if (a.typekind == TKIND_COCLASS) Append(out, " version %u.%u", a.major, a.minor);
        std::string const flags = Flags(a.flags);
        if (!flags.empty()) Append(out, " [%s]", flags.c_str());
        if (a.help && *a.help) Append(out, " \"%s\"", a.help);
        out += '\n';
        if (a.typekind == TKIND_COCLASS && a.implemented >= 0)
            Append(out, "  [default] interface %s\n", lib.types[a.implemented]->name);
        for (std::uint16_t v = 0; v < a.cVars; ++v)
            Append(out, "  %s = %d\n", a.vars[v].name, a.vars[v].value);
        for (std::uint16_t f = 0; f < a.cFuncs; ++f) {
            FUNCDESC const& m = a.funcs[f];
            char const* kind = m.invkind == INVOKE_PROPERTYGET   ? "propget"
                               : m.invkind == INVOKE_PROPERTYPUT ? "propput"
                                                                 : "method";
            Append(out, "  %u [id(%d), %s] %s(", f, m.memid, kind, m.name);
            for (std::uint16_t p = 0; p < m.cParams; ++p) {
                PARAMDESC const& d = m.params[p];
                // Retval and optional are appended with a leading comma, which assumes that in or
                // out is set too: out with retval gives "out, retval".
                std::string attrs = (d.flags & PARAMFLAG_FIN) ? "in" : "";
                if (d.flags & PARAMFLAG_FOUT) attrs += attrs.empty() ? "out" : ", out";
                if (d.flags & PARAMFLAG_FRETVAL) attrs += ", retval";
                if (d.flags & PARAMFLAG_FOPT) attrs += ", optional";
                Append(out, "%s[%s] %s %s", p ? ", " : "", attrs.c_str(),
                       TypeName(lib, d.type).c_str(), d.name);
            }
            Append(out, ") \"%s\"\n", m.help);
        }
    }
    return out;
}

} // namespace Orvex::Spreadsheet::COM
