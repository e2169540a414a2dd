// The generated workbook of generated_book.hpp as a file in the run's scratch directory, and
// as LibreOffice writes it in the binary format.
#pragma once

#include "generated_book.hpp"
#include "process.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace bench_book {

// Writes a workbook of that many rows; its path.
inline std::string WriteFile(unsigned rows) {
    std::string const path =
        (bench_process::Scratch() / ("book" + std::to_string(rows) + ".xml")).string();
    std::ofstream out(path, std::ios::binary);
    WriteBook(out, rows);
    if (!out.flush()) throw std::runtime_error("bench: cannot write " + path);
    return path;
}

// The SpreadsheetML file as LibreOffice writes it in the binary format, beside it; empty
// when LibreOffice (soffice) is not there.
inline std::string BinaryOf(std::string const& xml) {
    std::filesystem::path const& scratch = bench_process::Scratch();
    std::string const xls = xml.substr(0, xml.size() - 4) + ".xls";
    std::string const command = "soffice --headless -env:UserInstallation=file://" +
                                (scratch / "profile").string() +
                                " --convert-to 'xls:MS Excel 97' --outdir " + scratch.string() +
                                " " + xml + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(xls)) return {};
    return xls;
}

} // namespace bench_book
