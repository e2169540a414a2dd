// Long texts read by functions: the open and first read of a workbook of texts down column A,
// each row with =LEN(RC1), =SEARCH("Z",RC1), =RC1=R1C1 and =EXACT(RC1,R2C1) beside it
// (long_texts_book.hpp): 16 texts of 1,048,576 and of 2,097,152 characters, and 1,000 of
// 1,000. A function reads a cell's text where it lies, so the cost should follow the
// characters read, not the copies made of them.
//
// Reports the time of the open and of the first read of the formulas' values per text
// character, and the peak memory per text character: the process's peak resident set less
// what it held before the first run.
#include "long_texts_book.hpp"
#include "open_and_read.hpp"

#include <benchmark/benchmark.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace {

std::string Generate(unsigned count, std::size_t length) {
    std::string const path = (bench_process::Scratch() / "texts.xml").string();
    std::ofstream out(path, std::ios::binary);
    bench_texts::WriteBook(out, count, length);
    if (!out.flush()) throw std::runtime_error("bench: cannot write " + path);
    return path;
}

// Arguments: the number of texts and their length.
void OpenCompute(benchmark::State& state) {
    unsigned const count = static_cast<unsigned>(state.range(0));
    std::size_t const length = static_cast<std::size_t>(state.range(1));
    bench_process::OpenAndRead(state, Generate(count, length), double(count) * double(length),
                               "char", "S!B1:E" + std::to_string(count));
}

BENCHMARK(OpenCompute)
    ->ArgNames({"texts", "length"})
    ->Args({16, 1048576})
    ->Args({16, 2097152})
    ->Args({1000, 1000})
    ->Unit(benchmark::kMillisecond);

} // namespace
