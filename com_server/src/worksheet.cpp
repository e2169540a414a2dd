#include <orvex/com_server/classes.hpp>

#include <stdexcept>

namespace Orvex::Spreadsheet::COM {

namespace {

// The engine worksheet while it exists (a deleted sheet or one of a closed
// workbook is kept by the engine, detached).
Interface::Worksheet& Live(Interface::Worksheet* sheet) {
    if (!sheet || !sheet->Alive())
        throw std::runtime_error("Worksheet: worksheet no longer exists");
    return *sheet;
}

} // namespace

HRESULT Worksheet::get_Name(BSTR* pbstrName) {
    if (!Writable(pbstrName)) return E_POINTER;
    return Locked(code_unlisted, [&] { return ReturnText(Live(engine_).Name(), pbstrName); });
}

HRESULT Worksheet::get_Index(LONG* plIndex) {
    if (!Writable(plIndex)) return E_POINTER;
    return Locked(code_unlisted, [&] {
        *plIndex = Live(engine_).Index() + 1;
        return S_OK;
    });
}

HRESULT Worksheet::Hand(Interface::Range const& range, IRange** ppRange) {
    return HandOut<COM::Range>(application_.get(), this, range, ppRange);
}

HRESULT Worksheet::get_Cells(VARIANT Row, VARIANT Column, IRange** ppRange) {
    if (!Writable(ppRange)) return E_POINTER;
    return Locked(530, [&] {
        Selector const row(Row), column(Column);
        Interface::Worksheet& sheet = Live(engine_);
        auto integer = [](Selector const& s) {
            if (!s.IsInteger()) throw std::runtime_error("Worksheet: unsupported variant type");
            return s.Integer();
        };
        if (row.IsMissing() && column.IsMissing()) return Hand(sheet.Cells(), ppRange);
        if (column.IsMissing()) return Hand(sheet.Cells(integer(row) - 1), ppRange);
        return Hand(sheet.Cells(integer(row) - 1, integer(column) - 1), ppRange);
    });
}

HRESULT Worksheet::get_Range(BSTR Address, IRange** ppRange) {
    if (!Writable(ppRange)) return E_POINTER;
    std::string const address = Narrow(Address);
    return Locked(code_unlisted, [&] { return Hand(Live(engine_).Range(address), ppRange); });
}

HRESULT Worksheet::get_Parent(IWorksheets** ppWorksheets) {
    return ReturnParent(ppWorksheets);
}

HRESULT Worksheet::put_Name(BSTR bstrName) {
    std::string const name = Narrow(bstrName);
    return Locked(544, [&] {
        Live(engine_).Name(name);
        return S_OK;
    });
}

HRESULT Worksheet::Delete() {
    return Locked(545, [&] {
        Live(engine_).Delete();
        return S_OK;
    });
}

} // namespace Orvex::Spreadsheet::COM
