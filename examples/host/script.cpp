// A script host of the installed automation server: registers the server module in a
// registry file of its own, creates the application by its ProgID and drives the workbook
// by member names alone, printing what host.cpp prints.
#include <orvex/com/object.hpp>
#include <orvex/com/registry.hpp>

#include <dlfcn.h>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Orvex::Spreadsheet::COM;

namespace {

// An IDispatch called by member names, as a script calls it.
class Object {
public:
    explicit Object(Ptr<IDispatch> p) : p_(std::move(p)) {}

    // Asks for a property or a method at once, so the caller need not know which of the two a name
    // is. The caller owns the returned VARIANT and has to clear it or hand it on.
    VARIANT Get(char const* name, std::vector<VARIANT> args = {}) const {
        return Invoke(name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::move(args));
    }
    // Rejects a null object as well as other types, so a chained call has an object to work on.
    // The VARIANT is not cleared, because its reference passes to the Ptr.
    Object Child(char const* name, std::vector<VARIANT> args = {}) const {
        VARIANT v = Get(name, std::move(args));
        if (v.vt != VT_DISPATCH || !v.pdispVal) throw std::runtime_error("not an object");
        return Object(Ptr<IDispatch>::adopt(v.pdispVal));
    }
    // The value travels as the single argument; Invoke clears it.
    void Put(char const* name, VARIANT value) const {
        VARIANT const result = Invoke(name, DISPATCH_PROPERTYPUT, {value});
        (void)result;
    }
    void Call(char const* name, std::vector<VARIANT> args) const {
        VARIANT result = Invoke(name, DISPATCH_METHOD, std::move(args));
        VariantClear(&result);
    }

private:
    // Takes over the arguments; automation passes them last first.
    VARIANT Invoke(char const* name, std::uint16_t flags, std::vector<VARIANT> args) const {
        std::u16string const wide = WidenText(name);
        OLECHAR const* names[] = {wide.c_str()};
        DISPID id = DISPID_UNKNOWN;
        HRESULT hr = p_->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
        if (FAILED(hr)) throw std::runtime_error(std::string("no member ") + name);
        // Shallow copies in reverse order: for arguments (a, b) the server sees rgvarg[0] = b.
        // Both vectors refer to the same strings and objects, so only args is cleared; clearing
        // both would release them twice.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPID put = DISPID_PROPERTYPUT;
        DISPPARAMS params;
        params.rgvarg = reversed.data();
        params.cArgs = static_cast<std::uint32_t>(reversed.size());
        // A property put has to name its new value DISPID_PROPERTYPUT. Get's combined flags do not
        // equal this one, so its arguments stay positional.
        if (flags == DISPATCH_PROPERTYPUT) {
            params.rgdispidNamedArgs = &put;
            params.cNamedArgs = 1;
        }
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO exception;
        std::uint32_t argument = 0;
        hr = p_->Invoke(id, IID_NULL, 0, flags, &params, &result, &exception, &argument);
        // Cleared before hr is looked at, so both throws below leave no argument behind.
        for (VARIANT& a : args)
            VariantClear(&a);
        // The server's own error text arrives in the exception record, whose strings belong to the
        // caller: the description is copied before they are freed.
        if (hr == DISP_E_EXCEPTION) {
            std::string const description = Narrow(exception.bstrDescription);
            SysFreeString(exception.bstrDescription);
            SysFreeString(exception.bstrSource);
            SysFreeString(exception.bstrHelpFile);
            throw std::runtime_error(description);
        }
        if (FAILED(hr)) throw std::runtime_error(std::string("call of ") + name + " failed");
        return result;
    }

    Ptr<IDispatch> p_;
};

// Takes over v and clears it whether or not the conversion succeeds. The result is a plain double
// and needs no clearing; 12.50 comes out as 12.5.
std::string Number(VARIANT v) {
    VARIANT r;
    VariantInit(&r);
    HRESULT const hr = VariantChangeType(&r, &v, 0, VT_R8);
    VariantClear(&v);
    if (FAILED(hr)) throw std::runtime_error("not a number");
    std::ostringstream out;
    out << r.dblVal;
    return out.str();
}

// Writes the server's class, ProgIDs and type library into the registry.
void Register(std::string const& module) {
    void* const handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw std::runtime_error("cannot load " + module);
    auto const enter =
        reinterpret_cast<DllRegisterServerFunction>(::dlsym(handle, "DllRegisterServer"));
    // A module without the entry point counts as a failed registration. The result is checked
    // after the handle is closed, so a failure closes it too.
    HRESULT const hr = enter ? enter() : CO_E_ERRORINDLL;
    ::dlclose(handle);
    if (FAILED(hr)) throw std::runtime_error("cannot register " + module);
}

// Needs the registration done first, since the ProgID is looked up in the registry.
void Run(char const* book_path) {
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(u"OrvexSpreadSheet.Application", &clsid)))
        throw std::runtime_error("the server is not registered");
    Ptr<IDispatch> created;
    if (FAILED(CoCreateInstance(clsid, nullptr, IID_IDispatch, created.out_void())))
        throw std::runtime_error("cannot create the application");
    Object const books = Object(created).Child("Workbooks");
    books.Call("Open", {MakeVariant(std::string(book_path))});
    // Automation counts items from 1, where the C++ interface in host.cpp takes 0 for the first
    // workbook.
    Object const book = books.Child("Item", {MakeVariant(std::int32_t(1))});
    // Fetches the range anew at each call, so the second total is read after the formula has
    // changed.
    auto value = [&](char const* address) {
        return Number(book.Child("Range", {MakeVariant(std::string(address))}).Get("Value"));
    };
    std::cout << "total " << value("Orders!D5") << '\n';
    book.Child("Range", {MakeVariant(std::string("Orders!B3"))})
        .Put("Formula", MakeVariant(std::string("=B2/2")));
    std::cout << "with " << value("Orders!B3") << " notebooks: total " << value("Orders!D5")
              << '\n';
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: script BOOK\n";
        return 2;
    }
    // The process ID keeps scripts running at the same time from sharing a registry file.
    std::filesystem::path const registry = std::filesystem::temp_directory_path() /
                                           ("orvex-script-registry-" + std::to_string(::getpid()));
    int status = 0;
    try {
        // Comes before Register and Run, so that both work on this file.
        Registry::SetLocation(registry.string());
        Register(ORVEX_COM_SERVER_MODULE);
        Run(argv[1]);
    } catch (std::exception const& e) {
        std::cerr << "script: " << e.what() << '\n';
        status = 1;
    }
    // Run's objects are gone by now, after an exception too, so they no longer keep the server
    // module loaded.
    CoFreeUnusedLibraries();
    // A file that was never written is no error here: remove then just returns false.
    std::filesystem::remove(registry);
    return status;
}
