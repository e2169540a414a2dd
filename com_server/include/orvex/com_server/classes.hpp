// The server's classes: each wraps one object of the engine's object model.
#pragma once

#include <orvex/com_server/conventions.hpp>
#include <orvex/com_server/convert.hpp>
#include <orvex/interface/interface.hpp>

#include <memory>
#include <stdexcept>

namespace Orvex::Spreadsheet::COM {

class Workbooks;
class Workbook;

// The for-each enumerator of a collection C: hands out C's items as new
// wrappers, reading the count anew at every step.
template <class C>
class Enumeration : public Object<Module, Enumeration<C>, IEnumVARIANT> {
public:
    void Initialize(IApplication* application, C* collection, std::uint32_t position) {
        application_ = application;
        collection_ = collection;
        position_ = position;
    }

    HRESULT Next(std::uint32_t count, VARIANT* items, std::uint32_t* fetched) override;
    HRESULT Skip(std::uint32_t count) override;
    HRESULT Reset() override {
        position_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** copy) override;

protected:
    void FinalRelease() override {
        collection_.reset();
        application_.reset();
    }

private:
    HRESULT Count(std::uint32_t& count);

    Ptr<IApplication> application_;
    Ptr<C> collection_;
    std::uint32_t position_ = 0;
};

// A new enumerator over the collection, at its start, into *ppUnk.
template <class C>
HRESULT NewEnumeration(IApplication* application, C* collection, IUnknown** ppUnk) {
    Ptr<Enumeration<C>> enumeration;
    HRESULT const hr = Enumeration<C>::Create(enumeration);
    if (FAILED(hr)) return hr;
    enumeration->Initialize(application, collection, 0);
    return ReturnAs(enumeration.get(), ppUnk);
}

// Creates a wrapper of class T initialised with (application, parent, engine,
// token) and asks it for interface J into *out; E_OUTOFMEMORY when it cannot
// be made.
template <class T, class J, class Engine>
HRESULT HandOut(IApplication* application, IDispatch* parent, Engine engine,
                Interface::LivenessToken token, J** out) {
    Ptr<T> object;
    HRESULT const hr = T::Create(object);
    if (FAILED(hr)) return hr;
    object->Initialize(application, parent, engine, std::move(token));
    return object->QueryInterface(interface_id<J>::get(), reinterpret_cast<void**>(out));
}

// The selector of an Item: a VARIANT copy with a reference to a VARIANT followed.
struct Selector {
    VARIANT value;
    explicit Selector(VARIANT const& given);
    ~Selector() { VariantClear(&value); }
    Selector(Selector const&) = delete;
    Selector& operator=(Selector const&) = delete;
    bool IsText() const { return value.vt == VT_BSTR; }
    bool IsInteger() const { return value.vt == VT_I2 || value.vt == VT_I4 || value.vt == VT_INT; }
    bool IsMissing() const { return value.vt == VT_ERROR && value.scode == DISP_E_PARAMNOTFOUND; }
    std::string Text() const;
    int Integer() const;
    // A one-based index as zero-based; -1 for any index below 1, which every collection
    // refuses with its own text.
    int ZeroBased() const;
};

// The engine item that a selector names, by text or by one-based index;
// std::runtime_error with the collection's own text for any other selector.
template <class Collection>
auto Select(Collection& collection, VARIANT const& given, char const* unsupported) {
    Selector const selector(given);
    if (selector.IsText()) return collection.Item(selector.Text());
    if (selector.IsInteger()) return collection.Item(selector.ZeroBased());
    throw std::runtime_error(unsupported);
}

// The creatable class; aggregatable. It owns the engine application and the
// one Workbooks object, whose references count on the application.
class Application : public Dispatch<Application, IApplication, IProvideClassInfo> {
public:
    OVX_OWN_MEMBERS(IApplication, Dispatch)

    HRESULT GetClassInfo(ITypeInfo** info) override;

protected:
    HRESULT FinalConstruct() override;
    void FinalRelease() override;

private:
    // The Workbooks object's identity: its references go to the application.
    struct SharedLife : IUnknown {
        Application* application = nullptr;
        IUnknown* inner = nullptr;
        HRESULT QueryInterface(IID const& iid, void** object) override;
        std::uint32_t AddRef() override;
        std::uint32_t Release() override;
    };

    std::unique_ptr<Interface::Application> engine_;
    SharedLife shared_;
    COM::Workbooks* workbooks_ = nullptr;
};

class Workbooks : public Dispatch<Workbooks, IWorkbooks> {
public:
    void Initialize(IApplication* application, Interface::Workbooks* engine) {
        application_ = application;
        engine_ = engine;
    }
    // The engine workbook at a zero-based position, under the engine lock.
    Interface::Workbook* GetItem(unsigned position);
    // A new wrapper of the item at a zero-based position, for the enumerator.
    HRESULT ItemAt(unsigned position, IDispatch** item);
    IApplication* ApplicationObject() const { return application_; }

    OVX_OWN_MEMBERS(IWorkbooks, Dispatch)

private:
    // Lives within its application's lifetime: not counted.
    IApplication* application_ = nullptr;
    Interface::Workbooks* engine_ = nullptr;
};

// What the server's collections over an engine collection share: the count,
// the parent, and the for-each enumerator over Derived::ItemAt.
#define OVX_IMPLEMENTS_Collection_newenum_NewEnum OVX_IMPLEMENTED
#define OVX_IMPLEMENTS_Collection_get_Count OVX_IMPLEMENTED
#define OVX_IMPLEMENTS_Collection_get_Parent OVX_IMPLEMENTED
#define OVX_OWN_Collection(...) OVX_OWN_BESIDES(Collection, Wrapper, Wrapper, __VA_ARGS__)
template <class Derived, class I, class Engine, class ParentI>
class Collection : public Wrapper<Derived, I, Engine*> {
public:
    HRESULT NewEnum(IUnknown** ppUnk) override {
        return NewEnumeration(this->application_.get(), static_cast<Derived*>(this), ppUnk);
    }
    HRESULT get_Count(LONG* plCount) override {
        return this->Read(plCount, [&] { return this->Live()->Count(); });
    }
    HRESULT get_Parent(ParentI** out) override { return this->ReturnParent(out); }
};

// A collection whose items are selected by name or one-based index, and
// each of which issues its own liveness token. Derived names the step's code
// (item_code) and the text for other selectors (unsupported); HandItem makes
// the wrapper, with the collection as parent unless Derived says otherwise.
#define OVX_IMPLEMENTS_NamedCollection_get_Item OVX_IMPLEMENTED
#define OVX_OWN_NamedCollection(...)                                                               \
    OVX_OWN_BESIDES(NamedCollection, Collection, Wrapper, __VA_ARGS__)
template <class Derived, class I, class Engine, class ItemWrapper, class ItemI>
class NamedCollection : public Collection<Derived, I, Engine, IWorkbook> {
public:
    // The engine item at a zero-based position, under the engine lock.
    auto GetItem(unsigned position) {
        EngineGuard lock;
        return this->Live()->Item(static_cast<int>(position));
    }
    HRESULT ItemAt(unsigned position, IDispatch** item) {
        EngineGuard lock;
        auto const engine = GetItem(position);
        Interface::LivenessToken token = engine->Token();
        lock.Release();
        return static_cast<Derived*>(this)->HandItem(engine, std::move(token), item);
    }
    HRESULT get_Item(VARIANT Var, ItemI** out) override {
        if (!Writable(out)) return E_POINTER;
        return this->Locked(Derived::item_code, [&] {
            auto const engine = Select(*this->Live(), Var, Derived::unsupported);
            return static_cast<Derived*>(this)->HandItem(engine, engine->Token(), out);
        });
    }

    template <class Item, class J>
    HRESULT HandItem(Item* engine, Interface::LivenessToken token, J** out) {
        return HandOut<ItemWrapper>(this->application_.get(), this, engine, std::move(token), out);
    }
};

class Workbook : public Wrapper<Workbook, IWorkbook, Interface::Workbook*> {
public:
    OVX_OWN_MEMBERS(IWorkbook, Wrapper)

private:
    // A new wrapper T of one of the workbook's collections.
    template <class T, class J, class Collection>
    HRESULT HandCollection(Collection* (Interface::Workbook::*get)(), J** out);
};

class Worksheet;

class Worksheets : public NamedCollection<Worksheets, IWorksheets, Interface::Worksheets,
                                          COM::Worksheet, IWorksheet> {
public:
    static constexpr int item_code = 517;
    static constexpr char const* unsupported = "Worksheets: unsupported variant type";

    OVX_OWN_MEMBERS(IWorksheets, NamedCollection)
};

class Sheets
    : public NamedCollection<Sheets, ISheets, Interface::Sheets, COM::Worksheet, IWorksheet> {
public:
    static constexpr int item_code = 518;
    static constexpr char const* unsupported = "Sheets: unsupported variant type";

    OVX_OWN_MEMBERS(ISheets, NamedCollection)

    // A worksheet wrapper whose parent is the workbook's Worksheets object.
    template <class J>
    HRESULT HandItem(Interface::Worksheet* sheet, Interface::LivenessToken token, J** out);
};

class Worksheet : public Wrapper<Worksheet, IWorksheet, Interface::Worksheet*> {
public:
    OVX_OWN_MEMBERS(IWorksheet, Wrapper)

private:
    HRESULT Hand(Interface::Range const& range, IRange** ppRange);
};

// The format members that a range and a style share, over the engine object
// that Derived::Target() gives under the engine lock.
#define OVX_IMPLEMENTS_Formatted_get_HorizontalAlignment OVX_IMPLEMENTED
#define OVX_IMPLEMENTS_Formatted_put_HorizontalAlignment OVX_IMPLEMENTED
#define OVX_IMPLEMENTS_Formatted_get_ReadingOrder OVX_IMPLEMENTED
#define OVX_IMPLEMENTS_Formatted_put_ReadingOrder OVX_IMPLEMENTED
#define OVX_IMPLEMENTS_Formatted_get_IndentLevel OVX_IMPLEMENTED
#define OVX_IMPLEMENTS_Formatted_put_IndentLevel OVX_IMPLEMENTED
#define OVX_IMPLEMENTS_Formatted_get_Orientation OVX_IMPLEMENTED
#define OVX_IMPLEMENTS_Formatted_put_Orientation OVX_IMPLEMENTED
#define OVX_IMPLEMENTS_Formatted_get_ShrinkToFit OVX_IMPLEMENTED
#define OVX_IMPLEMENTS_Formatted_put_ShrinkToFit OVX_IMPLEMENTED
#define OVX_IMPLEMENTS_Formatted_get_VerticalAlignment OVX_IMPLEMENTED
#define OVX_IMPLEMENTS_Formatted_put_VerticalAlignment OVX_IMPLEMENTED
#define OVX_IMPLEMENTS_Formatted_get_WrapText OVX_IMPLEMENTED
#define OVX_IMPLEMENTS_Formatted_put_WrapText OVX_IMPLEMENTED
#define OVX_IMPLEMENTS_Formatted_get_NumberFormat OVX_IMPLEMENTED
#define OVX_IMPLEMENTS_Formatted_put_NumberFormat OVX_IMPLEMENTED
#define OVX_IMPLEMENTS_Formatted_get_FormulaHidden OVX_IMPLEMENTED
#define OVX_IMPLEMENTS_Formatted_put_FormulaHidden OVX_IMPLEMENTED
#define OVX_IMPLEMENTS_Formatted_get_Locked OVX_IMPLEMENTED
#define OVX_IMPLEMENTS_Formatted_put_Locked OVX_IMPLEMENTED
#define OVX_OWN_Formatted(...) OVX_OWN_BESIDES(Formatted, Wrapper, Wrapper, __VA_ARGS__)
template <class Derived, class I, class Engine>
class Formatted : public Wrapper<Derived, I, Engine> {
public:
    HRESULT get_HorizontalAlignment(HAlign* penumHAlign) override {
        return this->Read(penumHAlign, [&] { return Target().HorizontalAlignment(); });
    }
    HRESULT put_HorizontalAlignment(HAlign enumHAlign) override {
        return this->Write(
            [&] { Target().HorizontalAlignment(static_cast<Interface::HAlign>(enumHAlign)); });
    }
    HRESULT get_ReadingOrder(ROrder* penumROrder) override {
        return this->Read(penumROrder, [&] { return Target().ReadingOrder(); });
    }
    HRESULT put_ReadingOrder(ROrder enumROrder) override {
        return this->Write(
            [&] { Target().ReadingOrder(static_cast<Interface::ROrder>(enumROrder)); });
    }
    HRESULT get_IndentLevel(LONG* plIndentLevel) override {
        return this->Read(plIndentLevel, [&] { return Target().IndentLevel(); });
    }
    HRESULT put_IndentLevel(LONG lIndentLevel) override {
        return this->Write([&] { Target().IndentLevel(lIndentLevel); });
    }
    HRESULT get_Orientation(Orientation* penumOrientation) override {
        return this->Read(penumOrientation, [&] { return Target().Orientation(); });
    }
    HRESULT put_Orientation(Orientation enumOrientation) override {
        return this->Write([&] { Target().Orientation(static_cast<int>(enumOrientation)); });
    }
    HRESULT get_ShrinkToFit(LONG* pbShrinkToFit) override {
        return this->ReadFlag(pbShrinkToFit, [&] { return Target().ShrinkToFit(); });
    }
    HRESULT put_ShrinkToFit(LONG bShrinkToFit) override {
        return this->Write([&] { Target().ShrinkToFit(bShrinkToFit != 0); });
    }
    HRESULT get_VerticalAlignment(VAlign* penumVAlign) override {
        return this->Read(penumVAlign, [&] { return Target().VerticalAlignment(); });
    }
    HRESULT put_VerticalAlignment(VAlign enumVAlign) override {
        return this->Write(
            [&] { Target().VerticalAlignment(static_cast<Interface::VAlign>(enumVAlign)); });
    }
    HRESULT get_WrapText(LONG* pbWrapText) override {
        return this->ReadFlag(pbWrapText, [&] { return Target().WrapText(); });
    }
    HRESULT put_WrapText(LONG bWrapText) override {
        return this->Write([&] { Target().WrapText(bWrapText != 0); });
    }
    HRESULT get_NumberFormat(BSTR* pbstrNumberFormat) override {
        return this->ReadText(pbstrNumberFormat, [&] { return Target().NumberFormat(); });
    }
    HRESULT put_NumberFormat(BSTR bstrNumberFormat) override {
        return this->Write([&] { Target().NumberFormat(PlainText(bstrNumberFormat)); });
    }
    HRESULT get_FormulaHidden(LONG* pbHidden) override {
        return this->ReadFlag(pbHidden, [&] { return Target().FormulaHidden(); });
    }
    HRESULT put_FormulaHidden(LONG bHidden) override {
        return this->Write([&] { Target().FormulaHidden(bHidden != 0); });
    }
    HRESULT get_Locked(LONG* pbLocked) override {
        return this->ReadFlag(pbLocked, [&] { return Target().Locked(); });
    }
    HRESULT put_Locked(LONG bLocked) override {
        return this->Write([&] { Target().Locked(bLocked != 0); });
    }

private:
    decltype(auto) Target() { return static_cast<Derived*>(this)->Target(); }
};

class Range : public Formatted<Range, IRange, Interface::Range> {
public:
    Interface::Range const& Target() { return Live(); }

    OVX_OWN_MEMBERS(IRange, Formatted)

protected:
    void FinalRelease() override;

private:
    template <class Body>
    HRESULT Step(bool locked, int out_of_range, int other, Body&& body);
    // A new wrapper T over a format object of the range, with the range as parent.
    template <class T, class J, class Engine>
    HRESULT HandFormat(int code, Engine* (Interface::Range::*get)() const, J** out);
};

class Name;

// Names match exactly, letter case included (the engine's rule).
class Names : public NamedCollection<Names, INames, Interface::Names, COM::Name, IName> {
public:
    static constexpr int item_code = 519;
    static constexpr char const* unsupported = "Names: unsupported variant type";

    OVX_OWN_MEMBERS(INames, NamedCollection)
};

class Name : public Wrapper<Name, IName, Interface::Name*> {
public:
    OVX_OWN_MEMBERS(IName, Wrapper)
};

class Style;

class Styles : public NamedCollection<Styles, IStyles, Interface::Styles, COM::Style, IStyle> {
public:
    static constexpr int item_code = 533;
    static constexpr char const* unsupported = "Styles: unsupported variant type";

    OVX_OWN_MEMBERS(IStyles, NamedCollection)
};

class Style : public Formatted<Style, IStyle, Interface::Style*> {
public:
    Interface::Style& Target() { return *Live(); }

    OVX_OWN_MEMBERS(IStyle, Formatted)
};

class Font : public Wrapper<Font, IOVKFont, Interface::Font*> {
public:
    OVX_OWN_MEMBERS(IOVKFont, Wrapper)
};

class Interior : public Wrapper<Interior, IInterior, Interface::Interior*> {
public:
    OVX_OWN_MEMBERS(IInterior, Wrapper)
};

class Borders : public Collection<Borders, IBorders, Interface::Borders, IDispatch> {
public:
    // The border at a zero-based enumeration position: BordersIndex position + 5.
    Interface::Border* GetItem(unsigned position);
    HRESULT ItemAt(unsigned position, IDispatch** item);

    OVX_OWN_MEMBERS(IBorders, Collection)
};

class Border : public Wrapper<Border, IBorder, Interface::Border*> {
public:
    OVX_OWN_MEMBERS(IBorder, Wrapper)
};

// A colour of a VARIANT: the integral types (I1 to UI8, INT, UINT, a whole R4
// or R8 and BOOL) within 32 bits; DISP_E_TYPEMISMATCH for anything else.
HRESULT ColourOf(VARIANT const& value, int& colour);
// The colour getter's VARIANT: VT_INT.
HRESULT ReturnColour(int colour, VARIANT* out);

template <class J>
HRESULT Sheets::HandItem(Interface::Worksheet* sheet, Interface::LivenessToken token, J** out) {
    Ptr<IWorkbook> const book = parent_.query<IWorkbook>();
    Ptr<IWorksheets> sheets;
    if (!book || FAILED(book->get_Worksheets(sheets.out()))) return E_FAIL;
    return HandOut<COM::Worksheet>(application_.get(), sheets.get(), sheet, std::move(token), out);
}

// A range wrapper whose parent is the worksheet object of the range's sheet,
// found through the workbook's worksheets collection; E_FAIL when that fails.
HRESULT HandRange(IApplication* application, IWorkbook* book, Interface::Range const& range,
                  IRange** ppRange);

} // namespace Orvex::Spreadsheet::COM
