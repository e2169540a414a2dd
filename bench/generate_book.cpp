// Writes the generated workbooks of the benchmarks, for programs to compare against:
// orvex_generate_book ROWS OUT.xml, the open, compute and save benchmark's (past 65,000
// rows the rows go on in further worksheets), and orvex_generate_book --texts COUNT LENGTH
// OUT.xml, the long texts' (long_texts_book.hpp).
#include "generated_book.hpp"
#include "long_texts_book.hpp"

#include <fstream>
#include <iostream>
#include <string>

namespace {

char const usage[] = "usage: orvex_generate_book ROWS OUT.xml\n"
                     "       orvex_generate_book --texts COUNT LENGTH OUT.xml\n";

// The argument as a number from 1 to `most`, else 0.
unsigned long Count(char const* text, unsigned long most) {
    try {
        unsigned long const n = std::stoul(text);
        return n <= most ? n : 0;
    } catch (...) {
        return 0;
    }
}

} // namespace

int main(int argc, char** argv) {
    bool const texts = argc > 1 && std::string(argv[1]) == "--texts";
    if (argc != (texts ? 5 : 3)) {
        std::cerr << usage;
        return 2;
    }
    unsigned long const rows = Count(argv[texts ? 2 : 1], texts ? 65536 : 10000000);
    unsigned long const length = texts ? Count(argv[3], 1ul << 26) : 0;
    if (rows == 0 || (texts && length < 2)) {
        std::cerr << (texts
                          ? "orvex_generate_book: COUNT must be 1 to 65536, LENGTH 2 to 67108864\n"
                          : "orvex_generate_book: ROWS must be 1 to 10000000\n");
        return 2;
    }
    char const* const path = argv[argc - 1];
    std::ofstream out(path, std::ios::binary);
    if (texts)
        bench_texts::WriteBook(out, static_cast<unsigned>(rows), length);
    else
        bench_book::WriteBook(out, static_cast<unsigned>(rows));
    if (!out.flush()) {
        std::cerr << "orvex_generate_book: cannot write " << path << '\n';
        return 1;
    }
    return 0;
}
