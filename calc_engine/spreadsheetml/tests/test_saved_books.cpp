// The repository's own workbooks saved and opened again: every value stays, and the R1C1 text
// of the save quotes a sheet's name only where a bare one would not read back, as the files
// of established programs do (LibreOffice computes a difference of two references on quoted
// sheets as an error).
#include "xml_fixture.hpp"

#include <orvex/interface/interface.hpp>
#include <orvex/kernel/workbook.hpp>

#include <boost/regex.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <tuple>

using namespace xml_test;

namespace {

namespace fs = std::filesystem;

// The folders holding the repository's SpreadsheetML workbooks; files named hostile_* or
// not_* are made to fail and are left out.
std::vector<fs::path> RepositoryWorkbooks() {
    fs::path const root = ORVEX_REPOSITORY;
    std::vector<fs::path> books;
    for (char const* folder :
         {"examples", "examples/tests", "calc_engine/spreadsheetml/tests/files",
          "calc_engine/formula/tests/files", "com_server/tests/files"})
        for (auto const& entry : fs::directory_iterator(root / folder)) {
            std::string const name = entry.path().filename().string();
            if (entry.path().extension() == ".xml" && name.rfind("hostile_", 0) != 0 &&
                name.rfind("not_", 0) != 0)
                books.push_back(entry.path());
        }
    std::sort(books.begin(), books.end());
    return books;
}

// Every cell's value but the volatile cells', by sheet, column and row: "Type:text".
using Values = std::map<std::tuple<std::string, unsigned, unsigned>, std::string>;

Values ValuesOf(Interface::Workbook& book) {
    Values values;
    Kernel::Workbook& kernel = book.GetKernel();
    for (auto const& sheet : kernel.GetWorksheets())
        for (Kernel::Cell const* cell : sheet->GetUsedCells()) {
            auto* const c = const_cast<Kernel::Cell*>(cell);
            if (kernel.IsVolatile(c)) continue;
            Expression::expression const& v = c->get_value();
            auto const* const plain = dynamic_cast<Expression::value const*>(&v);
            values[{sheet->GetName(), cell->get_column_index(), cell->get_row_index()}] =
                v.type() + ":" + (plain ? plain->std_string() : std::string());
        }
    return values;
}

// Whether a name reads back bare in formula text: a letter or "_" first, then letters,
// digits, "_" and "."; no cell in A1 (one to three letters and digits) or R1C1 ("R", "C",
// "R2C3"), and neither TRUE nor FALSE.
bool Bare(std::string const& name) {
    static boost::regex const word("[A-Za-z_][A-Za-z0-9_.]*");
    static boost::regex const a1("[A-Za-z]{1,3}[0-9]+");
    static boost::regex const r1c1("(R[0-9]*)?(C[0-9]*)?", boost::regex::icase);
    static boost::regex const truth("TRUE|FALSE", boost::regex::icase);
    return boost::regex_match(name, word) && !boost::regex_match(name, a1) &&
           !boost::regex_match(name, r1c1) && !boost::regex_match(name, truth);
}

TEST(SavedBooks, ReopenWithTheirValuesAndQuoteOnlyWhatNeedsIt) {
    std::vector<fs::path> const books = RepositoryWorkbooks();
    ASSERT_GE(books.size(), 12u);
    ScratchDir const dir("saved-books");
    // A formula's or a name's text, and the sheet names quoted in it or bare before "!".
    boost::regex const formula("ss:(?:Formula|RefersTo)=\"([^\"]*)\"");
    boost::regex const quoted("'((?:[^']|'')*)'!");
    boost::regex const bare("([A-Za-z_][A-Za-z0-9_.]*)!");
    int bareSeen = 0;
    for (fs::path const& path : books) {
        SCOPED_TRACE(path.string());
        Interface::Application app;
        std::ostringstream said;
        app.SetDiagnostics(&said);
        app.Workbooks()->Open(path.string());
        Interface::Workbook& book = *app.Workbooks()->Item(0);
        Values const before = ValuesOf(book);
        std::string const saved = dir / ("saved_" + path.filename().string());
        book.SaveAs(saved);
        Interface::Application other;
        other.SetDiagnostics(&said);
        other.Workbooks()->Open(saved);
        EXPECT_EQ(ValuesOf(*other.Workbooks()->Item(0)), before);
        std::string const text = ReadFile(saved);
        for (boost::sregex_iterator f(text.begin(), text.end(), formula), end; f != end; ++f) {
            std::string const written = (*f)[1];
            for (boost::sregex_iterator q(written.begin(), written.end(), quoted); q != end; ++q)
                EXPECT_FALSE(Bare((*q)[1])) << "quoted without need: " << written;
            for (boost::sregex_iterator b(written.begin(), written.end(), bare); b != end; ++b)
                bareSeen += Bare((*b)[1]);
        }
    }
    EXPECT_GT(bareSeen, 0) << "no save names a sheet bare";
}

} // namespace
