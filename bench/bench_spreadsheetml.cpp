// Open, compute and save of generated SpreadsheetML workbooks through the object model:
// time and peak heap per cell at 1,000, 10,000, 65,000 and 130,000 rows (two worksheets).
//
// The workbook is the one of generated_book.hpp: the second argument 1 opens with formulas
// (Open), 0 with the stored results (OpenForCachedResults). OpenComputeSaveBinary does the
// same with the workbook as a binary .xls that LibreOffice writes from it (its filled columns
// become shared formulas); without LibreOffice (soffice) those cases are skipped.
//
// The peak heap is counted through operator new (the engine's objects and pools, not the
// XML parser's own buffers) from the start of each iteration; each case runs in a process
// of its own, so no other case's pools count.
#include "generated_book.hpp"

#include <orvex/interface/interface.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#include <malloc.h>
#include <unistd.h>

using namespace Orvex::Spreadsheet;

// ---- heap accounting ------------------------------------------------------------------------

namespace {

std::atomic<std::size_t> heap_live{0};
std::atomic<std::size_t> heap_peak{0};

void* Counted(void* p) {
    if (!p) throw std::bad_alloc();
    std::size_t const now = heap_live += malloc_usable_size(p);
    std::size_t seen = heap_peak.load();
    while (now > seen && !heap_peak.compare_exchange_weak(seen, now)) {
    }
    return p;
}

void Release(void* p) noexcept {
    if (!p) return;
    heap_live -= malloc_usable_size(p);
    std::free(p);
}

// Over-aligned blocks count what was asked for: the allocator's slack in front of an
// aligned block is address space that nothing touches.
std::mutex aligned_lock;
std::map<void*, std::size_t>& AlignedSizes() {
    static auto* const sizes = new std::map<void*, std::size_t>;
    return *sizes;
}

void* Aligned(std::size_t n, std::align_val_t alignment) {
    std::size_t const a = static_cast<std::size_t>(alignment);
    std::size_t const size = (std::max<std::size_t>(n, 1) + a - 1) / a * a;
    void* const p = std::aligned_alloc(a, size);
    if (!p) throw std::bad_alloc();
    {
        std::lock_guard<std::mutex> hold(aligned_lock);
        AlignedSizes()[p] = size;
    }
    std::size_t const now = heap_live += size;
    std::size_t seen = heap_peak.load();
    while (now > seen && !heap_peak.compare_exchange_weak(seen, now)) {
    }
    return p;
}

void ReleaseAligned(void* p) noexcept {
    if (!p) return;
    {
        std::lock_guard<std::mutex> hold(aligned_lock);
        auto const it = AlignedSizes().find(p);
        if (it != AlignedSizes().end()) {
            heap_live -= it->second;
            AlignedSizes().erase(it);
        }
    }
    std::free(p);
}

} // namespace

void* operator new(std::size_t n) {
    return Counted(std::malloc(n ? n : 1));
}
void* operator new[](std::size_t n) {
    return Counted(std::malloc(n ? n : 1));
}
void* operator new(std::size_t n, std::nothrow_t const&) noexcept {
    try {
        return Counted(std::malloc(n ? n : 1));
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, std::nothrow_t const& t) noexcept {
    return operator new(n, t);
}
void* operator new(std::size_t n, std::align_val_t a) {
    return Aligned(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return Aligned(n, a);
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete(void* p, std::nothrow_t const&) noexcept {
    Release(p);
}
void operator delete[](void* p, std::nothrow_t const&) noexcept {
    Release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    ReleaseAligned(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    ReleaseAligned(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    ReleaseAligned(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    ReleaseAligned(p);
}

// ---- generated workbooks --------------------------------------------------------------------

namespace {

constexpr unsigned columns = bench_book::columns;

// A directory of the run's own, removed at exit.
struct ScratchDir {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("orvex-bench-" + std::to_string(::getpid()));
    ScratchDir() { std::filesystem::create_directories(path); }
    ~ScratchDir() { std::filesystem::remove_all(path); }
};

std::filesystem::path const& Scratch() {
    static ScratchDir const dir;
    return dir.path;
}

// Writes a workbook of that many rows; its path.
std::string Generate(unsigned rows) {
    std::string const path = (Scratch() / ("book" + std::to_string(rows) + ".xml")).string();
    std::ofstream out(path, std::ios::binary);
    bench_book::WriteBook(out, rows);
    if (!out.flush()) throw std::runtime_error("bench: cannot write " + path);
    return path;
}

std::string const& Workbook(unsigned rows) {
    static std::map<unsigned, std::string> made;
    auto found = made.find(rows);
    if (found == made.end()) found = made.emplace(rows, Generate(rows)).first;
    return found->second;
}

// The workbook of that many rows as LibreOffice writes it in the binary format; empty when
// LibreOffice is not there.
std::string BinaryWorkbook(unsigned rows) {
    static std::map<unsigned, std::string> made;
    if (auto const found = made.find(rows); found != made.end()) return found->second;
    std::string const xml = Workbook(rows);
    std::string const xls = xml.substr(0, xml.size() - 4) + ".xls";
    std::string const command = "soffice --headless -env:UserInstallation=file://" +
                                (Scratch() / "profile").string() +
                                " --convert-to 'xls:MS Excel 97' --outdir " + Scratch().string() +
                                " " + xml + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(xls)) return made[rows];
    return made[rows] = xls;
}

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void Run(benchmark::State& state, std::string const& path) {
    unsigned const rows = static_cast<unsigned>(state.range(0));
    std::string const saved = (Scratch() / "saved.xml").string();
    bool const formulas = state.range(1) != 0;
    double open = 0, compute = 0, save = 0;
    std::size_t peak = 0;
    for (auto _ : state) {
        std::size_t const start = heap_live.load();
        heap_peak = start;
        {
            Interface::Application app;
            auto t = std::chrono::steady_clock::now();
            if (formulas)
                app.Workbooks()->Open(path);
            else
                app.Workbooks()->OpenForCachedResults(path);
            open += Seconds(t);
            Interface::Workbook& book = *app.Workbooks()->Item(0);
            t = std::chrono::steady_clock::now();
            for (int i = 0; i < book.Worksheets()->Count(); ++i) {
                Expression::auto_range const values = book.Worksheets()->Item(i)->Cells().Value();
                benchmark::DoNotOptimize(values.size());
            }
            compute += Seconds(t);
            t = std::chrono::steady_clock::now();
            book.SaveAs(saved);
            save += Seconds(t);
        }
        peak = std::max(peak, heap_peak.load() - start);
    }
    double const cells = double(rows) * columns;
    double const runs = double(state.iterations());
    using C = benchmark::Counter;
    state.counters["cells"] = cells;
    state.counters["s/cell"] = C(cells, C::kIsIterationInvariantRate | C::kInvert);
    state.counters["open_ns/cell"] = open / runs / cells * 1e9;
    state.counters["compute_ns/cell"] = compute / runs / cells * 1e9;
    state.counters["save_ns/cell"] = save / runs / cells * 1e9;
    state.counters["peak_B/cell"] = double(peak) / cells;
    state.counters["file_B/cell"] = double(std::filesystem::file_size(path)) / cells;
}

void OpenComputeSave(benchmark::State& state) {
    Run(state, Workbook(static_cast<unsigned>(state.range(0))));
}

void OpenComputeSaveBinary(benchmark::State& state) {
    std::string const path = BinaryWorkbook(static_cast<unsigned>(state.range(0)));
    if (path.empty()) {
        state.SkipWithError("LibreOffice (soffice) is not installed");
        return;
    }
    Run(state, path);
}

BENCHMARK(OpenComputeSave)
    ->ArgNames({"rows", "formulas"})
    ->ArgsProduct({{1000, 10000, 65000, 130000}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

// The binary format has one worksheet of 65,536 rows at most.
BENCHMARK(OpenComputeSaveBinary)
    ->ArgNames({"rows", "formulas"})
    ->ArgsProduct({{1000, 10000, 65000}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

} // namespace
