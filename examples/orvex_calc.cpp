// orvex-calc: opens a SpreadsheetML workbook, prints the computed values of ranges and
// saves the workbook when asked. Uses the object model, and reads cells' number formats
// from the style records (without changing them).
#include <orvex/expression/values.hpp>
#include <orvex/format/converters.hpp>
#include <orvex/format/style.hpp>
#include <orvex/interface/interface.hpp>
#include <orvex/kernel/cell.hpp>
#include <orvex/kernel/worksheet.hpp>

#include <cctype>
#include <cstddef>
#include <cstdio>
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
    "print as blanks. A number in a cell whose number format shows a date or a time\n"
    "prints in ISO 8601 (2024-03-15 09:30:00, 2024-03-15, 09:30:00); other numbers print\n"
    "as they are. A failure prints \"orvex-calc: BOOK: <step>: <reason>\" on standard\n"
    "error and exits with status 1; wrong arguments exit with status 2.\n";

struct Options {
    std::string wrong; // what did not fit the usage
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
            if (++i == argc) {
                options.wrong = "--save needs a file name";
                return false;
            }
            options.save = argv[i];
        } else if (!positional && arg == "--") {
            positional = true;
        } else if (!positional && arg.size() > 1 && arg[0] == '-') {
            options.wrong = "unknown option " + arg;
            return false;
        } else if (options.book.empty()) {
            options.book = arg;
        } else {
            options.ranges.push_back(arg);
        }
    }
    if (options.book.empty()) options.wrong = "no workbook given";
    return !options.book.empty();
}

// What a number format shows of a date-time: its date, its time of day, or both. Quoted
// text, escaped and filler characters, and bracketed parts other than elapsed time do not
// count; "m" alone is a month or a minute, a date-time either way.
struct Shows {
    bool date = false;
    bool time = false;
};

Shows DateTimeParts(std::string const& format) {
    Shows shows;
    bool month_or_minute = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        char const ch = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
        if (ch == '"') {
            i = format.find('"', i + 1);
            if (i == std::string::npos) break;
        } else if (ch == '\\' || ch == '_' || ch == '*') {
            ++i;
        } else if (ch == '[') {
            std::size_t const end = format.find(']', i);
            if (end == std::string::npos) break;
            char const inner = static_cast<char>(
                std::tolower(static_cast<unsigned char>(i + 1 < end ? format[i + 1] : ' ')));
            if (inner == 'h' || inner == 'm' || inner == 's') shows.time = true;
            i = end;
        } else if (ch == 'y' || ch == 'd') {
            shows.date = true;
        } else if (ch == 'h' || ch == 's') {
            shows.time = true;
        } else if (ch == 'm') {
            month_or_minute = true;
        } else if (ch == 'a' &&
                   (format.compare(i, 5, "AM/PM") == 0 || format.compare(i, 5, "am/pm") == 0)) {
            shows.time = true;
            i += 4;
        }
    }
    if (month_or_minute && !shows.time) shows.date = true;
    return shows;
}

// The number as the date-time the format shows, in ISO 8601; empty where the format shows
// none or the number is no date-time of the 1900 date system.
std::string AsDateTime(double serial, std::string const& format) {
    Shows const shows = DateTimeParts(format);
    if (!shows.date && !shows.time) return "";
    try {
        Expression::datetime const when(serial);
        std::string text = shows.date ? when.std_string() : "";
        if (shows.time) {
            auto const seconds = static_cast<int>(when.boost_ptime().time_of_day().total_seconds());
            char clock[40];
            std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                          seconds % 60);
            text += (text.empty() ? "" : " ") + std::string(clock);
        }
        return text;
    } catch (std::exception const&) {
        return "";
    }
}

// A value in the engine's text form, kept on its line.
std::string Text(Expression::expression const& e) {
    std::string text = dynamic_cast<Expression::value const&>(e).std_string();
    for (char& ch : text)
        if (ch == '\t' || ch == '\n' || ch == '\r') ch = ' ';
    return text;
}

// The number format a cell shows with: its own style's, else its named style's, else
// "General". Reading it changes nothing in the workbook.
std::string NumberFormatOf(Kernel::Worksheet& sheet, unsigned column, unsigned row) {
    Format::Styles const& styles = sheet.GetWorkbook().GetStyles();
    Kernel::Cell* const cell = sheet.FindCell(column, row);
    Format::Style const* style = nullptr;
    if (cell) {
        style = styles.Find(cell->GetStyleID());
        if (!style && styles.Contains(cell->GetStyleName(true)))
            style = &styles.Item(cell->GetStyleName(true));
    }
    if (!style) return "General";
    return Interface::TranslateNumberFormat(style->GetNumberFormat().Format().second);
}

void Print(Interface::Range const& range) {
    Expression::auto_range const values = range.Value();
    Kernel::Worksheet& sheet = range.Worksheet()->GetKernel();
    auto const column = static_cast<unsigned>(range.Column());
    auto const row = static_cast<unsigned>(range.Row());
    for (unsigned r = 0; r < values.height(); ++r) {
        std::string line;
        for (unsigned c = 0; c < values.width(); ++c) {
            Expression::expression const& value = values.get(c, r);
            std::string text;
            if (auto const* n = dynamic_cast<Expression::number const*>(&value))
                text = AsDateTime(n->c_double(), NumberFormatOf(sheet, column + c, row + r));
            line += (c ? "\t" : "") + (text.empty() ? Text(value) : text);
        }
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
        std::cerr << "orvex-calc: " << options.wrong << '\n' << usage;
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
