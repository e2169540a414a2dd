/*
 * Keeps the key tree in memory and in a text file, and activates classes from what it finds there.
 * A registry operation locks the one Store, loads the file afresh, works on the tree and, if it
 * changed something, saves it before unlocking; changes also hold a lock on the file against other
 * processes. Activation reads a module's path from the tree, opens the module once and keeps its
 * handle in a second table with its own mutex. CoFreeUnusedLibraries later goes through that table
 * and closes the modules that agree to it.
 */
#include <orvex/com/object.hpp>
#include <orvex/com/registry.hpp>
#include <orvex/runtime/replacing_file.hpp>

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvex::Spreadsheet::COM {

namespace {

// The largest registry file read: anything bigger is not ours.
constexpr std::streamoff max_file_size = 16 << 20;
// The deepest key, as the platform's registry allows.
constexpr std::size_t max_depth = 512;

// Folds only A to Z, so letters outside ASCII must match exactly. The result serves as a map key;
// the spelling as given is stored beside it.
std::u16string Lower(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return s;
}

// Children are owned by their parent, so erasing one entry frees the whole subtree. That runs
// recursively, and the depth limit in Split bounds it.
struct Key {
    // The spelling used when the key was first created, for listing and saving.
    std::u16string name;
    // By lower-cased name: names compare without regard to case.
    std::map<std::u16string, std::pair<std::u16string, std::u16string>> values;
    std::map<std::u16string, std::unique_ptr<Key>> children;
};

// Empty parts are dropped, so "\A\\B\" gives A and B, and an empty path gives no parts, which
// means the root. More than 512 parts throws: Find turns that into "no such key", WithTree into
// E_INVALIDARG.
std::vector<std::u16string> Split(std::u16string const& path) {
    std::vector<std::u16string> parts;
    std::u16string part;
    for (char16_t c : path) {
        if (c == u'\\') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    if (parts.size() > max_depth) throw std::invalid_argument("Registry: key too deep");
    return parts;
}

// Texts in the file are UTF-8 with "\\", "\t", "\n" and "\0" escaped.
std::string Escape(std::u16string const& text) {
    // Tabs separate fields and newlines end records, so neither may appear raw. Going byte by byte
    // cannot split a character, because the bytes of a multi-byte UTF-8 sequence are all 0x80 or
    // above.
    std::string out;
    for (char c : Narrow(text.data(), text.size())) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\0')
            out += "\\0";
        else
            out += c;
    }
    return out;
}

// An unknown letter after a backslash stands for itself, which also covers the doubled backslash.
// A backslash at the very end throws, and Load reports the file as unreadable.
std::u16string Unescape(std::string const& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) throw std::runtime_error("Registry: bad escape");
        char const c = text[i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == '0' ? '\0' : c;
    }
    return WidenText(out);
}

// The registry file's own lock (flock), held while a change is read, made and
// written: a writer in another process waits, and none writes over a change it
// did not read. A writer renames a new file over the one it locked, so a lock
// counts only on the file the path names once it is held. A path that names no
// regular file is written in place, not renamed over: nothing to lock then.
class FileLock {
public:
    explicit FileLock(std::string const& path) {
        // Repeats until the locked file is also the one that the path names. O_CREAT gives the
        // first writer something to lock, and an empty file loads as an empty tree; O_NONBLOCK
        // keeps the open from waiting on a pipe.
        for (;;) {
            fd_ =
                ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
            if (fd_ < 0) return;
            struct stat held {};
            if (::fstat(fd_, &held) != 0) break;
            if (!S_ISREG(held.st_mode)) return;
            int locked;
            // A signal can interrupt the wait for the lock; that is no failure, so the wait starts
            // again.
            while ((locked = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
            }
            if (locked != 0) break;
            struct stat named {};
            // While this process waited, the previous holder may have renamed a new file into
            // place. The lock is then on a file no longer reachable by the path, and the loop
            // opens the new one.
            if (::stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
                named.st_ino == held.st_ino)
                return;
            ::close(fd_);
        }
        ::close(fd_);
        // Makes Held answer false and keeps the destructor from closing a descriptor number that
        // may be in use again.
        fd_ = -1;
    }
    FileLock(FileLock const&) = delete;
    FileLock& operator=(FileLock const&) = delete;
    // Closing the file lets the lock go.
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The methods do not lock: whoever calls them or touches the fields must hold mutex. Pointers from
// Find last only until the next Load or deletion.
class Store {
public:
    std::mutex mutex;
    std::string location;
    Key root;

    // Takes the file as it stands; a missing file is an empty tree.
    HRESULT Load() {
        // With no file the tree in memory is the registry itself, so it must not be replaced.
        if (location.empty()) return S_OK;
        std::ifstream in(location, std::ios::binary);
        // Built aside and moved into root only after the last line has parsed, so a damaged file
        // leaves the previous tree in place.
        Key fresh;
        if (!in) {
            root = std::move(fresh);
            return S_OK;
        }
        in.seekg(0, std::ios::end);
        if (in.tellg() > max_file_size) return REGDB_E_READREGDB;
        in.seekg(0);
        try {
            std::string line;
            while (std::getline(in, line)) {
                if (line.empty()) continue;
                std::vector<std::string> fields;
                // Unlike Split, this keeps empty fields, since an empty value name means the
                // default value: a V line with nothing between its second and third tabs still has
                // four fields.
                std::size_t start = 0;
                for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos;
                     start = tab + 1)
                    fields.push_back(line.substr(start, tab - start));
                fields.push_back(line.substr(start));
                // A V line creates its key when needed, so it does not depend on a K line before
                // it. An unknown record or a wrong field count rejects the whole file.
                if (fields[0] == "K" && fields.size() == 2)
                    Create(fresh, Unescape(fields[1]));
                else if (fields[0] == "V" && fields.size() == 4)
                    Set(fresh, Unescape(fields[1]), Unescape(fields[2]), Unescape(fields[3]));
                else
                    return REGDB_E_READREGDB;
            }
        } catch (std::exception const&) {
            return REGDB_E_READREGDB;
        }
        root = std::move(fresh);
        return S_OK;
    }

    HRESULT Save() {
        if (location.empty()) return S_OK;
        try {
            // The text is complete in memory before the file is touched, and the new content takes
            // its place only at place(). After a failure the tree in memory may be ahead of the
            // file, but the next Load brings it back to what the file holds.
            std::ostringstream text;
            Write(text, root);
            Expression::replacing_file file(location, "Registry");
            file.write(text.str());
            file.place();
        } catch (std::exception const&) {
            return REGDB_E_WRITEREGDB;
        }
        return S_OK;
    }

    // Returns the last key of the path, adding those that are missing; an existing key keeps its
    // first spelling. The root is a parameter so that Load can fill a tree that is not yet the
    // store's. A path that is too deep throws before anything is added.
    static Key& Create(Key& root, std::u16string const& path) {
        Key* k = &root;
        for (std::u16string const& part : Split(path)) {
            std::unique_ptr<Key>& child = k->children[Lower(part)];
            if (!child) {
                child.reset(new Key);
                child->name = part;
            }
            k = child.get();
        }
        return *k;
    }

    static void Set(Key& root, std::u16string const& path, std::u16string const& name,
                    std::u16string const& data) {
        // Overwrites the data and also the spelling of the value name, unlike a key's name.
        Create(root, path).values[Lower(name)] = {name, data};
    }

    // Null for a missing key or a path deeper than any key.
    Key* Find(std::u16string const& path) {
        std::vector<std::u16string> parts;
        try {
            parts = Split(path);
        } catch (std::invalid_argument const&) {
            return nullptr;
        }
        Key* k = &root;
        for (std::u16string const& part : parts) {
            auto const i = k->children.find(Lower(part));
            if (i == k->children.end()) return nullptr;
            k = i->second.get();
        }
        return k;
    }

private:
    // Depth-first with an explicit stack: a deep tree does not deepen the C++ stack.
    static void Write(std::ostream& out, Key const& root) {
        std::vector<std::pair<Key const*, std::u16string>> stack{{&root, u""}};
        while (!stack.empty()) {
            // Copied, not referenced: the pop on the next line destroys the element.
            auto const [key, path] = stack.back();
            stack.pop_back();
            // The root has no K line, but its values are written with an empty path, which leads
            // back to the root on loading.
            if (key != &root) out << "K\t" << Escape(path) << '\n';
            for (auto const& v : key->values)
                out << "V\t" << Escape(path) << '\t' << Escape(v.second.first) << '\t'
                    << Escape(v.second.second) << '\n';
            // Pushed in reverse, so they are popped in map order and the same tree gives the same
            // text.
            for (auto i = key->children.rbegin(); i != key->children.rend(); ++i)
                stack.push_back({i->second.get(),
                                 path.empty() ? i->second->name : path + u"\\" + i->second->name});
        }
    }
};

Store& store() {
    static Store* s = new Store; // lives as long as the process: modules may use it at exit
    return *s;
}

} // namespace

namespace Registry {

// Forgets the tree in memory without reading or writing a file; the next operation loads the new
// one. An empty path starts a fresh tree held in memory only.
void SetLocation(std::string const& path) {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.location = path;
    s.root = Key();
}

std::string Location() {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.location;
}

namespace {

// Runs body on the tree as the file holds it, under the store's lock; a body
// that changes the tree sets `changed` and the tree is written back. A body that
// may change it runs under the file's lock too, from the read to the write.
enum class Access { read, change };

template <class Body>
HRESULT WithTree(Access access, Body&& body) {
    // The order matters: the store's mutex, the file's lock, load, body, save. The file lock is
    // declared after the mutex guard, so it is released first, and it lasts through the Save in
    // the return statement.
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::optional<FileLock> file;
    if (access == Access::change && !s.location.empty()) {
        file.emplace(s.location);
        if (!file->Held()) return REGDB_E_WRITEREGDB;
    }
    HRESULT hr = s.Load();
    if (FAILED(hr)) return hr;
    bool changed = false;
    try {
        hr = body(s, changed);
    } catch (std::bad_alloc const&) {
        return E_OUTOFMEMORY;
    } catch (std::invalid_argument const&) {
        // Split's complaint about a path that is too deep ends up here when the body creates or
        // deletes a key.
        return E_INVALIDARG;
    }
    // A failed body is not saved, even if it had set changed; a body that changed nothing leaves
    // the file alone.
    return SUCCEEDED(hr) && changed ? s.Save() : hr;
}

} // namespace

HRESULT CreateKey(std::u16string const& key) {
    return WithTree(Access::change, [&](Store& s, bool& changed) {
        Store::Create(s.root, key);
        changed = true;
        return S_OK;
    });
}

HRESULT SetValue(std::u16string const& key, std::u16string const& name,
                 std::u16string const& data) {
    return WithTree(Access::change, [&](Store& s, bool& changed) {
        Store::Set(s.root, key, name, data);
        changed = true;
        return S_OK;
    });
}

// A key without a default value gives REGDB_E_KEYMISSING for the empty name, although the key
// exists. On failure data is left untouched.
HRESULT GetValue(std::u16string const& key, std::u16string const& name, std::u16string& data) {
    return WithTree(Access::read, [&](Store& s, bool&) {
        Key const* const k = s.Find(key);
        if (!k) return REGDB_E_KEYMISSING;
        auto const v = k->values.find(Lower(name));
        if (v == k->values.end()) return REGDB_E_KEYMISSING;
        data = v->second.second;
        return S_OK;
    });
}

// A file that cannot be loaded answers false, just as a missing key does. The empty path names the
// root, which is found whenever loading succeeds.
bool KeyExists(std::u16string const& key) {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    return SUCCEEDED(s.Load()) && s.Find(key) != nullptr;
}

HRESULT DeleteTree(std::u16string const& key) {
    return WithTree(Access::change, [&](Store& s, bool& changed) {
        std::vector<std::u16string> parts = Split(key);
        // An empty path would mean the root, which has no parent to be erased from.
        if (parts.empty()) return E_INVALIDARG;
        std::u16string const last = parts.back();
        parts.pop_back();
        // For "A\B\C" this becomes "A\B\" and C is erased from B; Split ignores the trailing
        // separator. For a top-level key it stays empty, and Find gives the root.
        std::u16string parent_path;
        for (auto const& p : parts)
            parent_path += p + u"\\";
        Key* const parent = s.Find(parent_path);
        changed = parent && parent->children.erase(Lower(last));
        return S_OK;
    });
}

// Direct children only, in their stored spelling but in the order of their lower-cased names. A
// missing key and an unreadable file both give an empty list.
std::vector<std::u16string> SubKeys(std::u16string const& key) {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<std::u16string> names;
    if (FAILED(s.Load())) return names;
    if (Key const* const k = s.Find(key))
        for (auto const& c : k->children)
            names.push_back(c.second->name);
    return names;
}

} // namespace Registry

// Reads the default value of the ProgID's CLSID subkey. An absent key, an unreadable file and a
// malformed identifier all give CO_E_CLASSSTRING, and clsid is then unchanged.
HRESULT CLSIDFromProgID(OLECHAR const* progid, CLSID* clsid) {
    if (!progid || !clsid) return E_INVALIDARG;
    std::u16string text;
    if (FAILED(Registry::GetValue(std::u16string(progid) + u"\\CLSID", u"", text)))
        return CO_E_CLASSSTRING;
    return GUIDFromString(Narrow(text.c_str()), *clsid) ? S_OK : CO_E_CLASSSTRING;
}

namespace {

// The modules that activation loaded, by file.
struct Modules {
    std::mutex mutex;
    std::map<std::string, void*> loaded;
};

Modules& modules() {
    static Modules* m = new Modules;
    return *m;
}

} // namespace

HRESULT CoGetClassObject(CLSID const& clsid, IID const& iid, void** object) {
    if (!object) return E_INVALIDARG;
    *object = nullptr;
    std::u16string path;
    if (FAILED(Registry::GetValue(
            u"CLSID\\" + WidenText(StringFromGUID(clsid)) + u"\\InprocServer32", u"", path)))
        return REGDB_E_CLASSNOTREG;
    std::string const file = Narrow(path.c_str());
    Modules& m = modules();
    DllGetClassObjectFunction get = nullptr;
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        // Adds a null entry for a new file. If loading fails it must be erased again, because
        // IsModuleLoaded goes by the presence of an entry alone.
        void*& handle = m.loaded[file];
        // RTLD_NOW makes an unresolved symbol fail here and not in a later call; RTLD_LOCAL keeps
        // one module's symbols from serving another's, as they export the same names.
        if (!handle) handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            m.loaded.erase(file);
            return CO_E_DLLNOTFOUND;
        }
        get = reinterpret_cast<DllGetClassObjectFunction>(::dlsym(handle, "DllGetClassObject"));
    }
    if (!get) return CO_E_ERRORINDLL;
    // Called with the mutex released: a module that activates another class from here would
    // otherwise lock it twice on one thread.
    return get(clsid, iid, object);
}

// Gets the class's factory, then lets it build the object. The factory's result is returned as it
// is, and outer is passed on unexamined.
HRESULT CoCreateInstance(CLSID const& clsid, IUnknown* outer, IID const& iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    Ptr<IClassFactory> factory;
    HRESULT const hr = CoGetClassObject(clsid, IID_IClassFactory, factory.out_void());
    if (FAILED(hr)) return hr;
    return factory->CreateInstance(outer, iid, object);
}

void CoFreeUnusedLibraries() {
    Modules& m = modules();
    std::lock_guard<std::mutex> lock(m.mutex);
    for (auto i = m.loaded.begin(); i != m.loaded.end();) {
        // Called with the mutex held, so a module's DllCanUnloadNow must not call back into
        // activation. A module without that export stays loaded.
        auto const can =
            reinterpret_cast<DllCanUnloadNowFunction>(::dlsym(i->second, "DllCanUnloadNow"));
        if (can && can() == S_OK) {
            ::dlclose(i->second);
            // erase returns the next entry, which is why only the other branch advances.
            i = m.loaded.erase(i);
        } else {
            ++i;
        }
    }
}

// Compares the path as text with the one the registry gave, so another spelling of the same file
// is not found.
bool IsModuleLoaded(std::string const& path) {
    Modules& m = modules();
    std::lock_guard<std::mutex> lock(m.mutex);
    return m.loaded.count(path) != 0;
}

} // namespace Orvex::Spreadsheet::COM
