// One parser parses a text once and builds each cell's formula from that parse at the
// cell's own position: what every cell gets is what a parse of its own would give.
#include "parser_fixture.hpp"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace parser_tests {
namespace {

using Parser = FormulaParser::FormulaParser;

std::string a1(unsigned column, unsigned row) {
    return std::string(1, static_cast<char>('A' + column)) + std::to_string(row + 1);
}

// A filled-down running total reads a different cell from every row.
TEST(OneParsePerText, RelativeTextAtEveryPosition) {
    Book b;
    for (unsigned row = 0; row < 4; ++row)
        b.put(b.s1, 0, row, expression_ptr(new number(static_cast<double>(row + 1))));
    Parser p(&b.book);
    for (unsigned row = 1; row < 4; ++row)
        p.WriteFormula(b.cell(2, row), true, "=R[-1]C+RC1");
    EXPECT_EQ(p.KeptTexts(), 1u);
    for (unsigned row = 1; row < 4; ++row) {
        Cell& c = b.cell(2, row);
        EXPECT_EQ(b.formula(c), "=" + a1(2, row - 1) + "+" + a1(0, row));
    }
    EXPECT_EQ(Book::shown(b.cell(2, 3).get_value()), "9");
    EXPECT_EQ(b.book.reg(*b.s1, 0, 2)->owner_count(), 1u) << "each cell owns its own reads";
}

// A prepared formula group takes its members one by one in any order; its group lives
// while it or a member does, and goes with the share when no member was loaded.
TEST(FormulaGroups, PreparedMembersLoadInAnyOrder) {
    Book b;
    for (unsigned row = 0; row < 4; ++row)
        b.put(b.s1, 0, row, expression_ptr(new number(static_cast<double>(row + 1))));
    Parser p(&b.book);
    rectangle const block{2, 0, 2, 3};
    {
        FormulaParser::GroupLoad const load = p.PrepareGroup(b.cell(2, 0), block, true, "=RC1*2");
        ASSERT_TRUE(load);
        for (unsigned row = 4; row-- > 0;)
            load.Load(b.cell(2, row));
    }
    EXPECT_EQ(b.book.GroupCount(), 1u);
    std::string shown;
    for (unsigned row = 0; row < 4; ++row) {
        Cell& c = b.cell(2, row);
        EXPECT_EQ(c.GetAdapter()->group(), b.cell(2, 0).GetAdapter()->group());
        shown += Book::shown(c.get_value()) + " " + b.formula(c) + " ";
    }
    EXPECT_EQ(shown, "2 =A1*2 4 =A2*2 6 =A3*2 8 =A4*2 ");
    { EXPECT_TRUE(p.PrepareGroup(b.cell(3, 0), block, true, "=RC1*3")); }
    EXPECT_EQ(b.book.GroupCount(), 1u) << "a share without members leaves nothing";
    EXPECT_FALSE(p.PrepareGroup(b.cell(3, 0), block, true, "=NOW()+RC1"));
    EXPECT_EQ(b.book.GroupCount(), 1u);
}

// Each group alive has a number of its own that its members find it by; the number of a
// group that went serves again, so the numbers stay as few as the groups alive.
TEST(FormulaGroups, GroupsKeepNumbersOfTheirOwn) {
    Book b;
    for (unsigned row = 0; row < 4; ++row)
        b.put(b.s1, 0, row, expression_ptr(new number(static_cast<double>(row + 1))));
    Parser p(&b.book);
    auto const block = [&](unsigned column) {
        FormulaParser::GroupLoad const load = p.PrepareGroup(
            b.cell(column, 0), {column, 0, column, 3}, true, "=RC1*" + std::to_string(column));
        ASSERT_TRUE(load);
        for (unsigned row = 0; row < 4; ++row)
            load.Load(b.cell(column, row));
    };
    auto const group = [&](unsigned column) { return b.cell(column, 0).GetAdapter()->group(); };
    for (unsigned column = 2; column < 10; ++column)
        block(column);
    std::set<std::uint32_t> numbers;
    for (unsigned column = 2; column < 10; ++column) {
        EXPECT_TRUE(numbers.insert(group(column)->number()).second) << column;
        EXPECT_EQ(Extension::formula_group::numbered(group(column)->number()), group(column));
    }
    std::uint32_t const most = *numbers.rbegin();
    for (unsigned row = 0; row < 4; ++row)
        b.put(b.s1, 5, row, expression_ptr(new number(0)));
    EXPECT_EQ(b.book.GroupCount(), 7u);
    block(12);
    // Unique among the groups alive, found by its number, and the numbers do not grow past
    // those of the most groups alive at once.
    std::set<std::uint32_t> alive;
    for (unsigned column : {2u, 3u, 4u, 6u, 7u, 8u, 9u, 12u}) {
        EXPECT_TRUE(alive.insert(group(column)->number()).second) << column;
        EXPECT_EQ(Extension::formula_group::numbered(group(column)->number()), group(column));
    }
    EXPECT_LE(group(12)->number(), most);
    for (unsigned column : {2u, 4u, 6u, 9u, 12u})
        for (unsigned row = 0; row < 4; ++row)
            EXPECT_EQ(Book::shown(b.cell(column, row).get_value()),
                      std::to_string((row + 1) * column))
                << column << "," << row;
}

// Column A holds 1 to n; C1:Cn is one block "=RC1*2" over it.
std::vector<Cell*> DoubledBlock(Book& b, unsigned n) {
    std::vector<Cell*> cells;
    for (unsigned row = 0; row < n; ++row) {
        b.put(b.s1, 0, row, expression_ptr(new number(static_cast<double>(row + 1))));
        cells.push_back(&b.cell(2, row));
    }
    Parser p(&b.book);
    EXPECT_TRUE(p.WriteGroup(cells, {2, 0, 2, n - 1}, true, "=RC1*2"));
    return cells;
}

// Members share their block's store: a member written over leaves while a copy of its
// content held elsewhere lives on, its waiting no longer counted; the block goes when
// the last member and the last copy are gone.
TEST(FormulaGroups, MembersWrittenOverLeaveTheBlock) {
    Book b;
    std::vector<Cell*> const cells = DoubledBlock(b, 4);
    Extension::formula_group const* const group = b.cell(2, 0).GetAdapter()->group();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->dirty_members(), 4u);
    expression_ptr held = *b.cell(2, 1).c_ptr();
    b.put(b.s1, 2, 1, expression_ptr(new number(5)));
    EXPECT_EQ(group->dirty_members(), 3u);
    auto const& left = static_cast<Extension::adapter const&>(*held);
    left.set_dirty(false);
    left.set_dirty(true);
    EXPECT_EQ(group->dirty_members(), 3u) << "a member its cell let go counts no more";
    std::string shown;
    for (unsigned row = 0; row < 4; ++row)
        shown += Book::shown(b.cell(2, row).get_value()) + " ";
    EXPECT_EQ(shown, "2 5 6 8 ");
    EXPECT_EQ(group->dirty_members(), 0u);
    Kernel::CellContext at(b.cell(2, 1));
    EXPECT_EQ(left.std_string(at), "=A2*2") << "a copy held elsewhere keeps its text";
    b.put(b.s1, 0, 2, expression_ptr(new number(10)));
    EXPECT_EQ(Book::shown(b.cell(2, 2).get_value()), "20");
    for (unsigned row : {0u, 2u, 3u})
        b.put(b.s1, 2, row, expression_ptr(new number(0)));
    EXPECT_EQ(b.book.GroupCount(), 1u) << "the held copy keeps its block";
    held.reset();
    EXPECT_EQ(b.book.GroupCount(), 0u);
}

// A member whose formula turns to #REF! takes a formula of its own first: the others keep
// the block's, and the last member going takes the block.
TEST(FormulaGroups, MemberTurnedToReferenceErrorLeavesTheBlock) {
    Book b;
    std::vector<Cell*> const cells = DoubledBlock(b, 3);
    ASSERT_NE(cells[1]->GetAdapter(), nullptr);
    cells[1]->GetAdapter()->set_formula_error_reference();
    EXPECT_EQ(cells[1]->GetAdapter()->group(), nullptr);
    std::string shown;
    for (Cell* c : cells)
        shown += Book::shown(c->get_value()) + " " + b.formula(*c) + " ";
    EXPECT_EQ(shown, "2 =A1*2 #REF! =#REF! 6 =A3*2 ");
    cells[0]->SetValue(expression_ptr(new number(0)));
    EXPECT_EQ(b.book.GroupCount(), 1u);
    cells[2]->GetAdapter()->set_formula_error_reference();
    EXPECT_EQ(b.book.GroupCount(), 0u);
    EXPECT_EQ(Book::shown(cells[2]->get_value()), "#REF!");
}

// A workbook closes with blocks taken apart in every way: members separated, written
// over, computing, and a whole block separated.
TEST(FormulaGroups, WorkbookClosesWithBlocksTakenApart) {
    auto book = std::make_unique<Kernel::Workbook>();
    Worksheet* sheet = nullptr;
    {
        boost::shared_ptr<Worksheet> const added(new Worksheet(book.get()));
        added->SetName("S");
        book->AddWorksheet(added);
        sheet = added.get();
    }
    Parser p(book.get());
    std::vector<Cell*> first, second;
    for (unsigned row = 0; row < 5; ++row) {
        sheet->GetCell(0, row)->SetValue(expression_ptr(new number(static_cast<double>(row))));
        first.push_back(sheet->GetCell(1, row));
        second.push_back(sheet->GetCell(2, row));
    }
    ASSERT_TRUE(p.WriteGroup(first, {1, 0, 1, 4}, true, "=RC1+1"));
    ASSERT_TRUE(p.WriteGroup(second, {2, 0, 2, 4}, true, "=RC2*2"));
    EXPECT_EQ(book->GroupCount(), 2u);
    Extension::formula_group* const group = first[2]->GetAdapter()->group();
    ASSERT_NE(group, nullptr);
    group->separate(*first[2]);
    EXPECT_EQ(first[2]->GetAdapter()->group(), nullptr);
    first[3]->SetValue(expression_ptr(new number(7)));
    EXPECT_EQ(Book::shown(second[3]->get_value()), "14");
    second[4]->GetAdapter()->group()->dissolve();
    EXPECT_EQ(book->GroupCount(), 1u);
    EXPECT_EQ(Book::shown(second[4]->get_value()), "10");
    EXPECT_EQ(book->GroupCount(), 1u);
    book.reset();
}

// The notation is part of the text: R1C1 in A1 notation is no reference, nor a name.
TEST(OneParsePerText, NotationKeepsTextsApart) {
    Book b;
    b.put(b.s1, 0, 0, expression_ptr(new number(5)));
    Parser p(&b.book);
    p.WriteFormula(b.cell(1, 1), true, "=R1C1");
    p.WriteFormula(b.cell(2, 1), false, "=R1C1");
    EXPECT_EQ(p.KeptTexts(), 2u);
    EXPECT_EQ(Book::shown(b.cell(1, 1).get_value()), "5");
    EXPECT_EQ(Book::shown(b.cell(2, 1).get_value()), "#N/A");
}

// Text that cannot be parsed fails, with its diagnostic, in every cell that holds it.
TEST(OneParsePerText, FailureAtEveryUse) {
    Book b;
    Parser p(&b.book);
    std::string const diagnostic = ": FormulaParser: error in formula, =1*/2\nnot a formula\n\n";
    ::testing::internal::CaptureStderr();
    for (unsigned row = 0; row < 3; ++row)
        p.WriteFormula(b.cell(1, row), true, "=1*/2");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Sheet1!B1" + diagnostic + "Sheet1!B2" + diagnostic + "Sheet1!B3" + diagnostic);
    for (unsigned row = 0; row < 3; ++row) {
        EXPECT_EQ(Book::shown(b.cell(1, row).get_value()), "#N/A");
        EXPECT_EQ(b.formula(b.cell(1, row)), "=1*/2");
    }
}

// A text too long to parse fails at once and is not kept.
TEST(OneParsePerText, TooLongTextIsNotKept) {
    Book b;
    Parser p(&b.book);
    std::string const text = "=\"" + std::string(Parser::max_r1c1_length, 'x') + "\"";
    ::testing::internal::CaptureStderr();
    p.WriteFormula(b.cell(1, 0), true, text);
    p.WriteFormula(b.cell(1, 1), true, text);
    std::string const out = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(p.KeptTexts(), 0u);
    std::string const failure = "\nformula text too long (over 8,192 characters)\n\n";
    ASSERT_NE(out.find(failure), std::string::npos);
    EXPECT_NE(out.find(failure, out.find(failure) + 1), std::string::npos) << "reported twice";
    EXPECT_EQ(Book::shown(b.cell(1, 1).get_value()), "#N/A");
}

// The same text lies off the sheet from one cell and on it from the next.
TEST(OneParsePerText, PositionDecidesWhetherAReferenceFits) {
    Book b;
    Parser p(&b.book);
    ::testing::internal::CaptureStderr();
    p.WriteFormula(b.cell(1, 0), true, "=R[-65537]C");
    p.WriteFormula(b.cell(1, 1), true, "=R[-65537]C");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Sheet1!B1: FormulaParser: error in formula, =R[-65537]C\n"
              "Worksheet: row index out of range\n\n");
    EXPECT_EQ(Book::shown(b.cell(1, 0).get_value()), "#N/A");
    EXPECT_EQ(b.formula(b.cell(1, 1)), "=B1");
}

// Every cell calling a volatile function goes on the list, not only the first.
TEST(OneParsePerText, VolatileAtEveryCell) {
    Book b;
    Parser p(&b.book);
    for (unsigned row = 0; row < 3; ++row)
        p.WriteFormula(b.cell(1, row), true, "=RAND()+RC1");
    for (unsigned row = 0; row < 3; ++row)
        EXPECT_TRUE(b.book.IsVolatile(&b.cell(1, row))) << row;
}

// Distinct texts do not pile up; texts that cells share stay while others leave.
TEST(OneParsePerText, KeptTextsAreBounded) {
    Book b;
    Parser p(&b.book);
    unsigned row = 0;
    p.WriteFormula(b.cell(1, row++), true, "=R[-1]C+1");
    p.WriteFormula(b.cell(1, row++), true, "=R[-1]C+1");
    for (std::size_t i = 1; i < Parser::max_kept_texts; ++i)
        p.WriteFormula(b.cell(2, row++), true, "=" + std::to_string(i));
    EXPECT_EQ(p.KeptTexts(), Parser::max_kept_texts);
    p.WriteFormula(b.cell(2, row++), true, "=-1");
    EXPECT_EQ(p.KeptTexts(), 2u) << "the texts used once left, the shared one stayed";
    p.WriteFormula(b.cell(1, row++), true, "=R[-1]C+1");
    EXPECT_EQ(p.KeptTexts(), 2u);
    for (std::size_t i = 0; i < 3 * Parser::max_kept_texts; ++i) {
        std::string const text = "=" + std::to_string(i) + "*2";
        p.WriteFormula(b.cell(3, row), true, text);
        p.WriteFormula(b.cell(4, row++), true, text);
        ASSERT_LE(p.KeptTexts(), Parser::max_kept_texts);
    }
    EXPECT_EQ(b.formula(b.cell(4, row - 1)),
              "=" + std::to_string(3 * Parser::max_kept_texts - 1) + "*2");
}

// Long texts count by their length, not only by their number.
TEST(OneParsePerText, KeptLengthIsBounded) {
    Book b;
    Parser p(&b.book);
    std::string const filler(Parser::max_length - 100, 'x');
    std::size_t const count = 2 * Parser::max_kept_length / filler.size();
    for (std::size_t i = 0; i < count; ++i)
        p.WriteFormula(b.cell(1, static_cast<unsigned>(i)), true,
                       "=\"" + filler + "\"&" + std::to_string(i));
    ASSERT_LT(count, Parser::max_kept_texts);
    EXPECT_LE(p.KeptTexts() * filler.size(), Parser::max_kept_length);
    EXPECT_GT(p.KeptTexts(), 0u);
    EXPECT_EQ(Book::shown(b.cell(1, 3).get_value()), quoted(filler + "3"));
}

} // namespace
} // namespace parser_tests
