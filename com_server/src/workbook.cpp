#include <orvex/com_server/classes.hpp>

#include <stdexcept>

namespace Orvex::Spreadsheet::COM {

// ---- Workbook

Interface::Workbook& Workbook::Book() {
    COM::Workbooks* const books = ObjectOf<COM::Workbooks>(parent_.get());
    if (!books || !engine_ || !books->IsOpen(engine_))
        throw std::runtime_error("Workbook: workbook is closed");
    return *engine_;
}

HRESULT Workbook::Close() {
    return Locked(code_unlisted, [&] {
        Book().Close();
        return S_OK;
    });
}

HRESULT Workbook::get_Name(BSTR* pbstrName) {
    if (!Writable(pbstrName)) return E_POINTER;
    return Locked(code_unlisted, [&] { return ReturnText(Book().Name(), pbstrName); });
}

HRESULT Workbook::get_FullName(BSTR* pbstrFullName) {
    if (!Writable(pbstrFullName)) return E_POINTER;
    return Locked(code_unlisted, [&] { return ReturnText(Book().FullName(), pbstrFullName); });
}

HRESULT Workbook::get_Worksheets(IWorksheets** ppWorksheets) {
    if (!Writable(ppWorksheets)) return E_POINTER;
    return Locked(code_unlisted, [&] {
        return HandOut<COM::Worksheets>(application_.get(), this, Book().Worksheets(),
                                        ppWorksheets);
    });
}

HRESULT Workbook::get_Sheets(ISheets**) {
    return E_NOTIMPL;
}

HRESULT Workbook::get_Names(INames**) {
    return E_NOTIMPL;
}

HRESULT Workbook::get_Parent(IWorkbooks** ppWorkbooks) {
    return ReturnParent(ppWorkbooks);
}

HRESULT Workbook::get_Range(BSTR Address, IRange** ppRange) {
    if (!Writable(ppRange)) return E_POINTER;
    Interface::Range range;
    HRESULT hr = Locked(515, [&] {
        range = Book().Range(Narrow(Address));
        return S_OK;
    });
    if (FAILED(hr)) return hr;
    // The range's parent is the worksheet object of its sheet, found through
    // this workbook's worksheets collection.
    Ptr<IWorksheets> sheets;
    if (FAILED(get_Worksheets(sheets.out()))) return E_FAIL;
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_INT;
    hr = Locked(code_unlisted, [&] {
        index.intVal = range.Worksheet()->Index() + 1;
        return S_OK;
    });
    if (FAILED(hr)) return hr;
    Ptr<IWorksheet> sheet;
    if (FAILED(sheets->get_Item(index, sheet.out()))) return E_FAIL;
    return HandOut<COM::Range>(application_.get(), sheet.get(), range, ppRange);
}

HRESULT Workbook::get_Index(LONG* plIndex) {
    if (!Writable(plIndex)) return E_POINTER;
    return Locked(code_unlisted, [&] {
        *plIndex = Book().Index() + 1;
        return S_OK;
    });
}

HRESULT Workbook::get_OutputXML(BSTR*) {
    return E_NOTIMPL;
}
HRESULT Workbook::get_XML(BSTR*) {
    return E_NOTIMPL;
}
HRESULT Workbook::put_XML(BSTR) {
    return E_NOTIMPL;
}

HRESULT Workbook::SaveAs(BSTR Filename) {
    std::string const path = Narrow(Filename);
    return Locked(531, [&] {
        Book().SaveAs(path);
        return S_OK;
    });
}

HRESULT Workbook::get_Styles(IStyles**) {
    return E_NOTIMPL;
}

// ---- Worksheets

Interface::Worksheets& Worksheets::Sheets() {
    COM::Workbook* const book = ObjectOf<COM::Workbook>(parent_.get());
    if (!book) throw std::runtime_error("Worksheets: workbook is closed");
    book->Book();
    return *engine_;
}

Interface::Worksheet* Worksheets::GetItem(unsigned position) {
    EngineGuard lock;
    return Sheets().Item(static_cast<int>(position));
}

HRESULT Worksheets::get_Item(VARIANT Var, IWorksheet** ppWorksheet) {
    if (!Writable(ppWorksheet)) return E_POINTER;
    return Locked(517, [&] {
        Selector const selector(Var);
        Interface::Worksheet* sheet;
        if (selector.IsText())
            sheet = Sheets().Item(selector.Text());
        else if (selector.IsInteger())
            sheet = Sheets().Item(selector.Integer() - 1);
        else
            throw std::runtime_error("Worksheets: unsupported variant type");
        return HandOut<COM::Worksheet>(application_.get(), this, sheet, ppWorksheet);
    });
}

HRESULT Worksheets::NewEnum(IUnknown** ppUnk) {
    return NewEnumeration(application_.get(), this, ppUnk);
}

HRESULT Worksheets::get_Count(LONG* plCount) {
    if (!Writable(plCount)) return E_POINTER;
    return Locked(code_unlisted, [&] {
        *plCount = Sheets().Count();
        return S_OK;
    });
}

HRESULT Worksheets::get_Parent(IWorkbook** ppWorkbook) {
    return ReturnParent(ppWorkbook);
}

HRESULT Worksheets::Add(LONG lBefore, LONG lAfter, LONG lCount) {
    return Locked(546, [&] {
        Sheets().Add(lBefore, lAfter, lCount);
        return S_OK;
    });
}

} // namespace Orvex::Spreadsheet::COM
