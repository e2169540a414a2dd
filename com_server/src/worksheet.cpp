#include <orvex/com_server/classes.hpp>

#include <stdexcept>

namespace Orvex::Spreadsheet::COM {

HRESULT Worksheet::get_Name(BSTR* pbstrName) {
    return ReadText(pbstrName, [&] { return Live()->Name(); });
}

HRESULT Worksheet::get_Index(LONG* plIndex) {
    return Read(plIndex, [&] { return Live()->Index() + 1; });
}

// Ranges live and die with the sheet: they share its token.
HRESULT Worksheet::Hand(Interface::Range const& range, IRange** ppRange) {
    return HandOut<COM::Range>(application_.get(), this, range, token_, ppRange);
}

HRESULT Worksheet::get_Cells(VARIANT Row, VARIANT Column, IRange** ppRange) {
    if (!Writable(ppRange)) return E_POINTER;
    return Locked(530, [&] {
        Selector const row(Row), column(Column);
        Interface::Worksheet& sheet = *Live();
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
    return Locked(code_unlisted, [&] { return Hand(Live()->Range(address), ppRange); });
}

HRESULT Worksheet::get_Parent(IWorksheets** ppWorksheets) {
    return ReturnParent(ppWorksheets);
}

HRESULT Worksheet::put_Name(BSTR bstrName) {
    std::string const name = Narrow(bstrName);
    return Locked(544, [&] {
        Live()->Name(name);
        return S_OK;
    });
}

HRESULT Worksheet::Delete() {
    return Locked(545, [&] {
        Live()->Delete();
        return S_OK;
    });
}

} // namespace Orvex::Spreadsheet::COM
