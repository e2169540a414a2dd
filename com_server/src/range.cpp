#include <orvex/com_server/classes.hpp>
#include <orvex/com_server/convert.hpp>

#include <orvex/expression/reference.hpp>

#include <stdexcept>

namespace Orvex::Spreadsheet::COM {

namespace {

// Codes by the failure's class: std::out_of_range gets the first.
int CodeOf(std::exception const& e, int out_of_range, int other) {
    return dynamic_cast<std::out_of_range const*>(&e) ? out_of_range : other;
}

} // namespace

// A step whose failure reports the first code for std::out_of_range and the
// second for any other exception; under the engine lock when `locked`.
template <class Body>
HRESULT Range::Step(bool locked, int out_of_range, int other, Body&& body) {
    EngineGuard lock(locked);
    try {
        body();
        return S_OK;
    } catch (std::exception const& e) {
        lock.Release();
        return Fail(CodeOf(e, out_of_range, other), e.what());
    }
}

// The engine's values are read under the lock; the result is built after it
// was left (the values are immutable and the value pools take their own lock).
HRESULT Range::get_Value(VARIANT* pvarValue) {
    if (!Writable(pvarValue)) return E_POINTER;
    Expression::auto_range values;
    HRESULT hr = Step(true, 520, 520, [&] { values = Live().Value(); });
    if (FAILED(hr)) return hr;
    int const height = engine_.Height(), width = engine_.Width();
    if (width == 1 && height == 1)
        return Step(false, 521, 521, [&] { *pvarValue = Convert(*values(0, 0)); });
    SAFEARRAYBOUND const bounds[2] = {{static_cast<std::uint32_t>(height), 1},
                                      {static_cast<std::uint32_t>(width), 1}};
    SAFEARRAY* const array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (!array) return Fail(523, "Range: array could not be allocated");
    hr = Step(false, 522, 523, [&] {
        for (int r = 1; r <= height; ++r)
            for (int c = 1; c <= width; ++c) {
                VARIANT element = Convert(*values(c - 1, r - 1));
                std::int32_t const index[2] = {r, c};
                HRESULT const put = SafeArrayPutElement(array, index, &element);
                VariantClear(&element);
                if (FAILED(put)) throw std::bad_alloc();
            }
    });
    if (FAILED(hr)) {
        SafeArrayDestroy(array);
        return hr;
    }
    pvarValue->vt = VT_ARRAY | VT_VARIANT;
    pvarValue->parray = array;
    return S_OK;
}

namespace {

// The element of an array of VARIANT at (row, column) of its own indexes; a
// one-dimensional array is one row.
VARIANT ElementAt(SAFEARRAY const* array, std::int32_t row, std::int32_t column) {
    std::int32_t const index[2] = {row, column};
    bool const one_row = SafeArrayGetDim(array) == 1;
    VARIANT element;
    VariantInit(&element);
    if (FAILED(SafeArrayGetElement(array, one_row ? index + 1 : index, &element)))
        throw std::bad_alloc();
    return element;
}

// The indexes of one dimension of an array, from its first to its last.
struct Indexes {
    std::int64_t first = 0, last = -1;
};

// The platform's upper bound is the lower bound plus the count less one, in 32
// bits: past 2^31 - 1 it wraps below the lower bound, and such an array is
// refused rather than read as empty.
Indexes IndexesOf(SAFEARRAY const* array, std::uint32_t dimension) {
    std::int32_t low = 0, high = 0;
    if (FAILED(SafeArrayGetLBound(array, dimension, &low)) ||
        FAILED(SafeArrayGetUBound(array, dimension, &high)) ||
        std::int64_t(high) < std::int64_t(low) - 1)
        throw std::out_of_range("Range: array bounds out of range");
    return {low, high};
}

} // namespace

// An array is converted before the lock is taken and written under it.
HRESULT Range::put_Value(VARIANT varValue) {
    SAFEARRAY* array = nullptr;
    if (varValue.vt == (VT_ARRAY | VT_VARIANT))
        array = varValue.parray;
    else if (varValue.vt == (VT_ARRAY | VT_VARIANT | VT_BYREF) && varValue.byref)
        array = *static_cast<SAFEARRAY**>(varValue.byref);
    else if (varValue.vt & VT_ARRAY)
        return E_UNEXPECTED;
    Expression::auto_range values;
    if (!(varValue.vt & VT_ARRAY)) {
        return Step(true, 524, 525, [&] {
            values = Expression::auto_range(1, 1);
            values(0, 0) = Convert(varValue);
            Live().Value(values);
        });
    }
    std::uint32_t const dimensions = array ? SafeArrayGetDim(array) : 0;
    if (dimensions != 1 && dimensions != 2)
        return Fail(527, "Range: array must have one or two dimensions");
    int const height = engine_.Height(), width = engine_.Width();
    HRESULT const hr = Step(false, 526, 527, [&] {
        // Rows are the first dimension of two; a one-dimensional array has one row.
        Indexes const rows = dimensions == 2 ? IndexesOf(array, 1) : Indexes{0, 0};
        Indexes const columns = IndexesOf(array, dimensions);
        values =
            Expression::auto_range(static_cast<unsigned>(width), static_cast<unsigned>(height));
        // Only the elements that fall inside the range are read.
        for (std::int64_t i = rows.first; i <= rows.last && i - rows.first < height; ++i)
            for (std::int64_t j = columns.first; j <= columns.last && j - columns.first < width;
                 ++j) {
                VARIANT element =
                    ElementAt(array, static_cast<std::int32_t>(i), static_cast<std::int32_t>(j));
                try {
                    values(static_cast<unsigned>(j - columns.first),
                           static_cast<unsigned>(i - rows.first)) = Convert(element);
                } catch (...) {
                    VariantClear(&element);
                    throw;
                }
                VariantClear(&element);
            }
    });
    if (FAILED(hr)) return hr;
    return Step(true, 528, 528, [&] { Live().Value(values); });
}

void Range::FinalRelease() {
    {
        // The range's style proxy belongs to the engine.
        EngineGuard lock;
        engine_ = Interface::Range();
    }
    Wrapper::FinalRelease();
}

HRESULT Range::get_Column(LONG* plColumn) {
    return Read(plColumn, [&] { return Live().Column() + 1; });
}

HRESULT Range::get_Row(LONG* plRow) {
    return Read(plRow, [&] { return Live().Row() + 1; });
}

HRESULT Range::get_Width(LONG* plWidth) {
    return Read(plWidth, [&] { return Live().Width(); });
}

HRESULT Range::get_Height(LONG* plHeight) {
    return Read(plHeight, [&] { return Live().Height(); });
}

HRESULT Range::get_XML(BSTR* pbstrXML) {
    return ReadText(pbstrXML, [&] { return Live().XML(); });
}

HRESULT Range::put_XML(BSTR bstrXML) {
    return Locked(529, [&] {
        Live().XML(PlainText(bstrXML));
        return S_OK;
    });
}

HRESULT Range::get_Worksheet(IWorksheet** ppWorksheet) {
    return ReturnParent(ppWorksheet);
}

HRESULT Range::get_Formula(BSTR* pbstrFormula) {
    return ReadText(pbstrFormula, [&] { return Live().Formula(); });
}

HRESULT Range::put_Formula(BSTR bstrFormula) {
    return Locked(530, [&] {
        Live().Formula(PlainText(bstrFormula));
        return S_OK;
    });
}

// The named style every cell of the range has, with the workbook's styles
// collection as parent; null when the cells' styles differ.
HRESULT Range::get_Style(IStyle** ppStyle) {
    if (!Writable(ppStyle)) return E_POINTER;
    return Locked(535, [&] {
        Interface::Style* const style = Live().Style();
        if (!style) return S_OK;
        Ptr<IWorksheet> sheet;
        Ptr<IWorksheets> sheets;
        Ptr<IWorkbook> book;
        Ptr<IStyles> styles;
        Ptr<IWorksheet> own = parent_.query<IWorksheet>();
        if (!own || FAILED(own->get_Parent(sheets.out())) ||
            FAILED(sheets->get_Parent(book.out())) || FAILED(book->get_Styles(styles.out())))
            return E_POINTER;
        return HandOut<COM::Style>(application_.get(), styles.get(), style, style->Token(),
                                   ppStyle);
    });
}

// Only the server's own style objects are recognised: their engine style is
// taken from the object itself.
HRESULT Range::put_Style(IStyle* pStyle) {
    if (!pStyle) return E_POINTER;
    COM::Style* const own = ObjectOf<COM::Style>(pStyle);
    if (!own) return Fail(536, "Range: style object does not belong to this server");
    return Locked(536, [&] {
        Live().Style(own->Live());
        return S_OK;
    });
}

// Format objects live and die with the range's sheet: they share its token.
template <class T, class J, class Engine>
HRESULT Range::HandFormat(int code, Engine* (Interface::Range::*get)() const, J** out) {
    if (!Writable(out)) return E_POINTER;
    return Locked(
        code, [&] { return HandOut<T>(application_.get(), this, (Live().*get)(), token_, out); });
}

HRESULT Range::get_Font(IOVKFont** ppFont) {
    return HandFormat<COM::Font>(539, &Interface::Range::Font, ppFont);
}

HRESULT Range::get_Interior(IInterior** ppInterior) {
    return HandFormat<COM::Interior>(540, &Interface::Range::Interior, ppInterior);
}

HRESULT Range::get_Borders(IBorders** ppBorders) {
    return HandFormat<COM::Borders>(541, &Interface::Range::Borders, ppBorders);
}

HRESULT Range::Insert(InsertShiftDirection enumShift) {
    return Locked(542, [&] {
        // The engine shifts right for ShiftToRight and down for every other number.
        Live().Insert(enumShift == InsertShiftDirection::ShiftToRight
                          ? Interface::Range::ShiftToRight
                          : Interface::Range::ShiftDown);
        return S_OK;
    });
}

HRESULT Range::Delete(DeleteShiftDirection enumShift) {
    return Locked(543, [&] {
        Live().Delete(enumShift == DeleteShiftDirection::ShiftToLeft ? Interface::Range::ShiftToLeft
                                                                     : Interface::Range::ShiftUp);
        return S_OK;
    });
}

} // namespace Orvex::Spreadsheet::COM
