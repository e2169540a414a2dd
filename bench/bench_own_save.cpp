// Opening and computing a workbook and the engine's own save of it, each in a process of its
// own (peak_MiB): the workbook of generated_book.hpp at 15,000, 30,000 and 60,000 rows as
// written (source 0) and as the engine saves it (1); the same through a binary .xls that
// LibreOffice writes from it (2) and the engine's save of that (3), skipped without
// LibreOffice (soffice). The save is made by a child process, so the case's peak is its
// open and computation alone; a save whose values differ from its source's fails the case.
#include "book_files.hpp"
#include "open_and_read.hpp"

#include <orvex/interface/interface.hpp>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

using namespace Orvex::Spreadsheet;

namespace {

using bench_process::Scratch;

// Every value of every worksheet as one text, opened and computed.
std::string Values(Interface::Application& app) {
    Interface::Workbook& book = *app.Workbooks()->Item(0);
    std::string out;
    for (int i = 0; i < book.Worksheets()->Count(); ++i) {
        Expression::auto_range const values = book.Worksheets()->Item(i)->Cells().Value();
        for (unsigned j = 0; j < values.size(); ++j) {
            auto const* shown = dynamic_cast<Expression::value const*>(&values.get(j));
            out += shown ? shown->std_string() : std::string("?");
            out += '\n';
        }
    }
    return out;
}

// In a child process: opens the source, computes it, saves it as `saved` and writes a digest
// of its values to `digest`.
void SaveInChild(std::string const& source, std::string const& saved, std::string const& digest) {
    pid_t const child = ::fork();
    if (child < 0) throw std::runtime_error("bench: cannot fork");
    if (child == 0) {
        int status = 1;
        try {
            Interface::Application app;
            app.Workbooks()->Open(source);
            std::ofstream(digest) << std::hash<std::string>{}(Values(app));
            app.Workbooks()->Item(0)->SaveAs(saved);
            status = 0;
        } catch (...) {
        }
        ::_exit(status);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("bench: the save of " + source + " failed");
}

void OpenCompute(benchmark::State& state) {
    unsigned const rows = static_cast<unsigned>(state.range(0));
    int const source = static_cast<int>(state.range(1));
    std::string path = bench_book::WriteFile(rows);
    if (source >= 2 && (path = bench_book::BinaryOf(path)).empty()) {
        state.SkipWithError("LibreOffice (soffice) is not installed");
        return;
    }
    std::string expected;
    if (source == 1 || source == 3) {
        std::string const saved = (Scratch() / "saved.xml").string();
        std::string const digest = (Scratch() / "digest").string();
        SaveInChild(path, saved, digest);
        std::ifstream(digest) >> expected;
        path = saved;
    }
    double open = 0, compute = 0;
    for (auto _ : state) {
        Interface::Application app;
        auto t = std::chrono::steady_clock::now();
        app.Workbooks()->Open(path);
        open += bench_process::Seconds(t);
        t = std::chrono::steady_clock::now();
        std::string const values = Values(app);
        compute += bench_process::Seconds(t);
        if (!expected.empty() && std::to_string(std::hash<std::string>{}(values)) != expected) {
            state.SkipWithError("the save's values differ from its source's");
            return;
        }
    }
    double const runs = double(state.iterations());
    state.counters["open_s"] = open / runs;
    state.counters["compute_s"] = compute / runs;
}

BENCHMARK(OpenCompute)
    ->ArgNames({"rows", "source"})
    ->ArgsProduct({{15000, 30000, 60000}, {0, 1, 2, 3}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
