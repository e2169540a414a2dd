// Cells moved and removed one at a time through the kernel: what reads the place a cell
// leaves, the place it takes and the place a removed cell held, through single references
// and ranges, shows what the saved workbook shows when it is opened again, and keeps
// following the cell that stands there now.
#include "book_on_disk.hpp"

#include <filesystem>
#include <vector>

using namespace parser_tests;

namespace {

// The base class's constructor argument keeps this suite's name distinct, and the workbook under
// test is the base's book_, which the test replaces for each case and again on reopening.
class CellMoves : public BookOnDisk {
protected:
    CellMoves() : BookOnDisk("orvex-cell-moves-") {}

    Kernel::Worksheet& Kernel1() { return Sheet("Sheet1")->GetKernel(); }
};

typedef std::vector<std::pair<char const*, char const*>> Cells;
// Each expected text gives the kind before the value, so "Number 0" cannot pass for "Boolean
// FALSE" or for an error.
typedef std::vector<std::pair<char const*, std::string>> Shows;

// A cell of Sheet1 with a style and no value.
char const* const styled = "(style)";

// Both lists of expectations are checked twice, on the live workbook and on the reopened one, and
// `write` is applied to each, so it must lead from `after` to `then` on its own. `after` also
// names the cells computed before the move.
struct MoveCase {
    char const* what;
    Cells cells;      // written first, in order (`styled`: a style only)
    char const* from; // moved from here to `to`; without `to`, removed
    char const* to;
    Shows after; // what the readers show then
    Cells write; // written next
    Shows then;  // and what they show after that
};

// A move never rewrites the text of readers: with 7 moved from A5 to B2, =Sheet1!A5+0 drops to 0
// and =Sheet1!B2+0 rises to 7. Moving a styled or missing cell clears the target, so SUM(A1:A2)
// falls from 8 to 1. =SUM(A1:A3) moved to A2 reads itself and gives #REF!, which a new A1 does not
// cure. A moved =A1*5 still reads A1, so 3 gives 15 in E5. In the last case the sum is 7 before
// and after, and only writing 1 to B2 shows that the reader follows it.
MoveCase const move_cases[] = {
    {"a value moved onto an empty place",
     {{"A5", "7"},
      {"C1", "=Sheet1!A5+0"},
      {"C2", "=Sheet1!B2+0"},
      {"C3", "=ISBLANK(Sheet1!A5)"},
      {"C4", "=ISBLANK(B2)"}},
     "A5",
     "B2",
     {{"C1", "Number 0"}, {"C2", "Number 7"}, {"C3", "Boolean TRUE"}, {"C4", "Boolean FALSE"}},
     {{"B2", "8"}, {"A5", "2"}},
     {{"C1", "Number 2"}, {"C2", "Number 8"}, {"C3", "Boolean FALSE"}, {"C4", "Boolean FALSE"}}},
    {"a value moved onto a value",
     {{"A5", "7"}, {"B2", "3"}, {"C1", "=A5*10"}, {"C2", "=B2*10"}, {"C3", "=SUM(A1:B5)"}},
     "A5",
     "B2",
     {{"C1", "Number 0"}, {"C2", "Number 70"}, {"C3", "Number 7"}},
     {{"B2", "4"}},
     {{"C1", "Number 0"}, {"C2", "Number 40"}, {"C3", "Number 4"}}},
    {"a style moved onto a value",
     {{"A1", "1"},
      {"A2", "7"},
      {"A3", styled},
      {"C1", "=SUM(A1:A2)"},
      {"C2", "=COUNTA(A1:A2)"},
      {"C3", "=MATCH(7,A1:A2,0)"},
      {"C4", "=A2+0"}},
     "A3",
     "A2",
     {{"C1", "Number 1"}, {"C2", "Number 1"}, {"C3", "Error #N/A"}, {"C4", "Number 0"}},
     {{"A2", "7"}},
     {{"C1", "Number 8"}, {"C2", "Number 2"}, {"C3", "Number 2"}, {"C4", "Number 7"}}},
    {"no cell moved onto a value",
     {{"A1", "1"},
      {"A2", "7"},
      {"C1", "=SUM(A1:A2)"},
      {"C2", "=COUNTA(A1:A2)"},
      {"C3", "=MATCH(7,A1:A2,0)"},
      {"C4", "=A2+0"}},
     "A9",
     "A2",
     {{"C1", "Number 1"}, {"C2", "Number 1"}, {"C3", "Error #N/A"}, {"C4", "Number 0"}},
     {{"A2", "5"}},
     {{"C1", "Number 6"}, {"C2", "Number 2"}, {"C3", "Error #N/A"}, {"C4", "Number 5"}}},
    {"a value removed",
     {{"A1", "1"},
      {"A2", "7"},
      {"C1", "=SUM(A1:A2)"},
      {"C2", "=COUNTA(A1:A2)"},
      {"C3", "=MATCH(7,A1:A2,0)"},
      {"C4", "=ISBLANK(A2)"}},
     "A2",
     nullptr,
     {{"C1", "Number 1"}, {"C2", "Number 1"}, {"C3", "Error #N/A"}, {"C4", "Boolean TRUE"}},
     {{"A2", "7"}},
     {{"C1", "Number 8"}, {"C2", "Number 2"}, {"C3", "Number 2"}, {"C4", "Boolean FALSE"}}},
    {"a formula removed",
     {{"A1", "1"}, {"A2", "=A1+1"}, {"C1", "=SUM(A1:A2)"}, {"C2", "=A2*10"}},
     "A2",
     nullptr,
     {{"C1", "Number 1"}, {"C2", "Number 0"}},
     {{"A1", "4"}},
     {{"C1", "Number 4"}, {"C2", "Number 0"}}},
    {"a formula moved into the range it reads",
     {{"A1", "1"}, {"D1", "=SUM(A1:A3)"}, {"C1", "=D1+0"}, {"C2", "=A2+0"}},
     "D1",
     "A2",
     {{"C1", "Number 0"}, {"C2", "Error #REF!"}, {"A2", "Error #REF!"}},
     {{"A1", "2"}},
     {{"C1", "Number 0"}, {"C2", "Error #REF!"}, {"A2", "Error #REF!"}}},
    {"a formula moved out of a range onto a reference",
     {{"A1", "1"}, {"A2", "=A1*5"}, {"C1", "=SUM(A1:A3)"}, {"C2", "=E5"}, {"C3", "=COUNT(A:A)"}},
     "A2",
     "E5",
     {{"C1", "Number 1"}, {"C2", "Number 5"}, {"C3", "Number 1"}, {"E5", "Number 5"}},
     {{"A1", "3"}},
     {{"C1", "Number 3"}, {"C2", "Number 15"}, {"C3", "Number 1"}, {"E5", "Number 15"}}},
    {"a value moved under a reader of both places",
     {{"A5", "7"}, {"C1", "=Sheet1!A5+Sheet1!B2"}},
     "A5",
     "B2",
     {{"C1", "Number 7"}},
     {{"B2", "1"}},
     {{"C1", "Number 1"}}},
};

// Each case is checked four times: after the move, after further writes, after reopening the copy,
// and after the same writes there. The expectations are non-fatal, so one mismatch does not hide
// later ones.
TEST_F(CellMoves, ReadersOfBothPlacesSeeWhatTheFileShows) {
    for (MoveCase const& m : move_cases) {
        SCOPED_TRACE(m.what);
        book_ = app_.Workbooks()->Add();
        for (auto const& [where, text] : m.cells) {
            Range const r = At(std::string("Sheet1!") + where);
            if (std::string(text) == styled)
                r.NumberFormat("0.00");
            else
                r.Formula(text);
        }
        // Readers must hold results from the old layout first; otherwise a move that failed to
        // mark them stale would go unnoticed. A stale SUM(A1:A2) would still show 8 where 1 is
        // expected.
        for (auto const& shown : m.after)
            Value(std::string("Sheet1!") + shown.first); // computed before the move
        // The ranges serve only to turn an address into column and row numbers, so `from` may name
        // a place with no cell, as A9 does.
        Range const from = At(std::string("Sheet1!") + m.from);
        if (m.to) {
            Range const to = At(std::string("Sheet1!") + m.to);
            Kernel1().MoveCell(static_cast<unsigned>(from.Column()),
                               static_cast<unsigned>(from.Row()),
                               static_cast<unsigned>(to.Column()), static_cast<unsigned>(to.Row()));
        } else {
            // RemoveCell takes the row first, while MoveCell takes the column first. All are
            // unsigned, so swapped arguments would compile silently.
            Kernel1().RemoveCell(static_cast<unsigned>(from.Row()),
                                 static_cast<unsigned>(from.Column()));
        }
        // Capturing by reference means book_ is read at each call, so the same check serves the
        // live workbook and later the reopened one.
        auto const expect = [&](Shows const& shows, char const* when) {
            for (auto const& [where, value] : shows)
                EXPECT_EQ(Value(std::string("Sheet1!") + where), value) << where << " " << when;
            EXPECT_EQ(FreshDifference(app_, *book_), "") << when;
        };
        auto const write = [&] {
            for (auto const& [where, text] : m.write)
                At(std::string("Sheet1!") + where).Formula(text);
        };
        expect(m.after, "after the move");
        // The file of the moment, opened again once the live workbook went on.
        std::string const saved = (directory_ / "moved.xml").string();
        // Every case reuses these two paths, so the copy must overwrite; without that option
        // copy_file throws once the file exists.
        std::string const copy = (directory_ / "copy.xml").string();
        // Saving comes before write(), so the copy holds the state just after the move and must
        // show `after`, not `then`.
        book_->SaveAs(saved);
        std::filesystem::copy_file(saved, copy, std::filesystem::copy_options::overwrite_existing);
        write();
        expect(m.then, "written after the move");
        // Keep the live workbook's pointer, because book_ refers to the reopened one after Open,
        // and both need closing before the next case.
        Interface::Workbook* const live = book_;
        Open(copy);
        expect(m.after, "reopened");
        write();
        expect(m.then, "reopened and written");
        book_->Close();
        live->Close();
    }
}

} // namespace
