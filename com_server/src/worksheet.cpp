/*
 * Answers a worksheet's members from the engine's sheet and hands out its ranges. Both get_Cells
 * and get_Range end in Hand, which makes this sheet the range's parent. Input errors in get_Cells
 * are thrown inside the locked lambda, so they leave through Locked like the engine's own.
 */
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
        // One-based indexes within the grid, checked before they are made zero-based.
        auto index = [](Selector const& s, long long most, char const* refused) {
            if (!s.IsInteger()) throw std::runtime_error("Worksheet: unsupported variant type");
            long long const i = s.Integer();
            if (i < 1 || i > most) throw std::out_of_range(refused);
            return static_cast<int>(i - 1);
        };
        // Held as long long so that the product of the two, the number of cells, is not computed
        // in int.
        long long const rows = Kernel::Worksheet::rows, columns = Kernel::Worksheet::columns;
        // With neither argument the whole sheet is meant.
        if (row.IsMissing() && column.IsMissing()) return Hand(sheet.Cells(), ppRange);
        // A single argument numbers the cells of the whole grid, so its limit is rows times
        // columns: 1 is the first cell and becomes 0.
        if (column.IsMissing())
            return Hand(sheet.Cells(index(row, rows * columns, "Range: index out of range")),
                        ppRange);
        // The row gets a statement of its own because C++ leaves the order of arguments open. With
        // both indexes out of range, the row is the one reported. Cells(3, 2) reaches the engine
        // as (2, 1).
        int const r = index(row, rows, "Range: row index out of range");
        return Hand(sheet.Cells(r, index(column, columns, "Range: column index out of range")),
                    ppRange);
    });
}

HRESULT Worksheet::get_Range(BSTR Address, IRange** ppRange) {
    if (!Writable(ppRange)) return E_POINTER;
    return Locked(code_unlisted, [&] { return Hand(Live()->Range(PlainText(Address)), ppRange); });
}

HRESULT Worksheet::get_Parent(IWorksheets** ppWorksheets) {
    return ReturnParent(ppWorksheets);
}

HRESULT Worksheet::put_Name(BSTR bstrName) {
    return Locked(544, [&] {
        Live()->Name(PlainText(bstrName));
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
