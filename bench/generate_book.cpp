// Writes the generated workbook of the open, compute and save benchmark, for programs
// to compare against: orvex_generate_book ROWS OUT.xml (past 65,000 rows the rows go on
// in further worksheets).
#include "generated_book.hpp"

#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: orvex_generate_book ROWS OUT.xml\n";
        return 2;
    }
    unsigned long rows = 0;
    try {
        rows = std::stoul(argv[1]);
    } catch (...) {
        rows = 0;
    }
    if (rows == 0 || rows > 10000000) {
        std::cerr << "orvex_generate_book: ROWS must be 1 to 10000000\n";
        return 2;
    }
    std::ofstream out(argv[2], std::ios::binary);
    bench_book::WriteBook(out, static_cast<unsigned>(rows));
    if (!out.flush()) {
        std::cerr << "orvex_generate_book: cannot write " << argv[2] << '\n';
        return 1;
    }
    return 0;
}
