// orvex-calc: opens a SpreadsheetML workbook, prints the computed values of ranges and
// saves the workbook when asked. Uses the object model only.
#include <orvex/interface/interface.hpp>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

using namespace Orvex::Spreadsheet;

namespace {

char const* const usage =
    "usage: orvex-calc [--cached] [--save OUT.xml] BOOK [RANGE...]\n"
    "  BOOK     a SpreadsheetML workbook (.xml)\n"
    "  RANGE    A1 text such as Sheet1!A1:D10; without one, every sheet from A1 to its\n"
    "           last used row and column, each after a line \"# <sheet name>\"\n"
    "  --cached keep the results stored with formulas instead of computing them\n"
    "  --save   save the workbook to OUT.xml afterwards\n"
    "One line per row, cells separated by a tab; tabs and line breaks inside a value\n"
    "print as blanks.\n";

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

int Run(Options const& options) {
    Interface::Application app;
    // Standard output carries the values alone.
    app.SetDiagnostics(&std::cerr);
    Interface::Workbooks& books = *app.Workbooks();
    if (options.cached)
        books.OpenForCachedResults(options.book);
    else
        books.Open(options.book);
    Interface::Workbook& book = *books.Item(0);
    if (options.ranges.empty()) {
        for (int i = 0; i < book.Worksheets()->Count(); ++i) {
            Interface::Worksheet& sheet = *book.Worksheets()->Item(i);
            std::cout << "# " << sheet.Name() << '\n';
            Print(sheet.Cells());
        }
    }
    for (std::string const& address : options.ranges)
        Print(book.Range(address));
    std::cout.flush();
    if (!options.save.empty()) book.SaveAs(options.save);
    return 0;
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
        return 1;
    }
    try {
        return Run(options);
    } catch (std::exception const& e) {
        std::cout.flush();
        std::cerr << e.what() << '\n';
        return 1;
    }
}
