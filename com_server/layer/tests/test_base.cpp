// Result codes, GUIDs, texts, variants, safe arrays, writability, error objects.
#include <orvex/com/object.hpp>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <thread>
#include <vector>

namespace Orvex::Spreadsheet::COM {
namespace {

// Parsing takes hex digits of either case, while the text written is in capitals. The refused
// texts each break one rule: nothing at all, one digit short, no braces though the length is still
// 38, a G among the digits, and a first dash one place too far right with the length unchanged. So
// neither the length nor the digits alone are enough to accept a text.
TEST(GuidTest, TextRoundTripsAndBadTextIsRefused) {
    GUID const g{0x4F565801, 0x5350, 0x4C31, {0x9A, 0x2E, 0x6F, 0x72, 0x76, 0x65, 0x78, 0x01}};
    std::string const text = StringFromGUID(g);
    EXPECT_EQ(text, "{4F565801-5350-4C31-9A2E-6F7276657801}");
    GUID back;
    ASSERT_TRUE(GUIDFromString("{4f565801-5350-4c31-9a2e-6f7276657801}", back));
    EXPECT_EQ(back, g);
    for (char const* bad :
         {"", "{4F565801-5350-4C31-9A2E-6F727665780}", "4F565801-5350-4C31-9A2E-6F7276657801xx",
          "{4F565801-5350-4C31-9A2E-6F72766578G1}", "{4F5658015-350-4C31-9A2E-6F7276657801}"})
        EXPECT_FALSE(GUIDFromString(bad, back)) << bad;
}

TEST(TextTest, BstrCarriesItsLengthAndNul) {
    OLECHAR const text[] = {u'a', 0, u'b'};
    // The array has no closing NUL of its own, so the count of 3 is what ends the copy; s[3] is
    // the terminator the allocation adds beyond the counted length.
    BSTR const s = SysAllocStringLen(text, 3);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(s[3], 0);
    EXPECT_EQ(Narrow(s), "a"); // up to the first NUL
    EXPECT_EQ(Narrow(s, SysStringLen(s)), std::string("a\0b", 3));
    SysFreeString(s);
    // The explicit 3 is needed: built from the bare literal, the std::string would stop at the
    // leading NUL and be empty.
    BSTR const wide = Widen(std::string("\0c\0", 3));
    EXPECT_EQ(std::u16string(wide, SysStringLen(wide)), std::u16string(u"\0c\0", 3));
    SysFreeString(wide);
    // A null BSTR counts as an empty string here, so its length and text can be asked for without
    // a check first.
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(Narrow(nullptr), "");
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
}

TEST(TextTest, NarrowingAndWideningUseUtf8WithReplacements) {
    struct Case {
        std::u16string wide;
        std::string narrow;
    } const cases[] = {
        {u"plain", "plain"},
        {u"Gr\u00FC\u00DFe \u20AC", "Gr\xC3\xBC\xC3\x9F"
                                    "e \xE2\x82\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
    };
    // Each pair is tried in both directions. The last one lies outside the 16-bit range: two
    // UTF-16 units, a surrogate pair, must become one four-byte sequence, not two of three bytes.
    for (Case const& c : cases) {
        EXPECT_EQ(Narrow(c.wide.c_str()), c.narrow);
        EXPECT_EQ(WidenText(c.narrow), c.wide);
    }
    // The literal is split because a hex escape takes every hex digit after it, and b is one. The
    // b must survive: only the bad byte is replaced.
    EXPECT_EQ(WidenText("a\xFF"
                        "b"),
              u"a\uFFFDb");
    // C3 opens a two-byte character that the text ends before completing.
    EXPECT_EQ(WidenText("\xC3"), u"\uFFFD");
    EXPECT_EQ(WidenText("\xE0\x80\x80").substr(0, 1), u"\uFFFD"); // overlong
    // Each byte that starts no character is one U+FFFD, as the XML writer writes it.
    EXPECT_EQ(WidenText("\xE2\x82"
                        "b\xED\xA0\x80"),
              u"\uFFFD\uFFFDb\uFFFD\uFFFD\uFFFD");
    // A low surrogate with no high one before it has no UTF-8 form, so it becomes EF BF BD, the
    // encoding of U+FFFD.
    OLECHAR const lone[] = {u'x', 0xDC00, 0};
    EXPECT_EQ(Narrow(lone), "x\xEF\xBF\xBD");
}

// Ties go to the even neighbour, so 2.5 gives 2, 3.5 gives 4 and -1.5 gives -2. True is -1 as a
// number, since VARIANT_TRUE has all bits set. Empty converts to 0 but null is a type mismatch,
// and 40000 overflows a short, whose largest value is 32767.
TEST(VariantTest, ChangeTypeConvertsByTheAutomationRules) {
    struct Case {
        char const* what;
        VARIANT in;
        VARTYPE to;
        HRESULT hr;
        // Not looked at when hr is a failure; the 0 in those rows is only a filler.
        double number; // the result as a double, for numeric results
    };
    Case const cases[] = {
        {"double to long rounds half to even", MakeVariant(2.5), VT_I4, S_OK, 2},
        {"double to long", MakeVariant(3.5), VT_I4, S_OK, 4},
        {"negative", MakeVariant(-1.5), VT_I4, S_OK, -2},
        {"too large", MakeVariant(3e9), VT_I4, DISP_E_OVERFLOW, 0},
        {"text to long", MakeVariant(std::string(" 42 ")), VT_I4, S_OK, 42},
        {"not a number", MakeVariant(std::string("x")), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {"true to long", MakeVariant(true), VT_I4, S_OK, -1},
        {"empty to double", MakeVariantOfType(VT_EMPTY), VT_R8, S_OK, 0},
        {"null to double", MakeVariantOfType(VT_NULL), VT_R8, DISP_E_TYPEMISMATCH, 0},
        {"long to short", MakeVariant(std::int32_t(40000)), VT_I2, DISP_E_OVERFLOW, 0},
        {"long to double", MakeVariant(std::int32_t(7)), VT_R8, S_OK, 7},
    };
    for (Case const& c : cases) {
        VARIANT out;
        VariantInit(&out);
        // A plain struct copy, which shares any BSTR with the table. Clearing it below frees that
        // string, so a row can be used only once.
        VARIANT in = c.in;
        EXPECT_EQ(VariantChangeType(&out, &in, 0, c.to), c.hr) << c.what;
        if (SUCCEEDED(c.hr)) {
            EXPECT_EQ(out.vt, c.to) << c.what;
            // The result goes through a second conversion to double, so that one comparison serves
            // every target type; its own type was checked just before.
            VARIANT d;
            VariantInit(&d);
            ASSERT_EQ(VariantChangeType(&d, &out, 0, VT_R8), S_OK) << c.what;
            EXPECT_EQ(d.dblVal, c.number) << c.what;
        }
        VariantClear(&out);
        VariantClear(&in);
    }
    VARIANT n = MakeVariant(1.5), text;
    VariantInit(&text);
    ASSERT_EQ(VariantChangeType(&text, &n, 0, VT_BSTR), S_OK);
    EXPECT_EQ(Narrow(text.bstrVal), "1.5");
    VariantClear(&text);
    // In place, and through a reference.
    VARIANT v = MakeVariant(std::string("12"));
    // Source and destination are the same variant, so the text has to be read before it is freed
    // and overwritten by the number.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
    EXPECT_EQ(v.lVal, 12);
    std::int32_t target = 9;
    // The variant only points at target and owns nothing, so it needs no clearing. The conversion
    // must read through the pointer, giving 9.0.
    VARIANT reference = MakeVariantOfType(VT_BYREF | VT_I4);
    reference.byref = &target;
    ASSERT_EQ(VariantChangeType(&v, &reference, 0, VT_R8), S_OK);
    EXPECT_EQ(v.dblVal, 9);
}

TEST(VariantTest, CopiesAreDeep) {
    VARIANT a = MakeVariant(std::string("text")), b;
    VariantInit(&b);
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    // Different pointers show that the string was duplicated. The copy must still read well once
    // the original has been freed, and clearing must leave the variant empty.
    EXPECT_NE(a.bstrVal, b.bstrVal);
    VariantClear(&a);
    EXPECT_EQ(Narrow(b.bstrVal), "text");
    VariantClear(&b);
    EXPECT_EQ(b.vt, VT_EMPTY);
}

TEST(SafeArrayTest, BoundsElementsAndLimits) {
    // Each bound is a count and then a lowest index: {3, 1} runs from 1 to 3 and {2, 0} from 0 to
    // 1. The bound functions number dimensions from 1, so asking for dimension 3 fails.
    SAFEARRAYBOUND const bounds[2] = {{3, 1}, {2, 0}};
    SAFEARRAY* const a = SafeArrayCreate(VT_VARIANT, 2, bounds);
    ASSERT_NE(a, nullptr);
    std::int32_t low, high;
    EXPECT_EQ(SafeArrayGetLBound(a, 2, &low), S_OK);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(SafeArrayGetUBound(a, 1, &high), S_OK);
    EXPECT_EQ(high, 3);
    EXPECT_EQ(SafeArrayGetUBound(a, 3, &high), DISP_E_BADINDEX);
    // Indices follow the order of the bounds. The first pair is the last element of both
    // dimensions; the second fails because 0 lies below the first dimension's lowest index of 1.
    std::int32_t const inside[2] = {3, 1}, outside[2] = {0, 0};
    VARIANT v = MakeVariant(std::string("x"));
    EXPECT_EQ(SafeArrayPutElement(a, inside, &v), S_OK);
    EXPECT_EQ(SafeArrayPutElement(a, outside, &v), DISP_E_BADINDEX);
    // The array holds its own copy of the text, so clearing v must not disturb the element read
    // back next.
    VariantClear(&v);
    EXPECT_EQ(SafeArrayGetElement(a, inside, &v), S_OK);
    EXPECT_EQ(Narrow(v.bstrVal), "x");
    VariantClear(&v);
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(a, &copy), S_OK);
    // The original goes first, so a copy that shared its strings would fail the read below.
    EXPECT_EQ(SafeArrayDestroy(a), S_OK);
    EXPECT_EQ(SafeArrayGetElement(copy, inside, &v), S_OK);
    EXPECT_EQ(Narrow(v.bstrVal), "x");
    VariantClear(&v);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
    // Hostile sizes are refused, not allocated.
    SAFEARRAYBOUND const huge[2] = {{1u << 20, 0}, {1u << 20, 0}};
    // The product is 2^40 elements, which would wrap to 0 in 32 bits, so the size has to be worked
    // out in a wider type or checked before multiplying.
    EXPECT_EQ(SafeArrayCreate(VT_VARIANT, 2, huge), nullptr);
    // The single bound used here is a good one; it is the element type that is refused.
    EXPECT_EQ(SafeArrayCreate(VT_DISPATCH, 1, bounds), nullptr);
}

TEST(WritableTest, TheKernelAnswersWithoutAFault) {
    long local = 5;
    EXPECT_TRUE(IsWritable(&local, sizeof local));
    // Asking must not change the memory asked about.
    EXPECT_EQ(local, 5);
    EXPECT_FALSE(IsWritable(nullptr, 4));
    // A page that can be read but not written, then one that allows neither. Both must give a
    // plain false rather than a signal that ends the test.
    void* const page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    EXPECT_FALSE(IsWritable(page, 4));
    ::mprotect(page, 4096, PROT_NONE);
    EXPECT_FALSE(IsWritable(page, 16));
    ::munmap(page, 4096);
    EXPECT_TRUE(IsWritable(&local, sizeof local)); // nothing left over in between
    // Memory of the heap and of another thread's stack is asked of the kernel.
    std::vector<char> heap(300, 'x');
    EXPECT_TRUE(IsWritable(heap.data(), heap.size()));
    EXPECT_EQ(heap, std::vector<char>(300, 'x'));
    bool other = false;
    // The outer thread waits in join while the inner one asks, so theirs is still alive on a stack
    // that is not the asking thread's own.
    std::thread([&] {
        long theirs = 7;
        std::thread([&] { other = IsWritable(&theirs, sizeof theirs); }).join();
    }).join();
    EXPECT_TRUE(other);
}

TEST(ErrorInfoTest, TheErrorObjectBelongsToItsThread) {
    Ptr<ICreateErrorInfo> creator;
    ASSERT_EQ(CreateErrorInfo(creator.out()), S_OK);
    creator->SetDescription(u"broken");
    creator->SetSource(u"here");
    Ptr<IErrorInfo> info = creator.query<IErrorInfo>();
    ASSERT_TRUE(info);
    SetErrorInfo(0, info.get());
    // Starts as true so that the check below passes only if the other thread really asked and
    // found nothing.
    bool other_has_one = true;
    std::thread([&] {
        IErrorInfo* none = nullptr;
        other_has_one = GetErrorInfo(0, &none) == S_OK;
    }).join();
    EXPECT_FALSE(other_has_one);
    Ptr<IErrorInfo> got;
    // Fetching also removes the object from the thread, which is why the same call at the end
    // gives S_FALSE.
    ASSERT_EQ(GetErrorInfo(0, got.out()), S_OK);
    BSTR text = nullptr;
    got->GetDescription(&text);
    EXPECT_EQ(Narrow(text), "broken");
    SysFreeString(text);
    EXPECT_EQ(GetErrorInfo(0, got.out()), S_FALSE); // taken
}

} // namespace
} // namespace Orvex::Spreadsheet::COM
