// orvex-calc: opens a SpreadsheetML workbook, prints the computed values of ranges and
// saves the workbook when asked. Uses the object model only.
#include <orvex/interface/interface.hpp>

#include <cctype>
#include <cstddef>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Orvex::Spreadsheet;

namespace {

char const* const usage =
    "usage: orvex-calc [--cached] [--save OUT.xml] BOOK [RANGE...]\n"
    "  BOOK     a SpreadsheetML workbook (.xml)\n"
    "  RANGE    A1 text such as Sheet1!A1:D10 (without a sheet: the first worksheet) or a\n"
    "           defined name; without one, every sheet from A1 to its last used row and\n"
    "           column, each after a line \"# <sheet name>\"\n"
    "  --cached keep the results stored with formulas instead of computing them (defined\n"
    "           names are not read then)\n"
    "  --save   save the workbook to OUT.xml afterwards\n"
    "One line per row, cells separated by a tab; tabs and line breaks inside a value\n"
    "print as blanks. A failure prints \"orvex-calc: BOOK: <step>: <reason>\" on standard\n"
    "error and exits with status 1; wrong arguments exit with status 2.\n";

struct Options {
    bool cached = false;
    std::string save;
    std::string book;
    std::vector<std::string> ranges;
};

// False when the arguments do not fit the usage.
bool Parse(int argc, char** argv, Options& options) {
    bool positional = false;
    for (int i = 1; i < argc; ++i) {
        std::string const arg = argv[i];
        if (!positional && arg == "--cached") {
            options.cached = true;
        } else if (!positional && arg == "--save") {
            if (++i == argc) return false;
            options.save = argv[i];
        } else if (!positional && arg == "--") {
            positional = true;
        } else if (!positional && arg.size() > 1 && arg[0] == '-') {
            return false;
        } else if (options.book.empty()) {
            options.book = arg;
        } else {
            options.ranges.push_back(arg);
        }
    }
    return !options.book.empty();
}

// A value in the engine's text form, kept on its line.
std::string Text(Expression::expression const& e) {
    std::string text = dynamic_cast<Expression::value const&>(e).std_string();
    for (char& ch : text)
        if (ch == '\t' || ch == '\n' || ch == '\r') ch = ' ';
    return text;
}

void Print(Interface::Range const& range) {
    Expression::auto_range const values = range.Value();
    for (unsigned r = 0; r < values.height(); ++r) {
        std::string line;
        for (unsigned c = 0; c < values.width(); ++c)
            line += (c ? "\t" : "") + Text(values.get(c, r));
        std::cout << line << '\n';
    }
}

bool SameText(std::string const& a, std::string const& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// "Sheet!A1:B2" in its sheet, a defined name (in any case) where it stands for a range,
// and other A1 text in the first worksheet.
Interface::Range Resolve(Interface::Workbook& book, std::string const& address) {
    if (address.find('!') != std::string::npos) return book.Range(address);
    Interface::Names& names = *book.Names();
    for (int i = 0; i < names.Count(); ++i)
        if (SameText(names.Item(i)->name(), address)) return names.Item(i)->Range();
    return book.Worksheets()->Item(0)->Range(address);
}

// Runs one step; a failure leaves it with the step's name before the engine's own text.
template <class Step>
auto Do(std::string const& name, Step step) -> decltype(step()) {
    try {
        return step();
    } catch (std::exception const& e) {
        throw std::runtime_error(name + ": " + e.what());
    }
}

void Run(Options const& options) {
    Interface::Application app;
    // Standard output carries the values alone.
    app.SetDiagnostics(&std::cerr);
    Interface::Workbooks& books = *app.Workbooks();
    Interface::Workbook& book = *Do("open", [&] {
        if (options.cached)
            books.OpenForCachedResults(options.book);
        else
            books.Open(options.book);
        return books.Item(0);
    });
    if (options.ranges.empty()) {
        for (int i = 0; i < book.Worksheets()->Count(); ++i) {
            Interface::Worksheet& sheet = *book.Worksheets()->Item(i);
            Do("read " + sheet.Name(), [&] {
                std::cout << "# " << sheet.Name() << '\n';
                Print(sheet.Cells());
            });
        }
    }
    for (std::string const& address : options.ranges)
        Do("read " + address, [&] { Print(Resolve(book, address)); });
    std::cout.flush();
    if (!options.save.empty()) Do("save " + options.save, [&] { book.SaveAs(options.save); });
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << usage;
        return 0;
    }
    if (!Parse(argc, argv, options)) {
        std::cerr << usage;
        return 2;
    }
    try {
        Run(options);
        return 0;
    } catch (std::exception const& e) {
        std::cout.flush();
        std::cerr << "orvex-calc: " << options.book << ": " << e.what() << '\n';
        return 1;
    }
}
