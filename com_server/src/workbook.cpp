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

HRESULT HandRange(IApplication* application, IWorkbook* book, Interface::Range const& range,
                  IRange** ppRange) {
    Ptr<IWorksheets> sheets;
    if (FAILED(book->get_Worksheets(sheets.out()))) return E_FAIL;
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_INT;
    Interface::LivenessToken token;
    {
        EngineGuard lock;
        index.intVal = range.Worksheet()->Index() + 1;
        token = range.Worksheet()->Token();
    }
    Ptr<IWorksheet> sheet;
    if (FAILED(sheets->get_Item(index, sheet.out()))) return E_FAIL;
    return HandOut<COM::Range>(application, sheet.get(), range, std::move(token), ppRange);
}

HRESULT Workbook::get_Range(BSTR Address, IRange** ppRange) {
    if (!Writable(ppRange)) return E_POINTER;
    std::string const address = Narrow(Address);
    Interface::Range range;
    HRESULT const hr = Locked(515, [&] {
        range = Live()->Range(address);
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
    std::string const document = Narrow(bstrXML);
    return Locked(516, [&] {
        Live()->XML(document);
        return S_OK;
    });
}

HRESULT Workbook::SaveAs(BSTR Filename) {
    std::string const path = Narrow(Filename);
    return Locked(531, [&] {
        Live()->SaveAs(path);
        return S_OK;
    });
}

// ---- Worksheets

Interface::Worksheet* Worksheets::GetItem(unsigned position) {
    EngineGuard lock;
    return Live()->Item(static_cast<int>(position));
}

HRESULT Worksheets::ItemAt(unsigned position, IDispatch** item) {
    EngineGuard lock;
    Interface::Worksheet* const sheet = GetItem(position);
    Interface::LivenessToken token = sheet->Token();
    lock.Release();
    return HandOut<COM::Worksheet>(application_.get(), this, sheet, std::move(token), item);
}

HRESULT Worksheets::get_Item(VARIANT Var, IWorksheet** ppWorksheet) {
    if (!Writable(ppWorksheet)) return E_POINTER;
    return Locked(517, [&] {
        Interface::Worksheet* const sheet =
            Select(*Live(), Var, "Worksheets: unsupported variant type");
        return HandOut<COM::Worksheet>(application_.get(), this, sheet, sheet->Token(),
                                       ppWorksheet);
    });
}

HRESULT Worksheets::NewEnum(IUnknown** ppUnk) {
    return NewEnumeration(application_.get(), this, ppUnk);
}

HRESULT Worksheets::get_Count(LONG* plCount) {
    return Read(plCount, [&] { return Live()->Count(); });
}

HRESULT Worksheets::get_Parent(IWorkbook** ppWorkbook) {
    return ReturnParent(ppWorkbook);
}

HRESULT Worksheets::Add(LONG lBefore, LONG lAfter, LONG lCount) {
    return Locked(546, [&] {
        Live()->Add(lBefore, lAfter, lCount);
        return S_OK;
    });
}

// ---- Sheets

Interface::Worksheet* Sheets::GetItem(unsigned position) {
    EngineGuard lock;
    return Live()->Item(static_cast<int>(position));
}

HRESULT Sheets::Hand(Interface::Worksheet* sheet, IWorksheet** out) {
    Interface::LivenessToken token;
    {
        EngineGuard lock;
        token = sheet->Token();
    }
    Ptr<IWorkbook> book = parent_.query<IWorkbook>();
    Ptr<IWorksheets> sheets;
    if (!book || FAILED(book->get_Worksheets(sheets.out()))) return E_FAIL;
    return HandOut<COM::Worksheet>(application_.get(), sheets.get(), sheet, std::move(token), out);
}

HRESULT Sheets::ItemAt(unsigned position, IDispatch** item) {
    Ptr<IWorksheet> sheet;
    HRESULT const hr = Hand(GetItem(position), sheet.out());
    if (FAILED(hr)) return hr;
    return ReturnAs(sheet.get(), item);
}

HRESULT Sheets::get_Item(VARIANT Var, IWorksheet** ppWorksheet) {
    if (!Writable(ppWorksheet)) return E_POINTER;
    Interface::Worksheet* sheet = nullptr;
    HRESULT const hr = Locked(518, [&] {
        sheet = Select(*Live(), Var, "Sheets: unsupported variant type");
        return S_OK;
    });
    if (FAILED(hr)) return hr;
    return Guard(518, [&] { return Hand(sheet, ppWorksheet); });
}

HRESULT Sheets::NewEnum(IUnknown** ppUnk) {
    return NewEnumeration(application_.get(), this, ppUnk);
}

HRESULT Sheets::get_Count(LONG* plCount) {
    return Read(plCount, [&] { return Live()->Count(); });
}

HRESULT Sheets::get_Parent(IWorkbook** ppWorkbook) {
    return ReturnParent(ppWorkbook);
}

} // namespace Orvex::Spreadsheet::COM
