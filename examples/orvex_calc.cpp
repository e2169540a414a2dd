// orvex-calc: opens a SpreadsheetML workbook, prints the computed values of ranges and
// saves the workbook when asked. Uses the object model, and reads cells' number formats
// from the style records (without changing them).
#include <orvex/conventions/number_format.hpp>
#include <orvex/expression/values.hpp>
#include <orvex/format/style.hpp>
#include <orvex/interface/converters.hpp>
#include <orvex/interface/interface.hpp>
#include <orvex/kernel/cell.hpp>
#include <orvex/kernel/workbook.hpp>
#include <orvex/kernel/worksheet.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

using namespace Orvex::Spreadsheet;

namespace {

char const* const usage =
    "usage: orvex-calc [--cached] [--save OUT.xml] BOOK [RANGE...]\n"
    "  BOOK     a workbook: SpreadsheetML 2003 (.xml) or binary Excel 97-2003 (.xls), known\n"
    "           by its content\n"
    "  RANGE    A1 text such as Sheet1!A1:D10 (without a sheet: the first worksheet) or a\n"
    "           defined name; without one, every sheet from A1 to its last used row and\n"
    "           column, each after a line \"# <sheet name>\"\n"
    "  --cached keep the results stored with formulas instead of computing them (defined\n"
    "           names are not read then)\n"
    "  --save   save the workbook to OUT.xml afterwards; onto /dev/stdout (or /dev/fd/N) it\n"
    "           follows the printed values in the file, pipe or terminal as it stands\n"
    "One line per row, cells separated by a tab; tabs and line breaks inside a value\n"
    "print as blanks. A number in a cell whose number format shows a date or a time\n"
    "prints in ISO 8601 (2024-03-15 09:30:00, 2024-03-15, 09:30:00), elapsed time in\n"
    "hours past a day ([h]:mm: 42:00:00); other numbers print as they are. A failure\n"
    "prints \"orvex-calc: BOOK: <step>: <reason>\" on standard error and exits with\n"
    "status 1; wrong arguments exit with status 2.\n";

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
            if (++i == argc || !*argv[i]) {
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

// What a number format shows of a date-time, as the engine's format reader sees it.
using Shows = Expression::date_time_parts;

// Days as elapsed hours, minutes and seconds (1.75 is 42:00:00); empty past what a count of
// seconds holds.
std::string AsElapsed(double days) {
    double const seconds = std::round(std::fabs(days) * 86400);
    if (!(seconds < 1e15)) return "";
    auto const all = static_cast<long long>(seconds);
    char clock[48];
    std::snprintf(clock, sizeof clock, "%s%02lld:%02lld:%02lld", days < 0 && all ? "-" : "",
                  all / 3600, all / 60 % 60, all % 60);
    return clock;
}

// The number as the date-time the format shows, in ISO 8601; empty where the format shows
// none or the number is no date-time of the 1900 date system. Elapsed time without a date
// counts past a day.
std::string AsDateTime(double serial, Shows const& shows) {
    if (!shows.date && !shows.time) return "";
    if (shows.elapsed && !shows.date) return AsElapsed(serial);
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

// A text on its line: tabs and line breaks as blanks.
void AppendText(std::string& line, std::string const& text) {
    std::size_t const from = line.size();
    line += text;
    for (std::size_t i = from; i < line.size(); ++i)
        if (line[i] == '\t' || line[i] == '\n' || line[i] == '\r') line[i] = ' ';
}

// What the number format a cell shows with tells of date-times: its own style's, else its
// named style's, else "General"'s. Reading it changes nothing in the workbook. A sheet mostly
// uses few styles: the answers for the last few pairs of style ID and name are kept.
class DateTimeFormats {
public:
    explicit DateTimeFormats(Kernel::Worksheet& sheet) : sheet_(sheet) {}

    // cell: null for none.
    Shows const& Of(Kernel::Cell const* cell) {
        std::string const* const id = cell ? cell->StyleID() : nullptr;
        std::string const* const name = cell ? &cell->StyleName() : nullptr;
        for (std::size_t i = 0; i < kept_; ++i)
            if (known_[i].id == id && known_[i].name == name) return known_[i].shows;
        Known& k = known_[next_];
        next_ = (next_ + 1) % known_.size();
        kept_ = std::max(kept_, next_ == 0 ? known_.size() : next_);
        k = {id, name, Expression::date_time_parts_of(NumberFormatOf(cell))};
        return k.shows;
    }

private:
    std::string NumberFormatOf(Kernel::Cell const* cell) const {
        Format::Styles const& styles = sheet_.GetWorkbook().GetStyles();
        Format::Style const* style = nullptr;
        if (cell) {
            style = styles.Find(cell->GetStyleID());
            if (!style && styles.Contains(cell->GetStyleName(true)))
                style = &styles.Item(cell->GetStyleName(true));
        }
        if (!style) return "General";
        return Interface::TranslateNumberFormat(style->GetNumberFormat().Format().second);
    }

    // The ID and the name live as long as the workbook.
    struct Known {
        std::string const* id;
        std::string const* name;
        Shows shows;
    };
    Kernel::Worksheet& sheet_;
    std::array<Known, 8> known_{};
    std::size_t kept_ = 0, next_ = 0;
};

// The values one line a row, gathered in one buffer that goes out in large pieces. They are
// read a band of rows at a time: the values at hand stay few.
void Print(Interface::Range const& range) {
    constexpr int band = 4096;
    Kernel::Worksheet& sheet = range.Worksheet()->GetKernel();
    DateTimeFormats formats(sheet);
    auto const column = static_cast<unsigned>(range.Column());
    std::string out;
    for (int first = 0; first < range.Height(); first += band) {
        Interface::Range const rows(range.Application(), range.Worksheet(), range.Column(),
                                    range.Row() + first, range.Width(),
                                    std::min(band, range.Height() - first));
        Interface::RangeValues const values = rows.Values();
        auto const row = static_cast<unsigned>(rows.Row());
        // The band's cells in row order, walked beside the values: a number finds its cell
        // (for its format) without a lookup.
        boost::carray<Expression::address2*> const cells = sheet.get_cells(
            column, row, column + values.Width() - 1, row + values.Height() - 1, true);
        std::size_t next = 0;
        auto const cell_at = [&](unsigned c, unsigned r) -> Kernel::Cell const* {
            auto const key = [](unsigned cc, unsigned rr) { return std::pair(rr, cc); };
            while (next < cells.size() &&
                   key(cells[next]->get_column_index(), cells[next]->get_row_index()) < key(c, r))
                ++next;
            if (next < cells.size() && cells[next]->get_column_index() == c &&
                cells[next]->get_row_index() == r)
                return static_cast<Kernel::Cell const*>(cells[next]);
            return nullptr;
        };
        for (unsigned r = 0; r < values.Height(); ++r) {
            for (unsigned c = 0; c < values.Width(); ++c) {
                if (c) out += '\t';
                Expression::expression const& value = values.Get(c, r);
                if (Expression::is<Expression::number>(value)) {
                    double const x = Expression::as<Expression::number>(value).c_double();
                    std::string const when =
                        AsDateTime(x, formats.Of(cell_at(column + c, row + r)));
                    if (!when.empty()) {
                        out += when;
                    } else {
                        char text[Expression::number_text_size];
                        out.append(text, Expression::number_text(text, x));
                    }
                } else if (Expression::is<Expression::string>(value)) {
                    AppendText(out, static_cast<Expression::string const&>(value).text());
                } else {
                    AppendText(out, dynamic_cast<Expression::value const&>(value).std_string());
                }
            }
            out += '\n';
            if (out.size() >= (1u << 16)) {
                std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
                out.clear();
            }
        }
    }
    std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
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
    try {
        return book.Worksheets()->Item(0)->Range(address);
    } catch (std::runtime_error const&) {
        throw std::runtime_error("no defined name or address is called " + address);
    }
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

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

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
    {
        // The sheets and ranges printed are one read, however many parts it takes.
        Kernel::Workbook::SingleRead const read(book.GetKernel());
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
    }
    Do("write", [] {
        std::cout.flush();
        if (!std::cout) throw std::system_error(errno ? errno : EIO, std::generic_category());
    });
    if (!options.save.empty()) Do("save " + options.save, [&] { book.SaveAs(options.save); });
    // The work is done: the process ends here, and the system takes the workbook's memory
    // back at once, where freeing it object by object takes a while. Under a sanitizer
    // the workbook goes as usual, so that what it held is checked.
    if (!sanitized) std::_Exit(0);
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
