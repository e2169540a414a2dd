#include <orvex/com_server/classes.hpp>

namespace Orvex::Spreadsheet::COM {

// ---- Names

Interface::Name* Names::GetItem(unsigned position) {
    EngineGuard lock;
    return Live()->Item(static_cast<int>(position));
}

HRESULT Names::ItemAt(unsigned position, IDispatch** item) {
    EngineGuard lock;
    Interface::Name* const name = GetItem(position);
    Interface::LivenessToken token = name->Token();
    lock.Release();
    return HandOut<COM::Name>(application_.get(), this, name, std::move(token), item);
}

HRESULT Names::get_Item(VARIANT Var, IName** ppName) {
    if (!Writable(ppName)) return E_POINTER;
    return Locked(519, [&] {
        // Names match exactly, letter case included.
        Interface::Name* const name = Select(*Live(), Var, "Names: unsupported variant type");
        return HandOut<COM::Name>(application_.get(), this, name, name->Token(), ppName);
    });
}

HRESULT Names::NewEnum(IUnknown** ppUnk) {
    return NewEnumeration(application_.get(), this, ppUnk);
}

HRESULT Names::get_Count(LONG* plCount) {
    return Read(plCount, [&] { return Live()->Count(); });
}

HRESULT Names::get_Parent(IWorkbook** ppWorkbook) {
    return ReturnParent(ppWorkbook);
}

// ---- Name

HRESULT Name::get_Name(BSTR* pbstrName) {
    return ReadText(pbstrName, [&] { return Live()->name(); });
}

HRESULT Name::get_Index(LONG* plIndex) {
    return Read(plIndex, [&] { return Live()->Index() + 1; });
}

HRESULT Name::get_Range(IRange** ppRange) {
    if (!Writable(ppRange)) return E_POINTER;
    Interface::Range range;
    HRESULT const hr = Locked(code_unlisted, [&] {
        range = Live()->Range();
        return S_OK;
    });
    if (FAILED(hr)) return hr;
    // The range's worksheet object comes through the workbook of the names.
    Ptr<INames> names = parent_.query<INames>();
    Ptr<IWorkbook> book;
    if (!names || FAILED(names->get_Parent(book.out()))) return E_FAIL;
    return Guard(code_unlisted,
                 [&] { return HandRange(application_.get(), book.get(), range, ppRange); });
}

HRESULT Name::get_Parent(INames** ppNames) {
    return ReturnParent(ppNames);
}

} // namespace Orvex::Spreadsheet::COM
