// The engine's own threads as an application sets them: with none, opening a long workbook,
// computing and saving it over a large file all run on the caller's thread, with the same
// results as with the default.
#include "spreadsheetml_head.hpp"

#include <orvex/interface/interface.hpp>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace Orvex::Spreadsheet;
namespace fs = std::filesystem;

namespace {

constexpr int rows = 30000;

// A workbook of several pieces for the reader: a number and a formula a row, and their sum.
void WriteBook(fs::path const& path) {
    std::ofstream out(path);
    out << orvex_testing::spreadsheetml_head << "<Worksheet ss:Name=\"S\"><Table>\n"
        << "<Row><Cell ss:Index=\"3\" ss:Formula=\"=SUM(C[-1])\"><Data ss:Type=\"Number\">0"
           "</Data></Cell></Row>\n";
    for (int r = 2; r <= rows; ++r)
        out << "<Row><Cell><Data ss:Type=\"Number\">" << r
            << "</Data></Cell><Cell ss:Formula=\"=RC[-1]*2+0.5\"><Data ss:Type=\"Number\">0"
               "</Data></Cell></Row>\n";
    out << "</Table></Worksheet></Workbook>\n";
}

std::string Contents(fs::path const& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

unsigned ThreadsOfProcess() {
    unsigned n = 0;
    for (auto const& entry : fs::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++n;
    }
    return n;
}

// In a child of its own, which starts with this thread alone: opens the book, computes it and
// saves it twice (the second save replaces a large file). Exit status: 0 when the sum is right
// and no thread was started, 1 when threads were started, 2 for a wrong sum or a failure.
int RunChild(unsigned threads, fs::path const& book, fs::path const& saved) {
    pid_t const child = ::fork();
    if (child == 0) {
        int status = 2;
        try {
            Interface::Application app(threads);
            app.Workbooks()->Open(book.string());
            Interface::Workbook& opened = *app.Workbooks()->Item(0);
            double expected = 0;
            for (int r = 2; r <= rows; ++r)
                expected += r * 2 + 0.5;
            Expression::auto_range const sum = opened.Worksheets()->Item(0)->Range("C1").Value();
            opened.SaveAs(saved.string());
            opened.SaveAs(saved.string());
            bool const right =
                Expression::xpr<Expression::number>(sum.get(0, 0)).c_double() == expected;
            status = !right ? 2 : ThreadsOfProcess() == 1 ? 0 : 1;
        } catch (...) {
        }
        std::_Exit(status);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ThreadSetting, NoneRunsEveryStepOnTheCallersThread) {
    fs::path const dir =
        fs::temp_directory_path() / ("orvex-thread-setting-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    WriteBook(dir / "book.xml");
    ASSERT_GT(fs::file_size(dir / "book.xml"), 1u << 20);
    EXPECT_EQ(RunChild(0, dir / "book.xml", dir / "none.xml"), 0);
    EXPECT_EQ(RunChild(Expression::default_engine_threads, dir / "book.xml", dir / "default.xml"),
              1)
        << "by default the engine starts threads of its own";
    EXPECT_EQ(Contents(dir / "none.xml"), Contents(dir / "default.xml"));
    fs::remove_all(dir);
}

} // namespace
