/*
 * Gives each test a temporary directory with a registry inside it and registers the server module
 * there through its DllRegisterServer export. Exports are called by loading the module for the
 * duration of the call. Teardown unloads idle libraries before it resets the registry location and
 * deletes the directory.
 */
#include "server_test.hpp"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <unistd.h>

namespace Orvex::Spreadsheet::COM::Client {

void ServerTest::SetUp() {
    // mkdtemp replaces the trailing X characters in place, so this must be a writable array.
    char pattern[] = "/tmp/orvex-com-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    directory_ = pattern;
    Registry::SetLocation(directory_ + "/registry");
    ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
}

void ServerTest::TearDown() {
    CoFreeUnusedLibraries();
    Registry::SetLocation("");
    std::filesystem::remove_all(directory_);
}

std::string ServerTest::ModulePath() {
    return std::filesystem::canonical(ORVEX_COM_SERVER_MODULE).string();
}

HRESULT ServerTest::CallExport(char const* name) {
    void* const module = ::dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return CO_E_DLLNOTFOUND;
    auto const function = reinterpret_cast<HRESULT (*)()>(::dlsym(module, name));
    HRESULT const hr = function ? function() : CO_E_ERRORINDLL;
    ::dlclose(module);
    return hr;
}

std::u16string ServerTest::Value(std::u16string const& key, std::u16string const& name) {
    std::u16string data;
    HRESULT const hr = Registry::GetValue(key, name, data);
    if (FAILED(hr)) return u"<missing>";
    return data;
}

} // namespace Orvex::Spreadsheet::COM::Client
