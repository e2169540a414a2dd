// A client kept in a global made before the engine's own objects, or in a thread-local made
// before the thread's objects of the automation layer, drives the application from its
// destructor, at the process's or the thread's exit: it opens both formats, writes values,
// formulas and styles into new and existing cells, computes a function of every library,
// reads, exchanges both documents and saves. It runs in a child process, which must end
// cleanly.
#include "server_test.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

namespace Orvex::Spreadsheet::COM::Client {
namespace {

// Marked inputs and outputs: A1 (read as Seed too) in, B1 (=A1*2) out; a named style.
char const marked_book[] =
    "<?xml version=\"1.0\"?>\n"
    "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\n"
    " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
    " <Styles><Style ss:ID=\"Default\" ss:Name=\"Normal\"/>\n"
    "  <Style ss:ID=\"s21\" ss:Name=\"Heading\"><Font ss:Bold=\"1\"/></Style></Styles>\n"
    " <Names><NamedRange ss:Name=\"Seed\" ss:RefersTo=\"=Sheet1!R1C1\"/>\n"
    "  <NamedRange ss:Name=\"OrvexInputSeed\" ss:RefersTo=\"=Sheet1!R1C1\"/>\n"
    "  <NamedRange ss:Name=\"OrvexOutputTwice\" ss:RefersTo=\"=Sheet1!R1C2\"/></Names>\n"
    " <Worksheet ss:Name=\"Sheet1\"><Table><Row>\n"
    "  <Cell><Data ss:Type=\"Number\">1</Data></Cell>\n"
    "  <Cell ss:Formula=\"=RC[-1]*2\"><Data ss:Type=\"Number\">2</Data></Cell>\n"
    " </Row></Table></Worksheet>\n"
    "</Workbook>\n";

// Trivially destroyed: there for every destructor. Set before the child starts.
char directory[128];

std::string In(char const* name) {
    return std::string(directory) + "/" + name;
}

// What a client does at the end; false where something reads wrong.
bool DriveAsItEnds(Object const& app) {
    bool right = true;
    auto expect = [&](bool holds) { right = right && holds; };
    Object const books = app.Child("Workbooks");
    books.Call("Open", {In("marked.xml")});
    Object const book = books.Child("Item", {"marked.xml"});
    Object const sheet = book.Child("Worksheets").Child("Item", {"Sheet1"});
    auto cell = [&](char const* address) { return sheet.Child("Range", {address}); };
    // An existing cell and new ones: values, formulas, a defined name's use.
    cell("A1").Put("Value", 4);
    cell("C1").Put("Value", 6);
    cell("D1").Put("Formula", "=C1+Seed");
    cell("A5").Put("Value", "n");
    cell("A6").Put("Value", 1);
    cell("A7").Put("Value", 2);
    // Math, statistical, textdata, engineering, logical, information, financial, datetime,
    // lookup and database: 3 + 3 + 1 + 5 + 2020 + 6 + 1.
    cell("E1").Put("Formula", "=ROUND(AVERAGE(2,3),0)+LEN(DEC2BIN(5))+IF(ISBLANK(Z9),1,0)"
                              "+PMT(0,2,-10)+YEAR(DATE(2020,1,1))+INDEX(A1:C1,1,3)"
                              "+DSUM(A5:A7,\"n\",A5:A6)");
    expect(cell("E1").Get("Value").number() == 2039);
    expect(cell("B1").Get("Value").number() == 8 && cell("D1").Get("Value").number() == 10);
    // Styles of existing and new cells.
    cell("A1:C1").Put("NumberFormat", "0.00");
    cell("F1").Child("Font").Put("Bold", 1);
    cell("G1").Put("Style", book.Child("Styles").Get("Item", {"Heading"}));
    // Both exchange documents.
    cell("A3:B3").Put("XML", cell("A1:B1").Get("XML"));
    expect(cell("B3").Get("Value").number() == 8);
    book.Put("XML", "<?xml version=\"1.0\" ?><ENGINE Version=\"1.0\"><Inputs Count=\"1\">"
                    "<Input Name=\"Seed\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell>9</Cell>"
                    "</Input></Inputs><Outputs></Outputs></ENGINE>");
    expect(book.Get("OutputXML").text().find(">18<") != std::string::npos);
    book.Call("SaveAs", {In("late.xml")});
    // A binary workbook computes, takes a formula and saves; a new one too.
    books.Call("Open", {std::string(ORVEX_XLS_FIXTURE)});
    Object const binary = books.Child("Item", {"names.xls"});
    expect(binary.Child("Range", {"T!A1"}).Get("Value").number() == 30);
    binary.Child("Range", {"T!C1"}).Put("Formula", "=SUM(S!A1:A2)");
    expect(binary.Child("Range", {"T!C1"}).Get("Value").number() == 17);
    binary.Call("SaveAs", {In("binary.xml")});
    // A failure is reported as at any other time, with its error object.
    try {
        books.Call("Open", {In("missing.xml")});
        expect(false);
    } catch (Error const& e) {
        expect(!e.description.empty());
    }
    Object const added = books.Child("Add");
    added.Child("Range", {"Sheet1!B2"}).Put("Formula", "=LEN(\"four\")");
    expect(added.Child("Range", {"Sheet1!B2"}).Get("Value").number() == 4);
    return right;
}

struct EndsDriving {
    Object app;
    ~EndsDriving() {
        try {
            if (DriveAsItEnds(app)) return;
        } catch (Error const& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        std::_Exit(3);
    }
};

// Made when the program starts, before any object of the engine.
std::optional<EndsDriving> late_client;

// Where the client is kept: a global, a thread-local of the main thread or of another thread
// (made before the thread's objects of the automation layer, so gone after them).
enum class Kept { Global, MainThreadLocal, OtherThreadLocal };

// Starts the application, as a client does before it ends.
bool Start(EndsDriving& client) {
    client.app = CreateObject("OrvexSpreadSheet.Application");
    Object const book = client.app.Child("Workbooks").Child("Add");
    book.Child("Range", {"Sheet1!A1"}).Put("Formula", "=1+1");
    return book.Child("Range", {"Sheet1!A1"}).Get("Value").number() == 2;
}

[[noreturn]] void RunClient(Kept kept) {
    bool right = false;
    switch (kept) {
    case Kept::Global:
        late_client.emplace();
        right = Start(*late_client);
        break;
    case Kept::MainThreadLocal: {
        thread_local EndsDriving client;
        right = Start(client);
        break;
    }
    case Kept::OtherThreadLocal:
        std::thread([&] {
            thread_local EndsDriving client;
            right = Start(client);
        }).join();
        break;
    }
    std::exit(right ? 0 : 3); // the thread's objects, then those of static storage, go
}

class ClientAtExit : public ServerTest, public ::testing::WithParamInterface<Kept> {};

TEST_P(ClientAtExit, DrivesTheApplicationFromItsDestructor) {
    std::snprintf(directory, sizeof directory, "%s", directory_.c_str());
    std::ofstream(In("marked.xml")) << marked_book;
    std::fflush(nullptr);
    pid_t const child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) RunClient(GetParam());
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(In("late.xml"));
    std::string const written((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_NE(written.find(">2039<"), std::string::npos);
    EXPECT_NE(written.find(">18<"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Kept, ClientAtExit,
                         ::testing::Values(Kept::Global, Kept::MainThreadLocal,
                                           Kept::OtherThreadLocal));

} // namespace
} // namespace Orvex::Spreadsheet::COM::Client
