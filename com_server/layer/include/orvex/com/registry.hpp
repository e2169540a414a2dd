// The registry: a tree of keys under one root (the classes root), each with a
// default value and named text values, kept in a file that the host chooses.
// Activation by class identifier or ProgID reads it.
#pragma once

#include <orvex/com/interfaces.hpp>

#include <string>
#include <vector>

namespace Orvex::Spreadsheet::COM {

namespace Registry {

// The file that holds the tree; until one is chosen the tree lives in memory
// only. Every change is written to the file at once (through a temporary file
// renamed over it); every read takes the file as it stands. Processes share the
// file: a change holds the file's lock from its read to its write, so none is
// lost to another process's change.
void SetLocation(std::string const& path);
std::string Location();

// Key paths are joined with "\"; names compare without regard to ASCII case.
// An empty value name stands for the key's default value.
HRESULT CreateKey(std::u16string const& key);
HRESULT SetValue(std::u16string const& key, std::u16string const& name, std::u16string const& data);
// REGDB_E_KEYMISSING when the key or the value does not exist.
HRESULT GetValue(std::u16string const& key, std::u16string const& name, std::u16string& data);
bool KeyExists(std::u16string const& key);
// The key with everything below it; S_OK when there was nothing to delete.
HRESULT DeleteTree(std::u16string const& key);
std::vector<std::u16string> SubKeys(std::u16string const& key);

} // namespace Registry

// The CLSID a ProgID names; CO_E_CLASSSTRING when it is not registered.
HRESULT CLSIDFromProgID(OLECHAR const* progid, CLSID* clsid);
// Loads the registered in-process module of the class (once per process) and
// asks its DllGetClassObject.
HRESULT CoGetClassObject(CLSID const& clsid, IID const& iid, void** object);
HRESULT CoCreateInstance(CLSID const& clsid, IUnknown* outer, IID const& iid, void** object);
// Unloads every loaded module whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();
// Whether a module of that file is loaded by activation.
bool IsModuleLoaded(std::string const& path);

// The signatures of a module's exports.
typedef HRESULT (*DllGetClassObjectFunction)(CLSID const& clsid, IID const& iid, void** object);
typedef HRESULT (*DllCanUnloadNowFunction)();
typedef HRESULT (*DllRegisterServerFunction)();

} // namespace Orvex::Spreadsheet::COM
