// A host that forks while another of its threads computes: the child finds every lock of the
// engine free and builds and computes a workbook of its own. AddressSanitizer's allocator
// (of g++ 12) holds none of its own locks across fork: its quarantine, which takes one on
// many frees, is turned off for this test, the global one and each thread's
// (ASAN_OPTIONS=quarantine_size_mb=0:thread_local_quarantine_size_kb=0, as ctest runs it).
// A thread's own quarantine, left on, fills batches from the allocator's regions under
// their locks: a child forked while the other thread filled one waited for ever.
#include <orvex/interface/interface.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace Orvex::Spreadsheet;

namespace {

double Number(Interface::Range const& range) {
    return Expression::xpr<Expression::number>(range.Value().get(0, 0)).c_double();
}

// A1:A{rows} hold 1..rows, B each A doubled, C1 their sum.
double Build(Interface::Application& app, int rows) {
    Interface::Workbook& book = *app.Workbooks()->Add();
    Interface::Worksheet& sheet = *book.Worksheets()->Item(0);
    for (int r = 1; r <= rows; ++r) {
        std::string const row = std::to_string(r);
        sheet.Range("A" + row).Formula(row);
        sheet.Range("B" + row).Formula("=A" + row + "*2");
    }
    sheet.Range("C1").Formula("=SUM(B1:B" + std::to_string(rows) + ")");
    double const sum = Number(sheet.Range("C1"));
    book.Close();
    return sum;
}

TEST(Fork, ChildrenComputeWhileAnotherThreadDoes) {
    // The engine's objects made once per process (its tables, its pools) come first, as a
    // host that forks makes them: a fork while another thread is making one leaves the
    // child waiting for it.
    {
        Interface::Application app;
        ASSERT_EQ(Build(app, 20), 20.0 * 21);
    }
    std::atomic<bool> stop{false};
    // The parent's other thread computes a little and makes and frees many values: most of
    // its time goes through the pools' locks, little through the sanitizer's allocator.
    std::thread busy([&] {
        Interface::Application app;
        std::vector<Expression::number*> values(4096);
        while (!stop.load()) {
            for (int round = 0; round < 16; ++round) {
                for (std::size_t i = 0; i < values.size(); ++i)
                    values[i] = new Expression::number(double(i));
                for (Expression::number* v : values)
                    delete v;
            }
            if (Build(app, 20) != 20.0 * 21) ADD_FAILURE() << "wrong sum in the parent";
        }
    });
    constexpr int forks = 200, rows = 600;
    int failed = 0, hung = 0;
    for (int i = 0; i < forks; ++i) {
        pid_t const child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(10); // a lock held for ever ends the child
            Interface::Application app;
            std::_Exit(Build(app, rows) == double(rows) * (rows + 1) ? 0 : 1);
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
            ++hung;
        else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++failed;
    }
    stop = true;
    busy.join();
    EXPECT_EQ(failed, 0) << "of " << forks << " children";
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer's allocator guards none of its own locks across fork: on a loaded
    // machine a child seldom waits for ever inside it. Engine locks left held made about
    // 27 of 200 children wait.
    EXPECT_LE(hung, 2) << "of " << forks << " children";
#else
    EXPECT_EQ(hung, 0) << "of " << forks << " children";
#endif
}

} // namespace
