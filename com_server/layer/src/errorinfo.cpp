/*
 * Defines the interface identifiers and keeps one current error object for each thread. A failing
 * member creates an object through CreateErrorInfo, fills it in through ICreateErrorInfo and hands
 * its IErrorInfo side to SetErrorInfo. The caller on the same thread then takes it with
 * GetErrorInfo, which empties the slot. The slot is thread-local and owns one reference, so no
 * lock is needed.
 */
#include <orvex/com/object.hpp>
#include <orvex/runtime/never_destroyed.hpp>

#include <string>

namespace Orvex::Spreadsheet::COM {

namespace {
constexpr std::uint8_t ole[8] = {0xC0, 0, 0, 0, 0, 0, 0, 0x46};
// Builds the identifiers that differ only in their first field: 0x00020400 gives
// {00020400-0000-0000-C000-000000000046}. Being constexpr, it lets the constants below be set
// before any run-time initializer could use them.
constexpr GUID ole_guid(std::uint32_t data1) {
    return GUID{data1, 0, 0, {ole[0], ole[1], ole[2], ole[3], ole[4], ole[5], ole[6], ole[7]}};
}
} // namespace

IID const IID_NULL{};
IID const IID_IUnknown = ole_guid(0x00000000);
IID const IID_IClassFactory = ole_guid(0x00000001);
IID const IID_IDispatch = ole_guid(0x00020400);
IID const IID_ITypeInfo = ole_guid(0x00020401);
IID const IID_ITypeLib = ole_guid(0x00020402);
IID const IID_IEnumVARIANT = ole_guid(0x00020404);
IID const IID_ISupportErrorInfo{
    0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
IID const IID_IErrorInfo{
    0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
IID const IID_ICreateErrorInfo{
    0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
IID const IID_IProvideClassInfo{
    0xB196B283, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
// The layer's own: asks an object for its class.
IID const IID_IObjectIdentity{
    0x4F565800, 0x4944, 0x4E54, {0x9A, 0x2E, 0x6F, 0x72, 0x76, 0x65, 0x78, 0xFF}};

namespace {

// One object with two faces: the setters of ICreateErrorInfo write the fields that the getters of
// IErrorInfo read. Texts are copied on the way in and again on the way out, so neither side
// depends on the other's buffers.
class ErrorObject : public Object<NoModule, ErrorObject, ICreateErrorInfo, IErrorInfo> {
public:
    HRESULT SetGUID(GUID const& guid) override {
        guid_ = guid;
        return S_OK;
    }
    HRESULT SetSource(OLECHAR const* source) override { return Set(source_, source); }
    HRESULT SetDescription(OLECHAR const* description) override {
        return Set(description_, description);
    }
    HRESULT SetHelpFile(OLECHAR const* file) override { return Set(help_file_, file); }
    HRESULT SetHelpContext(std::uint32_t context) override {
        help_context_ = context;
        return S_OK;
    }

    HRESULT GetGUID(GUID* guid) override {
        if (!guid) return E_INVALIDARG;
        *guid = guid_;
        return S_OK;
    }
    HRESULT GetSource(BSTR* source) override { return Get(source_, source); }
    HRESULT GetDescription(BSTR* description) override { return Get(description_, description); }
    HRESULT GetHelpFile(BSTR* file) override { return Get(help_file_, file); }
    HRESULT GetHelpContext(std::uint32_t* context) override {
        if (!context) return E_INVALIDARG;
        *context = help_context_;
        return S_OK;
    }

private:
    // Null clears the field. The new string is built before it is assigned, so when memory runs
    // out the old text stays; the exception is turned into a result here and does not cross the
    // interface.
    static HRESULT Set(std::u16string& field, OLECHAR const* text) {
        try {
            field = text ? std::u16string(text) : std::u16string();
        } catch (std::exception const&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    // An empty field still gives an allocated BSTR of length 0, so a null result means that
    // allocation failed. The caller frees the text.
    static HRESULT Get(std::u16string const& field, BSTR* out) {
        if (!out) return E_INVALIDARG;
        *out = SysAllocStringLen(field.data(), static_cast<std::uint32_t>(field.size()));
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    GUID guid_;
    std::u16string source_, description_, help_file_;
    std::uint32_t help_context_ = 0;
};

// The calling thread's current error object.
struct ThreadError {
    IErrorInfo* info = nullptr;
    // A thread that ends with an untaken error still gives up the slot's reference.
    ~ThreadError() {
        if (info) info->Release();
        info = nullptr; // the thread's calls after its end (a host's at exit) find none
    }
};
ORVEX_DESTROYED_WITH_THREAD(thread_local ThreadError current;)

} // namespace

// The caller receives an ICreateErrorInfo; the same object answers for IErrorInfo, the type that
// SetErrorInfo takes.
HRESULT CreateErrorInfo(ICreateErrorInfo** creator) {
    if (!creator) return E_INVALIDARG;
    return ErrorObject::Create(nullptr, IID_ICreateErrorInfo, reinterpret_cast<void**>(creator));
}

HRESULT SetErrorInfo(std::uint32_t, IErrorInfo* info) {
    // Taken before the old reference is dropped: setting the object that is already current could
    // otherwise destroy it in between. Null just clears the slot.
    if (info) info->AddRef();
    IErrorInfo* const old = current.info;
    current.info = info;
    // Released only once the slot holds the new value, so code run by a final Release finds the
    // slot consistent.
    if (old) old->Release();
    return S_OK;
}

HRESULT GetErrorInfo(std::uint32_t, IErrorInfo** info) {
    if (!info) return E_INVALIDARG;
    *info = current.info;
    // The slot's reference passes to the caller, hence no AddRef, and the caller must release it.
    // A second call in a row gives null and S_FALSE.
    current.info = nullptr;
    return *info ? S_OK : S_FALSE;
}

} // namespace Orvex::Spreadsheet::COM
