// The module as COM sees it: registration, the class object, aggregation,
// unloading, the exports and the type library's contract.
#include "server_test.hpp"
#include "spreadsheetml_head.hpp"

#include <atomic>
#include <dlfcn.h>
#include <fstream>
#include <link.h>
#include <sstream>

namespace Orvex::Spreadsheet::COM::Client {
namespace {

using ModuleTest = ServerTest;

// Gives a GUID in the wide text form that the registry keys are spelled with.
std::u16string Text(GUID const& g) {
    return WidenText(StringFromGUID(g));
}

TEST_F(ModuleTest, RegistrationWritesTheProgIDsAndTheClassKey) {
    CLSID versioned, independent;
    ASSERT_EQ(CLSIDFromProgID(u"OrvexSpreadSheet.Application.4", &versioned), S_OK);
    ASSERT_EQ(CLSIDFromProgID(u"OrvexSpreadSheet.Application", &independent), S_OK);
    EXPECT_EQ(versioned, independent);
    // The class key is built from the CLSID that the ProgID resolved to, so the test carries no
    // copy of the GUID that could fall out of step with the type library.
    std::u16string const key = u"CLSID\\" + Text(versioned);
    EXPECT_EQ(Value(u"OrvexSpreadSheet.Application.4"), u"Application Object");
    EXPECT_EQ(Value(u"OrvexSpreadSheet.Application"), u"Application Object");
    // CurVer leads from the version-independent name to the versioned one. The class key below
    // points back to both, so the links are checked in both directions.
    EXPECT_EQ(Value(u"OrvexSpreadSheet.Application\\CurVer"), u"OrvexSpreadSheet.Application.4");
    EXPECT_EQ(Value(key), u"Application Object");
    EXPECT_EQ(Value(key + u"\\ProgID"), u"OrvexSpreadSheet.Application.4");
    EXPECT_EQ(Value(key + u"\\VersionIndependentProgID"), u"OrvexSpreadSheet.Application");
    EXPECT_TRUE(Registry::KeyExists(key + u"\\Programmable"));
    EXPECT_EQ(Value(key + u"\\InprocServer32"), WidenText(ModulePath()));
    EXPECT_EQ(Value(key + u"\\InprocServer32", u"ThreadingModel"), u"both");
    EXPECT_EQ(Value(key, u"AppID"), u"");
    Object const app = CreateObject("OrvexSpreadSheet.Application");
    TLIBATTR const* attr = nullptr;
    ASSERT_EQ(LibraryOf(app)->GetLibAttr(&attr), S_OK);
    // The GUID under TypeLib is compared with the one the loaded library reports about itself,
    // which ties the registry entry to the library the server really uses.
    EXPECT_EQ(Value(key + u"\\TypeLib"), Text(attr->guid));
    // Every dual interface is entered for the automation marshaller.
    EXPECT_EQ(Value(u"Interface\\" + Text(TypeGuid(app, "IRange"))), u"IRange");
}

TEST_F(ModuleTest, RegisteringAgainRebuildsTheClassKey) {
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(u"OrvexSpreadSheet.Application", &clsid), S_OK);
    std::u16string const key = u"CLSID\\" + Text(clsid);
    // A stray subkey is planted under the class key. Merely writing the known values again would
    // leave it in place; it disappears only if registration deletes the key before it rebuilds it.
    ASSERT_EQ(Registry::SetValue(key + u"\\Stray", u"", u"left over"), S_OK);
    ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
    EXPECT_FALSE(Registry::KeyExists(key + u"\\Stray"));
    EXPECT_EQ(Value(key + u"\\InprocServer32", u"ThreadingModel"), u"both");
}

TEST_F(ModuleTest, UnregisteringRemovesWhatRegistrationWroteButTheCLSIDKey) {
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(u"OrvexSpreadSheet.Application", &clsid), S_OK);
    ASSERT_EQ(CallExport("DllUnregisterServer"), S_OK);
    EXPECT_EQ(CLSIDFromProgID(u"OrvexSpreadSheet.Application", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID(u"OrvexSpreadSheet.Application.4", &clsid), CO_E_CLASSSTRING);
    EXPECT_FALSE(Registry::KeyExists(u"CLSID\\" + Text(clsid)));
    // The CLSID key is the common parent of all registered classes, so unregistering removes the
    // server's own subkey and leaves the parent.
    EXPECT_TRUE(Registry::KeyExists(u"CLSID"));
    // Interface and TypeLib can be expected to be empty because this registry holds no other
    // server's entries.
    EXPECT_TRUE(Registry::SubKeys(u"Interface").empty());
    EXPECT_TRUE(Registry::SubKeys(u"TypeLib").empty());
    EXPECT_THROW(CreateObject("OrvexSpreadSheet.Application"), Error);
}

TEST_F(ModuleTest, TheRegistryLivesInTheChosenFile) {
    std::ifstream in(directory_ + "/registry");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("OrvexSpreadSheet.Application.4"), std::string::npos);
    // A second location starts empty; the first keeps its keys.
    Registry::SetLocation(directory_ + "/other");
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(u"OrvexSpreadSheet.Application", &clsid), CO_E_CLASSSTRING);
    // Going back to the first file and finding the ProgID again shows that changing the location
    // neither moved nor erased its keys.
    Registry::SetLocation(directory_ + "/registry");
    EXPECT_EQ(CLSIDFromProgID(u"OrvexSpreadSheet.Application", &clsid), S_OK);
}

TEST_F(ModuleTest, OnlyTheApplicationHasAClassObject) {
    Object const app = CreateObject("OrvexSpreadSheet.Application");
    // RTLD_NOLOAD returns a handle only for a library that is already loaded. The app object above
    // is what keeps the module in memory, so it has to be created first and outlive this call.
    void* const module = ::dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    auto const get =
        reinterpret_cast<DllGetClassObjectFunction>(::dlsym(module, "DllGetClassObject"));
    ASSERT_NE(get, nullptr);
    for (char const* name : {"Workbooks", "Range", "Worksheet", "Sheets", "Borders"}) {
        // The pointer starts out non-null so that the check below proves the failing call set it
        // to null, as COM asks of an out pointer.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(get(TypeGuid(app, name), IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE)
            << name;
        EXPECT_EQ(object, nullptr);
    }
    Ptr<IClassFactory> factory;
    EXPECT_EQ(get(TypeGuid(app, "Application"), IID_IClassFactory, factory.out_void()), S_OK);
    Ptr<IUnknown> created;
    // The class can be created but does not offer this interface. The failure must leave the out
    // pointer null, or the smart pointer would release something it does not own.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IEnumVARIANT, created.out_void()),
              E_NOINTERFACE);
    EXPECT_FALSE(created);
    ::dlclose(module);
}

TEST_F(ModuleTest, TheModuleExportsItsEntryPointsAndNothingOfItsInside) {
    void* const module = ::dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr);
    for (char const* name :
         {"DllRegisterServer", "DllUnregisterServer", "DllGetClassObject", "DllCanUnloadNow"})
        EXPECT_NE(::dlsym(module, name), nullptr) << name;
    // This is the mangled name of Orvex::Spreadsheet::COM::TypeLibrary(), a function inside the
    // module. A null result shows that it is not among the exported symbols.
    EXPECT_EQ(::dlsym(module, "_ZN5Orvex11Spreadsheet3COM11TypeLibraryEv"), nullptr);
    ::dlclose(module);
}

TEST_F(ModuleTest, TheModuleUnloadsWhenItsLastObjectIsReleased) {
    std::string const path = ModulePath();
    {
        Object app = CreateObject("OrvexSpreadSheet.Application");
        Object books = app.Child("Workbooks");
        Object book = books.Child("Add");
        // The variant keeps its own reference to the enumerator, next to the one that items gets
        // from QueryInterface.
        Variant const e = books.Invoke(DISPID_NEWENUM, DISPATCH_METHOD, {});
        ASSERT_EQ(e.type(), VT_UNKNOWN);
        Ptr<IEnumVARIANT> items;
        ASSERT_EQ(e.v.punkVal->QueryInterface(IID_IEnumVARIANT, items.out_void()), S_OK);
        Object const sheet = book.Child("Worksheets").Child("Item", {1});
        // The client lets go of the application first: what it still holds keeps the module.
        app.p.reset();
        books.p.reset();
        book.p.reset();
        CoFreeUnusedLibraries();
        EXPECT_TRUE(IsModuleLoaded(path));
        EXPECT_EQ(sheet.Get("Name").text(), "Sheet1");
        // The objects are not all gone yet: e still refers to the enumerator and sheet to its
        // worksheet until the block ends, so the module must survive the next sweep too.
        items.reset();
        CoFreeUnusedLibraries();
        EXPECT_TRUE(IsModuleLoaded(path));
    }
    // CoFreeUnusedLibraries has to run after the block has released sheet and e; releasing objects
    // does not unload a library by itself.
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsModuleLoaded(path));
    // The dynamic loader is asked as well, so the module is truly unmapped and not just dropped
    // from COM's own list.
    EXPECT_EQ(::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

// Whether a loaded library of this file name is marked never to be unloaded.
bool MarkedNoDelete(std::string const& name) {
    // The callback of dl_iterate_phdr is a captureless lambda, so the name to look for and both
    // results travel through its void pointer.
    struct Search {
        std::string name;
        bool found = false, marked = false;
    } search{name};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& s = *static_cast<Search*>(data);
            std::string const path = info->dlpi_name ? info->dlpi_name : "";
            // The length is compared first because the subtraction in the next condition is
            // unsigned and would wrap for a shorter path. The name is matched as a suffix, since
            // the loader reports a full path.
            if (path.size() < s.name.size() ||
                path.compare(path.size() - s.name.size(), s.name.size(), s.name) != 0)
                return 0;
            s.found = true;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type != PT_DYNAMIC) continue;
                // The program header holds an address relative to the library; adding the load
                // address dlpi_addr gives the place of the dynamic section in memory.
                auto const* d = reinterpret_cast<ElfW(Dyn) const*>(info->dlpi_addr +
                                                                   info->dlpi_phdr[i].p_vaddr);
                // The dynamic table carries no length; the DT_NULL entry ends it.
                for (; d->d_tag != DT_NULL; ++d)
                    if (d->d_tag == DT_FLAGS_1 && (d->d_un.d_val & DF_1_NODELETE)) s.marked = true;
            }
            // A non-zero result stops the walk, so the first library whose path matches decides.
            return 1;
        },
        &search);
    return search.found && search.marked;
}

// A workbook long enough to be read on the engine's threads, opened through the server: once
// everything is released the module unloads, but the engine it loaded, whose threads wait
// in its code, stays; the module then loads again and opens the workbook again.
TEST_F(ModuleTest, TheEngineStaysLoadedAfterTheModuleUnloads) {
    std::string const path = ModulePath();
    std::string const book = directory_ + "/long.xml";
    {
        std::ofstream out(book);
        out << orvex_testing::spreadsheetml_head << "<Worksheet ss:Name=\"S\"><Table>\n";
        for (int r = 1; r <= 16000; ++r)
            out << "<Row><Cell><Data ss:Type=\"Number\">" << r
                << "</Data></Cell><Cell ss:Formula=\"=RC[-1]*2\"><Data ss:Type=\"Number\">0"
                   "</Data></Cell></Row>\n";
        out << "</Table></Worksheet></Workbook>\n";
    }
    // Opening at the end makes tellg report the size. The test means something only if the file is
    // long enough for the threaded read, hence this guard of more than 1 MiB before the rounds
    // begin.
    ASSERT_GT(std::ifstream(book, std::ios::ate).tellg(), 1 << 20);
    // The second round opens the workbook with a newly loaded module on top of the engine that
    // stayed from the first round.
    for (int round = 0; round < 2; ++round) {
        {
            Object app = CreateObject("OrvexSpreadSheet.Application");
            Object books = app.Child("Workbooks");
            books.Call("Open", {book});
            Object const sheet = books.Child("Item", {1}).Child("Worksheets").Child("Item", {1});
            // Cell B16000 doubles the 16000 to its left. The file stores 0 as its value, so 32000
            // can only come from computing the formula.
            EXPECT_EQ(sheet.Child("Range", {"B16000"}).Get("Value").number(), 32000);
        }
        CoFreeUnusedLibraries();
        EXPECT_FALSE(IsModuleLoaded(path)) << round;
        void* const engine = ::dlopen(ORVEX_ENGINE_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(engine, nullptr) << round;
        // Marked so, not kept by chance (g++'s unique symbols keep a library loaded as well).
        EXPECT_TRUE(MarkedNoDelete(ORVEX_ENGINE_LIBRARY));
        // The successful dlopen added a reference of its own, which is given back here so that the
        // probe itself does not keep the engine loaded.
        if (engine) ::dlclose(engine);
    }
}

TEST_F(ModuleTest, ALockedServerStaysLoaded) {
    std::string const path = ModulePath();
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(u"OrvexSpreadSheet.Application", &clsid), S_OK);
    {
        Ptr<IClassFactory> factory;
        ASSERT_EQ(CoGetClassObject(clsid, IID_IClassFactory, factory.out_void()), S_OK);
        // The factory is released at the end of the block but its lock is not. The lock therefore
        // has to be counted for the module and not in the factory object.
        ASSERT_EQ(factory->LockServer(true), S_OK);
    }
    CoFreeUnusedLibraries();
    EXPECT_TRUE(IsModuleLoaded(path));
    // A second factory, obtained afresh, gives the lock back. It is reset before the sweep because
    // a live factory is one more reference into the module.
    Ptr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(clsid, IID_IClassFactory, factory.out_void()), S_OK);
    ASSERT_EQ(factory->LockServer(false), S_OK);
    factory.reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsModuleLoaded(path));
}

// An outer object that counts its own references and hands out the inner
// object's interfaces.
struct Outer : IUnknown {
    // The count starts at one for the test's own hold. The object lives on the stack, so reaching
    // zero deletes nothing.
    std::atomic<std::uint32_t> count{1};
    IUnknown* inner = nullptr;
    HRESULT QueryInterface(IID const& iid, void** object) override {
        // IUnknown is answered here and not passed on: under aggregation the outer object is the
        // identity that clients compare. Other interfaces come from the inner object, whose
        // references are then counted on this one.
        if (iid == IID_IUnknown) {
            *object = this;
            AddRef();
            return S_OK;
        }
        return inner->QueryInterface(iid, object);
    }
    std::uint32_t AddRef() override { return ++count; }
    std::uint32_t Release() override { return --count; }
};

TEST_F(ModuleTest, AnAggregatedApplicationDelegatesItsIdentityToTheOuterObject) {
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(u"OrvexSpreadSheet.Application", &clsid), S_OK);
    Outer outer;
    void* object = nullptr;
    // An aggregated object may be requested only as IUnknown, because the outer object needs the
    // inner one's private IUnknown to control its lifetime. Asking for IDispatch with an outer
    // object is therefore an error.
    EXPECT_EQ(CoCreateInstance(clsid, &outer, IID_IDispatch, &object), CLASS_E_NOAGGREGATION);
    ASSERT_EQ(CoCreateInstance(clsid, &outer, IID_IUnknown, &object), S_OK);
    // This pointer is the inner object's own IUnknown, which does not delegate. It has to be
    // stored before outer can answer for IDispatch.
    outer.inner = static_cast<IUnknown*>(object);

    IDispatch* dispatch = nullptr;
    ASSERT_EQ(outer.QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    // One for the test and one for dispatch: the reference taken on the inner object's interface
    // was counted on the outer one.
    EXPECT_EQ(outer.count, 2u);
    IUnknown* identity = nullptr;
    ASSERT_EQ(dispatch->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, &outer);
    identity->Release();
    {
        // Object takes a reference of its own and drops it at the end of the block, so the Release
        // below gives back the one from QueryInterface and the count returns to 1.
        Object const app(dispatch);
        EXPECT_EQ(app.Child("Workbooks").Get("Count").number(), 0);
    }
    dispatch->Release();
    EXPECT_EQ(outer.count, 1u);
    // This releases the inner object itself. It comes after dispatch is released, since dispatch
    // points into that object, and it lets the module unload.
    outer.inner->Release();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsModuleLoaded(ModulePath()));
}

TEST_F(ModuleTest, TheTypeLibraryMatchesItsContract) {
    Object const app = CreateObject("OrvexSpreadSheet.Application");
    Ptr<ITypeLib> const library = LibraryOf(app);
    TLIBATTR const* attr = nullptr;
    ASSERT_EQ(library->GetLibAttr(&attr), S_OK);
    std::ifstream in(std::string(ORVEX_COM_TESTS_DIR) + "/typelib.golden");
    std::stringstream golden;
    golden << in.rdbuf();
    std::string const dump = DumpTypeLib(*attr);
    EXPECT_EQ(dump, golden.str()) << "the library as it is: typelib.actual";
    // The dump is written out only when it differs, in the working directory, so that it can be
    // compared with the golden file.
    if (dump != golden.str()) std::ofstream("typelib.actual") << dump;
    EXPECT_EQ(library->GetTypeInfoCount(), 41u);
}

TEST_F(ModuleTest, TheApplicationDescribesItsClass) {
    Object const app = CreateObject("OrvexSpreadSheet.Application");
    Ptr<IProvideClassInfo> provider = app.p.query<IProvideClassInfo>();
    ASSERT_TRUE(provider);
    Ptr<ITypeInfo> info;
    ASSERT_EQ(provider->GetClassInfo(info.out()), S_OK);
    TYPEATTR const* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(std::string(attr->name), "Application");
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    // The class and its interface are two type descriptions: the coclass Application leads to
    // IApplication through its implemented type. The same attr pointer is reused for the second
    // one.
    Ptr<ITypeInfo> implemented;
    ASSERT_EQ(info->GetImplementedType(implemented.out()), S_OK);
    ASSERT_EQ(implemented->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(std::string(attr->name), "IApplication");
}

} // namespace
} // namespace Orvex::Spreadsheet::COM::Client
