// Helpers of the SpreadsheetML tests: fixture files, reading workbooks from a path or from
// memory, and values shown as "Type:text".
#pragma once

#include "spreadsheetml_head.hpp"

#include <orvex/interface/interface.hpp>
#include <orvex/kernel/workbook.hpp>
#include <orvex/loader/workbook_loader.hpp>
#include <orvex/spreadsheetml/spreadsheetml_reader.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace xml_test {

using namespace Orvex::Spreadsheet;

inline std::string FixturePath(std::string const& name) {
    return ORVEX_SPREADSHEETML_FIXTURES "/" + name;
}

inline std::string ReadFile(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An empty directory of its own for one test, removed afterwards.
struct ScratchDir {
    std::filesystem::path path;
    explicit ScratchDir(std::string const& name)
        : path(std::filesystem::temp_directory_path() /
               ("orvex-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchDir() { std::filesystem::remove_all(path); }
    std::string operator/(std::string const& file) const { return (path / file).string(); }
    long Files() const {
        return std::distance(std::filesystem::directory_iterator(path),
                             std::filesystem::directory_iterator());
    }
};

// A document of the SpreadsheetML namespaces around the given elements.
inline std::string Document(std::string const& body) {
    return "<?xml version=\"1.0\"?>\n<Workbook " +
           std::string(orvex_testing::spreadsheetml_namespaces) +
           " xmlns:x=\"urn:schemas-microsoft-com:office:excel\">" + body + "</Workbook>";
}

inline void ReadText(Kernel::Workbook& book, std::string const& text, bool formulas = false) {
    Import::WorkbookLoader loader(book, formulas);
    XMLReader::SpreadsheetMLReader("").ReadText(text, loader);
}

inline void ReadPath(Kernel::Workbook& book, std::string const& path, bool formulas = false) {
    Import::WorkbookLoader loader(book, formulas);
    XMLReader::SpreadsheetMLReader(path).Read(loader);
}

// "Number:1.5", "String:abc", "Blank:" for a cell that is not there.
inline std::string Shown(Kernel::Worksheet& sheet, unsigned column, unsigned row) {
    Kernel::Cell* const cell = sheet.FindCell(column, row);
    if (!cell) return "Blank:";
    auto const& v = dynamic_cast<Expression::value const&>(cell->get_value());
    return v.type() + ":" + v.std_string();
}

// The value at an A1 address of the workbook, as "Type:text".
inline std::string Shown(Interface::Workbook& book, std::string const& address) {
    Expression::auto_range const values = book.Range(address).Value();
    auto const& v = dynamic_cast<Expression::value const&>(values.get(0, 0));
    return v.type() + ":" + v.std_string();
}

// The names of a document's NamedRange elements, in their order.
inline std::vector<std::string> NamedRanges(std::string const& text) {
    std::string const start = "<NamedRange ss:Name=\"";
    std::vector<std::string> names;
    for (std::size_t at = text.find(start); at != std::string::npos;
         at = text.find(start, at + 1)) {
        std::size_t const first = at + start.size();
        names.push_back(text.substr(first, text.find('"', first) - first));
    }
    return names;
}

// The text of the exception that f throws, or "no exception".
template <class F>
std::string Failure(F f) {
    try {
        f();
    } catch (std::exception const& e) {
        return e.what();
    }
    return "no exception";
}

} // namespace xml_test
