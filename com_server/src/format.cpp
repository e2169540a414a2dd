/*
 * Carries the formatting properties of fonts, interiors and borders between COM clients and the
 * engine's objects. The macros below generate most getters and setters: a getter goes to the
 * engine through Live() and returns the result in COM form, a setter does the reverse inside
 * Write. Colours take an extra step through ColourOf, which runs before Write, so a value it
 * refuses never reaches the engine. Borders hands out its single borders in two ways, by
 * zero-based position for the enumerator and by the client's own index.
 */
#include <orvex/com_server/classes.hpp>

#include <cmath>
#include <cstdint>

namespace Orvex::Spreadsheet::COM {

// ---- colours

namespace {

// The types a colour is taken from.
bool Integral(VARTYPE vt) {
    // Floating types pass here too; whether their value is whole is tested later, in ColourOf.
    // Text must be kept out by its type, because VariantChangeType would turn a string such as
    // "255" into a number.
    switch (vt) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_BOOL:
        return true;
    default:
        return false;
    }
}

} // namespace

// Leaves colour untouched unless it returns S_OK. Each refusal gives DISP_E_TYPEMISMATCH, whether
// the type or the value is at fault.
HRESULT ColourOf(VARIANT const& value, int& colour) {
    // A reference (as scripts pass their variables) counts as its value.
    VARIANT v, number;
    // VariantCopyInd and VariantChangeType clear their destination before writing to it, so both
    // variants must be initialised first.
    VariantInit(&v);
    VariantInit(&number);
    // The copy is owned here and has to be cleared on every path after this line. That is why the
    // type is noted first and the failures are tested only after VariantClear, which resets v.vt
    // to VT_EMPTY. The converted number is a plain double and needs no clearing.
    if (FAILED(VariantCopyInd(&v, &value))) return DISP_E_TYPEMISMATCH;
    bool const integral = Integral(v.vt);
    HRESULT const converted = VariantChangeType(&number, &v, 0, VT_R8);
    VariantClear(&v);
    if (!integral || FAILED(converted)) return DISP_E_TYPEMISMATCH;
    // A whole number within 32 bits, signed or unsigned, as the 32-bit colour.
    double const d = number.dblVal;
    // NaN is refused by the first comparison, since it equals nothing, and the infinities by the
    // range; 2.5 fails because its floor is 2.
    if (d != std::floor(d) || d < -2147483648.0 || d > 4294967295.0) return DISP_E_TYPEMISMATCH;
    // The detour through 64 bits is needed because casting a double beyond the range of int
    // straight to int is undefined. Signed and unsigned spellings of the same bits meet here:
    // 4294967295 and -1 both become -1. A VT_BOOL true, which converts to -1, gives that colour as
    // well.
    colour = static_cast<int>(static_cast<std::uint32_t>(static_cast<std::int64_t>(d)));
    return S_OK;
}

// The colour goes out as a signed VT_INT, so one with its top bit set reads as negative. The
// pointer is not checked here; the generated getters do that before they take the lock.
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
        return Write([&] { Live()->Engine(PlainText(value)); });                                   \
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
    // The parent is the object given when the font was handed out; Range::HandFormat passes the
    // range itself.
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
    // The enumerator reaches this through ItemAt without holding the engine lock, so it is taken
    // here and left again on return, before the COM object is made. The position is not checked
    // here; Enumeration::Next keeps it below the collection's count.
    EngineGuard lock;
    // Enumeration positions start at 0 and the index values they stand for at 5, so position 0
    // asks for index 5 and position 3 for index 8.
    return Live()->Item(static_cast<Interface::BordersIndex>(position + 5));
}

// Borders live and die with their range: they share its token.
HRESULT Borders::ItemAt(unsigned position, IDispatch** item) {
    // An exception from the engine passes through here to Enumeration::Next, which turns it into
    // an error result.
    return HandOut<COM::Border>(application_.get(), this, GetItem(position), token_, item);
}

// Here the client gives the index value itself, so it is cast unchanged, without the offset of 5
// that GetItem adds to a position. An exception raised for it by the engine is reported under code
// 538.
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
    // Both ItemAt and get_Item hand a border out with the collection as its parent, so the result
    // is typed as IBorders, where Font and Interior return a plain IDispatch.
    return ReturnParent(ppBorders);
}

} // namespace Orvex::Spreadsheet::COM
