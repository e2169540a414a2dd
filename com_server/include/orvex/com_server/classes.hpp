// The server's classes: each wraps one object of the engine's object model.
#pragma once

#include <orvex/com_server/conventions.hpp>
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
    static CLSID const& clsid() { return CLSID_Application; }
    static constexpr char const* source = "class Orvex::Spreadsheet::COM::Application";

    HRESULT get_Workbooks(IWorkbooks** ppWorkbooks) override;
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
    static CLSID const& clsid() { return CLSID_Workbooks; }
    static constexpr char const* source = "class Orvex::Spreadsheet::COM::Workbooks";

    void Initialize(IApplication* application, Interface::Workbooks* engine) {
        application_ = application;
        engine_ = engine;
    }
    // The engine workbook at a zero-based position, under the engine lock.
    Interface::Workbook* GetItem(unsigned position);
    // A new wrapper of the item at a zero-based position, for the enumerator.
    HRESULT ItemAt(unsigned position, IDispatch** item);
    IApplication* ApplicationObject() const { return application_; }

    HRESULT get_Item(VARIANT Var, IWorkbook** ppWorkbook) override;
    HRESULT NewEnum(IUnknown** ppUnk) override;
    HRESULT Open(BSTR Filename) override;
    HRESULT Close() override;
    HRESULT get_Count(LONG* plCount) override;
    HRESULT get_Application(IApplication** ppApplication) override;
    HRESULT get_Parent(IApplication** ppApplication) override;
    HRESULT Add(IWorkbook** ppWorkbook) override;

private:
    // Lives within its application's lifetime: not counted.
    IApplication* application_ = nullptr;
    Interface::Workbooks* engine_ = nullptr;
};

// What the server's collections over an engine collection share: the count,
// the parent, and the for-each enumerator over Derived::ItemAt.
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
    static CLSID const& clsid() { return CLSID_Workbook; }
    static constexpr char const* source = "class Orvex::Spreadsheet::COM::Workbook";

    HRESULT Close() override;
    HRESULT get_Name(BSTR* pbstrName) override;
    HRESULT get_FullName(BSTR* pbstrFullName) override;
    HRESULT get_Worksheets(IWorksheets** ppWorksheets) override;
    HRESULT get_Sheets(ISheets** ppSheets) override;
    HRESULT get_Names(INames** ppNames) override;
    HRESULT get_Parent(IWorkbooks** ppWorkbooks) override;
    HRESULT get_Range(BSTR Address, IRange** ppRange) override;
    HRESULT get_Index(LONG* plIndex) override;
    HRESULT get_OutputXML(BSTR* pbstrXML) override;
    HRESULT get_XML(BSTR* pbstrXML) override;
    HRESULT put_XML(BSTR bstrXML) override;
    HRESULT SaveAs(BSTR Filename) override;
    HRESULT get_Styles(IStyles** ppStyles) override;

private:
    // A new wrapper T of one of the workbook's collections.
    template <class T, class J, class Collection>
    HRESULT HandCollection(Collection* (Interface::Workbook::*get)(), J** out);
};

class Worksheet;

class Worksheets : public NamedCollection<Worksheets, IWorksheets, Interface::Worksheets,
                                          COM::Worksheet, IWorksheet> {
public:
    static CLSID const& clsid() { return CLSID_Worksheets; }
    static constexpr char const* source = "class Orvex::Spreadsheet::COM::Worksheets";
    static constexpr int item_code = 517;
    static constexpr char const* unsupported = "Worksheets: unsupported variant type";

    HRESULT Add(LONG lBefore, LONG lAfter, LONG lCount) override;
};

class Sheets
    : public NamedCollection<Sheets, ISheets, Interface::Sheets, COM::Worksheet, IWorksheet> {
public:
    static CLSID const& clsid() { return CLSID_Sheets; }
    static constexpr char const* source = "class Orvex::Spreadsheet::COM::Sheets";
    static constexpr int item_code = 518;
    static constexpr char const* unsupported = "Sheets: unsupported variant type";

    // A worksheet wrapper whose parent is the workbook's Worksheets object.
    template <class J>
    HRESULT HandItem(Interface::Worksheet* sheet, Interface::LivenessToken token, J** out);
};

class Worksheet : public Wrapper<Worksheet, IWorksheet, Interface::Worksheet*> {
public:
    static CLSID const& clsid() { return CLSID_Worksheet; }
    static constexpr char const* source = "class Orvex::Spreadsheet::COM::Worksheet";

    HRESULT get_Name(BSTR* pbstrName) override;
    HRESULT get_Index(LONG* plIndex) override;
    HRESULT get_Cells(VARIANT Row, VARIANT Column, IRange** ppRange) override;
    HRESULT get_Range(BSTR Address, IRange** ppRange) override;
    HRESULT get_Parent(IWorksheets** ppWorksheets) override;
    HRESULT put_Name(BSTR bstrName) override;
    HRESULT Delete() override;

private:
    HRESULT Hand(Interface::Range const& range, IRange** ppRange);
};

// The format members that a range and a style share, over the engine object
// that Derived::Target() gives under the engine lock.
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
        std::string const text = Narrow(bstrNumberFormat);
        return this->Write([&] { Target().NumberFormat(text); });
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
    static CLSID const& clsid() { return CLSID_Range; }
    static constexpr char const* source = "class Orvex::Spreadsheet::COM::Range";

    Interface::Range const& Target() { return Live(); }

    HRESULT get_Value(VARIANT* pvarValue) override;
    HRESULT put_Value(VARIANT varValue) override;
    HRESULT get_Column(LONG* plColumn) override;
    HRESULT get_Row(LONG* plRow) override;
    HRESULT get_Width(LONG* plWidth) override;
    HRESULT get_Height(LONG* plHeight) override;
    HRESULT get_XML(BSTR* pbstrXML) override;
    HRESULT put_XML(BSTR bstrXML) override;
    HRESULT get_Worksheet(IWorksheet** ppWorksheet) override;
    HRESULT get_Formula(BSTR* pbstrFormula) override;
    HRESULT put_Formula(BSTR bstrFormula) override;
    HRESULT get_Style(IStyle** ppStyle) override;
    HRESULT put_Style(IStyle* pStyle) override;
    HRESULT get_Font(IOVKFont** ppFont) override;
    HRESULT get_Interior(IInterior** ppInterior) override;
    HRESULT get_Borders(IBorders** ppBorders) override;
    HRESULT Insert(InsertShiftDirection enumShift) override;
    HRESULT Delete(DeleteShiftDirection enumShift) override;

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
    static CLSID const& clsid() { return CLSID_Names; }
    static constexpr char const* source = "class Orvex::Spreadsheet::COM::Names";
    static constexpr int item_code = 519;
    static constexpr char const* unsupported = "Names: unsupported variant type";
};

class Name : public Wrapper<Name, IName, Interface::Name*> {
public:
    static CLSID const& clsid() { return CLSID_Name; }
    static constexpr char const* source = "class Orvex::Spreadsheet::COM::Name";

    HRESULT get_Name(BSTR* pbstrName) override;
    HRESULT get_Index(LONG* plIndex) override;
    HRESULT get_Range(IRange** ppRange) override;
    HRESULT get_Parent(INames** ppNames) override;
};

class Style;

class Styles : public NamedCollection<Styles, IStyles, Interface::Styles, COM::Style, IStyle> {
public:
    static CLSID const& clsid() { return CLSID_Styles; }
    static constexpr char const* source = "class Orvex::Spreadsheet::COM::Styles";
    static constexpr int item_code = 533;
    static constexpr char const* unsupported = "Styles: unsupported variant type";

    HRESULT Add(IStyle* pStyle) override;
};

class Style : public Formatted<Style, IStyle, Interface::Style*> {
public:
    static CLSID const& clsid() { return CLSID_Style; }
    static constexpr char const* source = "class Orvex::Spreadsheet::COM::Style";

    Interface::Style& Target() { return *Live(); }

    HRESULT get_Name(BSTR* pbstrName) override;
    HRESULT get_IncludeAlignment(LONG* pbInclude) override;
    HRESULT put_IncludeAlignment(LONG bInclude) override;
    HRESULT get_IncludeBorder(LONG* pbInclude) override;
    HRESULT put_IncludeBorder(LONG bInclude) override;
    HRESULT get_Borders(IBorders** ppBorders) override;
    HRESULT get_IncludeFont(LONG* pbFont) override;
    HRESULT put_IncludeFont(LONG bFont) override;
    HRESULT get_Font(IOVKFont** ppFont) override;
    HRESULT get_IncludePatterns(LONG* pbInclude) override;
    HRESULT put_IncludePatterns(LONG bInclude) override;
    HRESULT get_Interior(IInterior** ppInterior) override;
    HRESULT get_IncludeNumber(LONG* pbInclude) override;
    HRESULT put_IncludeNumber(LONG bInclude) override;
    HRESULT get_IncludeProtection(LONG* pbInclude) override;
    HRESULT put_IncludeProtection(LONG bInclude) override;
    HRESULT Delete() override;
    HRESULT get_Parent(IDispatch** ppDisp) override;
};

class Font : public Wrapper<Font, IOVKFont, Interface::Font*> {
public:
    static CLSID const& clsid() { return CLSID_Font; }
    static constexpr char const* source = "class Orvex::Spreadsheet::COM::Font";

    HRESULT get_Bold(LONG* pbBold) override;
    HRESULT put_Bold(LONG bBold) override;
    HRESULT get_Color(VARIANT* pvColor) override;
    HRESULT put_Color(VARIANT vColor) override;
    HRESULT get_FontStyle(BSTR* pbstrStyle) override;
    HRESULT put_FontStyle(BSTR bstrStyle) override;
    HRESULT get_Italic(LONG* pbItalic) override;
    HRESULT put_Italic(LONG bItalic) override;
    HRESULT get_Name(BSTR* pbstrStyle) override;
    HRESULT put_Name(BSTR bstrStyle) override;
    HRESULT get_OutlineFont(LONG* pbOutline) override;
    HRESULT put_OutlineFont(LONG bOutline) override;
    HRESULT get_Shadow(LONG* pbShadow) override;
    HRESULT put_Shadow(LONG bShadow) override;
    HRESULT get_Size(LONG* plSize) override;
    HRESULT put_Size(LONG lSize) override;
    HRESULT get_Strikethrough(LONG* pbStrikethrough) override;
    HRESULT put_Strikethrough(LONG bStrikethrough) override;
    HRESULT get_Subscript(LONG* pbSubscript) override;
    HRESULT put_Subscript(LONG bSubscript) override;
    HRESULT get_Superscript(LONG* pbSuperscript) override;
    HRESULT put_Superscript(LONG bSuperscript) override;
    HRESULT get_Underline(UnderlineStyle* penumStyle) override;
    HRESULT put_Underline(UnderlineStyle enumStyle) override;
    HRESULT get_Parent(IDispatch** ppDispatch) override;
};

class Interior : public Wrapper<Interior, IInterior, Interface::Interior*> {
public:
    static CLSID const& clsid() { return CLSID_Interior; }
    static constexpr char const* source = "class Orvex::Spreadsheet::COM::Interior";

    HRESULT get_Color(VARIANT* pvColor) override;
    HRESULT put_Color(VARIANT vColor) override;
    HRESULT get_Pattern(Pattern* penumPattern) override;
    HRESULT put_Pattern(Pattern enumPattern) override;
    HRESULT get_PatternColor(VARIANT* pvColor) override;
    HRESULT put_PatternColor(VARIANT vColor) override;
    HRESULT get_Parent(IDispatch** ppDispatch) override;
};

class Borders : public Collection<Borders, IBorders, Interface::Borders, IDispatch> {
public:
    static CLSID const& clsid() { return CLSID_Borders; }
    static constexpr char const* source = "class Orvex::Spreadsheet::COM::Borders";

    // The border at a zero-based enumeration position: BordersIndex position + 5.
    Interface::Border* GetItem(unsigned position);
    HRESULT ItemAt(unsigned position, IDispatch** item);

    HRESULT get_Item(BordersIndex Var, IBorder** ppBorder) override;
};

class Border : public Wrapper<Border, IBorder, Interface::Border*> {
public:
    static CLSID const& clsid() { return CLSID_Border; }
    static constexpr char const* source = "class Orvex::Spreadsheet::COM::Border";

    HRESULT get_Color(VARIANT* pvColor) override;
    HRESULT put_Color(VARIANT vColor) override;
    HRESULT get_LineStyle(LineStyle* penumStyle) override;
    HRESULT put_LineStyle(LineStyle enumStyle) override;
    HRESULT get_Weight(BorderWeight* penumWeight) override;
    HRESULT put_Weight(BorderWeight enumWeight) override;
    HRESULT get_Parent(IBorders** ppBorders) override;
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
