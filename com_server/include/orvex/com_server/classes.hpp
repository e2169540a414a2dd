// The server's classes: each wraps one object of the engine's object model.
#pragma once

#include <orvex/com_server/conventions.hpp>
#include <orvex/interface/interface.hpp>

#include <memory>

namespace Orvex::Spreadsheet::COM {

class Workbooks;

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
    // Whether the engine workbook is still open.
    bool IsOpen(Interface::Workbook const* book);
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

class Workbook : public Wrapper<Workbook, IWorkbook, Interface::Workbook*> {
public:
    static CLSID const& clsid() { return CLSID_Workbook; }
    static constexpr char const* source = "class Orvex::Spreadsheet::COM::Workbook";

    // The engine workbook; std::runtime_error once it was closed.
    Interface::Workbook& Book();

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
};

class Worksheets : public Wrapper<Worksheets, IWorksheets, Interface::Worksheets*> {
public:
    static CLSID const& clsid() { return CLSID_Worksheets; }
    static constexpr char const* source = "class Orvex::Spreadsheet::COM::Worksheets";

    // The engine collection of the parent workbook, while it is open.
    Interface::Worksheets& Sheets();
    Interface::Worksheet* GetItem(unsigned position);

    HRESULT get_Item(VARIANT Var, IWorksheet** ppWorksheet) override;
    HRESULT NewEnum(IUnknown** ppUnk) override;
    HRESULT get_Count(LONG* plCount) override;
    HRESULT get_Parent(IWorkbook** ppWorkbook) override;
    HRESULT Add(LONG lBefore, LONG lAfter, LONG lCount) override;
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

class Range : public Wrapper<Range, IRange, Interface::Range> {
public:
    static CLSID const& clsid() { return CLSID_Range; }
    static constexpr char const* source = "class Orvex::Spreadsheet::COM::Range";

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
    HRESULT get_HorizontalAlignment(HAlign* penumHAlign) override;
    HRESULT put_HorizontalAlignment(HAlign enumHAlign) override;
    HRESULT get_ReadingOrder(ROrder* penumROrder) override;
    HRESULT put_ReadingOrder(ROrder enumROrder) override;
    HRESULT get_IndentLevel(LONG* plIndentLevel) override;
    HRESULT put_IndentLevel(LONG lIndentLevel) override;
    HRESULT get_Orientation(Orientation* penumOrientation) override;
    HRESULT put_Orientation(Orientation enumOrientation) override;
    HRESULT get_ShrinkToFit(LONG* pbShrinkToFit) override;
    HRESULT put_ShrinkToFit(LONG bShrinkToFit) override;
    HRESULT get_VerticalAlignment(VAlign* penumVAlign) override;
    HRESULT put_VerticalAlignment(VAlign enumVAlign) override;
    HRESULT get_WrapText(LONG* pbWrapText) override;
    HRESULT put_WrapText(LONG bWrapText) override;
    HRESULT get_NumberFormat(BSTR* pbstrNumberFormat) override;
    HRESULT put_NumberFormat(BSTR bstrNumberFormat) override;
    HRESULT get_FormulaHidden(LONG* pbHidden) override;
    HRESULT put_FormulaHidden(LONG bHidden) override;
    HRESULT get_Locked(LONG* pbLocked) override;
    HRESULT put_Locked(LONG bLocked) override;
    HRESULT Insert(InsertShiftDirection enumShift) override;
    HRESULT Delete(DeleteShiftDirection enumShift) override;

protected:
    void FinalRelease() override;
};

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

// Creates a wrapper of class T initialised with (application, parent, engine)
// and asks it for interface J into *out.
template <class T, class J, class Engine>
HRESULT HandOut(IApplication* application, IDispatch* parent, Engine engine, J** out) {
    Ptr<T> object;
    HRESULT const hr = T::Create(object);
    if (FAILED(hr)) return hr;
    object->Initialize(application, parent, engine);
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
};

} // namespace Orvex::Spreadsheet::COM
