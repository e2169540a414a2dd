// Formulas as users write them: calls without their arguments, names in any letter case,
// and functions, sheets and names the workbook does not have. Each keeps its text, shows
// its value in every read and save, and comes back unchanged from a file.
#include "book_on_disk.hpp"
#include "spreadsheetml_head.hpp"

#include <orvex/language/function_table.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

using namespace parser_tests;
using Interface::Application;

namespace {

class Kept : public BookOnDisk {
protected:
    Kept() : BookOnDisk("orvex-kept-") {}
    void Define(std::string const& name, std::string const& sheet, unsigned column, unsigned row) {
        Kernel::Workbook& kernel = book_->GetKernel();
        kernel.AddDefinedName(name, kernel.reg(Sheet(sheet)->GetKernel(), column, row));
    }
};

// Every function of the table called with no arguments: reading the cells, one by one
// and as one range, printing and saving work, and the workbook comes back the same.
TEST_F(Kept, EveryFunctionWithoutArgumentsReadsAndSaves) {
    std::vector<std::string> names;
    for (Expression::function_entry const& e : FormulaParser::ArityTable::Get().Entries())
        if (std::isalpha(static_cast<unsigned char>(e.name[0]))) names.push_back(e.name);
    ASSERT_GT(names.size(), 250u);
    Interface::Worksheet* const ws = book_->Worksheets()->Item(0);
    for (std::size_t i = 0; i < names.size(); ++i)
        Range(&app_, ws, 0, static_cast<int>(i)).Formula("=" + names[i] + "()");
    int const rows = static_cast<int>(names.size());
    auto snapshot = [&] {
        std::vector<std::string> out;
        Interface::Worksheet* const sheet = book_->Worksheets()->Item(0);
        EXPECT_NO_THROW(Range(&app_, sheet, 0, 0, 1, rows).Value());
        for (int i = 0; i < rows; ++i) {
            Range const r(&app_, sheet, 0, i);
            std::string line;
            EXPECT_NO_THROW(line = names[static_cast<std::size_t>(i)] + ": " + r.Formula() + " | " +
                                   R1C1(r))
                << names[static_cast<std::size_t>(i)];
            // Volatile functions compute anew at each read.
            if (line.rfind("RAND", 0) != 0 && line.rfind("NOW", 0) != 0 &&
                line.rfind("TODAY", 0) != 0) {
                EXPECT_NO_THROW(line += " = " + Shown(r)) << names[static_cast<std::size_t>(i)];
            }
            out.push_back(line);
        }
        return out;
    };
    std::vector<std::string> const before = snapshot();
    for (char const* f : {"CHOOSE", "INDEX", "VLOOKUP", "SUMIF", "MID"}) {
        std::size_t const i =
            static_cast<std::size_t>(std::find(names.begin(), names.end(), f) - names.begin());
        ASSERT_LT(i, names.size()) << f;
        EXPECT_EQ(Shown(Range(&app_, ws, 0, static_cast<int>(i))).rfind("Error #", 0), 0u)
            << before[i];
    }
    ASSERT_NO_THROW(SaveAndReopen());
    EXPECT_EQ(snapshot(), before);
}

// A call with fewer arguments than its function takes shows the same error in a cell and
// inside another formula.
TEST_F(Kept, ChooseWithoutChoicesIsAnErrorEverywhere) {
    Enter({{"Sheet1!A1", "=CHOOSE()"},
           {"Sheet1!A2", "=ISERROR(CHOOSE())"},
           {"Sheet1!A3", "=ISERROR(A1)"}});
    EXPECT_EQ(All("Sheet1!A1"), "Error #VALUE! | =CHOOSE() | =CHOOSE()");
    ExpectValues({{"Sheet1!A2", "Boolean TRUE"}, {"Sheet1!A3", "Boolean TRUE"}});
}

// Defined names are found whatever their letter case; the text keeps the case it was
// written in.
TEST_F(Kept, NamesIgnoreLetterCase) {
    At("Sheet1!A1").Formula("4");
    Define("Rate", "Sheet1", 0, 0);
    Enter({{"Sheet1!B1", "=rate*2"}, {"Sheet1!B2", "=RATE+Rate"}});
    EXPECT_EQ(All("Sheet1!B1"), "Number 8 | =rate*2 | =rate*2");
    EXPECT_EQ(Value("Sheet1!B2"), "Number 8");
    // Defined again in another case, the name keeps what it stands for.
    Define("RATE", "Sheet1", 0, 1);
    EXPECT_EQ(book_->GetKernel().GetDefinedNames().size(), 1u);
    EXPECT_EQ(Value("Sheet1!B1"), "Number 8");
    SaveAndReopen();
    EXPECT_EQ(All("Sheet1!B1"), "Number 8 | =rate*2 | =rate*2");
    EXPECT_EQ(book_->Names()->Item("RATE")->Range().Row(), 0);
}

// Letters past ASCII too: Größe and GRÖßE are one name.
TEST_F(Kept, NamesIgnoreTheCaseOfLettersOfEveryScript) {
    At("Sheet1!A1").Formula("4");
    Define("Größe", "Sheet1", 0, 0);
    Enter({{"Sheet1!B1", "=GRÖßE*2"}});
    EXPECT_EQ(Value("Sheet1!B1"), "Number 8");
    Define("GRÖßE", "Sheet1", 0, 1);
    EXPECT_EQ(book_->GetKernel().GetDefinedNames().size(), 1u);
    EXPECT_EQ(Value("Sheet1!B1"), "Number 8");
    SaveAndReopen();
    EXPECT_EQ(book_->Names()->Item("größe")->Range().Row(), 0);
}

// A file that defines one name twice in different letter cases: the later definition wins.
TEST_F(Kept, LaterDefinitionOfANameInAnotherCaseWins) {
    Open(Write("twice.xml", std::string(orvex_testing::spreadsheetml_head) + R"xml(<Names>
 <NamedRange ss:Name="Rate" ss:RefersTo="=S!R1C1"/>
 <NamedRange ss:Name="RATE" ss:RefersTo="=S!R2C1"/>
</Names>
<Worksheet ss:Name="S"><Table>
<Row><Cell><Data ss:Type="Number">1</Data></Cell><Cell ss:Formula="=rate*10"><Data ss:Type="Number">0</Data></Cell></Row>
<Row><Cell><Data ss:Type="Number">2</Data></Cell></Row>
</Table></Worksheet>
</Workbook>
)xml"));
    EXPECT_EQ(All("S!B1"), "Number 20 | =rate*10 | =rate*10");
    ASSERT_EQ(book_->GetKernel().GetDefinedNames().size(), 1u);
    EXPECT_EQ(book_->GetKernel().GetDefinedNames().begin()->first, "RATE");
}

struct Missing {
    char const* a1;
    char const* value;
    char const* r1c1;
};

// Functions, sheets and names that the workbook does not have: the formula keeps its text,
// computes with their errors, and saves and reopens unchanged.
TEST_F(Kept, UnknownFunctionsSheetsAndNamesKeepTheirText) {
    Missing const cases[] = {
        {"=IFERROR(A1,0)", "Error #NAME?", "=IFERROR(R1C1,0)"},
        {"=NOSUCH(A1:B2,\"x\")*2", "Error #NAME?", "=NOSUCH(R1C1:R2C2,\"x\")*2"},
        {"=Summary!A1", "Error #REF!", "=Summary!R1C1"},
        {"=SUM('Last Year'!B2:C3)+1", "Error #REF!", "=SUM('Last Year'!R2C2:R3C3)+1"},
        {"=Taxrate*2", "Error #NAME?", "=Taxrate*2"},
        {"=ISERROR(Taxrate)", "Boolean TRUE", "=ISERROR(Taxrate)"},
        {"=IF(ISREF(Summary!A1),1,2)", "Number 2", "=IF(ISREF(Summary!R1C1),1,2)"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        Range(&app_, Sheet("Sheet1"), 2, static_cast<int>(i)).Formula(cases[i].a1);
    auto check = [&](char const* when) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            Range const r(&app_, book_->Worksheets()->Item(0), 2, static_cast<int>(i));
            EXPECT_EQ(Shown(r) + " | " + r.Formula() + " | " + R1C1(r),
                      std::string(cases[i].value) + " | " + cases[i].a1 + " | " + cases[i].r1c1)
                << when;
        }
    };
    check("written");
    SaveAndReopen();
    check("reopened");
}

// A formula naming a sheet that is not there computes once a sheet takes that name, added
// or renamed; one naming an unknown name once the name is defined. What reads it follows.
TEST_F(Kept, MissingSheetsAndNamesComputeOnceTheyCome) {
    Enter({{"Sheet1!A1", "=Summary!A1*2"},
           {"Sheet1!A2", "=A1+1"},
           {"Sheet1!B1", "=SUM(Inputs!A1:A2)"},
           {"Sheet1!C1", "=Taxrate*3"},
           {"Sheet1!C2", "=C1+1"}});
    ExpectValues({{"Sheet1!A2", "Error #REF!"}, {"Sheet1!C2", "Error #NAME?"}});
    Sheet("Sheet3")->Name("summary");
    At("summary!A1").Formula("5");
    EXPECT_EQ(All("Sheet1!A1"), "Number 10 | =summary!A1*2 | =summary!R1C1*2");
    EXPECT_EQ(Value("Sheet1!A2"), "Number 11");
    book_->Worksheets()->Add(0, -1, 1); // before the first
    Interface::Worksheet* const added = book_->Worksheets()->Item(0);
    added->Name("Inputs");
    Range(&app_, added, 0, 1).Formula("7");
    EXPECT_EQ(All("Sheet1!B1"), "Number 7 | =SUM(Inputs!A1:A2) | =SUM(Inputs!R1C1:R2C1)");
    Define("TAXRATE", "Sheet1", 0, 0);
    EXPECT_EQ(All("Sheet1!C1"), "Number 30 | =Taxrate*3 | =Taxrate*3");
    EXPECT_EQ(Value("Sheet1!C2"), "Number 31");
    At("summary!A1").Formula("6");
    EXPECT_EQ(Value("Sheet1!C2"), "Number 37");
    EXPECT_EQ(book_->GetKernel().WaitingCount(), 0u);
}

// The same for array formulas, over one cell and over a rectangle: they keep their text and
// show #REF! or #NAME? in every cell until the sheet or name comes, then compute, and save
// and reopen unchanged.
TEST_F(Kept, ArrayFormulasWithMissingSheetsAndNamesComputeOnceTheyCome) {
    Enter({{"Sheet1!A1:A2", "{=Summary!A1:A2*10}"},
           {"Sheet1!B1", "{=SUM(Summary!A1:A2*Taxrate)}"},
           {"Sheet1!C1:C2", "{=Taxrate*ROW()}"},
           {"Sheet1!D1", "=SUM(A1:A2)+SUM(C1:C2)"}});
    EXPECT_EQ(All("Sheet1!A2"), "Error #REF! | {=Summary!A1:A2*10} | =Summary!R1C1:R2C1*10");
    EXPECT_EQ(Value("Sheet1!B1"), "Error #REF!");
    EXPECT_EQ(All("Sheet1!C2"), "Error #NAME? | {=Taxrate*ROW()} | =Taxrate*ROW()");
    SaveAndReopen();
    EXPECT_EQ(All("Sheet1!A2"), "Error #REF! | {=Summary!A1:A2*10} | =Summary!R1C1:R2C1*10");
    EXPECT_EQ(Value("Sheet1!C1"), "Error #NAME?");
    Sheet("Sheet3")->Name("Summary");
    Enter({{"Summary!A1", "1"}, {"Summary!A2", "2"}});
    EXPECT_EQ(Value("Sheet1!A1"), "Number 10");
    EXPECT_EQ(All("Sheet1!A2"), "Number 20 | {=Summary!A1:A2*10} | =Summary!R1C1:R2C1*10");
    EXPECT_EQ(Value("Sheet1!B1"), "Error #NAME?");
    Define("TaxRate", "Summary", 0, 1);
    ExpectValues({{"Sheet1!B1", "Number 6"},
                  {"Sheet1!C1", "Number 2"},
                  {"Sheet1!C2", "Number 4"},
                  {"Sheet1!D1", "Number 36"}});
    At("Summary!A2").Formula("3");
    ExpectValues({{"Sheet1!B1", "Number 12"}, {"Sheet1!D1", "Number 49"}});
    EXPECT_EQ(book_->GetKernel().WaitingCount(), 0u);
    SaveAndReopen();
    EXPECT_EQ(All("Sheet1!C2"), "Number 6 | {=Taxrate*ROW()} | =Taxrate*ROW()");
    EXPECT_EQ(Value("Sheet1!D1"), "Number 49");
}

// Names over a sheet that is not there, and names over those: each stands for #REF! until a
// sheet takes that name, then computes from it at once, as a cell formula over that sheet
// does and as the workbook saved and opened again does; it follows the sheet renamed, and
// once the sheet goes, #REF! again.
TEST_F(Kept, NamesOverMissingSheetsComputeOnceTheSheetComes) {
    struct {
        char const* how;
        std::function<void(Interface::Workbook&)> comes;
    } const ways[] = {
        {"renamed", [](Interface::Workbook& b) { b.Worksheets()->Item("Sheet3")->Name("other"); }},
        {"added",
         [](Interface::Workbook& b) {
             b.Worksheets()->Add(0, -1, 1);
             b.Worksheets()->Item(0)->Name("Other");
         }},
        {"added and saved",
         [](Interface::Workbook& b) {
             b.Worksheets()->Add(-1, 2, 1);
             b.Worksheets()->Item(3)->Name("OTHER");
         }},
    };
    for (auto const& way : ways) {
        SCOPED_TRACE(way.how);
        book_->Close();
        book_ = app_.Workbooks()->Add();
        Interface::Names& names = *book_->Names();
        names.Add("Uses", "=SUM(Data)+Corner"); // before the names it uses
        names.Add("Data", "=Other!$A$1:$B$3");
        names.Add("Corner", "=Other!A1");
        names.Add("Twice", "=SUM(Other!A1:B3)*2");
        Enter({{"Sheet1!A1", "=SUM(Data)"},
               {"Sheet1!A2", "=Corner*10"},
               {"Sheet1!A3", "=Twice"},
               {"Sheet1!A4", "=Uses"},
               {"Sheet1!A5", "=SUM(Other!A1:B3)"},
               {"Sheet1!A6", "=A1+A2"}});
        std::pair<char const*, std::string> const missing[] = {
            {"Sheet1!A1", "Error #REF!"}, {"Sheet1!A2", "Error #REF!"},
            {"Sheet1!A3", "Error #REF!"}, {"Sheet1!A4", "Error #REF!"},
            {"Sheet1!A5", "Error #REF!"}, {"Sheet1!A6", "Error #REF!"}};
        for (auto const& [where, shown] : missing)
            EXPECT_EQ(Value(where), shown) << where;
        if (std::string(way.how) == "added and saved") SaveAndReopen();
        way.comes(*book_);
        Enter({{"Other!A1", "2"}, {"Other!B3", "3"}});
        std::pair<char const*, std::string> const computed[] = {
            {"Sheet1!A1", "Number 5"}, {"Sheet1!A2", "Number 20"}, {"Sheet1!A3", "Number 10"},
            {"Sheet1!A4", "Number 7"}, {"Sheet1!A5", "Number 5"},  {"Sheet1!A6", "Number 25"}};
        for (auto const& [where, shown] : computed)
            EXPECT_EQ(Value(where), shown) << where << " live";
        EXPECT_EQ(book_->Names()->Item("Data")->Range().Value().size(), 6u);
        SaveAndReopen();
        for (auto const& [where, shown] : computed)
            EXPECT_EQ(Value(where), shown) << where << " reopened";
        // Renamed away, the sheet keeps what reads it, names and cells alike.
        book_->Worksheets()->Item("Other")->Name("Else");
        for (auto const& [where, shown] : computed)
            EXPECT_EQ(Value(where), shown) << where << " renamed away";
        EXPECT_EQ(A1("Sheet1!A5"), "=SUM(Else!A1:B3)");
        book_->Worksheets()->Item("Else")->Delete();
        for (auto const& [where, shown] : missing)
            EXPECT_EQ(Value(where), shown) << where << " after the sheet went";
    }
}

// A formula name over a name that is not defined yet computes once it is; a cell that reads
// a volatile function through names that came later computes again at every read.
TEST_F(Kept, NamesOverMissingNamesComputeOnceTheNameComes) {
    Interface::Names& names = *book_->Names();
    names.Add("Twice", "=Base*2");
    names.Add("Ticks", "=Clock*0+1");
    Enter({{"Sheet1!A1", "3"},
           {"Sheet1!B1", "=Twice"},
           {"Sheet1!B2", "=Ticks"},
           {"Sheet1!B3", "=Clock"}});
    ExpectValues({{"Sheet1!B1", "Error #NAME?"}, {"Sheet1!B2", "Error #NAME?"}});
    names.Add("Base", "=Sheet1!$A$1");
    names.Add("Clock", "=NOW()");
    ExpectValues({{"Sheet1!B1", "Number 6"}, {"Sheet1!B2", "Number 1"}});
    Kernel::Worksheet& sheet = book_->Worksheets()->Item("Sheet1")->GetKernel();
    EXPECT_TRUE(book_->GetKernel().IsVolatile(sheet.GetCell(1, 1)));
    EXPECT_TRUE(book_->GetKernel().IsVolatile(sheet.GetCell(1, 2)));
    EXPECT_FALSE(book_->GetKernel().IsVolatile(sheet.GetCell(1, 0)));
    At("Sheet1!A1").Formula("4");
    EXPECT_EQ(Value("Sheet1!B1"), "Number 8");
}

// A saved formula naming a missing sheet opens as it was and computes once the sheet comes;
// a cell written over or deleted waits no more.
TEST_F(Kept, ReopenedFormulasWaitForTheirSheet) {
    Enter(
        {{"Sheet1!A1", "=Later!B2+1"}, {"Sheet1!A2", "=Later!B2+2"}, {"Sheet1!A3", "=Later!B2+3"}});
    SaveAndReopen();
    EXPECT_EQ(All("Sheet1!A1"), "Error #REF! | =Later!B2+1 | =Later!R2C2+1");
    EXPECT_EQ(book_->GetKernel().WaitingCount(), 3u);
    At("Sheet1!A2").Formula("1");
    Sheet("Sheet1")->Range("A3").Delete(Range::ShiftUp);
    EXPECT_EQ(book_->GetKernel().WaitingCount(), 1u);
    Sheet("Sheet2")->Name("Later");
    At("Later!B2").Formula("4");
    EXPECT_EQ(Value("Sheet1!A1"), "Number 5");
    EXPECT_EQ(book_->GetKernel().WaitingCount(), 0u);
}

// A1 text that R1C1 would read as something else: each formula, and each name the text
// defines, shows after a save and reopen the value and text it showed when written. Text
// that did not parse, a name word that is an R1C1 reference among it, is kept as it was.
TEST_F(Kept, A1TextThatReadsAsR1C1ComesBackAsWritten) {
    struct {
        char const* text;
        char const* value; // the cell's, written and reopened
    } const cases[] = {
        {"=R[1]C[-1]*2", "Error #N/A"},
        {"=RC[-2]+1", "Error #N/A"},
        {"=R1C", "Error #N/A"},
        {"=SUM(R1C1:R2C1)", "Error #N/A"},
        {"=IV65537", "Error #N/A"},
        {"=R0", "Error #N/A"},
        {"=R1C1*2", "Error #N/A"},
        {"=r1c1", "Error #N/A"},
        {"=rc", "Error #N/A"},
        {"=R", "Error #N/A"},
        {"=C", "Error #N/A"},
        {"=Sheet1!R1C1", "Error #N/A"},
        {"=R[1]C&\"a\"\"b\"", "Error #N/A"},
        {"=1+", "Error #N/A"},
        {"{=R[1]C}", "Error #N/A"},
        {"=SUM(R1:R2)", "Number 0"},
        {"=C1*2", "Number 200"},
        {"=R1C1x", "Error #NAME?"},
        {"=IW1", "Error #NAME?"},
        {"=R1C1(2)", "Error #N/A"},
        {"=A1(2)", "Error #NAME?"},
        {"=IF(C1>1,\"=R1C\",0)", "String \"=R1C\""},
        {"=NA()+N(\"=R1C\")", "Error #N/A"},
        {"=NA()+N(\"=R1C\"\"\")", "Error #N/A"},
    };
    Enter({{"Sheet1!A1", "1"}, {"Sheet1!A2", "2"}, {"Sheet1!B3", "5"}, {"Sheet1!C1", "100"}});
    // The formula in column E; the name Named_<i> of the same text, used in column F.
    std::vector<bool> named;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        int const row = static_cast<int>(i);
        Range(&app_, Sheet("Sheet1"), 4, row).Formula(cases[i].text);
        std::string const name = "Named_" + std::to_string(i);
        try {
            book_->Names()->Add(name, cases[i].text);
            named.push_back(true);
        } catch (std::runtime_error const& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Names: the formula of \"" + name + "\" cannot be parsed")
                << cases[i].text;
            named.push_back(false);
        }
        Range(&app_, Sheet("Sheet1"), 5, row).Formula("=" + name);
    }
    auto read = [&] {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            Range const formula(&app_, book_->Worksheets()->Item(0), 4, static_cast<int>(i));
            Range const name(&app_, book_->Worksheets()->Item(0), 5, static_cast<int>(i));
            out.push_back(std::string(cases[i].text) + ": " + Shown(formula) + " | " +
                          formula.Formula() + " | name " + Shown(name));
        }
        out.push_back("names " + std::to_string(book_->Names()->Count()));
        return out;
    };
    std::vector<std::string> const written = read();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string const shown =
            std::string(cases[i].text) + ": " + cases[i].value + " | " + cases[i].text + " | name ";
        EXPECT_EQ(written[i].substr(0, shown.size()), shown);
        if (!named[i]) {
            EXPECT_EQ(written[i].substr(shown.size()), "Error #NAME?") << shown;
        }
    }
    // The text R1C1 would read otherwise is refused as a name's formula.
    EXPECT_FALSE(named[2]);
    EXPECT_FALSE(named[7]);
    SaveAndReopen();
    EXPECT_EQ(read(), written);
}

} // namespace
