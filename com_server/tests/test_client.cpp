// A script's view of the server: create the application by ProgID, walk to a
// cell by name, read and write it, see engine failures as COM errors.
#include "server_test.hpp"

#include <orvex/com_server/interfaces.hpp>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <sys/mman.h>
#include <thread>

namespace Orvex::Spreadsheet::COM::Client {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// Holds an application, its Workbooks collection, one new workbook and that workbook's Sheet1, so
// a test starts from a blank sheet and addresses cells through Cell.
class ClientTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        // CreateObject finds the server by its ProgID, which is why the base SetUp must have
        // registered the module first.
        app = CreateObject("OrvexSpreadSheet.Application");
        books = app.Child("Workbooks");
        book = books.Child("Add");
        sheet = book.Child("Worksheets").Child("Item", {"Sheet1"});
    }
    void TearDown() override {
        // References go from the sheet up to the application, and before the base TearDown:
        // CoFreeUnusedLibraries there can unload the module when none of its objects is alive.
        sheet.p.reset();
        book.p.reset();
        books.p.reset();
        app.p.reset();
        ServerTest::TearDown();
    }

    Object Cell(char const* address) const { return sheet.Child("Range", {address}); }

public:
    Object app, books, book, sheet;
};

TEST_F(ClientTest, ReadsAndWritesACellByName) {
    Cell("A1").Put("Value", 21);
    // B2 depends on A1, so it reads 21 * 2 = 42 now and 4 * 2 = 8 once A1 is changed below, with
    // no explicit recalculation in between.
    Cell("B2").Put("Formula", "=A1*2");
    Variant const value = Cell("B2").Get("Value");
    EXPECT_EQ(value.type(), VT_R8);
    EXPECT_EQ(value.number(), 42);
    EXPECT_EQ(Cell("B2").Get("Formula").text(), "=A1*2");
    // Names are matched without regard to case; Value is the range's default member.
    Object const cell = sheet.Child("RANGE", {"b2"});
    EXPECT_EQ(cell.Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET, {}).number(), 42);
    // In a property put the new value travels as an argument named DISPID_PROPERTYPUT, as
    // IDispatch requires.
    Cell("A1").Invoke(DISPID_VALUE, DISPATCH_PROPERTYPUT, {Variant(4)}, {DISPID_PROPERTYPUT});
    EXPECT_EQ(cell.Get("value").number(), 8);
}

TEST_F(ClientTest, WalksTheObjectsByTheirProperties) {
    EXPECT_EQ(books.Get("Count").number(), 1);
    EXPECT_EQ(book.Get("Name").text(), "Book1");
    EXPECT_EQ(book.Get("Index").number(), 1);
    // Item is the collection's default member, by name or one-based index.
    Object const first = Object(books.Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET, {1}));
    EXPECT_EQ(first.Get("Name").text(), "Book1");
    EXPECT_EQ(books.Child("Item", {"BOOK1"}).Get("Name").text(), "Book1");
    EXPECT_EQ(sheet.Get("Index").number(), 1);
    EXPECT_EQ(sheet.Child("Parent").Child("Parent").Get("Name").text(), "Book1");
    // The dollar signs don't alter what is selected. C2 to D4 starts at column 3, row 2 and spans
    // 4 - 3 + 1 = 2 columns and 4 - 2 + 1 = 3 rows.
    Object const range = book.Child("Range", {"Sheet1!$C$2:D4"});
    EXPECT_EQ(range.Get("Column").number(), 3);
    EXPECT_EQ(range.Get("Row").number(), 2);
    EXPECT_EQ(range.Get("Width").number(), 2);
    EXPECT_EQ(range.Get("Height").number(), 3);
    EXPECT_EQ(range.Child("Worksheet").Get("Name").text(), "Sheet1");
    // The application hands out the one Workbooks object.
    EXPECT_EQ(app.Child("Workbooks").p.get(), books.p.get());
    EXPECT_EQ(Object(books.Get("Application")).Child("Workbooks").p.get(), books.p.get());
    // Cells: by row and column, by position over 256 columns, or the used area.
    Cell("C2").Put("Value", 7);
    EXPECT_EQ(sheet.Child("Cells", {2, 3}).Get("Value").number(), 7);
    // Positions run along a row first: 257 is one past the 256 columns of row 1, so it is the
    // first cell of row 2.
    Object const a2 = sheet.Child("Cells", {257});
    EXPECT_EQ(a2.Get("Row").number(), 2);
    EXPECT_EQ(a2.Get("Column").number(), 1);
    Object const used = sheet.Child("Cells");
    EXPECT_EQ(used.Get("Width").number(), 3);
    EXPECT_EQ(used.Get("Height").number(), 2);
}

// Runs a table of calls that must fail and compares the code, description and source that reach
// the client. The source names the class that was called even where the description begins with
// another name, as Convert does under Range.
TEST_F(ClientTest, EngineFailuresArriveAsTheirCodeDescriptionAndSource) {
    struct Case {
        char const* what;
        std::function<void(ClientTest&)> call;
        std::uint32_t hr;
        // Null where the text is left open; then any non-empty description passes.
        char const* description;
        char const* source;
    } const cases[] = {
        {"workbook not open", [](ClientTest& t) { t.books.Get("Item", {"nope"}); }, 0x80040201,
         "Workbooks: workbook not found", "class Orvex::Spreadsheet::COM::Workbooks"},
        {"index 0", [](ClientTest& t) { t.books.Get("Item", {0}); }, 0x80040201,
         "Workbooks: index out of range", "class Orvex::Spreadsheet::COM::Workbooks"},
        {"a double as index", [](ClientTest& t) { t.books.Get("Item", {1.0}); }, 0x80040201,
         "Workbooks: unsupported variant type", "class Orvex::Spreadsheet::COM::Workbooks"},
        {"file not there", [](ClientTest& t) { t.books.Call("Open", {"/nonexistent/x.xml"}); },
         0x80040202, nullptr, "class Orvex::Spreadsheet::COM::Workbooks"},
        {"sheet not there", [](ClientTest& t) { t.book.Child("Worksheets").Get("Item", {"Nope"}); },
         0x80040205, "Worksheets: worksheet not found",
         "class Orvex::Spreadsheet::COM::Worksheets"},
        {"address without sheet", [](ClientTest& t) { t.book.Get("Range", {"A1"}); }, 0x80040203,
         "Workbook: address couldn't be parsed", "class Orvex::Spreadsheet::COM::Workbook"},
        {"one value, two cells",
         [](ClientTest& t) { t.sheet.Child("Range", {"A1:B1"}).Put("Value", 5); }, 0x8004020D,
         "Range: value doesn't match size of range", "class Orvex::Spreadsheet::COM::Range"},
        {"an object as value",
         [](ClientTest& t) {
             t.sheet.Child("Range", {"A1"}).Put("Value", Variant(MakeVariant(t.app.p.get())));
         },
         0x8004020D, "Convert: unsupported variant type", "class Orvex::Spreadsheet::COM::Range"},
        {"an error code as value",
         [](ClientTest& t) {
             VARIANT v = MakeVariantOfType(VT_ERROR);
             v.scode = 7;
             t.sheet.Child("Range", {"A1"}).Put("Value", Variant(v));
         },
         0x8004020D, "Convert: unsupported variant type", "class Orvex::Spreadsheet::COM::Range"},
        {"cells with a text", [](ClientTest& t) { t.sheet.Get("Cells", {"x"}); }, 0x80040212,
         "Worksheet: unsupported variant type", "class Orvex::Spreadsheet::COM::Worksheet"},
        {"cells with a column only",
         [](ClientTest& t) {
             t.sheet.Invoke(t.sheet.Id("Cells"), DISPATCH_PROPERTYGET, {MakeMissing(), 3});
         },
         0x80040212, "Worksheet: unsupported variant type",
         "class Orvex::Spreadsheet::COM::Worksheet"},
        {"rename onto another sheet", [](ClientTest& t) { t.sheet.Put("Name", "SHEET2"); },
         0x80040220, "Workbook: a worksheet named Sheet2 already exists",
         "class Orvex::Spreadsheet::COM::Worksheet"},
        {"one cell of an array formula written",
         [](ClientTest& t) {
             // The braces enter one array formula over both cells. This put has to succeed; the
             // next one fails because D2 alone is part of that array, and the message names the
             // whole of D1:D2.
             t.sheet.Child("Range", {"D1:D2"}).Put("Formula", "{=1}");
             t.sheet.Child("Range", {"D2"}).Put("Formula", "=5");
         },
         0x80040212, "Range: cannot change part of an array: Sheet1!D1:D2",
         "class Orvex::Spreadsheet::COM::Range"},
        {"formula of two cells",
         [](ClientTest& t) { t.sheet.Child("Range", {"A1:A2"}).Get("Formula"); }, 0x80040200,
         "Range: range must span exactly one cell", "class Orvex::Spreadsheet::COM::Range"},
    };
    for (Case const& c : cases) {
        // When a call doesn't throw, FailureOf records a test failure and returns S_OK with empty
        // texts, so the comparisons below fail too and the loop goes on to the next case.
        Error const e = FailureOf([&] { c.call(*this); });
        // HRESULT is signed and failure codes have the top bit set, so both sides are compared as
        // unsigned.
        EXPECT_EQ(static_cast<std::uint32_t>(e.hr), c.hr) << c.what;
        if (c.description) {
            EXPECT_EQ(e.description, c.description) << c.what;
        } else {
            EXPECT_FALSE(e.description.empty()) << c.what;
        }
        EXPECT_EQ(e.source, c.source) << c.what;
    }
}

TEST_F(ClientTest, ASelectorPassedByReferenceSelectsAsItsValue) {
    // Script languages pass their variables as references to a VARIANT.
    auto by_reference = [](Variant& target) {
        // The reference holds the address of target's VARIANT and owns nothing, so target must
        // outlive it. That is why the selectors below are named variables.
        VARIANT reference = MakeVariantOfType(VT_BYREF | VT_VARIANT);
        reference.pvarVal = &target.v;
        return Variant(reference);
    };
    Variant name("book1"), sheet_name("SHEET1"), index(1);
    EXPECT_EQ(books.Child("Item", {by_reference(name)}).Get("Name").text(), "Book1");
    EXPECT_EQ(books.Child("Item", {by_reference(index)}).Get("Name").text(), "Book1");
    Object const sheets = book.Child("Worksheets");
    EXPECT_EQ(sheets.Child("Item", {by_reference(sheet_name)}).Get("Index").number(), 1);
    EXPECT_EQ(sheets.Child("Item", {by_reference(index)}).Get("Name").text(), "Sheet1");
}

// The failed put must give up the lock it took. Another thread does the last read, because a lock
// still held could go unnoticed on the thread that holds it; the other thread would block and join
// would not return.
TEST_F(ClientTest, AFailedCallLeavesTheLockFree) {
    Object const pair = sheet.Child("Range", {"A1:B1"});
    Cell("A1").Put("Value", 1);
    EXPECT_THROW(pair.Put("Value", 5), Error);
    EXPECT_EQ(Cell("A1").Get("Value").number(), 1);
    double count = -1;
    std::thread other([&] { count = books.Get("Count").number(); });
    other.join();
    EXPECT_EQ(count, 1);
}

TEST_F(ClientTest, TwoThreadsWriteAndReadThroughOneApplication) {
    // The server is registered as "both": calls may come from any thread.
    Object const second = books.Child("Add").Child("Worksheets").Child("Item", {1});
    // Writes base + i to rows 1 to 100 of column A and reads each value back at once. The sheets
    // belong to different workbooks, so a mismatch means that calls of the two threads got mixed
    // up.
    auto work = [](Object const& on, double base, bool& right) {
        right = true;
        for (int i = 0; i < 100; ++i) {
            Object const cell = on.Child("Cells", {i + 1, 1});
            cell.Put("Value", base + i);
            right = right && cell.Get("Value").number() == base + i;
        }
    };
    bool first_right = false, second_right = false;
    std::thread other([&] { work(second, 1000, second_right); });
    work(sheet, 0, first_right);
    other.join();
    EXPECT_TRUE(first_right);
    EXPECT_TRUE(second_right);
    // Row 100 has i = 99 and base 0, hence 99; the other thread wrote 1099 to the same cell of its
    // own sheet.
    EXPECT_EQ(sheet.Child("Cells", {100, 1}).Get("Value").number(), 99);
}

TEST_F(ClientTest, TheDispatcherRefusesWhatTheTableDoesNotAllow) {
    // An unknown name.
    std::u16string const name = u"NoSuchMember";
    OLECHAR const* names[] = {name.c_str()};
    DISPID id = 0;
    EXPECT_EQ(books.p->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
    // An unknown DISPID, a wrong count, a wrong type, a put of a read-only property.
    EXPECT_EQ(FailureOf([&] { books.Invoke(99, DISPATCH_METHOD, {}); }).hr, DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(FailureOf([&] { books.Get("Item"); }).hr, DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(FailureOf([&] { books.Get("Count", {1}); }).hr, DISP_E_BADPARAMCOUNT);
    Error const mismatch = FailureOf([&] { book.Child("Worksheets").Call("Add", {1, "x", 1}); });
    EXPECT_EQ(mismatch.hr, DISP_E_TYPEMISMATCH);
    EXPECT_EQ(mismatch.argument, 1u); // the second argument, counted from the last
    EXPECT_EQ(FailureOf([&] { books.Put("Count", 3); }).hr, DISP_E_MEMBERNOTFOUND);
    // Arguments are coerced to the declared types: a text that is a number, a double.
    Object const sheets = book.Child("Worksheets");
    sheets.Call("Add", {"0", -1.0, 1.4});
    // A new workbook has three sheets, so one was added. Sheet1 now has index 2, so the new sheet
    // went in front of it.
    EXPECT_EQ(sheets.Get("Count").number(), 4);
    EXPECT_EQ(sheets.Child("Item", {2}).Get("Name").text(), "Sheet1");
    // Parameters by name: Cells(Column:=3, Row:=2).
    std::u16string const cells = u"Cells", row = u"Row", column = u"Column";
    // GetIDsOfNames takes the member's name first and its parameters' names after it. A
    // parameter's id is its position in the declaration, counted from 0: Row is 0 and Column is 1.
    OLECHAR const* parameter_names[] = {cells.c_str(), column.c_str(), row.c_str()};
    DISPID ids[3];
    ASSERT_EQ(sheet.p->GetIDsOfNames(IID_NULL, parameter_names, 3, 0, ids), S_OK);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], 0);
    // The values stand in the order of a script's call, the names in the order counted from the
    // last argument: Column goes with 3 and Row with 2.
    Object const c2 = Object(sheet.Invoke(ids[0], DISPATCH_PROPERTYGET, {2, 3}, {ids[1], ids[2]}));
    EXPECT_EQ(c2.Get("Row").number(), 2);
    EXPECT_EQ(c2.Get("Column").number(), 3);
}

// Puts a value of each listed type into A1 and reads it back: empty and null both return as
// VT_NULL, integers and currency as VT_R8, while Booleans, dates and texts keep their type.
TEST_F(ClientTest, CellValuesCrossAsTheConversionsSay) {
    struct Case {
        char const* what;
        VARIANT in;
        VARTYPE out_type;
        // Compared for VT_R8 and VT_DATE results; the rows for empty, null, true and text are
        // checked by type or by other fields.
        double number;
        char const* text;
    };
    VARIANT currency = MakeVariantOfType(VT_CY);
    // VT_CY is a 64-bit integer in units of 1/10000, so 12345 means 1.2345.
    currency.cyVal.int64 = 12345;
    VARIANT big = MakeVariantOfType(VT_UI4);
    big.ulVal = 4294967295u;
    VARIANT date = MakeVariantOfType(VT_DATE);
    date.date = 39000.25;
    Case const cases[] = {
        {"empty", MakeVariantOfType(VT_EMPTY), VT_NULL, 0, nullptr},
        {"null", MakeVariantOfType(VT_NULL), VT_NULL, 0, nullptr},
        {"true", MakeVariant(true), VT_BOOL, -1, nullptr},
        {"integer", MakeVariant(std::int32_t(5)), VT_R8, 5, nullptr},
        {"currency", currency, VT_R8, 1.2345, nullptr},
        {"unsigned", big, VT_R8, 4294967295.0, nullptr},
        {"date", date, VT_DATE, 39000.25, nullptr},
        {"text", MakeVariant(std::string("Grüße €")), VT_BSTR, 0, "Grüße €"},
    };
    Object const a1 = Cell("A1");
    for (Case const& c : cases) {
        a1.Put("Value", Variant(c.in));
        Variant const back = a1.Get("Value");
        EXPECT_EQ(back.type(), c.out_type) << c.what;
        if (c.text) {
            EXPECT_EQ(back.text(), c.text) << c.what;
        } else if (c.out_type == VT_BOOL) {
            EXPECT_EQ(back.v.boolVal, VARIANT_TRUE) << c.what;
        } else if (c.out_type != VT_NULL) {
            // A date is stored as a double in the same union, so dblVal reads VT_R8 and VT_DATE
            // results alike.
            EXPECT_DOUBLE_EQ(back.v.dblVal, c.number) << c.what;
        }
    }
    // An error value reads as its text.
    a1.Put("Formula", "=#N/A");
    Variant const na = a1.Get("Value");
    EXPECT_EQ(na.type(), VT_BSTR);
    EXPECT_EQ(na.text(), "#N/A");
}

TEST_F(ClientTest, ARangeReadsAsAnArrayOfRowsAndColumns) {
    Cell("A1").Put("Value", 1);
    Cell("B1").Put("Value", 2);
    Cell("B3").Put("Value", "x");
    Variant const value = sheet.Child("Range", {"A1:B3"}).Get("Value");
    ASSERT_EQ(value.type(), VT_ARRAY | VT_VARIANT);
    SAFEARRAY* const array = value.v.parray;
    ASSERT_EQ(SafeArrayGetDim(array), 2u);
    std::int32_t low, high;
    // SafeArray dimensions are numbered from 1: the first is the rows, the second the columns.
    SafeArrayGetLBound(array, 1, &low);
    SafeArrayGetUBound(array, 1, &high);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 3);
    SafeArrayGetUBound(array, 2, &high);
    EXPECT_EQ(high, 2);
    auto element = [&](std::int32_t r, std::int32_t c) {
        // Indexes go in dimension order, row first, and start at 1 here. SafeArrayGetElement
        // copies the element into v.
        std::int32_t const index[2] = {r, c};
        Variant v;
        EXPECT_EQ(SafeArrayGetElement(array, index, &v.v), S_OK);
        return v;
    };
    EXPECT_EQ(element(1, 2).number(), 2); // the top cell of the second column
    EXPECT_EQ(element(3, 2).text(), "x");
    EXPECT_EQ(element(2, 1).type(), VT_NULL);
}

// The shape of an array: two dimensions of rows and columns, or one of columns.
struct Shape {
    // With one dimension, rows and row_low are ignored and the array counts as a single row.
    std::uint32_t dimensions, rows, columns;
    std::int32_t row_low, column_low;
};

// An array of numbers: the element in row r and column c, counted from 0, holds
// 10 * (r + 1) + c + 1; an element whose index would pass 2^31 - 1 stays empty.
Variant NumberArray(Shape const& shape) {
    SAFEARRAYBOUND const bounds[2] = {{shape.rows, shape.row_low},
                                      {shape.columns, shape.column_low}};
    bool const one = shape.dimensions == 1;
    // The one-dimensional array takes bounds + 1, which is the columns' bound alone.
    SAFEARRAY* const array = SafeArrayCreate(VT_VARIANT, one ? 1 : 2, one ? bounds + 1 : bounds);
    EXPECT_NE(array, nullptr);
    std::int64_t const most = std::numeric_limits<std::int32_t>::max();
    // Without columns no row is walked, however many there are. Without rows the loop ends at once
    // too, so a shape of no rows and 2^32 - 1 columns costs no time.
    std::uint32_t const rows = one ? 1 : shape.columns ? shape.rows : 0;
    for (std::int64_t r = 0; r < rows; ++r)
        for (std::int64_t c = 0; c < shape.columns; ++c) {
            // Computed in 64 bits because the sum can pass what an index holds: a lower bound of
            // 2^31 - 2 plus 2 is 2^31, and that element is skipped.
            std::int64_t const row = shape.row_low + r, column = shape.column_low + c;
            if (row > most || column > most) continue;
            std::int32_t const index[2] = {static_cast<std::int32_t>(row),
                                           static_cast<std::int32_t>(column)};
            VARIANT v = MakeVariant(double(10 * (r + 1) + c + 1));
            // One dimension takes the column index alone, so the pointer skips the row.
            // SafeArrayPutElement stores a copy of v.
            EXPECT_EQ(SafeArrayPutElement(array, one ? index + 1 : index, &v), S_OK);
        }
    VARIANT v = MakeVariantOfType(VT_ARRAY | VT_VARIANT);
    v.parray = array;
    return Variant(v);
}

// A rows-by-columns array of numbers with the given lower bounds.
Variant NumberArray(std::uint32_t rows, std::uint32_t columns, std::int32_t low) {
    return NumberArray(Shape{2, rows, columns, low, low});
}

// An array is laid over the range from its first element. Cells beyond the array keep their
// values, and elements beyond the range are dropped.
TEST_F(ClientTest, AnArrayWritesTheCellsItCovers) {
    Object const block = sheet.Child("Range", {"A1:B2"});
    Cell("B2").Put("Value", "kept");
    block.Put("Value", NumberArray(1, 1, 0));
    EXPECT_EQ(Cell("A1").Get("Value").number(), 11);
    EXPECT_EQ(Cell("B2").Get("Value").text(), "kept");
    block.Put("Value", NumberArray(3, 3, 1));
    // Row 1, column 0 counted from 0 gives 10 * 2 + 0 + 1 = 21 for A2. C3 has an element, 33, but
    // lies outside the block.
    EXPECT_EQ(Cell("A2").Get("Value").number(), 21);
    EXPECT_EQ(Cell("B2").Get("Value").number(), 22);
    EXPECT_EQ(Cell("C3").Get("Value").type(), VT_NULL);
    // A reference to the array works as the array.
    Variant array = NumberArray(2, 2, 5);
    VARIANT reference = MakeVariantOfType(VT_ARRAY | VT_VARIANT | VT_BYREF);
    // With VT_BYREF the VARIANT holds the address of the array pointer, not the array pointer
    // itself, so array must outlive the put.
    reference.byref = &array.v.parray;
    block.Put("Value", Variant(reference));
    // The lower bound of 5 makes no difference: B1 gets the first row's second element, 10 * 1 + 1
    // + 1 = 12.
    EXPECT_EQ(Cell("B1").Get("Value").number(), 12);
    // An array of other elements is refused without an error object.
    SAFEARRAYBOUND const bounds[2] = {{2, 1}, {2, 1}};
    VARIANT doubles = MakeVariantOfType(VT_ARRAY | VT_R8);
    doubles.parray = SafeArrayCreate(VT_R8, 2, bounds);
    EXPECT_EQ(FailureOf([&] { block.Put("Value", Variant(doubles)); }).hr, E_UNEXPECTED);
}

// The platform's upper bound of a dimension whose last index would pass 2^31 - 1 wraps: such
// an array is refused and the cells keep what they held. Bounds anywhere else, the lowest
// included, read from the first element on.
TEST_F(ClientTest, AnArrayWhoseIndexesPassWhatAnIndexHoldsIsRefused) {
    std::int32_t const most = std::numeric_limits<std::int32_t>::max();
    std::int32_t const least = std::numeric_limits<std::int32_t>::min();
    struct Case {
        char const* what;
        Shape shape;
        // The last index is the lower bound plus the count less 1. From 2^31 - 2, three elements
        // end at 2^31 and are refused, while two end at 2^31 - 1 and are accepted. The limit holds
        // for the columns even where there are no rows.
        bool refused;
    } const cases[] = {
        {"rows past 2^31 - 1", {2, 3, 3, most - 1, 1}, true},
        {"columns past 2^31 - 1", {2, 3, 3, 1, most - 1}, true},
        {"one row past 2^31 - 1", {1, 0, 3, 0, most - 1}, true},
        {"no rows, 2^32 - 1 columns", {2, 0, 0xFFFFFFFF, 0, 0}, true},
        {"rows and columns ending at 2^31 - 1", {2, 2, 2, most - 1, most - 1}, false},
        {"rows and columns from -2^31", {2, 3, 3, least, least}, false},
        {"negative bounds", {2, 2, 2, -7, -1}, false},
        {"one row from -2^31", {1, 0, 2, 0, least}, false},
    };
    Object const block = sheet.Child("Range", {"A1:B2"});
    char const* const cells[] = {"A1", "B1", "A2", "B2"};
    for (Case const& c : cases) {
        // Restores the cells before each case, so values left by the case before can't satisfy the
        // checks.
        for (char const* cell : cells)
            Cell(cell).Put("Value", "old");
        if (c.refused) {
            Error const e = FailureOf([&] { block.Put("Value", NumberArray(c.shape)); });
            EXPECT_EQ(static_cast<std::uint32_t>(e.hr), 0x8004020Eu) << c.what;
            EXPECT_EQ(e.description, "Range: array bounds out of range") << c.what;
            EXPECT_EQ(e.source, "class Orvex::Spreadsheet::COM::Range") << c.what;
            for (char const* cell : cells)
                EXPECT_EQ(Cell(cell).Get("Value").text(), "old") << c.what << " " << cell;
            continue;
        }
        block.Put("Value", NumberArray(c.shape));
        EXPECT_EQ(Cell("A1").Get("Value").number(), 11) << c.what;
        EXPECT_EQ(Cell("B1").Get("Value").number(), 12) << c.what;
        if (c.shape.dimensions == 2) {
            EXPECT_EQ(Cell("A2").Get("Value").number(), 21) << c.what;
            EXPECT_EQ(Cell("B2").Get("Value").number(), 22) << c.what;
        } else {
            EXPECT_EQ(Cell("B2").Get("Value").text(), "old") << c.what;
        }
    }
}

// A text of UTF-16 characters as given, NULs and all.
Variant WideText(std::u16string_view text) {
    VARIANT v = MakeVariantOfType(VT_BSTR);
    // Takes the length from the view, so characters after a NUL are copied too.
    v.bstrVal = SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
    return Variant(v);
}

std::u16string WholeText(Variant const& v) {
    EXPECT_EQ(v.type(), VT_BSTR);
    // SysStringLen gives the stored length, whereas building from the bare pointer would stop at
    // the first NUL. A result of another type is reported and read as empty, so bstrVal isn't
    // touched then.
    return v.type() == VT_BSTR ? std::u16string(v.v.bstrVal, SysStringLen(v.v.bstrVal)) : u"";
}

// A NUL cannot stand in a formula, an address, a name or a file's path: such a text is
// refused whole, with the member's code, rather than read up to its NUL. A cell's text
// value keeps it.
TEST_F(ClientTest, ATextWithANulIsRefusedWhereANulCannotStand) {
    Object const a1 = Cell("A1");
    a1.Put("Value", 1);
    // This path is not created beforehand. The SaveAs case passes it with a NUL and .txt appended,
    // so a path cut at the NUL would create it and the exists check below would fail.
    std::string const saved = directory_ + "/saved.xml";
    std::u16string const file = WidenText(saved);
    // The texts in the table carry their length, since a plain literal pointer would end at the
    // embedded NUL.
    struct Case {
        char const* what;
        std::function<void()> call;
        std::uint32_t hr;
        char const* source;
    } const cases[] = {
        {"formula", [&] { a1.Put("Formula", WideText(u"=1+2\0+100"sv)); }, 0x80040212, "Range"},
        {"address of a sheet", [&] { sheet.Get("Range", {WideText(u"A1\0:C3"sv)}); }, 0x80040200,
         "Worksheet"},
        {"address of a workbook", [&] { book.Get("Range", {WideText(u"Sheet1!A1\0:C3"sv)}); },
         0x80040203, "Workbook"},
        {"sheet name", [&] { sheet.Put("Name", WideText(u"Sh\0eet9"sv)); }, 0x80040220,
         "Worksheet"},
        {"workbook by name", [&] { books.Get("Item", {WideText(u"Book1\0x"sv)}); }, 0x80040201,
         "Workbooks"},
        {"worksheet by name",
         [&] { book.Child("Worksheets").Get("Item", {WideText(u"Sheet1\0x"sv)}); }, 0x80040205,
         "Worksheets"},
        {"sheet by name", [&] { book.Child("Sheets").Get("Item", {WideText(u"Sheet1\0x"sv)}); },
         0x80040206, "Sheets"},
        {"defined name", [&] { book.Child("Names").Get("Item", {WideText(u"Total\0x"sv)}); },
         0x80040207, "Names"},
        {"style by name", [&] { book.Child("Styles").Get("Item", {WideText(u"Normal\0x"sv)}); },
         0x80040215, "Styles"},
        {"file to open", [&] { books.Call("Open", {WideText(file + u"\0.txt"s)}); }, 0x80040202,
         "Workbooks"},
        {"file to save", [&] { book.Call("SaveAs", {WideText(file + u"\0.txt"s)}); }, 0x80040213,
         "Workbook"},
        {"workbook document", [&] { book.Put("XML", WideText(u"<Workbook/>\0"sv)); }, 0x80040204,
         "Workbook"},
        {"range document", [&] { a1.Put("XML", WideText(u"<R/>\0"sv)); }, 0x80040211, "Range"},
        {"number format", [&] { a1.Put("NumberFormat", WideText(u"0.00\0%"sv)); }, 0x80040200,
         "Range"},
        {"font name", [&] { a1.Child("Font").Put("Name", WideText(u"Arial\0x"sv)); }, 0x80040200,
         "Font"},
        {"font style", [&] { a1.Child("Font").Put("FontStyle", WideText(u"Bold\0x"sv)); },
         0x80040200, "Font"},
        {"number format of a style",
         [&] {
             book.Child("Styles")
                 .Child("Item", {"Normal"})
                 .Put("NumberFormat", WideText(u"0\0%"sv));
         },
         0x80040200, "Style"},
    };
    for (Case const& c : cases) {
        Error const e = FailureOf(c.call);
        EXPECT_EQ(static_cast<std::uint32_t>(e.hr), c.hr) << c.what;
        EXPECT_EQ(e.description, "Convert: text contains a NUL character") << c.what;
        EXPECT_EQ(e.source, std::string("class Orvex::Spreadsheet::COM::") + c.source) << c.what;
    }
    // None of the refused calls left a trace: value, number format, sheet name and count of open
    // workbooks are as before.
    EXPECT_EQ(a1.Get("Value").number(), 1);
    EXPECT_EQ(a1.Get("NumberFormat").text(), "General");
    EXPECT_EQ(sheet.Get("Name").text(), "Sheet1");
    EXPECT_EQ(books.Get("Count").number(), 1);
    EXPECT_FALSE(std::filesystem::exists(saved));
    // A text value holds its NUL, one cell or an array's element.
    a1.Put("Value", WideText(u"a\0b"sv));
    EXPECT_EQ(WholeText(a1.Get("Value")), std::u16string(u"a\0b", 3));
    SAFEARRAYBOUND const bounds[2] = {{1, 1}, {2, 1}};
    VARIANT array = MakeVariantOfType(VT_ARRAY | VT_VARIANT);
    array.parray = SafeArrayCreate(VT_VARIANT, 2, bounds);
    std::int32_t const second[2] = {1, 2};
    Variant const element = WideText(u"\0c\0"sv);
    ASSERT_EQ(SafeArrayPutElement(array.parray, second, &element.v), S_OK);
    sheet.Child("Range", {"A2:B2"}).Put("Value", Variant(array));
    EXPECT_EQ(WholeText(Cell("B2").Get("Value")), std::u16string(u"\0c\0", 3));
}

TEST_F(ClientTest, ForEachWalksACollection) {
    // The fixture has already opened Book1, so this makes Book2 and the walk has an order to show.
    books.Call("Add");
    std::vector<std::string> names;
    for (Object const& b : books.Items())
        names.push_back(b.Get("Name").text());
    EXPECT_EQ(names, (std::vector<std::string>{"Book1", "Book2"}));
    std::vector<std::string> sheets;
    for (Object const& s : book.Child("Worksheets").Items())
        sheets.push_back(s.Get("Name").text());
    EXPECT_EQ(sheets, (std::vector<std::string>{"Sheet1", "Sheet2", "Sheet3"}));
}

TEST_F(ClientTest, TheEnumeratorCountsAsItGoes) {
    books.Call("Add");
    // DISPID_NEWENUM is the standard id under which a collection hands out its enumerator,
    // returned as an IUnknown to be queried for IEnumVARIANT.
    Variant const e = books.Invoke(DISPID_NEWENUM, DISPATCH_METHOD, {});
    Ptr<IEnumVARIANT> items;
    ASSERT_EQ(e.v.punkVal->QueryInterface(IID_IEnumVARIANT, items.out_void()), S_OK);
    EXPECT_FALSE(Ptr<IDispatch>(items.query<IDispatch>()));
    VARIANT got[3];
    // Starts at 9 so that a Next which asks for nothing must be seen to write 0.
    std::uint32_t fetched = 9;
    EXPECT_EQ(items->Next(0, got, &fetched), S_OK);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(items->Next(1, got, &fetched), S_OK);
    Ptr<IEnumVARIANT> clone;
    // Taken after one item was fetched, so the clone stands before Book2 and stays there while
    // items runs to its end.
    ASSERT_EQ(items->Clone(clone.out()), S_OK);
    EXPECT_EQ(Object(Variant(got[0])).Get("Name").text(), "Book1");
    // Three are asked for and one is left: Next returns S_FALSE but still hands over that one, so
    // a caller must go by fetched, not by the result alone.
    EXPECT_EQ(items->Next(3, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(Object(Variant(got[0])).Get("Name").text(), "Book2");
    EXPECT_EQ(items->Next(1, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    // The clone goes on from where it was taken.
    EXPECT_EQ(clone->Next(1, got, nullptr), S_OK);
    EXPECT_EQ(Object(Variant(got[0])).Get("Name").text(), "Book2");
    EXPECT_EQ(items->Reset(), S_OK);
    EXPECT_EQ(items->Skip(2), S_OK);
    // Skip(2) passed exactly the two workbooks and was S_OK; one step further is S_FALSE, as is a
    // Skip(3) from the start.
    EXPECT_EQ(items->Skip(1), S_FALSE);
    EXPECT_EQ(items->Reset(), S_OK);
    EXPECT_EQ(items->Skip(3), S_FALSE);
    EXPECT_EQ(items->Next(1, nullptr, nullptr), E_POINTER);
}

TEST_F(ClientTest, OutPointersAreCheckedBeforeAnythingHappens) {
    Object const a1 = Cell("A1");
    Ptr<IRange> range;
    // Calls go through the interface itself rather than Invoke, so the bad pointers below reach
    // the methods as they are.
    ASSERT_EQ(a1.p->QueryInterface(TypeGuid(app, "IRange"), range.out_void()), S_OK);
    // A mapped page without write access gives an address that isn't null and still cannot be
    // written. The methods must return E_POINTER for it rather than fault.
    void* const page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    EXPECT_EQ(range->get_Row(static_cast<LONG*>(page)), E_POINTER);
    EXPECT_EQ(range->get_Row(nullptr), E_POINTER);
    EXPECT_EQ(range->get_Value(static_cast<VARIANT*>(page)), E_POINTER);
    Ptr<IWorkbooks> collection;
    ASSERT_EQ(books.p->QueryInterface(TypeGuid(app, "IWorkbooks"), collection.out_void()), S_OK);
    // Add has a side effect, so the pointer has to be checked before the workbook is made; the
    // count below stays 1.
    EXPECT_EQ(collection->Add(static_cast<IWorkbook**>(page)), E_POINTER);
    EXPECT_EQ(books.Get("Count").number(), 1);
    ::munmap(page, 4096);
    LONG row = 0;
    EXPECT_EQ(range->get_Row(&row), S_OK);
    EXPECT_EQ(row, 1);
}

TEST_F(ClientTest, ErrorObjectsAreSupportedForTheClassesOwnInterface) {
    Object const a1 = Cell("A1");
    Ptr<ISupportErrorInfo> support = a1.p.query<ISupportErrorInfo>();
    ASSERT_TRUE(support);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(TypeGuid(app, "IRange")), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
}

TEST_F(ClientTest, ObjectsOfAClosedWorkbookFailCleanly) {
    // Taken before the close, so the client still holds references to objects whose workbook is
    // gone. Later calls through them must fail with an error.
    Object const a1 = Cell("A1");
    Object const sheets = book.Child("Worksheets");
    book.Call("Close");
    EXPECT_EQ(books.Get("Count").number(), 0);
    EXPECT_EQ(FailureOf([&] { book.Get("Name"); }).description,
              "Workbook: object no longer exists");
    EXPECT_FALSE(FailureOf([&] { sheets.Get("Count"); }).description.empty());
    EXPECT_FALSE(FailureOf([&] { sheet.Get("Name"); }).description.empty());
    EXPECT_EQ(static_cast<std::uint32_t>(FailureOf([&] { a1.Get("Value"); }).hr), 0x80040208u);
}

} // namespace
} // namespace Orvex::Spreadsheet::COM::Client
