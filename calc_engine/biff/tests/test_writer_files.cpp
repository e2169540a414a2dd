// Workbooks that LibreOffice and Gnumeric wrote (make_writer_corpus.py): each opens, without a
// word, with every cell as the writer itself reads its file. The writers print a value as
// text: a number as a decimal (LibreOffice to 15 digits, Gnumeric to 17 or more), a date as
// MM/DD/YYYY (LibreOffice), a boolean as TRUE/FALSE or 1/0, an error by its name, one that
// LibreOffice has no name for as Err:<its number>.
#include <orvex/expression/values.hpp>
#include <orvex/interface/interface.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

using namespace Orvex::Spreadsheet;

namespace {

std::string Fixture(std::string const& name) {
    return std::string(ORVEX_BIFF_FIXTURES) + "/writers/" + name;
}

// A backslash pairs with the character after it: t, n and r give tab, line feed and carriage
// return, and any other character stands for itself, so two backslashes give one. A lone backslash
// at the very end is kept.
std::string Unescaped(std::string const& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char const c = text[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

// Takes a zero-based column. There is no zero digit, so one is taken off before each division: 27
// becomes 28, which gives B and leaves 1, which gives A, hence "AB".
std::string ColumnName(unsigned column) {
    std::string out;
    for (++column; column; column = (column - 1) / 26)
        out.insert(out.begin(), char('A' + (column - 1) % 26));
    return out;
}

// The writer's reading: "Sheet!A1" to the value as it printed it.
std::map<std::string, std::string> WritersReading(std::string const& file) {
    std::ifstream in(Fixture(file + ".cells"), std::ios::binary);
    EXPECT_TRUE(in) << file;
    std::map<std::string, std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        // A line is sheet, tab, cell, tab, value. Only the value is unescaped, and when a place is
        // listed twice the last line wins.
        std::size_t const tab1 = line.find('\t');
        std::size_t const tab2 = line.find('\t', tab1 + 1);
        out[line.substr(0, tab1) + "!" + line.substr(tab1 + 1, tab2 - tab1 - 1)] =
            Unescaped(line.substr(tab2 + 1));
    }
    return out;
}

bool ReadNumber(std::string const& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // The whole text must be consumed, so "01/02/2020" is refused here and can go on to ReadDate.
    return !text.empty() && end == text.c_str() + text.size();
}

// The 1900-system serial of MM/DD/YYYY.
bool ReadDate(std::string const& text, double& out) {
    int month = 0, day = 0, year = 0;
    char tail = 0;
    // The trailing %c catches leftovers: a fifth year digit or a time after the date makes the
    // count 4, and the text is refused.
    if (std::sscanf(text.c_str(), "%2d/%2d/%4d%c", &month, &day, &year, &tail) != 3) return false;
    // Days from 1899-12-30 (civil-from-days arithmetic).
    int const y = year - (month <= 2);
    int const era = y / 400;
    int const yoe = y - era * 400;
    // The year is counted from March, which puts the leap day last and lets one formula serve
    // every month: 1 January gives 306.
    int const doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int const doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 moves the count to 1970-01-01, and 25569 is that day's serial. For 01/01/1970, era 4
    // gives 584388 and doe is 135080, so the result is 25569.
    out = era * 146097 + doe - 719468 + 25569;
    return true;
}

bool Near(double a, double b) {
    // The tolerance is relative, to allow for the digits lost in printing. Equality is tested
    // first so that two equal infinities match; a zero matches nothing but zero.
    return a == b || std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
}

// Whether the engine's value is what the writer printed.
bool Agrees(Expression::expression const& v, std::string const& printed) {
    double expected = 0;
    // Numbers and datetimes take either printed form, since both compare as serials.
    if (auto const* n = dynamic_cast<Expression::number const*>(&v))
        return (ReadNumber(printed, expected) || ReadDate(printed, expected)) &&
               Near(n->c_double(), expected);
    if (auto const* d = dynamic_cast<Expression::datetime const*>(&v))
        return (ReadNumber(printed, expected) || ReadDate(printed, expected)) &&
               Near(d->c_double(), expected);
    if (auto const* b = dynamic_cast<Expression::booleanx const*>(&v))
        return printed == (b->c_bool() ? "TRUE" : "FALSE") || printed == (b->c_bool() ? "1" : "0");
    // Whatever is left must match as exact text. The cast to a reference throws if the expression
    // is no value.
    std::string const text = dynamic_cast<Expression::value const&>(v).std_string();
    // LibreOffice's invalid argument, which it writes as #VALUE!.
    if (dynamic_cast<Expression::error const*>(&v) && printed == "Err:502")
        return text == "#VALUE!";
    return text == printed;
}

std::string Describe(Expression::expression const& v) {
    std::string const text = dynamic_cast<Expression::value const&>(v).std_string();
    return v.type() + " " + (text.size() > 80 ? text.substr(0, 80) + "..." : text);
}

class WriterFiles : public ::testing::TestWithParam<char const*> {};

// Matched places are struck off the writer's reading as the sheets are walked, so both extra and
// missing cells show up.
TEST_P(WriterFiles, OpenWithEveryCellAsTheWriterReadsIt) {
    std::string const file = GetParam();
    std::map<std::string, std::string> expected = WritersReading(file);
    // With an empty reading, a workbook that opened blank would pass.
    ASSERT_FALSE(expected.empty());
    // Declared before app, so it outlives the application that holds its address.
    std::ostringstream diagnostics;
    Interface::Application app;
    // Set before opening, so that what the reader reports ends up in the stream checked at the
    // end.
    app.SetDiagnostics(&diagnostics);
    app.Workbooks()->OpenForCachedResults(Fixture(file));
    Interface::Workbook& book = *app.Workbooks()->Item(0);
    for (int i = 0; i < book.Worksheets()->Count(); ++i) {
        Interface::Worksheet& sheet = *book.Worksheets()->Item(i);
        Expression::auto_range const values = sheet.Cells().Value();
        for (unsigned r = 0; r < values.height(); ++r)
            for (unsigned c = 0; c < values.width(); ++c) {
                Expression::expression const& v = values.get(c, r);
                std::string const place =
                    sheet.Name() + "!" + ColumnName(c) + std::to_string(r + 1);
                auto const found = expected.find(place);
                // An empty string counts as blank, but this matters only where the writer lists
                // nothing.
                bool const blank = v.type() == "Blank" ||
                                   (v.type() == "String" &&
                                    dynamic_cast<Expression::value const&>(v).std_string().empty());
                if (found == expected.end()) {
                    EXPECT_TRUE(blank) << file << " " << place << ": " << Describe(v)
                                       << ", which the writer does not read";
                    continue;
                }
                EXPECT_TRUE(Agrees(v, found->second))
                    << file << " " << place << ": " << Describe(v) << ", the writer reads "
                    << (found->second.size() > 80 ? found->second.substr(0, 80) + "..."
                                                  : found->second);
                // Erased even after a mismatch, so a wrong cell is not reported again as missing.
                // The message above has to read found first.
                expected.erase(found);
            }
    }
    // What remains lies on a sheet or in a cell that the walk never reached.
    for (auto const& [place, value] : expected)
        ADD_FAILURE() << file << " " << place << " is missing; the writer reads "
                      << value.substr(0, 80);
    EXPECT_EQ(diagnostics.str(), "") << file;
}

INSTANTIATE_TEST_SUITE_P(Workbooks, WriterFiles,
                         ::testing::Values("libreoffice_texts.xls", "gnumeric_texts.xls",
                                           "libreoffice_emoji.xls", "libreoffice_sheets48.xls",
                                           "gnumeric_sheets48.xls", "libreoffice_formulas.xls",
                                           "gnumeric_formulas.xls", "libreoffice_objects.xls",
                                           "gnumeric_objects.xls", "libreoffice_pair.xls",
                                           "gnumeric_pair.xls", "libreoffice_labels.xls",
                                           "gnumeric_labels.xls"),
                         [](::testing::TestParamInfo<char const*> const& info) {
                             std::string name = info.param;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the extension goes. The stems must stay distinct.
                             return name.substr(0, name.find('.'));
                         });

} // namespace
