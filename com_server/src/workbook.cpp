/*
 * Answers a workbook's members from the engine's workbook. Plain values pass through ReadText,
 * Read or Write. Objects go out through HandOut, together with a parent and a liveness token:
 * collections share the workbook's token, while a range takes that of its sheet. The collection of
 * worksheets gets its Add here too.
 */
#include <orvex/com_server/classes.hpp>

#include <stdexcept>

namespace Orvex::Spreadsheet::COM {

// ---- Workbook

HRESULT Workbook::Close() {
    return Write([&] { Live()->Close(); });
}

HRESULT Workbook::get_Name(BSTR* pbstrName) {
    return ReadText(pbstrName, [&] { return Live()->Name(); });
}

HRESULT Workbook::get_FullName(BSTR* pbstrFullName) {
    return ReadText(pbstrFullName, [&] { return Live()->FullName(); });
}

// The collections live and die with the workbook: they share its token.
template <class T, class J, class Collection>
HRESULT Workbook::HandCollection(Collection* (Interface::Workbook::*get)(), J** out) {
    // The out pointer is checked before the lock is taken and before anything is created for it.
    if (!Writable(out)) return E_POINTER;
    return Locked(code_unlisted, [&] {
        return HandOut<T>(application_.get(), this, (Live()->*get)(), token_, out);
    });
}

HRESULT Workbook::get_Worksheets(IWorksheets** ppWorksheets) {
    return HandCollection<COM::Worksheets>(&Interface::Workbook::Worksheets, ppWorksheets);
}

HRESULT Workbook::get_Sheets(ISheets** ppSheets) {
    return HandCollection<COM::Sheets>(&Interface::Workbook::Sheets, ppSheets);
}

HRESULT Workbook::get_Names(INames** ppNames) {
    return HandCollection<COM::Names>(&Interface::Workbook::Names, ppNames);
}

HRESULT Workbook::get_Styles(IStyles** ppStyles) {
    return HandCollection<COM::Styles>(&Interface::Workbook::Styles, ppStyles);
}

HRESULT Workbook::get_Parent(IWorkbooks** ppWorkbooks) {
    return ReturnParent(ppWorkbooks);
}

// Wraps an engine range as a child of its sheet's COM object, not of the workbook. The sheet is
// looked up through the workbook's own Worksheets collection by its position.
HRESULT HandRange(IApplication* application, IWorkbook* book, Interface::Range const& range,
                  IRange** ppRange) {
    Ptr<IWorksheets> sheets;
    if (FAILED(book->get_Worksheets(sheets.out()))) return E_FAIL;
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_INT;
    Interface::LivenessToken token;
    {
        // The lock covers just the two engine reads. get_Worksheets above takes the lock itself,
        // so it is called outside this block.
        EngineGuard lock;
        // The engine counts from 0 and the collection from 1: the first sheet has Index() 0 and is
        // asked for as item 1.
        index.intVal = range.Worksheet()->Index() + 1;
        // The sheet's token, because a range ends with its sheet, which can be deleted while the
        // workbook stays open.
        token = range.Worksheet()->Token();
    }
    Ptr<IWorksheet> sheet;
    if (FAILED(sheets->get_Item(index, sheet.out()))) return E_FAIL;
    return HandOut<COM::Range>(application, sheet.get(), range, std::move(token), ppRange);
}

HRESULT Workbook::get_Range(BSTR Address, IRange** ppRange) {
    if (!Writable(ppRange)) return E_POINTER;
    // Declared outside the lambda so that the range outlives the lock. HandRange then runs without
    // it and locks for itself.
    Interface::Range range;
    HRESULT const hr = Locked(515, [&] {
        range = Live()->Range(PlainText(Address));
        return S_OK;
    });
    if (FAILED(hr)) return hr;
    return Guard(code_unlisted,
                 [&] { return HandRange(application_.get(), this, range, ppRange); });
}

HRESULT Workbook::get_Index(LONG* plIndex) {
    return Read(plIndex, [&] { return Live()->Index() + 1; });
}

HRESULT Workbook::get_OutputXML(BSTR* pbstrXML) {
    return ReadText(pbstrXML, [&] { return Live()->OutputXML(); });
}

HRESULT Workbook::get_XML(BSTR* pbstrXML) {
    return ReadText(pbstrXML, [&] { return Live()->XML(); });
}

HRESULT Workbook::put_XML(BSTR bstrXML) {
    return Locked(516, [&] {
        Live()->XML(PlainText(bstrXML));
        return S_OK;
    });
}

HRESULT Workbook::SaveAs(BSTR Filename) {
    return Locked(531, [&] {
        Live()->SaveAs(PlainText(Filename));
        return S_OK;
    });
}

// ---- Worksheets

HRESULT Worksheets::Add(LONG lBefore, LONG lAfter, LONG lCount) {
    return Locked(546, [&] {
        // The positions go to the engine as given, with no shift between one-based and zero-based
        // as in get_Index.
        Live()->Add(lBefore, lAfter, lCount);
        return S_OK;
    });
}

} // namespace Orvex::Spreadsheet::COM
