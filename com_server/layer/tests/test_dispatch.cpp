// Late-bound dispatch from a small table: names, coercion, optional and named
// arguments, results, failures through the error object.
#include <orvex/com/object.hpp>
#include <orvex/com/typelib.hpp>

#include <gtest/gtest.h>

namespace Orvex::Spreadsheet::COM {

// The test's own dual interface: the members can be called directly or through Invoke by way of
// the tables below. The destructor is protected and not virtual, so deleting through an ICalc
// pointer does not compile and lifetime stays with Release.
struct ICalc : IDispatch {
    virtual HRESULT Add(LONG a, LONG b, LONG* sum) = 0;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT Fail() = 0;
    virtual HRESULT Missing(VARIANT v, LONG* missing) = 0;

protected:
    ~ICalc() = default;
};

IID const IID_ICalc{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
template <>
struct interface_id<ICalc> {
    // Gives the IID to templates that know the interface only as a type. The specialization must
    // stand before the first use that would instantiate the general template for ICalc.
    static IID const& get() { return IID_ICalc; }
};

namespace {

// A void pointer may only be cast back to the type it was made from, so self must have been an
// IUnknown pointer. The second cast is a downcast, valid only when that IUnknown is the one inside
// ICalc.
ICalc* Self(void* p) {
    return static_cast<ICalc*>(static_cast<IUnknown*>(p));
}

// The adapters find the arguments in declared order, already converted to the types in the table,
// so they read the union members without checking vt. The result's type is set here because the
// member writes only the bare value.
HRESULT CallAdd(void* self, VARIANT* in, VARIANT* out) {
    out->vt = VT_I4;
    return Self(self)->Add(in[0].lVal, in[1].lVal, &out->lVal);
}
// The string allocated by the getter passes to out, and whoever receives the result frees it.
HRESULT CallGetName(void* self, VARIANT*, VARIANT* out) {
    out->vt = VT_BSTR;
    return Self(self)->get_Name(&out->bstrVal);
}
// The string stays with the argument; put_Name copies the text, so nothing is freed or kept here.
HRESULT CallPutName(void* self, VARIANT* in, VARIANT*) {
    return Self(self)->put_Name(in[0].bstrVal);
}
HRESULT CallFail(void* self, VARIANT*, VARIANT*) {
    return Self(self)->Fail();
}
// The variant is handed on untouched, so that the marker for a left-out argument reaches the
// member.
HRESULT CallMissing(void* self, VARIANT* in, VARIANT* out) {
    out->vt = VT_I4;
    return Self(self)->Missing(in[0], &out->lVal);
}

// The third number in a type is the depth of pointers: 0 prints as long and 1 as long* in the dump
// below. A parameter marked as the return value is not passed by the caller, so Add takes two
// arguments although three are listed.
PARAMDESC const add_params[] = {{"a", {VT_I4, -1, 0}, PARAMFLAG_FIN},
                                {"b", {VT_I4, -1, 0}, PARAMFLAG_FIN},
                                {"sum", {VT_I4, -1, 1}, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}};
PARAMDESC const get_params[] = {{"name", {VT_BSTR, -1, 1}, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}};
PARAMDESC const put_params[] = {{"name", {VT_BSTR, -1, 0}, PARAMFLAG_FIN}};
// The optional flag lets a call omit v; without it, the call with no arguments would have too few.
PARAMDESC const missing_params[] = {
    {"v", {VT_VARIANT, -1, 0}, PARAMFLAG_FIN | PARAMFLAG_FOPT},
    {"missing", {VT_I4, -1, 1}, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}};
// Each row holds name, id, kind, parameters with their count, help text and adapter. Both Name
// rows share id 0 and are told apart by their kind, property get or put. A count must match its
// array, since the pointer carries no length.
FUNCDESC const funcs[] = {
    {"Add", 1, INVOKE_FUNC, add_params, 3, "Adds", &CallAdd},
    {"Name", 0, INVOKE_PROPERTYGET, get_params, 1, "The name", &CallGetName},
    {"Name", 0, INVOKE_PROPERTYPUT, put_params, 1, "Sets the name", &CallPutName},
    {"Fail", 2, INVOKE_FUNC, nullptr, 0, "Fails", &CallFail},
    {"Missing", 3, INVOKE_FUNC, missing_params, 2, "Whether v was left out", &CallMissing},
};
// The 5 is the number of rows in funcs and has to change with them.
TYPEATTR const calc_type{TKIND_DISPATCH, "ICalc", IID_ICalc, "", TYPEFLAG_FDUAL, 0, 0, funcs, 5,
                         nullptr,        0,       -1};
TYPEATTR const* const types[] = {&calc_type};
// ICalc is the only type, at index 0; that is the index Calc passes with the library in its calls
// to the table functions.
TLIBATTR const library{"Test", GUID{}, "a test library", 1, 0, 0x409, types, 1};

class Calc : public Object<NoModule, Calc, ICalc, ISupportErrorInfo> {
public:
    std::string name = "calc";

    HRESULT Add(LONG a, LONG b, LONG* sum) override {
        *sum = a + b;
        return S_OK;
    }
    HRESULT get_Name(BSTR* out) override {
        *out = Widen(name);
        return S_OK;
    }
    HRESULT put_Name(BSTR text) override {
        name = Narrow(text);
        return S_OK;
    }
    // The error object must be set on the calling thread before the failure is returned, as the
    // caller picks it up there afterwards. The local pointers let go on return, so the thread's
    // slot has to hold a reference of its own.
    HRESULT Fail() override {
        Ptr<ICreateErrorInfo> creator;
        CreateErrorInfo(creator.out());
        creator->SetDescription(u"Calc: it failed");
        creator->SetSource(u"calc");
        SetErrorInfo(0, creator.query<IErrorInfo>().get());
        return hresult(0x80040201);
    }
    // A left-out argument arrives as an error variant holding DISP_E_PARAMNOTFOUND; both parts are
    // tested, as another error code would be a real argument. The bool becomes 1, not the -1 of a
    // VARIANT_TRUE.
    HRESULT Missing(VARIANT v, LONG* missing) override {
        *missing = v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND;
        return S_OK;
    }
    HRESULT GetTypeInfoCount(std::uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(IID const&, OLECHAR const* const* names, std::uint32_t count, LCID,
                          DISPID* ids) override {
        return IDsOfNamesFromTable(library, 0, names, count, ids);
    }
    // The cast picks the ICalc base, which Self relies on. Calc also inherits IUnknown through
    // ISupportErrorInfo, so a bare this would be ambiguous as an IUnknown pointer.
    HRESULT Invoke(DISPID member, IID const&, LCID, std::uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* exception, std::uint32_t* error) override {
        return InvokeFromTable(library, 0, static_cast<ICalc*>(this), member, flags, params, result,
                               exception, error);
    }
    // Only failures of ICalc are vouched for as having set an error object.
    HRESULT InterfaceSupportsErrorInfo(IID const& iid) override {
        return iid == IID_ICalc ? S_OK : S_FALSE;
    }
};

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Calc::Create(calc), S_OK); }

    // Arguments in call order; they are passed last first.
    HRESULT Call(DISPID id, std::uint16_t flags, std::vector<VARIANT> args, VARIANT* result,
                 std::vector<DISPID> named = {}) {
        // Only the arguments are reversed; ids in named pair with the reversed list from its
        // start. With args {5, 1} and named {1, 0}, the list is {1, 5}, so 1 goes to parameter 1
        // (b) and 5 to parameter 0 (a).
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS params{reversed.data(), named.data(),
                          static_cast<std::uint32_t>(reversed.size()),
                          static_cast<std::uint32_t>(named.size())};
        // Zeroed so that no strings or code of an earlier failure can be taken for this call's.
        exception = EXCEPINFO{};
        HRESULT const hr =
            calc->Invoke(id, IID_NULL, 0, flags, &params, result, &exception, &argument);
        // The vectors share their strings, since copying a VARIANT struct copies only pointers.
        // Clearing just this one frees each string once.
        for (VARIANT& v : reversed)
            VariantClear(&v);
        return hr;
    }

    Ptr<Calc> calc;
    EXCEPINFO exception;
    // Position, in the reversed list, of the argument a failed call complains about.
    std::uint32_t argument = 0;
};

TEST_F(DispatchTest, NamesAreFoundWithoutRegardToCase) {
    // The first name is the member and the rest are its parameters, numbered from 0 as declared.
    // So B gives 1 and a gives 0, whatever their order in the request.
    OLECHAR const* names[] = {u"aDD", u"B", u"a"};
    DISPID ids[3];
    ASSERT_EQ(calc->GetIDsOfNames(IID_NULL, names, 3, 0, ids), S_OK);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], 0);
    // One unknown name fails the whole request, and its own slot is marked so that the caller can
    // tell which it was.
    OLECHAR const* unknown[] = {u"Add", u"c"};
    EXPECT_EQ(calc->GetIDsOfNames(IID_NULL, unknown, 2, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
}

TEST_F(DispatchTest, ArgumentsAreCoercedAndResultsReturned) {
    VARIANT result;
    VariantInit(&result);
    // 2.0 becomes 2 and the text 40 becomes 40 before Add sees them, and the sum is 42.
    ASSERT_EQ(Call(1, DISPATCH_METHOD, {MakeVariant(2.0), MakeVariant(std::string("40"))}, &result),
              S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 42);
    // Named arguments: b:=1, a:=5.
    ASSERT_EQ(Call(1, DISPATCH_METHOD, {MakeVariant(std::int32_t(5)), MakeVariant(std::int32_t(1))},
                   &result, {1, 0}),
              S_OK);
    EXPECT_EQ(result.lVal, 6);
    EXPECT_EQ(Call(1, DISPATCH_METHOD, {MakeVariant(std::string("x")), MakeVariant(1.0)}, &result),
              DISP_E_TYPEMISMATCH);
    // The bad text is first in call order but last in the reversed list of two, hence index 1.
    EXPECT_EQ(argument, 1u);
    // One argument is too few and three are too many: the return value does not count as a place
    // to fill.
    EXPECT_EQ(Call(1, DISPATCH_METHOD, {MakeVariant(1.0)}, &result), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(
        Call(1, DISPATCH_METHOD, {MakeVariant(1.0), MakeVariant(1.0), MakeVariant(1.0)}, &result),
        DISP_E_BADPARAMCOUNT);
    // The count is right, but no parameter of Add has the id 7.
    EXPECT_EQ(Call(1, DISPATCH_METHOD, {MakeVariant(1.0), MakeVariant(1.0)}, &result, {7, 0}),
              DISP_E_PARAMNOTFOUND);
    EXPECT_EQ(Call(9, DISPATCH_METHOD, {}, &result), DISP_E_MEMBERNOTFOUND);
}

TEST_F(DispatchTest, PropertiesAreReadAndWritten) {
    VARIANT result;
    VariantInit(&result);
    // The new value of a property is passed as a named argument with the reserved id
    // DISPID_PROPERTYPUT. The number 12 is converted to text, as the table asks for a BSTR.
    ASSERT_EQ(Call(0, DISPATCH_PROPERTYPUT, {MakeVariant(std::int32_t(12))}, nullptr,
                   {DISPID_PROPERTYPUT}),
              S_OK);
    EXPECT_EQ(calc->name, "12");
    // Both flags together must still find the getter, though no method has id 0.
    ASSERT_EQ(Call(0, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, &result), S_OK);
    EXPECT_EQ(Narrow(result.bstrVal), "12");
    VariantClear(&result);
    // No result wanted: nothing leaks.
    ASSERT_EQ(Call(0, DISPATCH_PROPERTYGET, {}, nullptr), S_OK);
}

TEST_F(DispatchTest, OptionalArgumentsArriveAsMissing) {
    VARIANT result;
    VariantInit(&result);
    // The missing v is filled in with the marker that Missing looks for, giving 1; a real value
    // gives 0 below.
    ASSERT_EQ(Call(3, DISPATCH_METHOD, {}, &result), S_OK);
    EXPECT_EQ(result.lVal, 1);
    ASSERT_EQ(Call(3, DISPATCH_METHOD, {MakeVariant(1.0)}, &result), S_OK);
    EXPECT_EQ(result.lVal, 0);
}

TEST_F(DispatchTest, AFailureArrivesAsAnExceptionWithTheErrorObject) {
    // The member's own code does not come back as the result: it moves to scode, and the result
    // only says that the exception record is filled.
    EXPECT_EQ(Call(2, DISPATCH_METHOD, {}, nullptr), DISP_E_EXCEPTION);
    EXPECT_EQ(static_cast<std::uint32_t>(exception.scode), 0x80040201u);
    EXPECT_EQ(Narrow(exception.bstrDescription), "Calc: it failed");
    EXPECT_EQ(Narrow(exception.bstrSource), "calc");
    // The strings in the record belong to the caller, who must free them.
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrSource);
}

TEST_F(DispatchTest, TheLibraryDumpsItsContract) {
    // The text is compared whole, so any change to an id, flag, type, help text or the order of
    // the rows shows up here.
    EXPECT_EQ(
        DumpTypeLib(library),
        "library Test {00000000-0000-0000-0000-000000000000} version 1.0 lcid 0x0409 \"a test "
        "library\"\n"
        "0 interface ICalc {11111111-2222-3333-0102-030405060708} [dual]\n"
        "  0 [id(1), method] Add([in] long a, [in] long b, [out, retval] long* sum) \"Adds\"\n"
        "  1 [id(0), propget] Name([out, retval] BSTR* name) \"The name\"\n"
        "  2 [id(0), propput] Name([in] BSTR name) \"Sets the name\"\n"
        "  3 [id(2), method] Fail() \"Fails\"\n"
        "  4 [id(3), method] Missing([in, optional] VARIANT v, [out, retval] long* missing) "
        "\"Whether v was left out\"\n");
}

} // namespace
} // namespace Orvex::Spreadsheet::COM
