/*
 * Puts COM objects in front of the spreadsheet engine: the application owns the engine, and its
 * collection of workbooks forwards calls to the engine's own. Both share one lifetime, because
 * references to the collection are counted on the application through SharedLife. Calls check
 * their output pointer first, then work on the engine under a lock and wrap the workbook they get
 * for the caller. The selector at the end holds the argument that picks an item.
 */
#include <orvex/com_server/classes.hpp>

#include <new>
#include <stdexcept>

namespace Orvex::Spreadsheet::COM {

// ---- Application

HRESULT Application::FinalConstruct() {
    engine_.reset(new (std::nothrow) Interface::Application);
    if (!engine_) return E_FAIL;
    // Must be set before the collection is created, since counting a reference through shared_
    // goes straight to this pointer.
    shared_.application = this;
    IUnknown* inner = nullptr;
    if (FAILED(COM::Workbooks::CreateContained(&shared_, &inner, &workbooks_))) {
        engine_.reset();
        return E_FAIL;
    }
    shared_.inner = inner;
    workbooks_->Initialize(this, engine_->Workbooks());
    return S_OK;
}

void Application::FinalRelease() {
    // Every reference to the Workbooks object counted on this application, so
    // none is left: its own reference ends it.
    if (shared_.inner) std::exchange(shared_.inner, nullptr)->Release();
    // Only a borrowed pointer into the object just released. The engine goes last, as the
    // collection was given a pointer into it.
    workbooks_ = nullptr;
    EngineGuard lock;
    engine_.reset();
}

HRESULT Application::get_Workbooks(IWorkbooks** ppWorkbooks) {
    if (!Writable(ppWorkbooks)) return E_POINTER;
    return ReturnAs(workbooks_, ppWorkbooks);
}

HRESULT Application::GetClassInfo(ITypeInfo** info) {
    if (!Writable(info)) return E_POINTER;
    Ptr<ITypeLib> library;
    HRESULT const hr =
        CreateTypeLib(TypeLibrary(), static_cast<IApplication*>(this), library.out());
    if (FAILED(hr)) return hr;
    return library->GetTypeInfoOfGuid(CLSID_Application, info);
}

// IUnknown is answered here so that the collection keeps one identity; other interfaces come from
// the inner object. This AddRef counts on the application.
HRESULT Application::SharedLife::QueryInterface(IID const& iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown) {
        *object = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    return inner->QueryInterface(iid, object);
}

std::uint32_t Application::SharedLife::AddRef() {
    return static_cast<IApplication*>(application)->AddRef();
}

std::uint32_t Application::SharedLife::Release() {
    return static_cast<IApplication*>(application)->Release();
}

// ---- Workbooks

Interface::Workbook* Workbooks::GetItem(unsigned position) {
    // ItemAt calls this with the lock already held, so the guard must allow the same thread to
    // take it again.
    EngineGuard lock;
    return engine_->Item(static_cast<int>(position));
}

HRESULT Workbooks::ItemAt(unsigned position, IDispatch** item) {
    EngineGuard lock;
    Interface::Workbook* const book = GetItem(position);
    Interface::LivenessToken token = book->Token();
    // The token is taken under the lock, together with the lookup; wrapping the workbook then runs
    // without this guard.
    lock.Release();
    return HandOut<Workbook>(application_, this, book, std::move(token), item);
}

HRESULT Workbooks::get_Item(VARIANT Var, IWorkbook** ppWorkbook) {
    if (!Writable(ppWorkbook)) return E_POINTER;
    return Locked(513, [&] {
        Interface::Workbook* const book =
            Select(*engine_, Var, "Workbooks: unsupported variant type");
        return HandOut<Workbook>(application_, this, book, book->Token(), ppWorkbook);
    });
}

HRESULT Workbooks::NewEnum(IUnknown** ppUnk) {
    return NewEnumeration(application_, this, ppUnk);
}

HRESULT Workbooks::Open(BSTR Filename) {
    return Locked(514, [&] {
        engine_->Open(PlainText(Filename));
        return S_OK;
    });
}

HRESULT Workbooks::Close() {
    return Locked(code_unlisted, [&] {
        engine_->Close();
        return S_OK;
    });
}

HRESULT Workbooks::get_Count(LONG* plCount) {
    if (!Writable(plCount)) return E_POINTER;
    return Locked(code_unlisted, [&] {
        *plCount = engine_->Count();
        return S_OK;
    });
}

HRESULT Workbooks::get_Application(IApplication** ppApplication) {
    if (!Writable(ppApplication)) return E_POINTER;
    return ReturnAs(application_, ppApplication);
}

HRESULT Workbooks::get_Parent(IApplication** ppApplication) {
    return get_Application(ppApplication);
}

HRESULT Workbooks::Add(IWorkbook** ppWorkbook) {
    if (!Writable(ppWorkbook)) return E_POINTER;
    return Locked(532, [&] {
        Interface::Workbook* const book = engine_->Add();
        return HandOut<Workbook>(application_, this, book, book->Token(), ppWorkbook);
    });
}

// ---- selectors

Selector::Selector(VARIANT const& given) {
    VariantInit(&value);
    // One level of reference is followed, so a variant pointing at another is replaced by its
    // target. The copy is deep, leaving the selector independent of the caller's argument.
    VARIANT const* source = &given;
    if (given.vt == (VT_BYREF | VT_VARIANT) && given.pvarVal) source = given.pvarVal;
    if (FAILED(VariantCopy(&value, source))) throw std::bad_alloc();
}

// Valid only when the value holds a BSTR, as the type is not checked.
std::string Selector::Text() const {
    return PlainText(value.bstrVal);
}

// Any type but VT_I2 is read as a 32-bit integer, so the caller must have settled the type before.
int Selector::Integer() const {
    return value.vt == VT_I2 ? value.iVal : value.lVal;
}

// Callers count from 1 and the engine from 0: 1 gives 0 and 3 gives 2. Zero and negatives all give
// -1, which also avoids overflow in subtracting from the smallest int.
int Selector::ZeroBased() const {
    int const i = Integer();
    return i < 1 ? -1 : i - 1;
}

} // namespace Orvex::Spreadsheet::COM
