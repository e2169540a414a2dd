#include <orvex/com_server/classes.hpp>

#include <cmath>
#include <cstdint>
#include <limits>

namespace Orvex::Spreadsheet::COM {

// ---- colours

namespace {

// A whole number within 32 bits, signed or unsigned, as the 32-bit colour.
bool Colour32(std::int64_t whole, int& colour) {
    if (whole < std::numeric_limits<std::int32_t>::min() ||
        whole > std::numeric_limits<std::uint32_t>::max())
        return false;
    colour = static_cast<int>(static_cast<std::uint32_t>(whole));
    return true;
}

bool ColourOfDouble(double d, int& colour) {
    if (!std::isfinite(d) || d != std::floor(d) || d < -2147483648.0 || d > 4294967295.0)
        return false;
    return Colour32(static_cast<std::int64_t>(d), colour);
}

} // namespace

HRESULT ColourOf(VARIANT const& value, int& colour) {
    VARIANT v;
    VariantInit(&v);
    // A reference (as scripts pass their variables) counts as its value.
    if (FAILED(VariantCopyInd(&v, &value))) return DISP_E_TYPEMISMATCH;
    bool ok = false;
    switch (v.vt) {
    case VT_I1:
        ok = Colour32(v.cVal, colour);
        break;
    case VT_UI1:
        ok = Colour32(v.bVal, colour);
        break;
    case VT_I2:
        ok = Colour32(v.iVal, colour);
        break;
    case VT_UI2:
        ok = Colour32(v.uiVal, colour);
        break;
    case VT_I4:
    case VT_INT:
        ok = Colour32(v.lVal, colour);
        break;
    case VT_UI4:
    case VT_UINT:
        ok = Colour32(v.ulVal, colour);
        break;
    case VT_I8:
        ok = Colour32(v.llVal, colour);
        break;
    case VT_UI8:
        ok = v.ullVal <= std::numeric_limits<std::uint32_t>::max() &&
             Colour32(static_cast<std::int64_t>(v.ullVal), colour);
        break;
    case VT_R4:
        ok = ColourOfDouble(v.fltVal, colour);
        break;
    case VT_R8:
        ok = ColourOfDouble(v.dblVal, colour);
        break;
    case VT_BOOL:
        ok = Colour32(v.boolVal, colour);
        break;
    default:
        break;
    }
    VariantClear(&v);
    return ok ? S_OK : DISP_E_TYPEMISMATCH;
}

HRESULT ReturnColour(int colour, VARIANT* out) {
    out->vt = VT_INT;
    out->intVal = colour;
    return S_OK;
}

// The getter and setter of a colour property, over the engine's int colour.
#define OVX_COLOUR_PROPERTY(Class, Member, Engine)                                                 \
    HRESULT Class::get_##Member(VARIANT* pvColor) {                                                \
        if (!Writable(pvColor)) return E_POINTER;                                                  \
        int colour = 0;                                                                            \
        HRESULT const hr = Locked(code_unlisted, [&] {                                             \
            colour = Live()->Engine();                                                             \
            return S_OK;                                                                           \
        });                                                                                        \
        return FAILED(hr) ? hr : ReturnColour(colour, pvColor);                                    \
    }                                                                                              \
    HRESULT Class::put_##Member(VARIANT vColor) {                                                  \
        int colour = 0;                                                                            \
        HRESULT const hr = ColourOf(vColor, colour);                                               \
        if (FAILED(hr)) return hr;                                                                 \
        return Write([&] { Live()->Engine(colour); });                                             \
    }

// A flag property over the engine's bool.
#define OVX_FLAG_PROPERTY(Class, Member, Engine)                                                   \
    HRESULT Class::get_##Member(LONG* out) {                                                       \
        return ReadFlag(out, [&] { return Live()->Engine(); });                                    \
    }                                                                                              \
    HRESULT Class::put_##Member(LONG value) {                                                      \
        return Write([&] { Live()->Engine(value != 0); });                                         \
    }

// An enumeration or number property, the value unchanged.
#define OVX_VALUE_PROPERTY(Class, Member, Engine, ComType, EngineType)                             \
    HRESULT Class::get_##Member(ComType* out) {                                                    \
        return Read(out, [&] { return Live()->Engine(); });                                        \
    }                                                                                              \
    HRESULT Class::put_##Member(ComType value) {                                                   \
        return Write([&] { Live()->Engine(static_cast<EngineType>(value)); });                     \
    }

// A text property.
#define OVX_TEXT_PROPERTY(Class, Member, Engine)                                                   \
    HRESULT Class::get_##Member(BSTR* out) {                                                       \
        return ReadText(out, [&] { return Live()->Engine(); });                                    \
    }                                                                                              \
    HRESULT Class::put_##Member(BSTR value) {                                                      \
        std::string const text = Narrow(value);                                                    \
        return Write([&] { Live()->Engine(text); });                                               \
    }

// ---- Font

OVX_FLAG_PROPERTY(Font, Bold, Bold)
OVX_COLOUR_PROPERTY(Font, Color, Color)
OVX_TEXT_PROPERTY(Font, FontStyle, FontStyle)
OVX_FLAG_PROPERTY(Font, Italic, Italic)
OVX_TEXT_PROPERTY(Font, Name, Name)
OVX_FLAG_PROPERTY(Font, OutlineFont, OutlineFont)
OVX_FLAG_PROPERTY(Font, Shadow, Shadow)
OVX_VALUE_PROPERTY(Font, Size, Size, LONG, int)
OVX_FLAG_PROPERTY(Font, Strikethrough, Strikethrough)
OVX_FLAG_PROPERTY(Font, Subscript, Subscript)
OVX_FLAG_PROPERTY(Font, Superscript, Superscript)
OVX_VALUE_PROPERTY(Font, Underline, Underline, UnderlineStyle, Interface::UnderlineStyle)

HRESULT Font::get_Parent(IDispatch** ppDispatch) {
    return ReturnParent(ppDispatch);
}

// ---- Interior

OVX_COLOUR_PROPERTY(Interior, Color, Color)
OVX_VALUE_PROPERTY(Interior, Pattern, Pattern, Pattern, Interface::Pattern)
OVX_COLOUR_PROPERTY(Interior, PatternColor, PatternColor)

HRESULT Interior::get_Parent(IDispatch** ppDispatch) {
    return ReturnParent(ppDispatch);
}

// ---- Borders

Interface::Border* Borders::GetItem(unsigned position) {
    EngineGuard lock;
    return Live()->Item(static_cast<Interface::BordersIndex>(position + 5));
}

// Borders live and die with their range: they share its token.
HRESULT Borders::ItemAt(unsigned position, IDispatch** item) {
    return HandOut<COM::Border>(application_.get(), this, GetItem(position), token_, item);
}

HRESULT Borders::get_Item(BordersIndex Var, IBorder** ppBorder) {
    if (!Writable(ppBorder)) return E_POINTER;
    return Locked(538, [&] {
        Interface::Border* const border = Live()->Item(static_cast<Interface::BordersIndex>(Var));
        return HandOut<COM::Border>(application_.get(), this, border, token_, ppBorder);
    });
}

// ---- Border

OVX_COLOUR_PROPERTY(Border, Color, Color)
OVX_VALUE_PROPERTY(Border, LineStyle, LineStyle, LineStyle, Interface::LineStyle)
OVX_VALUE_PROPERTY(Border, Weight, Weight, BorderWeight, Interface::BorderWeight)

HRESULT Border::get_Parent(IBorders** ppBorders) {
    return ReturnParent(ppBorders);
}

} // namespace Orvex::Spreadsheet::COM
