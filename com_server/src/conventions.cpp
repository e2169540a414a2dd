#include <orvex/com_server/conventions.hpp>

#include <atomic>

namespace Orvex::Spreadsheet::COM {

namespace {
std::atomic<long> module_locks{0};
} // namespace

void Module::Lock() {
    ++module_locks;
}
void Module::Unlock() {
    --module_locks;
}
long Module::LockCount() {
    return module_locks;
}

std::recursive_mutex& EngineLock() {
    // One for the process, whatever applications come and go; it goes with the
    // module, which is unloaded only once no object of it is left.
    static std::recursive_mutex lock;
    return lock;
}

HRESULT ReportError(int code, std::string const& description, CLSID const& clsid,
                    char const* source) {
    HRESULT const result = ErrorResult(code);
    Ptr<ICreateErrorInfo> creator;
    if (FAILED(CreateErrorInfo(creator.out())) || !creator) return result;
    try {
        creator->SetDescription(WidenText(description).c_str());
        creator->SetGUID(clsid);
        creator->SetSource(WidenText(source).c_str());
    } catch (std::exception const&) {
        return result;
    }
    Ptr<IErrorInfo> info = creator.query<IErrorInfo>();
    if (info) SetErrorInfo(0, info.get());
    return result;
}

std::uint16_t TypeIndexOf(IID const& iid) {
    TLIBATTR const& library = TypeLibrary();
    for (std::uint16_t i = 0; i < library.cTypes; ++i)
        if (library.types[i]->guid == iid) return i;
    return library.cTypes;
}

HRESULT ReturnText(std::string const& text, BSTR* out) {
    *out = Widen(text);
    return *out ? S_OK : E_FAIL;
}

} // namespace Orvex::Spreadsheet::COM
