// Hosts keep their application wherever they keep objects: a local, a global, a function's
// static, a singleton, a thread-local of the main thread or of another thread. Each kind runs
// in a child process that opens, computes and saves a workbook and then ends the way such a
// host ends, its application going last or among the thread's own objects.
#include <orvex/interface/interface.hpp>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

using namespace Orvex::Spreadsheet;

namespace {

std::string const saved = "/tmp/orvex_application_lifetime_" + std::to_string(::getpid()) + ".xml";

// Numbers, texts and formulas, computed, saved and read back from the file: the values shared
// as they are read, the tables they are found in, and a workbook left open.
bool Use(Interface::Application& app) {
    Interface::Workbook& book = *app.Workbooks()->Add();
    Interface::Worksheet& sheet = *book.Worksheets()->Item(0);
    for (int r = 1; r <= 200; ++r) {
        std::string const row = std::to_string(r);
        sheet.Range("A" + row).Formula(std::to_string(r % 7));
        sheet.Range("B" + row).Formula(r % 2 ? "high" : "low");
        sheet.Range("C" + row).Formula("=A" + row + "*2&B" + row);
    }
    sheet.Range("D1").Formula("=SUM(A1:A200)");
    book.Range("Sheet1!A1:D200").Value();
    book.SaveAs(saved);
    book.Close();
    app.Workbooks()->Open(saved);
    Interface::Workbook& again = *app.Workbooks()->Item(0);
    auto const sum = again.Range("Sheet1!D1").Value();
    auto const* n = dynamic_cast<Expression::number const*>(&sum.get(0, 0));
    return n && n->c_double() == 598;
}

std::optional<Interface::Application> global;

Interface::Application& Singleton() {
    static Interface::Application instance;
    return instance;
}

enum class Host { Local, Global, FunctionStatic, Singleton, MainThreadLocal, OtherThreadLocal };

// The child's exit code: 0 when the host computed and ended cleanly, 3 when it computed wrong;
// a crash at exit ends it by a signal.
[[noreturn]] void RunHost(Host host) {
    bool right = false;
    switch (host) {
    case Host::Local: {
        Interface::Application app;
        right = Use(app);
        break;
    }
    case Host::Global:
        global.emplace();
        right = Use(*global);
        break;
    case Host::FunctionStatic: {
        static Interface::Application app;
        right = Use(app);
        break;
    }
    case Host::Singleton:
        right = Use(Singleton());
        break;
    case Host::MainThreadLocal: {
        thread_local Interface::Application app;
        right = Use(app);
        break;
    }
    case Host::OtherThreadLocal:
        std::thread([&] {
            thread_local Interface::Application app;
            right = Use(app);
        }).join();
        break;
    }
    std::remove(saved.c_str());
    std::exit(right ? 0 : 3); // the objects of the thread, then those of static storage, go
}

// Runs the host in a child process, which must end by exiting with 0.
void ExpectCleanEnd(void (*run)(Host), Host host) {
    std::fflush(nullptr);
    pid_t const child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) run(host);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

class ApplicationLifetime : public ::testing::TestWithParam<Host> {};

TEST_P(ApplicationLifetime, HostEndsCleanly) {
    ExpectCleanEnd(RunHost, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Hosts, ApplicationLifetime,
                         ::testing::Values(Host::Local, Host::Global, Host::FunctionStatic,
                                           Host::Singleton, Host::MainThreadLocal,
                                           Host::OtherThreadLocal));

// A host that works as it ends: its destructor does what a host does (opens both formats,
// writes values, formulas, names and styles into new and existing cells, computes a function
// of every library, reads, exchanges both documents, saves), after the objects of its thread
// and of static storage made after it may be gone.
// Trivially destroyed: there for every destructor. Set before the child starts.
char late_saved[96];

std::string Shown(Interface::Range const& range) {
    return static_cast<Expression::value const&>(range.Value().get(0, 0)).std_string();
}

// A formula of each function library, and what it shows.
struct LibraryCase {
    char const* formula;
    char const* shown;
};
LibraryCase const library_cases[] = {
    {"=ROUND(2.567,1)", "2.6"},                            // math
    {"=DEC2BIN(5)", "101"},                                // engineering
    {"=AVERAGE(F11:F12)", "1.5"},                          // statistical
    {"=IF(AND(TRUE,NOT(FALSE)),\"y\",\"n\")", "y"},        // logical
    {"=ISBLANK(Z99)", "TRUE"},                             // information
    {"=DSUM(F10:F12,\"k\",G10:G11)", "2"},                 // database
    {"=INDEX(F11:F12,2)+VLOOKUP(1,F11:F12,1,FALSE)", "3"}, // lookup
    {"=CONCATENATE(\"a\",LEN(\"abc\"))", "a3"},            // textdata
    {"=PMT(0,2,-10)", "5"},                                // financial
    {"=YEAR(DATE(2020,1,1))", "2020"},                     // datetime
};

// What the workbook Use left open, and the two files, worked on at the end; false where
// something reads wrong.
bool WorkAsItEnds(Interface::Application& app) {
    Interface::Workbook& book = *app.Workbooks()->Item(0);
    Interface::Worksheet& sheet = *book.Worksheets()->Item(0);
    bool right = true;
    auto expect = [&](bool holds) { right = right && holds; };
    // Existing cells: a value, a formula; new ones: values, formulas, a name.
    book.Range("Sheet1!A1").Formula("100");
    sheet.Range("C2").Formula("=A2*3");
    sheet.Range("F1").Formula("5");
    sheet.Range("F10").Formula("k");
    sheet.Range("F11").Formula("1");
    sheet.Range("F12").Formula("2");
    sheet.Range("G10").Formula("k");
    sheet.Range("G11").Formula(">1");
    book.Names()->Add("Seed", "=Sheet1!$F$1");
    sheet.Range("F2").Formula("=Seed*2");
    for (std::size_t i = 0; i < std::size(library_cases); ++i) {
        Interface::Range const cell = sheet.Range("H" + std::to_string(i + 1));
        cell.Formula(library_cases[i].formula);
        expect(Shown(cell) == library_cases[i].shown);
    }
    expect(Shown(sheet.Range("D1")) == "697" && Shown(sheet.Range("C1")) == "200high");
    expect(Shown(sheet.Range("C2")) == "6" && Shown(sheet.Range("F2")) == "10");
    // Styles of existing and new cells, a named style among them.
    sheet.Range("A1:A3").NumberFormat("0.00");
    sheet.Range("K1").Font()->Bold(true);
    sheet.Range("K2").Style(book.Styles()->Add("Late", "Normal"));
    // Both exchange documents.
    sheet.Range("J1:J3").XML(sheet.Range("H1:H3").XML());
    expect(Shown(sheet.Range("J2")) == "101");
    book.Names()->Add("OrvexInputSeed", "=Sheet1!$F$1");
    book.Names()->Add("OrvexOutputTwice", "=Sheet1!$F$2");
    book.XML("<?xml version=\"1.0\" ?><ENGINE Version=\"1.0\"><Inputs Count=\"1\">"
             "<Input Name=\"Seed\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell>9</Cell>"
             "</Input></Inputs><Outputs></Outputs></ENGINE>");
    expect(book.OutputXML().find(">18<") != std::string::npos);
    book.SaveAs(late_saved);
    book.Close();
    // Both formats opened: the file just saved reads as it was shown, and a binary workbook
    // computes, takes a formula and saves.
    app.Workbooks()->Open(late_saved);
    Interface::Workbook& again = *app.Workbooks()->Item(app.Workbooks()->Count() - 1);
    expect(Shown(again.Range("Sheet1!H7")) == "3" && Shown(again.Range("Sheet1!F2")) == "18");
    app.Workbooks()->Open(ORVEX_XLS_FIXTURE);
    Interface::Workbook& binary = *app.Workbooks()->Item(app.Workbooks()->Count() - 1);
    expect(Shown(binary.Range("T!A1")) == "30");
    binary.Range("T!C1").Formula("=SUM(S!A1:A2)");
    expect(Shown(binary.Range("T!C1")) == "17");
    binary.SaveAs(std::string(late_saved) + ".binary.xml");
    std::remove((std::string(late_saved) + ".binary.xml").c_str());
    return right;
}

struct EndsWorking {
    Interface::Application app;
    ~EndsWorking() {
        if (!WorkAsItEnds(app)) std::_Exit(3);
    }
};

std::optional<EndsWorking> late_global;

[[noreturn]] void RunLateHost(Host host) {
    bool right = false;
    switch (host) {
    case Host::Global:
        late_global.emplace();
        right = Use(late_global->app);
        break;
    case Host::FunctionStatic: {
        static EndsWorking host;
        right = Use(host.app);
        break;
    }
    case Host::MainThreadLocal: {
        thread_local EndsWorking host;
        right = Use(host.app);
        break;
    }
    default: // another thread's own
        std::thread([&] {
            thread_local EndsWorking host;
            right = Use(host.app);
        }).join();
        break;
    }
    std::remove(saved.c_str());
    std::exit(right ? 0 : 3);
}

class ApplicationWorksAsItEnds : public ::testing::TestWithParam<Host> {};

TEST_P(ApplicationWorksAsItEnds, ComputesAndSavesCleanly) {
    std::snprintf(late_saved, sizeof late_saved, "/tmp/orvex_application_late_%d.xml",
                  static_cast<int>(::getpid()));
    std::remove(late_saved);
    ExpectCleanEnd(RunLateHost, GetParam());
    // What it saved holds what it computed.
    std::ifstream in(late_saved);
    std::string const written((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_NE(written.find(">697<"), std::string::npos);
    EXPECT_NE(written.find(">200high<"), std::string::npos);
    EXPECT_NE(written.find(">2020<"), std::string::npos);
    EXPECT_NE(written.find("ss:Name=\"Seed\""), std::string::npos);
    EXPECT_NE(written.find("ss:Name=\"Late\""), std::string::npos);
    std::remove(late_saved);
}

INSTANTIATE_TEST_SUITE_P(Hosts, ApplicationWorksAsItEnds,
                         ::testing::Values(Host::Global, Host::FunctionStatic,
                                           Host::MainThreadLocal, Host::OtherThreadLocal));

} // namespace
