/*
 * Drives an automation server as a script would, through IDispatch alone. CreateObject turns a
 * ProgID into an Object. Get, Put and Call then look up the member's DISPID by name and meet in
 * Invoke, which lays out the arguments and turns failures into Error. Results come back as
 * Variants that own their content, and an Object can be made from one to go a level deeper.
 */
#include "automation_client.hpp"

#include <cstring>

namespace Orvex::Spreadsheet::COM::Client {

namespace {

// The buffer needs 11 characters: 0x, eight digits and the terminator. E_FAIL reads as 0x80004005,
// followed by the description if there is one.
std::string Message(HRESULT hr, std::string const& description) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    return std::string(code) + (description.empty() ? "" : " " + description);
}

// Reads the text, then frees the string and nulls the caller's pointer so that it cannot be freed
// twice.
std::string Take(BSTR& s) {
    std::string text = Narrow(s);
    SysFreeString(s);
    s = nullptr;
    return text;
}

} // namespace

// The base is built first, so Message still sees the description before it is moved into its
// member.
Error::Error(HRESULT h, std::string d, std::string s)
    : std::runtime_error(Message(h, d)), hr(h), description(std::move(d)), source(std::move(s)) {}

Variant::Variant(Variant const& o) {
    // VariantCopy clears its target before writing, so the target must be a valid empty variant
    // first.
    VariantInit(&v);
    if (FAILED(VariantCopy(&v, &o.v))) throw std::bad_alloc();
}

// Converts into a separate variant, so the wrapped value keeps its type. A VT_R8 owns nothing and
// needs no clearing.
double Variant::number() const {
    VARIANT r;
    VariantInit(&r);
    HRESULT const hr = VariantChangeType(&r, &v, 0, VT_R8);
    if (FAILED(hr)) throw Error(hr, "not a number", "");
    return r.dblVal;
}

std::string Variant::text() const {
    VARIANT r;
    VariantInit(&r);
    HRESULT const hr = VariantChangeType(&r, &v, 0, VT_BSTR);
    if (FAILED(hr)) throw Error(hr, "not a text", "");
    // The converted string belongs to this method, and Take frees it.
    return Take(r.bstrVal);
}

Object::Object(Variant const& v) {
    // Only a non-null VT_DISPATCH will do. A VT_UNKNOWN is refused, not queried for IDispatch.
    if (v.v.vt != VT_DISPATCH || !v.v.pdispVal)
        throw Error(DISP_E_TYPEMISMATCH, "not an object", "");
    p = v.v.pdispVal;
}

DISPID Object::Id(std::string const& name) const {
    std::u16string const wide = WidenText(name);
    OLECHAR const* names[] = {wide.c_str()};
    DISPID id = DISPID_UNKNOWN;
    HRESULT const hr = p->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) throw Error(hr, "unknown name " + name, "");
    return id;
}

Variant Object::Invoke(DISPID id, std::uint16_t flags, std::vector<Variant> args,
                       std::vector<DISPID> named) const {
    // Automation passes the arguments last first.
    std::vector<VARIANT> reversed;
    // These are shallow copies. args still owns the strings and objects and lives until the call
    // is over, so the copies must not be cleared.
    for (auto i = args.rbegin(); i != args.rend(); ++i)
        reversed.push_back(i->v);
    DISPPARAMS params;
    params.rgvarg = reversed.empty() ? nullptr : reversed.data();
    params.cArgs = static_cast<std::uint32_t>(reversed.size());
    params.rgdispidNamedArgs = named.empty() ? nullptr : named.data();
    params.cNamedArgs = static_cast<std::uint32_t>(named.size());
    Variant result;
    EXCEPINFO exception;
    std::uint32_t argument = 0;
    HRESULT const hr = p->Invoke(id, IID_NULL, 0, flags, &params, &result.v, &exception, &argument);
    if (hr == DISP_E_EXCEPTION) {
        // The caller owns the strings of an exception, so all three are released before the throw,
        // the help file unread.
        std::string const description = Take(exception.bstrDescription);
        std::string const source = Take(exception.bstrSource);
        SysFreeString(exception.bstrHelpFile);
        throw Error(exception.scode, description, source);
    }
    if (FAILED(hr)) {
        Error e(hr, "", "");
        // The position counts in the reversed array: with three arguments, 0 means the last one
        // and 2 the first.
        e.argument = argument;
        throw e;
    }
    return result;
}

Variant Object::Get(std::string const& name, std::vector<Variant> args) const {
    // Both flags are passed because a script's syntax does not tell reading a property from
    // calling a method.
    return Invoke(Id(name), DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::move(args));
}

void Object::Put(std::string const& name, Variant const& value, std::vector<Variant> args) const {
    // The new value goes last and so comes first after the reversal: arguments {1, 2} and value v
    // are sent as v, 2, 1. Automation expects named arguments at the front, where
    // DISPID_PROPERTYPUT then names v.
    args.push_back(value);
    Invoke(Id(name), DISPATCH_PROPERTYPUT, std::move(args), {DISPID_PROPERTYPUT});
}

Variant Object::Call(std::string const& name, std::vector<Variant> args) const {
    return Invoke(Id(name), DISPATCH_METHOD, std::move(args));
}

std::vector<Object> Object::Items() const {
    Variant const e = Invoke(DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {});
    if (e.v.vt != VT_UNKNOWN || !e.v.punkVal) throw Error(DISP_E_TYPEMISMATCH, "no enumerator", "");
    Ptr<IEnumVARIANT> items;
    HRESULT hr = e.v.punkVal->QueryInterface(IID_IEnumVARIANT, items.out_void());
    if (FAILED(hr)) throw Error(hr, "no enumerator", "");
    std::vector<Object> out;
    for (;;) {
        // A fresh variant for each round, cleared at its end.
        Variant item;
        std::uint32_t fetched = 0;
        hr = items->Next(1, &item.v, &fetched);
        if (FAILED(hr)) throw Error(hr, "enumeration failed", "");
        // The count ends the loop, not the return code: S_FALSE at the end is a success code and
        // passes the check above.
        if (fetched == 0) break;
        // Throws if the item is not an object, so a collection of plain values cannot be listed
        // this way.
        out.emplace_back(item);
    }
    return out;
}

Object CreateObject(std::string const& progid) {
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(WidenText(progid).c_str(), &clsid);
    if (FAILED(hr)) throw Error(hr, "class not registered: " + progid, "");
    Object o;
    hr = CoCreateInstance(clsid, nullptr, IID_IDispatch, o.p.out_void());
    if (FAILED(hr)) throw Error(hr, "cannot create " + progid, "");
    return o;
}

Ptr<ITypeLib> LibraryOf(Object const& any) {
    Ptr<ITypeInfo> info;
    Ptr<ITypeLib> library;
    // The second call runs only if the first has filled info.
    if (FAILED(any.p->GetTypeInfo(0, 0, info.out())) ||
        FAILED(info->GetContainingTypeLib(library.out(), nullptr)))
        throw Error(E_FAIL, "no type library", "");
    return library;
}

GUID TypeGuid(Object const& any, std::string const& name) {
    Ptr<ITypeLib> const library = LibraryOf(any);
    for (std::uint32_t i = 0; i < library->GetTypeInfoCount(); ++i) {
        Ptr<ITypeInfo> type;
        TYPEATTR const* attr = nullptr;
        // A type whose description cannot be read is skipped. Names are compared with case, and
        // the first match wins.
        if (SUCCEEDED(library->GetTypeInfo(i, type.out())) && SUCCEEDED(type->GetTypeAttr(&attr)) &&
            name == attr->name)
            return attr->guid;
    }
    throw Error(TYPE_E_ELEMENTNOTFOUND, "no type " + name, "");
}

} // namespace Orvex::Spreadsheet::COM::Client
