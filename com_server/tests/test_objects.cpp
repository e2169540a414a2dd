// Every class of the object model through IDispatch by name, as a script
// drives it: scenarios, one table of members per class, objects whose engine
// object is gone, and the release of everything with the last reference.
#include "server_test.hpp"

#include <orvex/com_server/interfaces.hpp>

#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <limits>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

// While set, the allocations that may fail (the server makes its objects with
// them) fail.
std::atomic<bool> refuse_nothrow_new{false};

// Replaces the library's non-throwing allocation. It forwards to the ordinary operator new, so the
// ordinary operator delete can free the memory, and it turns an exception into the null pointer
// that callers of this form expect.
void* operator new(std::size_t size, std::nothrow_t const&) noexcept {
    if (refuse_nothrow_new) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace Orvex::Spreadsheet::COM::Client {
namespace {

std::string Sample() {
    return std::string(ORVEX_COM_TESTS_DIR) + "/files/orders.xml";
}

// A row of a member table: a property read, a property write or a method call
// with its arguments, and what it gives: a value (compared as a number or a
// text by the expected value's type; Empty compares nothing) or a failure.
enum class Op { Get, Put, Call };
struct Row {
    Op op;
    char const* member;
    std::vector<Variant> args; // Put: the value is the last
    Variant expected = Variant();
    std::uint32_t hr = 0; // non-zero: the call fails with it
    char const* description = nullptr;
};

Row Get(char const* member, std::vector<Variant> args, Variant expected) {
    return {Op::Get, member, std::move(args), std::move(expected)};
}
Row Put(char const* member, std::vector<Variant> args) {
    return {Op::Put, member, std::move(args)};
}
Row Call(char const* member, std::vector<Variant> args) {
    return {Op::Call, member, std::move(args)};
}
Row Fails(Op op, char const* member, std::vector<Variant> args, std::uint32_t hr,
          char const* description) {
    return {op, member, std::move(args), Variant(), hr, description};
}

// Runs the rows in order on one object, so a Put row sets up the Get rows after it and a failed
// row in between shows that the earlier value stayed. The source names the class expected in the
// error's origin.
void RunTable(Object const& object, std::vector<Row> const& rows, std::string const& source) {
    for (Row const& row : rows) {
        // The row number is the distance from the start of the vector. Tables repeat members such
        // as Get Count, so the name alone would not say which row failed.
        std::string const what =
            std::string(row.member) + " (row " + std::to_string(&row - rows.data()) + ")";
        // The call is wrapped once so that both branches below can use it: FailureOf for rows that
        // must fail, and the try block for rows that must succeed.
        auto call = [&]() -> Variant {
            switch (row.op) {
            case Op::Get:
                return object.Get(row.member, row.args);
            case Op::Call:
                return object.Call(row.member, row.args);
            case Op::Put: {
                // The row is const, so its arguments are copied before the last one is split off
                // as the value. What remains are the index arguments of the property.
                std::vector<Variant> args = row.args;
                Variant const value = args.back();
                args.pop_back();
                object.Put(row.member, value, args);
                return Variant();
            }
            }
            return Variant();
        };
        if (row.hr) {
            Error const e = FailureOf(call);
            EXPECT_EQ(static_cast<std::uint32_t>(e.hr), row.hr) << what;
            // A null description checks the code alone. That suits failures whose wording the
            // table does not fix; the source is then left unchecked as well.
            if (row.description) {
                EXPECT_EQ(e.description, row.description) << what;
                EXPECT_EQ(e.source, "class Orvex::Spreadsheet::COM::" + source) << what;
            }
            continue;
        }
        Variant got;
        try {
            got = call();
        } catch (Error const& e) {
            ADD_FAILURE() << what << ": " << e.what();
            // A row that fails unexpectedly is reported and skipped, and the rest of the table
            // still runs.
            continue;
        }
        // The type of the expected value chooses the comparison. Empty asks only that the call
        // succeeds, as for getters that return an object.
        switch (row.expected.type()) {
        case VT_EMPTY:
            break;
        case VT_BSTR:
            EXPECT_EQ(got.text(), row.expected.text()) << what;
            break;
        case VT_NULL:
            EXPECT_EQ(got.type(), VT_NULL) << what;
            break;
        // For numbers the variant type must match too. A row that expects Int(255) fails if the
        // getter returns 255 as VT_I4.
        default:
            EXPECT_EQ(got.type(), row.expected.type()) << what;
            EXPECT_EQ(got.number(), row.expected.number()) << what;
        }
    }
}

// Writes the value through the 64-bit member of the union whatever the type is, and on a
// little-endian machine a narrower member reads its low bytes. OfType(VT_I2, -32768) leaves 0x8000
// in the low 16 bits, which reads as -32768. For floating types the value is therefore a bit
// pattern, not a number.
Variant OfType(VARTYPE vt, std::int64_t value) {
    VARIANT v = MakeVariantOfType(vt);
    v.llVal = value;
    return Variant(v);
}

// Gives VT_INT, the type the colour getters are expected to return; a plain int makes a VT_I4
// variant.
Variant Int(int value) {
    return OfType(VT_INT, value);
}

// Opens the sample workbook for each test and holds four objects of the model. Tests may release
// or close them themselves, since setting them to an empty Object again in TearDown does no harm.
class ObjectsTest : public ServerTest {
protected:
    void SetUp() override {
        // The base class goes first because the application cannot be created before its set-up
        // has run.
        ServerTest::SetUp();
        app = CreateObject("OrvexSpreadSheet.Application");
        books = app.Child("Workbooks");
        books.Call("Open", {Sample()});
        // The lookup is spelled in capitals although the file is orders.xml, so every test here
        // also relies on workbook names being matched without regard to case.
        book = books.Child("Item", {"ORDERS.XML"});
        orders = book.Child("Worksheets").Child("Item", {"Orders"});
    }
    void TearDown() override {
        // The objects are released before the base class tears down, so none of them outlives what
        // that set-up provided.
        orders = Object();
        book = Object();
        books = Object();
        app = Object();
        ServerTest::TearDown();
    }

    Object Cell(char const* address) const { return orders.Child("Range", {address}); }

    Object app, books, book, orders;
};

// ---- scenarios

TEST_F(ObjectsTest, AScriptComputesFormatsSavesAndReopens) {
    // The formulas of the file compute: 20 * 0.25 + 3 * 5.
    EXPECT_EQ(Cell("C4").Get("Value").number(), 20);
    // Raising the quantity from 20 to 40 gives 40 * 0.25 + 3 * 5 = 25. The result is read through
    // the name Total, so both the recalculation and the name's range are checked.
    Cell("B2").Put("Value", 40);
    EXPECT_EQ(book.Child("Names").Child("Item", {"Total"}).Child("Range").Get("Value").number(),
              25);

    // A 2-by-2 array of mixed values, read back computed as a safe array.
    SAFEARRAYBOUND const bounds[2] = {{2, 1}, {2, 1}};
    // Each bound is a count and a lower bound, here two elements starting at 1. That is why the
    // loops below add 1 to r and c before they store an element.
    SAFEARRAY* const block = SafeArrayCreate(VT_VARIANT, 2, bounds);
    Variant const cells[2][2] = {{Variant(1.5), Variant("text")}, {Variant(true), Variant()}};
    for (std::int32_t r = 0; r < 2; ++r)
        for (std::int32_t c = 0; c < 2; ++c) {
            std::int32_t const index[2] = {r + 1, c + 1};
            // SafeArrayPutElement stores a copy, so the variants in cells keep their own text and
            // release it themselves.
            SafeArrayPutElement(block, index, &cells[r][c].v);
        }
    VARIANT array = MakeVariantOfType(VT_ARRAY | VT_VARIANT);
    array.parray = block;
    Object const target = orders.Child("Range", {"E1:F2"});
    target.Put("Value", Variant(array));
    // F2 received the empty element of the block just before. The formula replaces it and yields
    // 1.5 * 2 = 3, which element(2, 2) expects.
    orders.Child("Range", {"F2"}).Put("Formula", "=E1*2");
    Variant const back = target.Get("Value");
    ASSERT_EQ(back.type(), VT_ARRAY | VT_VARIANT);
    // Reads one element by its row and column in the range. The returned array counts from 1 as
    // well, so no offset is applied.
    auto element = [&](std::int32_t r, std::int32_t c) {
        std::int32_t const index[2] = {r, c};
        Variant v;
        EXPECT_EQ(SafeArrayGetElement(back.v.parray, index, &v.v), S_OK);
        return v;
    };
    EXPECT_EQ(element(1, 1).number(), 1.5);
    EXPECT_EQ(element(1, 2).text(), "text");
    EXPECT_EQ(element(2, 1).type(), VT_BOOL);
    EXPECT_EQ(element(2, 2).number(), 3);

    // Formats of a range.
    Object const heading = orders.Child("Range", {"A1:C1"});
    heading.Child("Font").Put("Italic", 1);
    heading.Child("Interior").Put("Color", 0xFF0000);
    heading.Child("Interior").Put("Pattern", 1);
    // Index 8 is the top edge: the borders are numbered from 5, in the order DiagonalDown,
    // DiagonalUp, EdgeLeft, EdgeTop, EdgeBottom, EdgeRight.
    heading.Child("Borders").Child("Item", {8}).Put("LineStyle", -4119);
    heading.Put("HorizontalAlignment", -4108);
    Cell("C4").Put("NumberFormat", "0.00");

    // Saved and opened again, under the file's name.
    std::string const path = directory_ + "/saved.xml";
    book.Call("SaveAs", {path});
    // SaveAs also renames the open workbook after the file. The name is read before Close, since a
    // closed workbook answers no more.
    EXPECT_EQ(book.Get("Name").text(), "saved.xml");
    book.Call("Close");
    EXPECT_EQ(books.Get("Count").number(), 0);
    books.Call("Open", {path});
    Object const again = books.Child("Item", {"saved.xml"}).Child("Sheets").Child("Item", {1});
    EXPECT_EQ(again.Child("Range", {"C4"}).Get("Value").number(), 25);
    EXPECT_EQ(again.Child("Range", {"F2"}).Get("Formula").text(), "=E1*2");
    Object const saved_heading = again.Child("Range", {"A1:C1"});
    EXPECT_EQ(saved_heading.Child("Font").Get("Italic").number(), 1);
    // Bold was not set above. It belonged to the heading cells from the start, so this checks that
    // setting Italic did not replace the rest of the font.
    EXPECT_EQ(saved_heading.Child("Font").Get("Bold").number(), 1);
    EXPECT_EQ(saved_heading.Child("Interior").Get("Color").number(), 0xFF0000);
    EXPECT_EQ(saved_heading.Child("Borders").Child("Item", {8}).Get("LineStyle").number(), -4119);
    EXPECT_EQ(saved_heading.Get("HorizontalAlignment").number(), -4108);
    EXPECT_EQ(again.Child("Range", {"C4"}).Get("NumberFormat").text(), "0.00");
}

// Through a descriptor the server saves as the engine does: SaveAs again onto the descriptor
// of the file it saved to writes the whole file from its start, whatever the host wrote before
// and others cut meanwhile, so that the file holds one workbook.
TEST_F(ObjectsTest, SavedAgainThroughADescriptorTheFileHoldsOneWorkbook) {
    std::string const file = directory_ + "/descriptor.xml";
    int const fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // The ten digits move the descriptor's position to 10. A save that began at the current
    // position would leave them in front of the XML.
    ASSERT_EQ(::write(fd, "0123456789", 10), 10);
    // On Linux this path names the open descriptor itself, which lets a client pass a file that
    // only this process holds open.
    std::string const path = "/proc/self/fd/" + std::to_string(fd);
    book.Call("SaveAs", {path});
    // Cutting the file by its path does not move the descriptor's position. A second save that
    // went on from there would begin with a gap of zero bytes, which is no XML document.
    ASSERT_EQ(::truncate(file.c_str(), 0), 0);
    Cell("B2").Put("Value", 40);
    book.Call("SaveAs", {path});
    ::close(fd);
    // The file is opened under its real name, so the workbook comes from what is stored on disk.
    books.Call("Open", {file});
    Object const again =
        books.Child("Item", {"descriptor.xml"}).Child("Worksheets").Child("Item", {"Orders"});
    EXPECT_EQ(again.Child("Range", {"B2"}).Get("Value").number(), 40);
    // Both values belong to the second save: B2 is 40 and the total is 25. The first save would
    // have given 20.
    EXPECT_EQ(again.Child("Range", {"C4"}).Get("Value").number(), 25);
}

// Collects one text property from the items of a collection in the order of its enumerator, so the
// comparisons below check the order as well as the names.
std::vector<std::string> NamesOf(Object const& collection, char const* property = "Name") {
    std::vector<std::string> names;
    for (Object const& item : collection.Items())
        names.push_back(item.Get(property).text());
    return names;
}

TEST_F(ObjectsTest, ForEachWalksEveryCollection) {
    typedef std::vector<std::string> Names;
    EXPECT_EQ(NamesOf(book.Child("Worksheets")), (Names{"Orders", "Rates"}));
    EXPECT_EQ(NamesOf(book.Child("Sheets")), (Names{"Orders", "Rates"}));
    EXPECT_EQ(NamesOf(book.Child("Names")), (Names{"Answer", "Prices", "Total"}));
    EXPECT_EQ(NamesOf(book.Child("Styles")), (Names{"Heading", "Normal"}));
    // A sheet of Sheets has the workbook's worksheets collection as parent.
    Object const first = book.Child("Sheets").Items().front();
    // The count of 2 shows that the parent is a collection and not the workbook. One more step up
    // leads to the workbook itself.
    EXPECT_EQ(first.Child("Parent").Get("Count").number(), 2);
    EXPECT_EQ(first.Child("Parent").Child("Parent").Get("Name").text(), "orders.xml");
    // Borders go DiagonalDown, DiagonalUp, EdgeLeft, EdgeTop, EdgeBottom, EdgeRight.
    Object const borders = Cell("A1").Child("Borders");
    borders.Child("Item", {8}).Put("Weight", 4);
    std::vector<double> weights;
    for (Object const& border : borders.Items())
        weights.push_back(border.Get("Weight").number());
    ASSERT_EQ(weights.size(), 6u);
    // EdgeTop has index 8 and the walk starts at 5, so it is found at position 3. Its neighbour is
    // checked too, since a setter that reached every border would otherwise pass.
    EXPECT_EQ(weights[3], 4);
    EXPECT_NE(weights[2], 4);
    // Each walk hands out new objects.
    EXPECT_NE(book.Child("Worksheets").Items().front().p.get(),
              book.Child("Worksheets").Items().front().p.get());
}

// ---- one table per class

TEST_F(ObjectsTest, WorkbookMembers) {
    // The rows that expect an empty Variant only ask that the getter succeeds; the objects
    // themselves are examined below and in the other tests.
    RunTable(
        book,
        {
            Get("Name", {}, "orders.xml"),
            Get("FullName", {}, Variant(Sample())),
            Get("Index", {}, 1),
            Get("Worksheets", {}, Variant()),
            Get("Sheets", {}, Variant()),
            Get("Names", {}, Variant()),
            Get("Styles", {}, Variant()),
            Get("Application", {}, Variant()),
            Get("Parent", {}, Variant()),
            Fails(Op::Get, "Range", {"C4"}, 0x80040203, "Workbook: address couldn't be parsed"),
            Fails(Op::Get, "Range", {"Nowhere!A1"}, 0x80040203, nullptr),
            Fails(Op::Put, "XML", {"<not a document"}, 0x80040204, nullptr),
            Fails(Op::Call, "SaveAs", {"/nonexistent/folder/x.xml"}, 0x80040213, nullptr),
        },
        "Workbook");
    // The address mixes a quoted sheet name, absolute and relative corners. B2:C3 starts in column
    // 2 and is two rows high, and the range belongs to Rates although no sheet was chosen
    // beforehand.
    Object const range = book.Child("Range", {"'Rates'!$B$2:C3"});
    EXPECT_EQ(range.Child("Worksheet").Get("Name").text(), "Rates");
    EXPECT_EQ(range.Get("Column").number(), 2);
    EXPECT_EQ(range.Get("Height").number(), 2);
    EXPECT_FALSE(book.Get("XML").text().empty());
    EXPECT_FALSE(book.Get("OutputXML").text().empty());
    // Each call of a collection getter gives a new object over the same sheets.
    EXPECT_NE(book.Child("Worksheets").p.get(), book.Child("Worksheets").p.get());
    // Saving under the name of another open workbook fails and keeps the name.
    books.Call("Add");
    // The workbook just added is called Book2. The target has no extension, so its file name would
    // give this workbook the very same name.
    Error const taken = FailureOf([&] { book.Call("SaveAs", {directory_ + "/Book2"}); });
    EXPECT_EQ(static_cast<std::uint32_t>(taken.hr), 0x80040213u);
    EXPECT_EQ(taken.description, "Workbooks: renaming failed");
    EXPECT_EQ(book.Get("Name").text(), "orders.xml");
}

TEST_F(ObjectsTest, WorksheetsAndSheetsMembers) {
    Object const sheets = book.Child("Sheets");
    // An index may be an integer or a name. 1.0 is a VT_R8 and is refused for its type, even
    // though its value would be a valid position.
    RunTable(sheets,
             {
                 Get("Count", {}, 2),
                 Get("Item", {1}, Variant()),
                 Get("Item", {"rates"}, Variant()),
                 Fails(Op::Get, "Item", {0}, 0x80040206, "Sheets: index out of range"),
                 Fails(Op::Get, "Item", {3}, 0x80040206, "Sheets: index out of range"),
                 Fails(Op::Get, "Item", {"Nope"}, 0x80040206, "Sheets: sheet not found"),
                 Fails(Op::Get, "Item", {1.0}, 0x80040206, "Sheets: unsupported variant type"),
                 Fails(Op::Call, "Add", {0, -1, 1}, DISP_E_UNKNOWNNAME, nullptr),
             },
             "Sheets");
    Object const worksheets = book.Child("Worksheets");
    // Two sheets are added to the two of the file, which makes four. The VT_I2 row shows that a
    // narrow integer serves as an index, while a Boolean and an Empty do not.
    RunTable(
        worksheets,
        {
            Get("Count", {}, 2),
            Fails(Op::Get, "Item", {Variant()}, 0x80040205, "Worksheets: unsupported variant type"),
            Fails(Op::Get, "Item", {true}, 0x80040205, "Worksheets: unsupported variant type"),
            Get("Item", {OfType(VT_I2, 2)}, Variant()),
            // Positions of Add are zero-based and untranslated.
            Call("Add", {-1, -1, 2}),
            Get("Count", {}, 4),
        },
        "Worksheets");
    // Orders was first and is now third, so the two new sheets went in front of it.
    EXPECT_EQ(worksheets.Child("Item", {3}).Get("Name").text(), "Orders");
    // The sheets object was fetched before the addition and still counts four: it reads the
    // workbook and keeps no copy of the list.
    EXPECT_EQ(sheets.Get("Count").number(), 4);
    EXPECT_EQ(sheets.Child("Parent").Get("Name").text(), "orders.xml");
}

TEST_F(ObjectsTest, WorksheetMembers) {
    Object const rates = book.Child("Worksheets").Child("Item", {2});
    // The order of the rows matters. The two refused names must leave Prices2 in place, ORDERS
    // clashing with Orders in spite of its case, and Delete ends the object, so the last two rows
    // describe a sheet that is gone. Name and Delete then report the same text under different
    // codes.
    RunTable(rates,
             {
                 Get("Name", {}, "Rates"),
                 Get("Index", {}, 2),
                 Put("Name", {"Prices2"}),
                 Get("Name", {}, "Prices2"),
                 Fails(Op::Put, "Name", {"ORDERS"}, 0x80040220,
                       "Workbook: a worksheet named Orders already exists"),
                 Fails(Op::Put, "Name", {""}, 0x80040220,
                       "Worksheet: a worksheet's name cannot be empty"),
                 Get("Name", {}, "Prices2"),
                 Fails(Op::Get, "Cells", {0, 1}, 0x80040212, "Range: row index out of range"),
                 Fails(Op::Get, "Range", {"not an address"}, 0x80040200,
                       "Worksheet: address couldn't be parsed"),
                 Call("Delete", {}),
                 Fails(Op::Get, "Name", {}, 0x80040200, "Worksheet: object no longer exists"),
                 Fails(Op::Call, "Delete", {}, 0x80040221, "Worksheet: object no longer exists"),
             },
             "Worksheet");
    EXPECT_EQ(book.Child("Worksheets").Get("Count").number(), 1);
}

// Indexes are checked before any arithmetic on them; counts and values the engine cannot take
// are refused, or stored as the engine stores them, before anything changes.
TEST_F(ObjectsTest, HostileIndexesCountsAndValues) {
    // For the least int even the step from a one-based to a zero-based index would overflow:
    // -2147483648 - 1 does not fit. The greatest int has the same trouble with additions.
    int const least = std::numeric_limits<int>::min(), most = std::numeric_limits<int>::max();
    Object const worksheets = book.Child("Worksheets");
    // The refused additions leave the count at 2. A position far beyond the end is accepted and
    // means the end, so the new sheet becomes the third.
    RunTable(worksheets,
             {
                 Fails(Op::Get, "Item", {least}, 0x80040205, "Worksheets: index out of range"),
                 Fails(Op::Get, "Item", {OfType(VT_I2, -32768)}, 0x80040205,
                       "Worksheets: index out of range"),
                 Fails(Op::Call, "Add", {-1, -1, 1000000000}, 0x80040222,
                       "Worksheets: a workbook holds at most 10000 worksheets"),
                 Fails(Op::Call, "Add", {-1, -1, -1}, 0x80040222, "Worksheets: count out of range"),
                 Get("Count", {}, 2),
                 Call("Add", {-1, most, 1}),
                 Get("Count", {}, 3),
             },
             "Worksheets");
    EXPECT_EQ(worksheets.Child("Item", {3}).Get("Name").text(), "Sheet3") << "appended";
    RunTable(book.Child("Sheets"),
             {Fails(Op::Get, "Item", {least}, 0x80040206, "Sheets: index out of range")}, "Sheets");
    RunTable(book.Child("Names"),
             {Fails(Op::Get, "Item", {least}, 0x80040207, "Names: index out of range")}, "Names");
    RunTable(books, {Fails(Op::Get, "Item", {least}, 0x80040201, "Workbooks: index out of range")},
             "Workbooks");
    // A sheet has 65536 rows and 256 columns, so a single index runs from 1 to 16777216. With two
    // indexes the row is checked first, which is why the pair of greatest ints reports the row.
    RunTable(
        orders,
        {
            Fails(Op::Get, "Cells", {least}, 0x80040212, "Range: index out of range"),
            Fails(Op::Get, "Cells", {0}, 0x80040212, "Range: index out of range"),
            Fails(Op::Get, "Cells", {256 * 65536 + 1}, 0x80040212, "Range: index out of range"),
            Fails(Op::Get, "Cells", {least, 1}, 0x80040212, "Range: row index out of range"),
            Fails(Op::Get, "Cells", {65537, 1}, 0x80040212, "Range: row index out of range"),
            Fails(Op::Get, "Cells", {1, least}, 0x80040212, "Range: column index out of range"),
            Fails(Op::Get, "Cells", {1, 257}, 0x80040212, "Range: column index out of range"),
            Fails(Op::Get, "Cells", {most, most}, 0x80040212, "Range: row index out of range"),
        },
        "Worksheet");
    // 256 * 65536 is the largest index that is accepted. With the refused row one above it, this
    // fixes both sides of the limit.
    EXPECT_EQ(orders.Child("Cells", {256 * 65536}).Get("Row").number(), 65536);
    EXPECT_EQ(orders.Child("Cells", {65536, 256}).Get("Column").number(), 256);
    // Text that is not one reference is refused, not read as its first rectangle.
    RunTable(book,
             {
                 Fails(Op::Get, "Range", {"Orders!A1:B2,C3"}, 0x80040203,
                       "Workbook: address couldn't be parsed"),
                 Fails(Op::Get, "Range", {"Orders!A1junk"}, 0x80040203,
                       "Workbook: address couldn't be parsed"),
             },
             "Workbook");
    // A number without a finite value is #NUM!, as a reopened workbook shows it.
    Object const cell = Cell("F9");
    double const inf = std::numeric_limits<double>::infinity();
    // OfType takes bit patterns here: 0x7f800000 is infinity as a 32-bit float, and
    // 0x7ff8000000000000 is a NaN in the double that a date holds.
    for (Variant const& v :
         {Variant(inf), Variant(-inf), Variant(std::numeric_limits<double>::quiet_NaN()),
          OfType(VT_R4, 0x7f800000), OfType(VT_DATE, 0x7ff8000000000000)}) {
        // Each round starts from 1. Without that, the #NUM! of the round before would hide a write
        // that was ignored.
        cell.Put("Value", Variant(1));
        cell.Put("Value", v);
        EXPECT_EQ(cell.Get("Value").text(), "#NUM!") << v.type();
    }
}

TEST_F(ObjectsTest, RangeMembers) {
    Object const c4 = Cell("C4");
    // Most rows are pairs that write a format and read it back. A flag written as -1 reads as 1,
    // and the refused orientation 65581 leaves -4170 as it was.
    RunTable(c4,
             {
                 Get("Value", {}, 20.0),
                 Get("Formula", {}, "=SUM(C2:C3)"),
                 Get("Column", {}, 3),
                 Get("Row", {}, 4),
                 Get("Width", {}, 1),
                 Get("Height", {}, 1),
                 Put("ShrinkToFit", {-1}),
                 Get("ShrinkToFit", {}, 1),
                 Put("WrapText", {1}),
                 Get("WrapText", {}, 1),
                 Put("IndentLevel", {2}),
                 Get("IndentLevel", {}, 2),
                 Put("VerticalAlignment", {-4160}),
                 Get("VerticalAlignment", {}, -4160),
                 Put("ReadingOrder", {-5003}),
                 Get("ReadingOrder", {}, -5003),
                 Put("Orientation", {-4170}),
                 Get("Orientation", {}, -4170),
                 Fails(Op::Put, "Orientation", {65581}, 0x80040200,
                       "Style: an orientation is -90 to 90 degrees, or -4128, -4166, -4170 or "
                       "-4171"),
                 Get("Orientation", {}, -4170),
                 Put("FormulaHidden", {1}),
                 Get("FormulaHidden", {}, 1),
                 Put("Locked", {0}),
                 Get("Locked", {}, 0),
                 Put("NumberFormat", {"0.0%"}),
                 Get("NumberFormat", {}, "0.0%"),
                 Get("XML", {}, Variant()),
                 Fails(Op::Put, "XML", {"<range"}, 0x80040211, "Range: parsing XML string failed"),
                 Fails(Op::Put, "HorizontalAlignment", {12345}, 0x80040200,
                       "Style: specified enumeration value not supported"),
             },
             "Range");
    Object const column = orders.Child("Range", {"A1:A2"});
    // A single value does not fill a range of two cells, and a formula can be read from one cell
    // only, but a format applies to the whole range. The insertion moves these two cells down by
    // two rows, so the heading Item turns up in A3.
    RunTable(
        column,
        {
            Fails(Op::Put, "Value", {5}, 0x8004020D, "Range: value doesn't match size of range"),
            Fails(Op::Get, "Formula", {}, 0x80040200, "Range: range must span exactly one cell"),
            Put("WrapText", {1}),
            Get("WrapText", {}, 1),
            Call("Insert", {-4121}),
        },
        "Range");
    EXPECT_EQ(Cell("A3").Get("Value").text(), "Item");
    // Deleting the two inserted cells moves the column up again, which restores the layout that
    // the check of A1 expects.
    orders.Child("Range", {"A1:A2"}).Call("Delete", {-4162});
    EXPECT_EQ(Cell("A1").Get("Value").text(), "Item");
    // Formats that the cells do not share cannot be read.
    Cell("B1").Put("WrapText", 0);
    // A1 carries the WrapText of 1 from the table above and B1 has just been set to 0, so there is
    // no common value to return.
    Error const differ = FailureOf([&] { orders.Child("Range", {"A1:B1"}).Get("WrapText"); });
    EXPECT_EQ(differ.description, "Alignment: Range of cells have not same attribute.");
}

TEST_F(ObjectsTest, NamesAndNameMembers) {
    Object const names = book.Child("Names");
    // The names come in alphabetical order, so Answer, Prices and Total have the indexes 1 to 3,
    // which the lines below rely on. Names are found without regard to case, but the whole name
    // must match: Prices2 is not Prices.
    RunTable(names,
             {
                 Get("Count", {}, 3),
                 Get("Item", {"Prices"}, Variant()),
                 Get("Item", {"prices"}, Variant()),
                 Fails(Op::Get, "Item", {"Prices2"}, 0x80040207, "Names: name not found"),
                 Fails(Op::Get, "Item", {0}, 0x80040207, "Names: index out of range"),
                 Fails(Op::Get, "Item", {4}, 0x80040207, "Names: index out of range"),
                 Fails(Op::Get, "Item", {2.0}, 0x80040207, "Names: unsupported variant type"),
             },
             "Names");
    // A name of a constant is listed; it has no range.
    Object const answer = names.Child("Item", {1});
    RunTable(
        answer,
        {Get("Name", {}, "Answer"), Fails(Op::Get, "Range", {}, 0x80040200,
                                          "Name: a constant or formula name refers to no range")},
        "Name");
    Object const prices = names.Child("Item", {2});
    RunTable(prices, {Get("Name", {}, "Prices"), Get("Index", {}, 2)}, "Name");
    // Column 2, row 2, width 2 and height 2 describe B2:C3. The sheet is checked too, since the
    // range comes from a name that the workbook holds and not from a worksheet.
    Object const range = prices.Child("Range");
    EXPECT_EQ(range.Get("Column").number(), 2);
    EXPECT_EQ(range.Get("Row").number(), 2);
    EXPECT_EQ(range.Get("Width").number(), 2);
    EXPECT_EQ(range.Get("Height").number(), 2);
    EXPECT_EQ(range.Child("Worksheet").Get("Name").text(), "Rates");
    EXPECT_EQ(prices.Child("Parent").Get("Count").number(), 3);
    EXPECT_EQ(names.Child("Item", {"Total"}).Child("Range").Get("Value").number(), 20);
    // A new workbook has no names, so the collection belongs to its workbook and is not shared by
    // the application.
    EXPECT_EQ(books.Child("Add").Child("Names").Get("Count").number(), 0);
}

TEST_F(ObjectsTest, StylesAndStyleMembers) {
    Object const styles = book.Child("Styles");
    Object const normal = styles.Child("Item", {"normal"});
    // The object passed to Add is the workbook's own Normal. A style is recognised as a duplicate
    // by its name, and the count after it shows that nothing was added.
    RunTable(styles,
             {
                 Get("Count", {}, 2),
                 Fails(Op::Get, "Item", {0}, 0x80040215, "Styles: index out of range"),
                 Fails(Op::Get, "Item", {3}, 0x80040215, "Styles: index out of range"),
                 Fails(Op::Get, "Item", {"Missing"}, 0x80040215,
                       "Styles: style with specified name can not be found, name=Missing"),
                 Fails(Op::Get, "Item", {1.0}, 0x80040215, "Styles: unsupported variant type"),
                 // A style of the same workbook has a name that exists.
                 Fails(Op::Call, "Add", {Variant(MakeVariant(normal.p.get()))}, 0x80040219,
                       "Styles: Styles in this collection can not be duplicated by their names"),
                 Get("Count", {}, 2),
             },
             "Styles");
    // A style of another workbook with a new name adds one of that name.
    Object const other = books.Child("Add").Child("Styles");
    // The style crosses from one workbook to another as an object; what the new workbook is
    // checked for is a style of that name, found here in capitals and returned in its original
    // spelling.
    other.Call("Add", {Variant(MakeVariant(styles.Child("Item", {"Heading"}).p.get()))});
    EXPECT_EQ(other.Child("Item", {"HEADING"}).Get("Name").text(), "Heading");

    Object const heading = styles.Child("Item", {"Heading"});
    // The Include flags are switched one at a time and read back at once. Border goes through both
    // states, so a getter that returned a constant would not pass.
    RunTable(heading,
             {
                 Get("Name", {}, "Heading"),
                 Put("WrapText", {-1}),
                 Get("WrapText", {}, 1),
                 Put("IncludeBorder", {1}),
                 Get("IncludeBorder", {}, 1),
                 Put("IncludeBorder", {0}),
                 Get("IncludeBorder", {}, 0),
                 Put("IncludeAlignment", {0}),
                 Get("IncludeAlignment", {}, 0),
                 Put("IncludeFont", {1}),
                 Get("IncludeFont", {}, 1),
                 Put("IncludePatterns", {1}),
                 Get("IncludePatterns", {}, 1),
                 Put("IncludeNumber", {1}),
                 Get("IncludeNumber", {}, 1),
                 Put("IncludeProtection", {1}),
                 Get("IncludeProtection", {}, 1),
                 Put("HorizontalAlignment", {-4108}),
                 Get("HorizontalAlignment", {}, -4108),
                 Put("Locked", {1}),
                 Get("Locked", {}, 1),
                 Put("NumberFormat", {"0.000"}),
                 Get("NumberFormat", {}, "0.000"),
                 // Borders, font and interior are asked of the styles collection.
                 Fails(Op::Get, "Font", {}, E_NOINTERFACE, nullptr),
                 Fails(Op::Get, "Interior", {}, E_NOINTERFACE, nullptr),
                 Fails(Op::Get, "Borders", {}, E_NOINTERFACE, nullptr),
                 Get("Parent", {}, Variant()),
             },
             "Style");
    RunTable(normal,
             {Fails(Op::Call, "Delete", {}, 0x80040200,
                    "Style: Can not remove the default style Normal.")},
             "Style");
    // The deletion comes last because the heading object is unusable afterwards. It leaves Normal
    // alone in the collection.
    heading.Call("Delete");
    EXPECT_EQ(styles.Get("Count").number(), 1);
}

TEST_F(ObjectsTest, FontMembers) {
    Object const font = orders.Child("Range", {"A2:B3"}).Child("Font");
    // Some properties act on each other. FontStyle sets bold and italic together, so Normal clears
    // both. Setting Superscript turns Subscript off, and setting Subscript to 0 leaves Superscript
    // at 0 as well. The order of these rows is therefore part of the test.
    RunTable(font,
             {
                 Put("Bold", {-1}),
                 Get("Bold", {}, 1),
                 Put("Italic", {1}),
                 Get("Italic", {}, 1),
                 Put("FontStyle", {"BOLD ITALIC"}),
                 Get("FontStyle", {}, "Bold Italic"),
                 Put("FontStyle", {"Normal"}),
                 Get("Bold", {}, 0),
                 Get("Italic", {}, 0),
                 Put("Name", {"Courier"}),
                 Get("Name", {}, "Courier"),
                 Put("Size", {11}),
                 Get("Size", {}, 11),
                 Put("OutlineFont", {1}),
                 Get("OutlineFont", {}, 1),
                 Put("Shadow", {1}),
                 Get("Shadow", {}, 1),
                 Put("Strikethrough", {1}),
                 Get("Strikethrough", {}, 1),
                 Put("Subscript", {1}),
                 Put("Superscript", {1}),
                 Get("Subscript", {}, 0),
                 Put("Subscript", {0}),
                 Get("Superscript", {}, 0),
                 Put("Underline", {-4119}),
                 Get("Underline", {}, -4119),
                 Fails(Op::Put, "Underline", {3}, 0x80040200,
                       "Border: specified enumeration value not supported"),
                 Put("Color", {0xFF0000}),
                 Get("Color", {}, Int(0xFF0000)),
                 Get("Parent", {}, Variant()),
             },
             "Font");
    // The font leads back to the range it was taken from, A2:B3, whose first row is 2.
    EXPECT_EQ(font.Child("Parent").Get("Row").number(), 2);
}

TEST_F(ObjectsTest, InteriorMembers) {
    Object const interior = Cell("B2").Child("Interior");
    // The refused pattern sits between accepted writes, so the colours also show that the object
    // stays usable after a failure.
    RunTable(interior,
             {
                 Put("Pattern", {1}),
                 Get("Pattern", {}, 1),
                 Fails(Op::Put, "Pattern", {12345}, 0x80040200,
                       "ConvertEnum: specified enumeration value not supported"),
                 Put("Color", {0x00FF00}),
                 Get("Color", {}, Int(0x00FF00)),
                 Put("PatternColor", {0x0000FF}),
                 Get("PatternColor", {}, Int(0x0000FF)),
             },
             "Interior");
}

TEST_F(ObjectsTest, BordersAndBorderMembers) {
    Object const borders = Cell("B2").Child("Borders");
    // The borders have the indexes 5 to 10, so 1 and 11 lie on either side. The second Count shows
    // that asking for an unknown border does not add one.
    RunTable(borders,
             {
                 Get("Count", {}, 6),
                 Get("Item", {8}, Variant()),
                 Fails(Op::Get, "Item", {1}, 0x8004021A,
                       "Borders: specified border can not be found in the collection"),
                 Fails(Op::Get, "Item", {11}, 0x8004021A,
                       "Borders: specified border can not be found in the collection"),
                 Get("Count", {}, 6),
                 Get("Parent", {}, Variant()),
             },
             "Borders");
    Object const top = borders.Child("Item", {8});
    // Weight 4 is accepted and 3 is not: the values are a fixed set and not a range of numbers.
    // The colour is expected as a VT_INT, like that of a font.
    RunTable(top,
             {
                 Put("Weight", {4}),
                 Get("Weight", {}, 4),
                 Fails(Op::Put, "Weight", {3}, 0x80040200,
                       "ConvertEnum: specified enumaration value is not supported."),
                 Put("LineStyle", {-4119}),
                 Get("LineStyle", {}, -4119),
                 Put("LineStyle", {-4142}),
                 Get("LineStyle", {}, -4142),
                 Put("Color", {255}),
                 Get("Color", {}, Int(255)),
             },
             "Border");
    EXPECT_EQ(top.Child("Parent").Get("Count").number(), 6);
}

// ---- the decisions' rules

TEST_F(ObjectsTest, ColourSettersTakeIntegralVariantsWithin32Bits) {
    Object const font = Cell("A1").Child("Font");
    struct Case {
        char const* what;
        Variant colour;
        int expected; // -1: DISP_E_TYPEMISMATCH
    } const cases[] = {
        {"I1", OfType(VT_I1, 0x12), 0x12},
        {"UI1", OfType(VT_UI1, 0xFE), 0xFE},
        {"I2", OfType(VT_I2, 0x1234), 0x1234},
        {"UI2", OfType(VT_UI2, 0xFFFF), 0xFFFF},
        {"I4", Variant(0x00FF00), 0x00FF00},
        {"UI4", OfType(VT_UI4, 0x0000FF), 0x0000FF},
        {"I8", OfType(VT_I8, 0x123456), 0x123456},
        {"UI8", OfType(VT_UI8, 0x654321), 0x654321},
        {"INT", Int(0xABCDEF), 0xABCDEF},
        {"UINT", OfType(VT_UINT, 0x010203), 0x010203},
        {"R8", Variant(255.0), 255},
        {"BOOL", Variant(false), 0},
        {"a fraction", Variant(1.5), -1},
        {"too large", OfType(VT_I8, std::int64_t(1) << 40), -1},
        {"a text", Variant("255"), -1},
        {"null", Variant(MakeVariantOfType(VT_NULL)), -1},
        {"an object", Variant(MakeVariant(app.p.get())), -1},
    };
    // Each case starts from a colour that no row writes. A refused value must leave it untouched,
    // and an accepted one must replace it, which matters most for the Boolean whose colour is 0.
    for (Case const& c : cases) {
        font.Put("Color", 0x777777);
        // The expected value -1 marks a row that must fail. It cannot be mistaken for a colour,
        // since the accepted colours here are zero or greater.
        if (c.expected < 0) {
            EXPECT_EQ(FailureOf([&] { font.Put("Color", c.colour); }).hr, DISP_E_TYPEMISMATCH)
                << c.what;
            EXPECT_EQ(font.Get("Color").number(), 0x777777) << c.what;
        } else {
            font.Put("Color", c.colour);
            EXPECT_EQ(font.Get("Color").number(), c.expected) << c.what;
        }
    }
    // A float is set through its own member because OfType would store an integer's bits. 16.0 has
    // no fraction, so it is accepted like the R8 in the table.
    VARIANT r4 = MakeVariantOfType(VT_R4);
    r4.fltVal = 16.0f;
    font.Put("Color", Variant(r4));
    EXPECT_EQ(font.Get("Color").number(), 16);
}

// A one-dimensional array of numbers from 1, with lower bound 0.
Variant OneRow(std::uint32_t count) {
    // The lower bound is 0 here, while the two-dimensional array of the first scenario starts at
    // 1. The server must count from the array's own bound, or the first element would be missed.
    SAFEARRAYBOUND const bound = {count, 0};
    SAFEARRAY* const array = SafeArrayCreate(VT_VARIANT, 1, &bound);
    for (std::int32_t i = 0; i < std::int32_t(count); ++i) {
        VARIANT v = MakeVariant(double(i + 1));
        SafeArrayPutElement(array, &i, &v);
    }
    VARIANT v = MakeVariantOfType(VT_ARRAY | VT_VARIANT);
    v.parray = array;
    return Variant(v);
}

TEST_F(ObjectsTest, AOneDimensionalArrayIsOneRowAndThreeDimensionsAreRefused) {
    Object const block = orders.Child("Range", {"E1:G2"});
    // Four values meet a block of three columns and two rows. 1, 2 and 3 fill E1 to G1; the 4 has
    // no column left and is dropped. It neither wraps to E2 nor spills into H1, as the two checks
    // for VT_NULL show.
    block.Put("Value", OneRow(4));
    EXPECT_EQ(orders.Child("Range", {"E1"}).Get("Value").number(), 1);
    EXPECT_EQ(orders.Child("Range", {"G1"}).Get("Value").number(), 3);
    EXPECT_EQ(orders.Child("Range", {"E2"}).Get("Value").type(), VT_NULL);
    EXPECT_EQ(orders.Child("Range", {"H1"}).Get("Value").type(), VT_NULL);

    SAFEARRAYBOUND const bounds[3] = {{2, 1}, {2, 1}, {2, 1}};
    VARIANT cube = MakeVariantOfType(VT_ARRAY | VT_VARIANT);
    cube.parray = SafeArrayCreate(VT_VARIANT, 3, bounds);
    Error const e = FailureOf([&] { block.Put("Value", Variant(cube)); });
    EXPECT_EQ(static_cast<std::uint32_t>(e.hr), 0x8004020Fu);
    EXPECT_EQ(e.description, "Range: array must have one or two dimensions");
    // E1 keeps the 1 from the first array, so the refusal came before a cell was written.
    EXPECT_EQ(orders.Child("Range", {"E1"}).Get("Value").number(), 1);
}

TEST_F(ObjectsTest, RangeStyleIsTheSharedNamedStyleOrNull) {
    // The heading cells share the style "Heading".
    Object const style = orders.Child("Range", {"A1:C1"}).Child("Style");
    EXPECT_EQ(style.Get("Name").text(), "Heading");
    EXPECT_EQ(style.Child("Parent").Get("Count").number(), 2);
    // A1 has the style Heading and A2 has another. The getter then succeeds with a VT_DISPATCH
    // whose pointer is null, so a caller has to test the pointer and not only the type.
    Variant const mixed = orders.Child("Range", {"A1:A2"}).Get("Style");
    EXPECT_EQ(mixed.type(), VT_DISPATCH);
    EXPECT_EQ(mixed.v.pdispVal, nullptr);
    // A style of this server is given to every cell.
    orders.Child("Range", {"A2:B3"}).Put("Style", Variant(MakeVariant(style.p.get())));
    // The heading row and the rows just assigned now share one style, so the larger range gives an
    // object instead of null.
    EXPECT_EQ(orders.Child("Range", {"A1:B3"}).Child("Style").Get("Name").text(), "Heading");
}

// An IStyle of the client's own, as a script host might pass: it answers its
// name and nothing else. Its parameters have no names: nothing uses them.
#pragma push_macro("OVX_IN")
#pragma push_macro("OVX_OPT")
#pragma push_macro("OVX_OUT")
#undef OVX_IN
#undef OVX_OPT
#undef OVX_OUT
// The member list of IStyle writes its parameters through these three macros. Here they keep the
// type alone, which leaves the parameters unnamed. The header's definitions are saved before and
// restored after the struct, so later uses are unaffected.
#define OVX_IN(type, name) type
#define OVX_OPT(type, name) type
#define OVX_OUT(type, name) type*
// Applied once per entry of the member list, this defines an override that returns E_NOTIMPL. The
// interface, dispid and help text of the entry are not needed for that.
#define OVX_UNANSWERED(interface, kind, name, dispid, help, parameters)                            \
    HRESULT OVX_METHOD_##kind(name) parameters override {                                          \
        return E_NOTIMPL;                                                                          \
    }
// Because the bodies come from the same list as the interface, a member added to IStyle gets its
// answer here without a change. IUnknown and the IDispatch methods are not in the list;
// ClientStyle supplies them.
struct UnansweredStyle : IStyle {
    OVX_MEMBERS_IStyle(OVX_UNANSWERED)
};
#undef OVX_UNANSWERED
#pragma pop_macro("OVX_IN")
#pragma pop_macro("OVX_OPT")
#pragma pop_macro("OVX_OUT")

class ClientStyle final : public UnansweredStyle {
public:
    // The interface's id is passed in because the tests obtain it from the server's type library
    // at run time.
    ClientStyle(IID style, std::string name) : iid_(style), name_(std::move(name)) {}

    HRESULT QueryInterface(IID const& iid, void** object) override {
        // One pointer serves the three accepted ids, since IStyle derives from IDispatch and that
        // from IUnknown. For other ids the out pointer is set to null, as COM requires.
        if (iid != IID_IUnknown && iid != IID_IDispatch && iid != iid_) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IStyle*>(this);
        AddRef();
        return S_OK;
    }
    // Lives on the test's stack.
    std::uint32_t AddRef() override { return ++count_; }
    // The count is kept only to be looked at; reaching zero must not delete an object that lives
    // on the stack.
    std::uint32_t Release() override { return --count_; }
    HRESULT GetTypeInfoCount(std::uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(IID const&, OLECHAR const* const*, std::uint32_t, LCID,
                          DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT Invoke(DISPID, IID const&, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                   std::uint32_t*) override {
        return E_NOTIMPL;
    }
    // The one style member that answers. Each call makes a new BSTR, which by COM's rules belongs
    // to the caller.
    HRESULT get_Name(BSTR* name) override {
        *name = Widen(name_);
        return S_OK;
    }
    std::uint32_t References() const { return count_; }

private:
    IID iid_;
    std::string name_;
    // The count starts at 0, since the test takes no counted reference itself. A final 0 therefore
    // means that every reference taken through the interface was given back.
    std::atomic<std::uint32_t> count_{0};
};

TEST_F(ObjectsTest, OnlyTheServersOwnStylesAreAssignedButAnyStyleNamesANewOne) {
    ClientStyle own(TypeGuid(app, "IStyle"), "Client");
    Object const styles = book.Child("Styles");
    // Adding needs nothing but the style's name, so a foreign object will do. Its get_Name is the
    // only style member that answers, which shows that Add works without the others.
    styles.Call("Add", {Variant(MakeVariant(static_cast<IDispatch*>(&own)))});
    EXPECT_EQ(styles.Child("Item", {"client"}).Get("Name").text(), "Client");
    // Assigning needs a style that the server made itself, and a name alone is not enough: the
    // workbook has a style called Client by now, and the foreign object is still refused.
    Error const e = FailureOf(
        [&] { Cell("A2").Put("Style", Variant(MakeVariant(static_cast<IDispatch*>(&own)))); });
    EXPECT_EQ(static_cast<std::uint32_t>(e.hr), 0x80040218u);
    EXPECT_EQ(e.description, "Range: style object does not belong to this server");
    EXPECT_EQ(e.source, "class Orvex::Spreadsheet::COM::Range");
    // A style of this server that the range's workbook does not have.
    ClientStyle elsewhere(TypeGuid(app, "IStyle"), "Elsewhere");
    Object const other = books.Child("Add").Child("Styles");
    other.Call("Add", {Variant(MakeVariant(static_cast<IDispatch*>(&elsewhere)))});
    Error const missing = FailureOf([&] {
        // This object does come from the server and passes the first check, then fails because its
        // name is unknown in the workbook of A2. The code is the same as above, so the description
        // tells the two cases apart.
        Cell("A2").Put("Style", Variant(MakeVariant(other.Child("Item", {"Elsewhere"}).p.get())));
    });
    EXPECT_EQ(static_cast<std::uint32_t>(missing.hr), 0x80040218u);
    EXPECT_EQ(missing.description, "Range: Can not assign name that does not exist");
    // Both objects die with this scope, so a reference kept by the server would be left pointing
    // at dead stack memory. Zero shows that the failing calls released what they took.
    EXPECT_EQ(own.References(), 0u);
    EXPECT_EQ(elsewhere.References(), 0u);
}

TEST_F(ObjectsTest, AStyleWhoseNameHoldsANulIsNotAdded) {
    // The length 7 is given because the text has a NUL after the third letter; without it the
    // string would be just Cli.
    ClientStyle nul(TypeGuid(app, "IStyle"), std::string("Cli\0ent", 7));
    Object const styles = book.Child("Styles");
    double const count = styles.Get("Count").number();
    // The name passes through the converter that refuses NULs instead of cutting the text.
    // Otherwise a style called Cli would appear, a name the client did not give.
    Error const e = FailureOf(
        [&] { styles.Call("Add", {Variant(MakeVariant(static_cast<IDispatch*>(&nul)))}); });
    EXPECT_EQ(static_cast<std::uint32_t>(e.hr), 0x80040219u);
    EXPECT_EQ(e.description, "Convert: text contains a NUL character");
    EXPECT_EQ(e.source, "class Orvex::Spreadsheet::COM::Styles");
    EXPECT_EQ(styles.Get("Count").number(), count);
    EXPECT_EQ(nul.References(), 0u);
}

// A text with a surrogate without its partner is refused as the object model refuses bytes
// that are no UTF-8: what the property held stays.
TEST_F(ObjectsTest, ALoneSurrogateIsRefusedAndChangesNothing) {
    // The stray half stands between two ordinary digits, so the text is well formed at both ends
    // and a check of the first or last unit alone would miss it.
    OLECHAR const units[] = {u'0', 0xD800, u'0'};
    VARIANT lone = MakeVariantOfType(VT_BSTR);
    lone.bstrVal = SysAllocStringLen(units, 3);
    Variant const text(lone);
    Object const cell = Cell("H1");
    Object const font = cell.Child("Font");
    cell.Put("NumberFormat", "0.0");
    font.Put("Name", "Arial");
    cell.Put("Formula", "=1+1");
    struct Case {
        Object const* object;
        char const* member;
        char const* kept;
    };
    // The last two rows look at the same cell from two sides: the formula =1+1 must stay, and so
    // must its value 2. A refused Value that cleared the cell first would show in the final row.
    Case const cases[] = {{&cell, "NumberFormat", "0.0"},
                          {&font, "Name", "Arial"},
                          {&cell, "Formula", "=1+1"},
                          {&cell, "Value", "2"}};
    for (Case const& c : cases) {
        Error const e = FailureOf([&] { c.object->Put(c.member, text); });
        EXPECT_EQ(e.description, "Convert: a text must be well-formed UTF-16") << c.member;
        EXPECT_EQ(c.object->Get(c.member).text(), c.kept) << c.member;
    }
}

// ---- objects whose engine object is gone

TEST_F(ObjectsTest, ObjectsOfAClosedWorkbookNoLongerExist) {
    Object const range = Cell("A1:C2");
    Object const borders = range.Child("Borders");
    // The objects are collected before the workbook closes, because the getters that supply them
    // fail afterwards. One read per class is enough to show the common failure.
    struct Held {
        char const* cls;
        Object object;
        char const* member;
    } const held[] = {
        {"Workbook", book, "Name"},
        {"Worksheets", book.Child("Worksheets"), "Count"},
        {"Sheets", book.Child("Sheets"), "Count"},
        {"Names", book.Child("Names"), "Count"},
        {"Name", book.Child("Names").Child("Item", {1}), "Name"},
        {"Styles", book.Child("Styles"), "Count"},
        {"Style", book.Child("Styles").Child("Item", {1}), "Name"},
        {"Worksheet", orders, "Name"},
        {"Range", range, "Formula"},
        {"Font", range.Child("Font"), "Bold"},
        {"Interior", range.Child("Interior"), "Pattern"},
        {"Borders", borders, "Count"},
        {"Border", borders.Child("Item", {9}), "Weight"},
    };
    // An item that came from an enumerator is kept too, since it was made by another path than an
    // item fetched by index.
    Object const enumerated = book.Child("Worksheets").Items().back();
    book.Call("Close");
    for (Held const& h : held) {
        Error const e = FailureOf([&] { h.object.Get(h.member); });
        EXPECT_EQ(static_cast<std::uint32_t>(e.hr), 0x80040200u) << h.cls;
        // The class name appears in both the description and the source, so each wrapper has to
        // report under its own name and not under that of the object it was reached from.
        EXPECT_EQ(e.description, std::string(h.cls) + ": object no longer exists") << h.cls;
        EXPECT_EQ(e.source, std::string("class Orvex::Spreadsheet::COM::") + h.cls) << h.cls;
    }
    // Members with codes of their own report them.
    EXPECT_EQ(static_cast<std::uint32_t>(FailureOf([&] { range.Get("Value"); }).hr), 0x80040208u);
    // Reading a value, writing one and fetching the font have three codes of their own, while
    // Formula in the table above uses the general one. The description stays the same; only the
    // code depends on the member.
    EXPECT_EQ(static_cast<std::uint32_t>(FailureOf([&] { range.Put("Value", Variant(1)); }).hr),
              0x8004020Du);
    EXPECT_EQ(static_cast<std::uint32_t>(FailureOf([&] { range.Child("Font"); }).hr), 0x8004021Bu);
    EXPECT_EQ(FailureOf([&] { enumerated.Get("Name"); }).description,
              "Worksheet: object no longer exists");
    EXPECT_EQ(FailureOf([&] { book.Child("Worksheets"); }).description,
              "Workbook: object no longer exists");
    // The parent of a workbook is the application's collection, which still exists, so this step
    // works even from a closed workbook.
    EXPECT_TRUE(book.Child("Parent").p);
    // The application goes on.
    EXPECT_EQ(books.Get("Count").number(), 0);
    books.Call("Open", {Sample()});
    // The same file opened again gives working objects, so the closed state belongs to the old
    // wrappers and not to the file's name.
    EXPECT_EQ(books.Child("Item", {1}).Child("Sheets").Get("Count").number(), 2);
}

TEST_F(ObjectsTest, ObjectsOfADeletedSheetNoLongerExist) {
    Object const rates = book.Child("Sheets").Child("Item", {"Rates"});
    // Two separate objects for one sheet, reached through different collections. Deleting it
    // through the first must end the second as well, along with the cell and the font that were
    // taken from it.
    Object const same = book.Child("Worksheets").Child("Item", {2});
    Object const cell = rates.Child("Cells", {1, 1});
    Object const font = cell.Child("Font");
    rates.Call("Delete");
    EXPECT_EQ(FailureOf([&] { same.Get("Index"); }).description,
              "Worksheet: object no longer exists");
    EXPECT_EQ(FailureOf([&] { cell.Get("Row"); }).description, "Range: object no longer exists");
    EXPECT_EQ(FailureOf([&] { font.Put("Bold", 1); }).description, "Font: object no longer exists");
    // The other sheet is untouched, so the loss is confined to objects of the deleted one.
    EXPECT_EQ(orders.Get("Name").text(), "Orders");
    // A name on the deleted sheet fails through the engine.
    EXPECT_FALSE(FailureOf([&] {
                     book.Child("Names").Child("Item", {"Prices"}).Child("Range");
                 }).description.empty());
}

TEST_F(ObjectsTest, ADeletedStyleNoLongerExists) {
    Object const heading = book.Child("Styles").Child("Item", {"Heading"});
    // The styles are walked in the order Heading, Normal, so the first item is a second object for
    // the same style as heading.
    Object const same = book.Child("Styles").Items().front();
    same.Call("Delete");
    EXPECT_EQ(FailureOf([&] { heading.Get("Name"); }).description,
              "Style: object no longer exists");
    // The stale style was made by this server, so it is not refused as a foreign object. The
    // failure arises when its name is needed: the code is that of assigning a style, and the
    // description comes from the Style itself.
    Error const assign =
        FailureOf([&] { Cell("A1").Put("Style", Variant(MakeVariant(heading.p.get()))); });
    EXPECT_EQ(static_cast<std::uint32_t>(assign.hr), 0x80040218u);
    EXPECT_EQ(assign.description, "Style: object no longer exists");
    EXPECT_EQ(book.Child("Styles").Get("Count").number(), 1);
}

TEST_F(ObjectsTest, ReleasingTheLastReferenceFreesEverything) {
    std::string const path = ModulePath();
    {
        Object const range = orders.Child("Range", {"A1:B2"});
        Object const border = range.Child("Borders").Child("Item", {7});
        Object const font = range.Child("Font");
        Object const style = orders.Child("Range", {"A1:C1"}).Child("Style");
        Object const name = book.Child("Names").Child("Item", {1});
        // The enumerator is held only by this variant, one more kind of reference that has to be
        // released before the module can unload.
        Variant const e = book.Child("Styles").Invoke(DISPID_NEWENUM, DISPATCH_METHOD, {});
        Object const second = books.Child("Add");
        second.Call("Close");
        // The fixture's own four objects are dropped first, so from here on only the leaf objects
        // of this block keep the workbook and the module alive.
        orders = Object();
        book = Object();
        books = Object();
        app = Object();
        CoFreeUnusedLibraries();
        EXPECT_TRUE(IsModuleLoaded(path));
        // The font can still reach its range and read its width, although the client has released
        // the application, the workbook and the sheet. Each object must therefore keep alive what
        // it depends on.
        EXPECT_EQ(font.Child("Parent").Get("Width").number(), 2);
        EXPECT_EQ(border.Get("Weight").type(), VT_I4);
    }
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsModuleLoaded(path));
}

TEST_F(ObjectsTest, AnObjectThatCannotBeMadeIsOutOfMemory) {
    Object const sheets = book.Child("Worksheets");
    // The enumerator is made while allocation still works, so the later failure of Next comes from
    // making the item and not the enumerator.
    Variant const e = sheets.Invoke(DISPID_NEWENUM, DISPATCH_METHOD, {});
    Ptr<IEnumVARIANT> items;
    ASSERT_EQ(e.v.punkVal->QueryInterface(IID_IEnumVARIANT, items.out_void()), S_OK);
    // Between setting and clearing the flag the results are only stored. The checks wait until it
    // is cleared, since the test framework might itself use the non-throwing form of new.
    refuse_nothrow_new = true;
    HRESULT const wrapper = FailureOf([&] { sheets.Get("Item", {1}); }).hr;
    HRESULT const enumerator = FailureOf([&] { sheets.Items(); }).hr;
    VARIANT got[1];
    // The count starts at 9 so that the check for 0 proves the failing call wrote it.
    std::uint32_t fetched = 9;
    HRESULT const next = items->Next(1, got, &fetched);
    refuse_nothrow_new = false;
    EXPECT_EQ(wrapper, E_OUTOFMEMORY);
    EXPECT_EQ(enumerator, E_OUTOFMEMORY);
    EXPECT_EQ(next, E_OUTOFMEMORY);
    EXPECT_EQ(fetched, 0u);
    // Nothing was lost: the enumerator goes on from where it stood.
    EXPECT_EQ(items->Next(1, got, &fetched), S_OK);
    // The first item is Orders, so the failed Next did not move the position; otherwise Rates
    // would come here.
    EXPECT_EQ(Object(Variant(got[0])).Get("Name").text(), "Orders");
}

// ---- the vtable: out pointers and enumerator mechanics

TEST_F(ObjectsTest, OutPointersOfTheNewClassesAreChecked) {
    // A page that can be read but not written. A test for null would let its address pass and the
    // write would then end the process, so the server has to find out that the target is not
    // writable and return E_POINTER.
    void* const page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    Object const range = Cell("A1");
    Ptr<IOVKFont> font;
    // The calls go through the vtable interfaces because IDispatch supplies its own result variant
    // and would not let a client choose the out pointer.
    ASSERT_EQ(range.Child("Font").p->QueryInterface(TypeGuid(app, "IOVKFont"), font.out_void()),
              S_OK);
    EXPECT_EQ(font->get_Color(static_cast<VARIANT*>(page)), E_POINTER);
    EXPECT_EQ(font->get_Bold(nullptr), E_POINTER);
    Ptr<IStyles> styles;
    ASSERT_EQ(book.Child("Styles").p->QueryInterface(TypeGuid(app, "IStyles"), styles.out_void()),
              S_OK);
    EXPECT_EQ(styles->Add(nullptr), E_POINTER);
    EXPECT_EQ(styles->get_Count(static_cast<LONG*>(page)), E_POINTER);
    Ptr<IRange> r;
    ASSERT_EQ(range.p->QueryInterface(TypeGuid(app, "IRange"), r.out_void()), S_OK);
    EXPECT_EQ(r->get_Style(static_cast<IStyle**>(page)), E_POINTER);
    // The rule covers incoming objects as well: a null style is refused with E_POINTER before
    // anything is asked of it.
    EXPECT_EQ(r->put_Style(nullptr), E_POINTER);
    Ptr<IName> name;
    ASSERT_EQ(book.Child("Names")
                  .Child("Item", {1})
                  .p->QueryInterface(TypeGuid(app, "IName"), name.out_void()),
              S_OK);
    EXPECT_EQ(name->get_Range(static_cast<IRange**>(page)), E_POINTER);
    ::munmap(page, 4096);
}

TEST_F(ObjectsTest, EveryClassSupportsErrorObjectsForItsOwnInterface) {
    Object const range = Cell("A1:C1");
    Object const borders = range.Child("Borders");
    struct Case {
        char const* interface;
        Object object;
    } const cases[] = {
        {"IWorkbook", book},
        {"IWorksheets", book.Child("Worksheets")},
        {"ISheets", book.Child("Sheets")},
        {"IWorksheet", orders},
        {"INames", book.Child("Names")},
        {"IName", book.Child("Names").Child("Item", {1})},
        {"IStyles", book.Child("Styles")},
        {"IStyle", range.Child("Style")},
        {"IRange", range},
        {"IOVKFont", range.Child("Font")},
        {"IInterior", range.Child("Interior")},
        {"IBorders", borders},
        {"IBorder", borders.Child("Item", {7})},
    };
    for (Case const& c : cases) {
        Ptr<ISupportErrorInfo> const support = c.object.p.query<ISupportErrorInfo>();
        ASSERT_TRUE(support) << c.interface;
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(TypeGuid(app, c.interface)), S_OK)
            << c.interface;
        // The answer is S_OK for the object's own interface alone. IDispatch is supported by these
        // objects too, yet it gets S_FALSE, so the reply is not a blanket yes.
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE) << c.interface;
        void* own = nullptr;
        EXPECT_EQ(c.object.p->QueryInterface(TypeGuid(app, c.interface), &own), S_OK)
            << c.interface;
        // The successful QueryInterface added a reference, which has to be given back or the
        // object would keep the module loaded.
        if (own) static_cast<IUnknown*>(own)->Release();
    }
}

TEST_F(ObjectsTest, TheBordersEnumeratorCountsSkipsAndClones) {
    Object const borders = Cell("A1").Child("Borders");
    // The first and the last border get weights of their own, 4 and 1, so the walk can tell by the
    // weight where it stands.
    borders.Child("Item", {5}).Put("Weight", 4);  // DiagonalDown
    borders.Child("Item", {10}).Put("Weight", 1); // EdgeRight
    Variant const e = borders.Invoke(DISPID_NEWENUM, DISPATCH_METHOD, {});
    Ptr<IEnumVARIANT> items;
    ASSERT_EQ(e.v.punkVal->QueryInterface(IID_IEnumVARIANT, items.out_void()), S_OK);
    VARIANT got[4];
    std::uint32_t fetched = 0;
    EXPECT_EQ(items->Next(1, got, &fetched), S_OK);
    EXPECT_EQ(Object(Variant(got[0])).Get("Weight").number(), 4);
    Ptr<IEnumVARIANT> clone;
    // The clone is taken after one item has been read, so it must start at position 1 and not at
    // the beginning.
    ASSERT_EQ(items->Clone(clone.out()), S_OK);
    // From position 1 this goes to 5 and leaves one border of the six. The next call asks for
    // four, gets one, and says so with S_FALSE and a fetched count of 1.
    EXPECT_EQ(items->Skip(4), S_OK);
    EXPECT_EQ(items->Next(4, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(Object(Variant(got[0])).Get("Weight").number(), 1);
    EXPECT_EQ(items->Skip(1), S_FALSE);
    // The original is at its end by now, yet the clone can still skip five items from position 1
    // to 6. This proves that the two positions are independent and that landing exactly on the end
    // is a full skip.
    EXPECT_EQ(clone->Skip(5), S_OK);
    // A null count pointer is allowed when a single item is asked for. At the end the result is
    // S_FALSE and not E_POINTER.
    EXPECT_EQ(clone->Next(1, got, nullptr), S_FALSE);
    // The enumerator keeps its collection: released, it still counts.
    Ptr<IEnumVARIANT> names;
    {
        Variant const n = book.Child("Names").Invoke(DISPID_NEWENUM, DISPATCH_METHOD, {});
        ASSERT_EQ(n.v.punkVal->QueryInterface(IID_IEnumVARIANT, names.out_void()), S_OK);
    }
    EXPECT_EQ(names->Next(2, got, &fetched), S_OK);
    // The items returned by Next belong to the caller, so they are cleared before the array is
    // used again.
    for (std::uint32_t i = 0; i < fetched; ++i)
        VariantClear(&got[i]);
    EXPECT_EQ(names->Reset(), S_OK);
    // There are three names, so a skip of three succeeds only from the very start. This shows that
    // Reset undid the two items already read, and the Next that follows finds nothing left.
    EXPECT_EQ(names->Skip(3), S_OK);
    EXPECT_EQ(names->Next(1, got, &fetched), S_FALSE);
}

} // namespace
} // namespace Orvex::Spreadsheet::COM::Client
