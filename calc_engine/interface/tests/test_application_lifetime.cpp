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

// A host that works as it ends: its destructor writes a value, reads what the formulas compute
// from it and saves the workbook, after the objects of its thread may be gone.
// Trivially destroyed: there for every destructor. Set before the child starts.
char late_saved[96];

struct EndsWorking {
    Interface::Application app;
    ~EndsWorking() {
        Interface::Workbook& book = *app.Workbooks()->Item(0);
        book.Range("Sheet1!A1").Formula("100");
        auto const sum = book.Range("Sheet1!D1").Value();
        auto const* n = dynamic_cast<Expression::number const*>(&sum.get(0, 0));
        bool const right =
            n && n->c_double() == 697 &&
            static_cast<Expression::value const&>(book.Range("Sheet1!C1").Value().get(0, 0))
                    .std_string() == "200high";
        book.SaveAs(late_saved);
        if (!right) std::_Exit(3);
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
    std::remove(late_saved);
}

INSTANTIATE_TEST_SUITE_P(Hosts, ApplicationWorksAsItEnds,
                         ::testing::Values(Host::Global, Host::FunctionStatic,
                                           Host::MainThreadLocal, Host::OtherThreadLocal));

} // namespace
