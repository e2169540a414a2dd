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

// Values are made and freed in the value library's pools, which take no lock
// of their own: the whole of Value runs under the engine lock, which is left
// before an error object is built.
HRESULT Range::get_Value(VARIANT* pvarValue) {
    if (!Writable(pvarValue)) return E_POINTER;
    EngineGuard lock;
    Expression::auto_range values;
    auto fail = [&](int code, char const* description) {
        values = Expression::auto_range();
        lock.Release();
        return Fail(code, description);
    };
    try {
        values = engine_.Value();
    } catch (std::exception const& e) {
        return fail(520, e.what());
    }
    if (engine_.Width() == 1 && engine_.Height() == 1) {
        try {
            *pvarValue = Convert(*values(0, 0));
        } catch (std::exception const& e) {
            return fail(521, e.what());
        }
        return S_OK;
    }
    SAFEARRAYBOUND const bounds[2] = {{static_cast<std::uint32_t>(engine_.Height()), 1},
                                      {static_cast<std::uint32_t>(engine_.Width()), 1}};
    SAFEARRAY* const array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (!array) return fail(523, "Range: array could not be allocated");
    try {
        for (int r = 1; r <= engine_.Height(); ++r)
            for (int c = 1; c <= engine_.Width(); ++c) {
                VARIANT element = Convert(*values(c - 1, r - 1));
                std::int32_t const index[2] = {r, c};
                HRESULT const put = SafeArrayPutElement(array, index, &element);
                VariantClear(&element);
                if (FAILED(put)) throw std::bad_alloc();
            }
    } catch (std::exception const& e) {
        SafeArrayDestroy(array);
        return fail(CodeOf(e, 522, 523), e.what());
    }
    pvarValue->vt = VT_ARRAY | VT_VARIANT;
    pvarValue->parray = array;
    return S_OK;
}

HRESULT Range::put_Value(VARIANT varValue) {
    SAFEARRAY* array = nullptr;
    if (varValue.vt == (VT_ARRAY | VT_VARIANT))
        array = varValue.parray;
    else if (varValue.vt == (VT_ARRAY | VT_VARIANT | VT_BYREF) && varValue.byref)
        array = *static_cast<SAFEARRAY**>(varValue.byref);
    else if (varValue.vt & VT_ARRAY)
        return E_UNEXPECTED;
    EngineGuard lock;
    Expression::auto_range values;
    auto fail = [&](int code, char const* description) {
        values = Expression::auto_range();
        lock.Release();
        return Fail(code, description);
    };
    if (!(varValue.vt & VT_ARRAY)) {
        try {
            values = Expression::auto_range(1, 1);
            values(0, 0) = Convert(varValue);
            engine_.Value(values);
        } catch (std::exception const& e) {
            return fail(CodeOf(e, 524, 525), e.what());
        }
        values = Expression::auto_range();
        return S_OK;
    }
    if (!array || SafeArrayGetDim(array) != 2)
        return fail(527, "Range: array must have two dimensions");
    std::int32_t low1, high1, low2, high2;
    SafeArrayGetLBound(array, 1, &low1);
    SafeArrayGetUBound(array, 1, &high1);
    SafeArrayGetLBound(array, 2, &low2);
    SafeArrayGetUBound(array, 2, &high2);
    int const height = engine_.Height(), width = engine_.Width();
    try {
        values =
            Expression::auto_range(static_cast<unsigned>(width), static_cast<unsigned>(height));
        // Only the elements that fall inside the range are read.
        for (std::int64_t i = low1; i <= high1 && i - low1 < height; ++i)
            for (std::int64_t j = low2; j <= high2 && j - low2 < width; ++j) {
                std::int32_t const index[2] = {static_cast<std::int32_t>(i),
                                               static_cast<std::int32_t>(j)};
                VARIANT element;
                VariantInit(&element);
                if (FAILED(SafeArrayGetElement(array, index, &element))) throw std::bad_alloc();
                try {
                    values(static_cast<unsigned>(j - low2), static_cast<unsigned>(i - low1)) =
                        Convert(element);
                } catch (...) {
                    VariantClear(&element);
                    throw;
                }
                VariantClear(&element);
            }
    } catch (std::exception const& e) {
        return fail(CodeOf(e, 526, 527), e.what());
    }
    try {
        engine_.Value(values);
    } catch (std::exception const& e) {
        return fail(528, e.what());
    }
    values = Expression::auto_range();
    return S_OK;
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
    return ReturnLong(engine_.Column() + 1, plColumn);
}

HRESULT Range::get_Row(LONG* plRow) {
    return ReturnLong(engine_.Row() + 1, plRow);
}

HRESULT Range::get_Width(LONG* plWidth) {
    return ReturnLong(engine_.Width(), plWidth);
}

HRESULT Range::get_Height(LONG* plHeight) {
    return ReturnLong(engine_.Height(), plHeight);
}

HRESULT Range::get_XML(BSTR*) {
    return E_NOTIMPL;
}
HRESULT Range::put_XML(BSTR) {
    return E_NOTIMPL;
}

HRESULT Range::get_Worksheet(IWorksheet** ppWorksheet) {
    return ReturnParent(ppWorksheet);
}

HRESULT Range::get_Formula(BSTR* pbstrFormula) {
    if (!Writable(pbstrFormula)) return E_POINTER;
    std::string text;
    HRESULT const hr = Locked(code_unlisted, [&] {
        text = engine_.Formula();
        return S_OK;
    });
    return FAILED(hr) ? hr : ReturnText(text, pbstrFormula);
}

HRESULT Range::put_Formula(BSTR bstrFormula) {
    std::string const text = Narrow(bstrFormula);
    return Locked(530, [&] {
        engine_.Formula(text);
        return S_OK;
    });
}

// Built with the style, font, interior and borders classes.
HRESULT Range::get_Style(IStyle**) {
    return E_NOTIMPL;
}
HRESULT Range::put_Style(IStyle*) {
    return E_NOTIMPL;
}
HRESULT Range::get_Font(IOVKFont**) {
    return E_NOTIMPL;
}
HRESULT Range::get_Interior(IInterior**) {
    return E_NOTIMPL;
}
HRESULT Range::get_Borders(IBorders**) {
    return E_NOTIMPL;
}
HRESULT Range::get_HorizontalAlignment(HAlign*) {
    return E_NOTIMPL;
}
HRESULT Range::put_HorizontalAlignment(HAlign) {
    return E_NOTIMPL;
}
HRESULT Range::get_ReadingOrder(ROrder*) {
    return E_NOTIMPL;
}
HRESULT Range::put_ReadingOrder(ROrder) {
    return E_NOTIMPL;
}
HRESULT Range::get_IndentLevel(LONG*) {
    return E_NOTIMPL;
}
HRESULT Range::put_IndentLevel(LONG) {
    return E_NOTIMPL;
}
HRESULT Range::get_Orientation(Orientation*) {
    return E_NOTIMPL;
}
HRESULT Range::put_Orientation(Orientation) {
    return E_NOTIMPL;
}
HRESULT Range::get_ShrinkToFit(LONG*) {
    return E_NOTIMPL;
}
HRESULT Range::put_ShrinkToFit(LONG) {
    return E_NOTIMPL;
}
HRESULT Range::get_VerticalAlignment(VAlign*) {
    return E_NOTIMPL;
}
HRESULT Range::put_VerticalAlignment(VAlign) {
    return E_NOTIMPL;
}
HRESULT Range::get_WrapText(LONG*) {
    return E_NOTIMPL;
}
HRESULT Range::put_WrapText(LONG) {
    return E_NOTIMPL;
}
HRESULT Range::get_NumberFormat(BSTR*) {
    return E_NOTIMPL;
}
HRESULT Range::put_NumberFormat(BSTR) {
    return E_NOTIMPL;
}
HRESULT Range::get_FormulaHidden(LONG*) {
    return E_NOTIMPL;
}
HRESULT Range::put_FormulaHidden(LONG) {
    return E_NOTIMPL;
}
HRESULT Range::get_Locked(LONG*) {
    return E_NOTIMPL;
}
HRESULT Range::put_Locked(LONG) {
    return E_NOTIMPL;
}

HRESULT Range::Insert(InsertShiftDirection enumShift) {
    return Locked(542, [&] {
        // The engine shifts right for ShiftToRight and down for every other number.
        engine_.Insert(enumShift == InsertShiftDirection::ShiftToRight
                           ? Interface::Range::ShiftToRight
                           : Interface::Range::ShiftDown);
        return S_OK;
    });
}

HRESULT Range::Delete(DeleteShiftDirection enumShift) {
    return Locked(543, [&] {
        engine_.Delete(enumShift == DeleteShiftDirection::ShiftToLeft
                           ? Interface::Range::ShiftToLeft
                           : Interface::Range::ShiftUp);
        return S_OK;
    });
}

} // namespace Orvex::Spreadsheet::COM
