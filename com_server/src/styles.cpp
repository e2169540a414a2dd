/*
 * Puts the engine's styles behind COM: adding one to the collection, and reading, changing and
 * deleting a single style. Getters pass a lambda to ReadText or ReadFlag, setters and Delete pass
 * one to Write, and Add calls Locked itself. The engine object is reached inside that lambda,
 * through Live() for the collection and Target() for a style.
 */
#include <orvex/com_server/classes.hpp>

namespace Orvex::Spreadsheet::COM {

// ---- Styles

HRESULT Styles::Add(IStyle* pStyle) {
    if (!pStyle) return E_POINTER;
    // Only the name is taken, asked before the lock: the style may be a
    // client's own object.
    BSTR text = nullptr;
    // Whatever code the style fails with, the caller sees E_FAIL. On success the BSTR belongs to
    // this method.
    if (FAILED(pStyle->get_Name(&text))) return E_FAIL;
    // The outcome is held in hr, not returned at once, so that the name is freed whether or not
    // the engine accepts it.
    HRESULT const hr = Locked(537, [&] {
        Live()->Add(PlainText(text), "");
        return S_OK;
    });
    SysFreeString(text);
    return hr;
}

// ---- Style

HRESULT Style::get_Name(BSTR* pbstrName) {
    return ReadText(pbstrName, [&] { return Target().Name(); });
}

HRESULT Style::get_IncludeAlignment(LONG* pbInclude) {
    return ReadFlag(pbInclude, [&] { return Target().IncludeAlignment(); });
}
HRESULT Style::put_IncludeAlignment(LONG bInclude) {
    // Any non-zero LONG counts as true, so the 1 of a C client and the -1 of a script both switch
    // the flag on. The setters below follow the same rule.
    return Write([&] { Target().IncludeAlignment(bInclude != 0); });
}
HRESULT Style::get_IncludeBorder(LONG* pbInclude) {
    return ReadFlag(pbInclude, [&] { return Target().IncludeBorder(); });
}
HRESULT Style::put_IncludeBorder(LONG bInclude) {
    return Write([&] { Target().IncludeBorder(bInclude != 0); });
}
HRESULT Style::get_IncludeFont(LONG* pbFont) {
    return ReadFlag(pbFont, [&] { return Target().IncludeFont(); });
}
HRESULT Style::put_IncludeFont(LONG bFont) {
    return Write([&] { Target().IncludeFont(bFont != 0); });
}
HRESULT Style::get_IncludePatterns(LONG* pbInclude) {
    return ReadFlag(pbInclude, [&] { return Target().IncludePatterns(); });
}
HRESULT Style::put_IncludePatterns(LONG bInclude) {
    return Write([&] { Target().IncludePatterns(bInclude != 0); });
}
HRESULT Style::get_IncludeNumber(LONG* pbInclude) {
    return ReadFlag(pbInclude, [&] { return Target().IncludeNumber(); });
}
HRESULT Style::put_IncludeNumber(LONG bInclude) {
    return Write([&] { Target().IncludeNumber(bInclude != 0); });
}
HRESULT Style::get_IncludeProtection(LONG* pbInclude) {
    return ReadFlag(pbInclude, [&] { return Target().IncludeProtection(); });
}
HRESULT Style::put_IncludeProtection(LONG bInclude) {
    return Write([&] { Target().IncludeProtection(bInclude != 0); });
}

// A style's borders, font and interior are asked of its parent, a styles
// collection, which has none of them: E_NOINTERFACE.
HRESULT Style::get_Borders(IBorders** ppBorders) {
    return ReturnParent(ppBorders);
}
HRESULT Style::get_Font(IOVKFont** ppFont) {
    return ReturnParent(ppFont);
}
HRESULT Style::get_Interior(IInterior** ppInterior) {
    return ReturnParent(ppInterior);
}

HRESULT Style::Delete() {
    return Write([&] { Target().Delete(); });
}

HRESULT Style::get_Parent(IDispatch** ppDisp) {
    return ReturnParent(ppDisp);
}

} // namespace Orvex::Spreadsheet::COM
