// A small automation client, as a script drives a server: objects by ProgID,
// members by name, failures as exceptions with HRESULT, description and source.
#pragma once

#include <orvex/com/object.hpp>
#include <orvex/com/registry.hpp>
#include <orvex/com/typelib.hpp>

#include <stdexcept>
#include <string>
#include <vector>

namespace Orvex::Spreadsheet::COM::Client {

// A failed call: the HRESULT (the member's own when it reported an error object).
class Error : public std::runtime_error {
public:
    Error(HRESULT hr, std::string description, std::string source);
    HRESULT hr;
    std::string description;
    std::string source;
    std::uint32_t argument = 0;
};

// An owned VARIANT.
class Variant {
public:
    Variant() { VariantInit(&v); }
    Variant(VARIANT const& owned) : v(owned) {}
    Variant(int value) : v(MakeVariant(std::int32_t(value))) {}
    Variant(double value) : v(MakeVariant(value)) {}
    Variant(bool value) : v(MakeVariant(value)) {}
    Variant(char const* text) : v(MakeVariant(std::string(text))) {}
    Variant(std::string const& text) : v(MakeVariant(text)) {}
    Variant(Variant const& o);
    Variant& operator=(Variant o) {
        std::swap(v, o.v);
        return *this;
    }
    ~Variant() { VariantClear(&v); }

    VARTYPE type() const { return v.vt; }
    double number() const;
    std::string text() const;

    VARIANT v;
};

class Object {
public:
    Object() = default;
    explicit Object(IDispatch* d) : p(d) {}
    explicit Object(Variant const& v);

    Variant Get(std::string const& name, std::vector<Variant> args = {}) const;
    void Put(std::string const& name, Variant const& value, std::vector<Variant> args = {}) const;
    Variant Call(std::string const& name, std::vector<Variant> args = {}) const;
    Object Child(std::string const& name, std::vector<Variant> args = {}) const {
        return Object(Get(name, std::move(args)));
    }
    // For each: the items of the object's enumerator.
    std::vector<Object> Items() const;
    // Invoke by DISPID with the given flags; named arguments by DISPID.
    Variant Invoke(DISPID id, std::uint16_t flags, std::vector<Variant> args,
                   std::vector<DISPID> named = {}) const;
    DISPID Id(std::string const& name) const;

    Ptr<IDispatch> p;
};

// CreateObject: the class by ProgID from the registry, its module loaded.
Object CreateObject(std::string const& progid);
// The type library of an object's class.
Ptr<ITypeLib> LibraryOf(Object const& any);
// The GUID of the library's type of that name (interface or coclass).
GUID TypeGuid(Object const& any, std::string const& name);

} // namespace Orvex::Spreadsheet::COM::Client
