/*
 * Shows one of the engine's names to COM clients: its text, position, range and parent collection.
 * The range needs a walk up the parents, since a range object is made from its workbook.
 */
#include <orvex/com_server/classes.hpp>

namespace Orvex::Spreadsheet::COM {

// ---- Name

HRESULT Name::get_Name(BSTR* pbstrName) {
    return ReadText(pbstrName, [&] { return Live()->name(); });
}

HRESULT Name::get_Index(LONG* plIndex) {
    // The engine counts from 0 and clients from 1, so the first name has index 1.
    return Read(plIndex, [&] { return Live()->Index() + 1; });
}

HRESULT Name::get_Range(IRange** ppRange) {
    if (!Writable(ppRange)) return E_POINTER;
    Interface::Range range;
    HRESULT const hr = Locked(code_unlisted, [&] {
        range = Live()->Range();
        return S_OK;
    });
    // The engine's range was copied out under the lock; the parents are asked only after it was
    // left.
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
