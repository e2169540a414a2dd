// The module's entry points: the class object of Application, self-registration
// and the answer whether the module may be unloaded.
#include <orvex/com/registry.hpp>
#include <orvex/com_server/classes.hpp>

#include <clocale>
#include <cstdlib>
#include <dlfcn.h>
#include <locale.h>

// C linkage keeps the entry points' names unmangled, so that a loader can look them up by name;
// default visibility exports them even from a build that hides its symbols.
#define OVX_EXPORT extern "C" __attribute__((visibility("default")))

namespace Orvex::Spreadsheet::COM {

namespace {

class ClassFactory : public Object<Module, ClassFactory, IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, IID const& iid, void** object) override {
        return Application::Create(outer, iid, object);
    }
    // Calls must be paired: until each true is matched by a false, the lock count stays above zero
    // and DllCanUnloadNow answers S_FALSE.
    HRESULT LockServer(bool lock) override {
        if (lock)
            Module::Lock();
        else
            Module::Unlock();
        return S_OK;
    }
};

// The full path of this module's file.
std::string ModulePath() {
    // Looking up the address of a function in this module finds the module's own file, not that of
    // the program that loaded it.
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&ModulePath), &info) || !info.dli_fname)
        return std::string();
    // The loader's name may be relative to the working directory, which would be useless in the
    // registry. With a null buffer realpath allocates the result, so it is released with free; if
    // it fails, the loader's name is used as it is.
    char* const full = ::realpath(info.dli_fname, nullptr);
    if (!full) return info.dli_fname;
    std::string const path = full;
    std::free(full);
    return path;
}

// The registration template's five placeholders, filled.
struct Entries {
    std::u16string clsid = WidenText(StringFromGUID(CLSID_Application));
    std::u16string libid = WidenText(StringFromGUID(LIBID_OrvexSpreadSheet));
    std::u16string friendly = u"Application Object";
    std::u16string module_type = u"InprocServer32";
    std::u16string path = WidenText(ModulePath());
    std::u16string appid;
};

constexpr char16_t const* progid = u"OrvexSpreadSheet.Application";
constexpr char16_t const* progid_version = u"OrvexSpreadSheet.Application.4";

// The thread's locale is the system default's during (un)registration.
class SystemLocale {
public:
    // The empty name selects the locale set by the environment. If it cannot be made, locale_ is
    // null, the thread keeps its locale and the destructor does nothing.
    SystemLocale() : locale_(::newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0))) {
        if (locale_) previous_ = ::uselocale(locale_);
    }
    // The previous locale goes back first, because a locale still in use by the thread must not be
    // freed.
    ~SystemLocale() {
        if (locale_) {
            ::uselocale(previous_);
            ::freelocale(locale_);
        }
    }

private:
    locale_t locale_;
    locale_t previous_ = static_cast<locale_t>(0);
};

// Runs the steps in order and stops at the first failure.
template <class... Steps>
HRESULT InOrder(Steps... steps) {
    // The fold runs left to right, and after a failure it only carries hr along: if the second of
    // four steps fails, the last two are not called and its code is returned.
    HRESULT hr = S_OK;
    ((hr = SUCCEEDED(hr) ? steps() : hr), ...);
    return hr;
}

// Nothing is rolled back on failure: the entries written before the failing step remain. The order
// matters for the class's key, whose tree is deleted before its values are written; a value set
// earlier would be lost.
HRESULT Register() {
    Entries const e;
    std::u16string const key = u"CLSID\\" + e.clsid;
    std::u16string const library = u"TypeLib\\" + e.libid + u"\\1.0";
    TLIBATTR const& tl = TypeLibrary();
    HRESULT hr = InOrder(
        [&] { return Registry::SetValue(progid_version, u"", e.friendly); },
        [&] {
            return Registry::SetValue(std::u16string(progid_version) + u"\\CLSID", u"", e.clsid);
        },
        [&] { return Registry::SetValue(progid, u"", e.friendly); },
        [&] { return Registry::SetValue(std::u16string(progid) + u"\\CLSID", u"", e.clsid); },
        [&] {
            return Registry::SetValue(std::u16string(progid) + u"\\CurVer", u"", progid_version);
        },
        [&] { return Registry::CreateKey(u"CLSID"); },
        // The class's key is rebuilt, not merged.
        [&] { return Registry::DeleteTree(key); },
        [&] { return Registry::SetValue(key, u"", e.friendly); },
        [&] { return Registry::SetValue(key + u"\\ProgID", u"", progid_version); },
        [&] { return Registry::SetValue(key + u"\\VersionIndependentProgID", u"", progid); },
        [&] { return Registry::CreateKey(key + u"\\Programmable"); },
        [&] { return Registry::SetValue(key + u"\\" + e.module_type, u"", e.path); },
        [&] { return Registry::SetValue(key + u"\\" + e.module_type, u"ThreadingModel", u"both"); },
        [&] { return Registry::SetValue(key, u"AppID", e.appid); },
        [&] { return Registry::SetValue(key + u"\\TypeLib", u"", e.libid); },
        // The type library, and its dual interfaces for the automation marshaller.
        [&] { return Registry::SetValue(library, u"", WidenText(tl.help)); },
        [&] { return Registry::SetValue(library + u"\\0\\linux", u"", e.path); },
        [&] { return Registry::SetValue(library + u"\\FLAGS", u"", u"0"); });
    for (std::uint16_t t = 0; SUCCEEDED(hr) && t < tl.cTypes; ++t) {
        TYPEATTR const& a = *tl.types[t];
        // Only dispatch interfaces get an Interface entry; the library's other kinds of type are
        // passed over. Unregister applies the same test, so the two must change together.
        if (a.typekind != TKIND_DISPATCH) continue;
        std::u16string const iface = u"Interface\\" + WidenText(StringFromGUID(a.guid));
        hr = InOrder([&] { return Registry::SetValue(iface, u"", WidenText(a.name)); },
                     [&] {
                         // This is the class of the system's automation marshaller. It builds its
                         // proxies from the type library, so it depends on the TypeLib entries
                         // written next.
                         return Registry::SetValue(iface + u"\\ProxyStubClsid32", u"",
                                                   u"{00020424-0000-0000-C000-000000000046}");
                     },
                     [&] { return Registry::SetValue(iface + u"\\TypeLib", u"", e.libid); },
                     [&] { return Registry::SetValue(iface + u"\\TypeLib", u"Version", u"1.0"); });
    }
    return hr;
}

// Deletes whole trees, so the library's key goes with every version below it, though Register
// writes only 1.0. The first failure ends the work and leaves the remaining keys in place.
HRESULT Unregister() {
    Entries const e;
    TLIBATTR const& tl = TypeLibrary();
    HRESULT hr = InOrder([&] { return Registry::DeleteTree(progid_version); },
                         [&] { return Registry::DeleteTree(progid); },
                         [&] { return Registry::DeleteTree(u"CLSID\\" + e.clsid); },
                         [&] { return Registry::DeleteTree(u"TypeLib\\" + e.libid); });
    for (std::uint16_t t = 0; SUCCEEDED(hr) && t < tl.cTypes; ++t)
        if (tl.types[t]->typekind == TKIND_DISPATCH)
            hr =
                Registry::DeleteTree(u"Interface\\" + WidenText(StringFromGUID(tl.types[t]->guid)));
    return hr;
}

} // namespace

} // namespace Orvex::Spreadsheet::COM

using namespace Orvex::Spreadsheet::COM;

// The result is nulled before any other test, so a caller asking for an unknown class gets a null
// pointer along with the error.
OVX_EXPORT HRESULT DllGetClassObject(CLSID const& clsid, IID const& iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (clsid != CLSID_Application) return CLASS_E_CLASSNOTAVAILABLE;
    return ClassFactory::Create(nullptr, iid, object);
}

// S_FALSE tells the host to keep the module loaded; the answer holds only for the moment of the
// call.
OVX_EXPORT HRESULT DllCanUnloadNow() {
    return Module::LockCount() == 0 ? S_OK : S_FALSE;
}

namespace {

// (Un)registration under the system's default locale; no exception leaves.
HRESULT InSystemLocale(HRESULT (*step)()) {
    // Declared outside the try block, so the locale stays in force for the whole step and is
    // restored on return, after a caught exception too.
    SystemLocale const locale;
    try {
        return step();
    } catch (std::exception const&) {
        // Every standard exception gets this one code, so it does not prove that memory ran out.
        return E_OUTOFMEMORY;
    }
}

} // namespace

OVX_EXPORT HRESULT DllRegisterServer() {
    return InSystemLocale(&Register);
}

OVX_EXPORT HRESULT DllUnregisterServer() {
    return InSystemLocale(&Unregister);
}
