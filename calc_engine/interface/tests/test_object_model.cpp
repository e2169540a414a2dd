#include <orvex/interface/interface.hpp>
#include <orvex/spreadsheetml_writer/spreadsheetml_writer.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace Orvex::Spreadsheet;
using Interface::Application;
using Interface::Range;

namespace {

// Runs f and expects an exception of type E with exactly this text.
template <class E, class F>
void expect_failure(F f, char const* text) {
    try {
        f();
        ADD_FAILURE() << "no exception, expected: " << text;
    } catch (E const& e) {
        EXPECT_STREQ(e.what(), text);
    }
}

// A path of the test's own in the temporary folder.
std::string TempPath(std::string const& stem) {
    return ::testing::TempDir() + stem + "_" + std::to_string(getpid());
}

std::string contents(std::string const& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The host closes the descriptor, and another file (of the text "not a workbook") takes its
// number.
void GiveNumberToAnotherFile(int fd, std::string const& other) {
    ::close(fd);
    std::ofstream(other) << "not a workbook";
    int const elsewhere = ::open(other.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(elsewhere, 0);
    if (elsewhere != fd) {
        ASSERT_EQ(::dup3(elsewhere, fd, O_CLOEXEC), fd);
        ::close(elsewhere);
    }
}

// Once another file has taken the number of the workbook's descriptor (`fd`, which its full
// name names), Save writes nothing and says why; the number is closed then.
void SaveRefusedOnceTheNumberIsTaken(Interface::Workbook& book, int fd, std::string const& other) {
    GiveNumberToAnotherFile(fd, other);
    book.Range("Sheet1!A1").Formula("third");
    expect_failure<std::runtime_error>(
        [&] { book.Save(); },
        ("SpreadsheetMLWriter: the descriptor no longer names the file: " + book.FullName())
            .c_str());
    ::close(fd);
    EXPECT_EQ(contents(other), "not a workbook");
}

std::vector<std::string> names_of(Interface::Worksheets& sheets) {
    std::vector<std::string> out;
    for (int i = 0; i < sheets.Count(); ++i)
        out.push_back(sheets.Item(i)->Name());
    return out;
}

TEST(Workbooks, NamesIndexesAndClosing) {
    Application app;
    Interface::Workbooks& books = *app.Workbooks();
    EXPECT_EQ(books.Add()->Name(), "Book1");
    EXPECT_EQ(books.Add()->Name(), "Book2");
    EXPECT_EQ(books.Add()->Name(), "Book3");
    books.Close("book1");
    EXPECT_EQ(books.Add()->Name(), "Book4") << "count 2 + 1 = 3 is taken";
    EXPECT_EQ(books.Item("BOOK2")->Index(), 0);
    EXPECT_EQ(books.Item(1)->Name(), "Book3");
    books.Close("nothing open by this name");
    EXPECT_EQ(books.Count(), 3);
    expect_failure<std::out_of_range>([&] { books.Item(-1); }, "Workbooks: index out of range");
    expect_failure<std::out_of_range>([&] { books.Item(3); }, "Workbooks: index out of range");
    expect_failure<std::runtime_error>([&] { books.Item("Book9"); },
                                       "Workbooks: workbook not found");
    EXPECT_THROW(books.Open("/tmp/whatever.xml"), std::runtime_error);
    EXPECT_EQ(books.Count(), 3);
    books.Item(0)->Close();
    EXPECT_EQ(books.Count(), 2);
}

// Workbook names past ASCII match without regard to case too: a second workbook cannot take
// the first one's name in another case.
TEST(Workbooks, NamesOfEveryScriptMatchWithoutCase) {
    Application app;
    Interface::Workbooks& books = *app.Workbooks();
    std::string const pid = std::to_string(getpid());
    std::string const path = ::testing::TempDir() + "Übersicht_" + pid + ".xml";
    Interface::Workbook* const first = books.Add();
    first->SaveAs(path);
    std::remove(path.c_str());
    EXPECT_EQ(books.Item("üBERSICHT_" + pid + ".XML"), first);
    Interface::Workbook* const second = books.Add();
    expect_failure<std::runtime_error>(
        [&] { second->SaveAs(::testing::TempDir() + "übersicht_" + pid + ".xml"); },
        "Workbooks: renaming failed");
    EXPECT_EQ(second->Name(), "Book2");
}

TEST(Workbook, NewWorkbookAndWorksheetCollections) {
    Application app;
    Interface::Workbook& book = *app.Workbooks()->Add();
    Interface::Worksheets& sheets = *book.Worksheets();
    EXPECT_EQ(names_of(sheets), (std::vector<std::string>{"Sheet1", "Sheet2", "Sheet3"}));
    sheets.Add(-1, -1, 2);
    EXPECT_EQ(names_of(sheets),
              (std::vector<std::string>{"Sheet4", "Sheet5", "Sheet1", "Sheet2", "Sheet3"}));
    EXPECT_EQ(book.GetKernel().GetWorksheetAt(0)->GetName(), "Sheet4")
        << "the kernel keeps the order the collection shows";
    book.Sheets()->Add(-1, 2, 1);
    EXPECT_EQ(book.GetKernel().GetWorksheetAt(3)->GetName(), "Sheet6");
    EXPECT_EQ(sheets.Item(3)->Name(), "Sheet6");
    EXPECT_EQ(sheets.Item("SHEET2"), book.Sheets()->Item("sheet2"));
    EXPECT_EQ(sheets.Item("Sheet2")->Index(), 4);
    expect_failure<std::out_of_range>([&] { book.Sheets()->Item(6); },
                                      "Sheets: index out of range");
    expect_failure<std::out_of_range>([&] { sheets.Item(-1); }, "Worksheets: index out of range");
    expect_failure<std::runtime_error>([&] { sheets.Item("Nope"); },
                                       "Worksheets: worksheet not found");
    expect_failure<std::runtime_error>([&] { book.Sheets()->Item("Nope"); },
                                       "Sheets: sheet not found");
    expect_failure<std::runtime_error>([&] { sheets.Item("Sheet1")->Name("SHEET2"); },
                                       "Workbook: a worksheet named Sheet2 already exists");
    sheets.Item("Sheet1")->Name("Data");
    EXPECT_EQ(book.GetKernel().GetWorksheet("data")->GetName(), "Data");
    EXPECT_THROW(book.GetKernel().GetWorksheet("sheet1"), std::runtime_error);
    // Letters of every script match without regard to case.
    sheets.Item("Data")->Name("Übersicht");
    EXPECT_EQ(sheets.Item("üBERSICHT"), book.Sheets()->Item("ÜBERSICHT"));
    EXPECT_EQ(book.GetKernel().GetWorksheet("übersicht")->GetName(), "Übersicht");
    expect_failure<std::runtime_error>([&] { sheets.Item("Sheet2")->Name("übersicht"); },
                                       "Workbook: a worksheet named Übersicht already exists");
    sheets.Item("Übersicht")->Range("A1").Formula("5");
    sheets.Item("Sheet2")->Range("A1").Formula("=INDIRECT(\"'ÜBERSICHT'!A1\")+'übersicht'!A1");
    Expression::auto_range const sum = sheets.Item("Sheet2")->Range("A1").Value();
    EXPECT_EQ(static_cast<Expression::value const&>(sum.get(0, 0)).std_string(), "10");
}

// A count the workbook cannot take is refused before any sheet is made; up to the bound,
// sheets come with the first free numbers, in the kernel where the collection shows them.
// After SaveAs onto a descriptor's path, Save writes to that file only: once the host has
// closed the number and another file has taken it, Save fails and the other file stays as it
// was.
TEST(Workbook, SaveAfterSaveAsOntoADescriptorWritesOnlyThere) {
    std::string const base = TempPath("orvex_descriptor_save");
    std::string const saved = base + ".xml", other = base + "_other.txt";
    int const fd = ::open(saved.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    std::string const path = "/proc/self/fd/" + std::to_string(fd);
    Application app;
    Interface::Workbook& book = *app.Workbooks()->Add();
    book.Range("Sheet1!A1").Formula("first");
    book.SaveAs(path);
    EXPECT_NE(contents(saved).find("first"), std::string::npos);
    // The same file through the same number takes a later save.
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    book.Range("Sheet1!A1").Formula("second");
    book.Save();
    EXPECT_NE(contents(saved).find("second"), std::string::npos);

    SaveRefusedOnceTheNumberIsTaken(book, fd, other);
    EXPECT_NE(contents(saved).find("second"), std::string::npos);
    // Pointed at a path again, the workbook saves there.
    book.SaveAs(saved);
    EXPECT_NE(contents(saved).find("third"), std::string::npos);
    book.Save();
    std::remove(saved.c_str());
    std::remove(other.c_str());
}

// What a save of the workbook writes.
std::string Saved(Interface::Workbook& book) {
    std::ostringstream out;
    SpreadsheetMLWriter().WriteWorkbook(out, &book.GetKernel());
    return out.str();
}

std::string ReadAll(int fd) {
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(n));
    return text;
}

// How a workbook comes to the file behind a descriptor, what the host and others do to the
// file then, and how the workbook is saved through the descriptor again.
struct DescriptorMix {
    int flags;
    bool opened;        // opened from the descriptor's path, not saved onto it first
    char const* before; // written through the descriptor before the first save
    enum Between { nothing, host_writes, host_rewinds, emptied, grown } between;
    enum Again { save, save_as, save_as_dev_fd } again;
};

DescriptorMix const descriptorMixes[] = {
    {O_RDWR, true, "", DescriptorMix::nothing, DescriptorMix::save},
    {O_RDWR, true, "", DescriptorMix::host_rewinds, DescriptorMix::save},
    {O_RDWR, true, "", DescriptorMix::host_writes, DescriptorMix::save_as},
    {O_WRONLY, true, "", DescriptorMix::grown, DescriptorMix::save_as_dev_fd},
    {O_RDWR | O_APPEND, true, "", DescriptorMix::emptied, DescriptorMix::save},
    {O_RDWR, false, "0123456789", DescriptorMix::emptied, DescriptorMix::save},
    {O_RDWR, false, "", DescriptorMix::nothing, DescriptorMix::save},
    {O_RDWR, false, "", DescriptorMix::nothing, DescriptorMix::save_as},
    {O_WRONLY, false, "head\n", DescriptorMix::nothing, DescriptorMix::save},
    {O_WRONLY, false, "head\n", DescriptorMix::host_writes, DescriptorMix::save_as_dev_fd},
    {O_WRONLY | O_APPEND, false, "printed\n", DescriptorMix::nothing, DescriptorMix::save},
    {O_WRONLY | O_APPEND, false, "printed\n", DescriptorMix::grown, DescriptorMix::save_as},
    {O_RDWR | O_APPEND, false, "", DescriptorMix::host_writes, DescriptorMix::save},
    {O_RDWR, false, "", DescriptorMix::grown, DescriptorMix::save},
    {O_RDWR, false, "", DescriptorMix::host_rewinds, DescriptorMix::save_as},
};

// A save through a descriptor of a regular file the workbook was read from or saved to
// through a descriptor makes the file the workbook alone, written from its start: wherever
// the descriptor stands, whatever the host or others wrote, cut or appended meanwhile. The
// first save onto a descriptor goes where the descriptor stands, after what the host wrote.
TEST(Workbook, ThroughADescriptorTheFileHoldsOneWorkbook) {
    std::string const file = TempPath("orvex_descriptor_mix") + ".xml";
    for (DescriptorMix const& c : descriptorMixes) {
        SCOPED_TRACE(std::to_string(&c - descriptorMixes));
        int const fd = ::open(file.c_str(), c.flags | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        std::string const path = "/proc/self/fd/" + std::to_string(fd);
        std::string const before = c.before;
        Application app;
        Interface::Workbook* book = nullptr;
        if (c.opened) {
            Application other;
            Interface::Workbook& first = *other.Workbooks()->Add();
            first.Range("Sheet1!A1").Formula("first");
            // The host wrote the file through the descriptor: it stands at the end.
            std::string const text = Saved(first);
            ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
            app.Workbooks()->Open(path);
            book = app.Workbooks()->Item(0);
        } else {
            ASSERT_EQ(::write(fd, before.data(), before.size()),
                      static_cast<ssize_t>(before.size()));
            book = app.Workbooks()->Add();
            for (int r = 1; r <= 20; ++r)
                book->Range("Sheet1!A" + std::to_string(r)).Formula("a longer first text");
            book->SaveAs(path);
            EXPECT_EQ(contents(file), before + Saved(*book)) << "the first save follows the host";
        }
        for (int r = 1; r <= 20; ++r)
            book->Range("Sheet1!A" + std::to_string(r)).Formula(r == 1 ? "second" : "");
        switch (c.between) {
        case DescriptorMix::nothing:
            break;
        case DescriptorMix::host_writes:
            ASSERT_EQ(::write(fd, "host", 4), 4);
            break;
        case DescriptorMix::host_rewinds:
            ASSERT_EQ(::lseek(fd, 3, SEEK_SET), 3);
            break;
        case DescriptorMix::emptied:
            ASSERT_EQ(::truncate(file.c_str(), 0), 0);
            break;
        case DescriptorMix::grown:
            std::ofstream(file, std::ios::app) << std::string(5000, 'x');
            break;
        }
        switch (c.again) {
        case DescriptorMix::save:
            book->Save();
            break;
        case DescriptorMix::save_as:
            book->SaveAs(path);
            break;
        case DescriptorMix::save_as_dev_fd:
            book->SaveAs("/dev/fd/" + std::to_string(fd));
            break;
        }
        ::close(fd);
        EXPECT_EQ(contents(file), Saved(*book));
        Application reader;
        reader.Workbooks()->Open(file);
        EXPECT_EQ(reader.Workbooks()->Item(0)->Range("Sheet1!A1").Formula(), "second");
    }
    std::remove(file.c_str());
}

// A stream behind a descriptor takes a workbook through SaveAs, each call a whole copy; Save
// does not write to it again (a second workbook after the first would reach its reader),
// whether the workbook was saved onto it or read from it, and nothing more is written.
TEST(Workbook, SaveOntoAStreamIsRefused) {
    Application app;
    Interface::Workbook& book = *app.Workbooks()->Add();
    book.Range("Sheet1!A1").Formula("first");
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    std::string const path = "/dev/fd/" + std::to_string(ends[1]);
    book.SaveAs(path);
    std::string const first = Saved(book);
    book.Range("Sheet1!A1").Formula("second");
    expect_failure<std::runtime_error>(
        [&] { book.Save(); },
        ("SpreadsheetMLWriter: a stream is not written again: " + path).c_str());
    EXPECT_EQ(book.FullName(), path);
    ::close(ends[1]);
    EXPECT_EQ(ReadAll(ends[0]), first);
    ::close(ends[0]);

    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ASSERT_EQ(::write(ends[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
    std::string const read_end = "/proc/self/fd/" + std::to_string(ends[0]);
    ::close(ends[1]);
    app.Workbooks()->Open(read_end);
    Interface::Workbook& opened = *app.Workbooks()->Item(1);
    EXPECT_EQ(opened.Range("Sheet1!A1").Formula(), "first");
    EXPECT_THROW(opened.Save(), std::runtime_error);
    ::close(ends[0]);
}

// A workbook opened through a descriptor's path saves to the file it was read from, and only
// there: once the host has closed the number and another file has taken it, Save fails, before
// any save has written through it too, and both files stay as they were.
TEST(Workbook, OpenedThroughADescriptorSavesOnlyToThatFile) {
    std::string const base = TempPath("orvex_descriptor_open");
    std::string const saved = base + ".xml", other = base + "_other.txt";
    {
        Application app;
        Interface::Workbook& book = *app.Workbooks()->Add();
        book.Range("Sheet1!A1").Formula("first");
        book.SaveAs(saved);
    }
    for (bool const saved_before : {false, true}) {
        SCOPED_TRACE(saved_before ? "saved before" : "not saved before");
        int const fd = ::open(saved.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::string const path = "/proc/self/fd/" + std::to_string(fd);
        Application app;
        app.Workbooks()->Open(path);
        Interface::Workbook& book = *app.Workbooks()->Item(0);
        if (saved_before) {
            book.Range("Sheet1!A1").Formula("second");
            book.Save();
            EXPECT_NE(contents(saved).find("second"), std::string::npos);
        }
        std::string const held = contents(saved);
        SaveRefusedOnceTheNumberIsTaken(book, fd, other);
        EXPECT_EQ(contents(saved), held);
    }
    std::remove(saved.c_str());
    std::remove(other.c_str());
}

// What the number-format setter takes, a save and an open keep: the longest code the reader
// applies reads back as it was set, and one character more is refused by the setter, the
// cell keeping its format.
TEST(Workbook, ANumberFormatIsTakenOnlyWhereTheFileKeepsIt) {
    std::string const saved = TempPath("orvex_long_format") + ".xml";
    Application app;
    Interface::Workbook& book = *app.Workbooks()->Add();
    std::string const longest = "0.0" + std::string(252, '#');
    std::string const wide = [] {
        std::string code = "0 \"";
        for (int i = 0; i < 251; ++i)
            code += "\xC3\xA9"; // two bytes, one character
        return code + "\"";
    }();
    book.Range("Sheet1!A1").NumberFormat(longest);
    book.Range("Sheet1!A2").NumberFormat(wide);
    book.Range("Sheet1!A3").NumberFormat("0.00");
    expect_failure<std::runtime_error>(
        [&] { book.Range("Sheet1!A3").NumberFormat(longest + "#"); },
        "Style: a number format must be at most 255 characters long");
    EXPECT_EQ(book.Range("Sheet1!A3").NumberFormat(), "0.00");
    book.SaveAs(saved);
    Application again;
    again.Workbooks()->Open(saved);
    Interface::Workbook& read = *again.Workbooks()->Item(0);
    EXPECT_EQ(read.Range("Sheet1!A1").NumberFormat(), longest);
    EXPECT_EQ(read.Range("Sheet1!A2").NumberFormat(), wide);
    EXPECT_EQ(read.Range("Sheet1!A3").NumberFormat(), "0.00");
    std::remove(saved.c_str());
}

TEST(Workbook, AddingSheetsIsBoundedAndKeepsOneOrder) {
    Application app;
    Interface::Workbook& book = *app.Workbooks()->Add();
    Interface::Worksheets& sheets = *book.Worksheets();
    int const max = Interface::Worksheets::max_count;
    for (int count : {max - 2, max, 1000000000, 2147483647})
        expect_failure<std::out_of_range>([&] { sheets.Add(-1, -1, count); },
                                          "Worksheets: a workbook holds at most 10000 worksheets");
    expect_failure<std::out_of_range>([&] { sheets.Add(-1, -1, -1); },
                                      "Worksheets: count out of range");
    EXPECT_EQ(sheets.Count(), 3);
    sheets.Add(-1, 2147483647, 0);
    EXPECT_EQ(sheets.Count(), 3);
    sheets.Item("Sheet2")->Name("Sheet5");
    sheets.Add(1, -1, max - 3);
    ASSERT_EQ(sheets.Count(), max);
    EXPECT_EQ(sheets.Item(1)->Name(), "Sheet4");
    EXPECT_EQ(sheets.Item(2)->Name(), "Sheet6") << "5 is taken";
    EXPECT_EQ(sheets.Item(max - 3)->Name(), "Sheet10001");
    EXPECT_EQ(sheets.Item(max - 2)->Name(), "Sheet5");
    EXPECT_EQ(sheets.Item("Sheet3")->Index(), max - 1);
    Kernel::Workbook& kernel = book.GetKernel();
    for (int i = 0; i < max; i += 997)
        EXPECT_EQ(kernel.GetWorksheetAt(static_cast<unsigned>(i)).get(),
                  &sheets.Item(i)->GetKernel())
            << i;
    expect_failure<std::out_of_range>([&] { sheets.Add(-1, -1, 1); },
                                      "Worksheets: a workbook holds at most 10000 worksheets");
    sheets.Item(0)->Delete();
    sheets.Add(-1, 2147483647, 1);
    EXPECT_EQ(sheets.Item(max - 1)->Name(), "Sheet10002") << "past the end: appended";
    EXPECT_EQ(&kernel.GetWorksheetAt(max - 1)->GetWorkbook(), &kernel);
    EXPECT_EQ(kernel.GetWorksheetAt(max - 1)->GetName(), "Sheet10002");
}

TEST(Workbook, FreeSheetNameSkipsTakenNames) {
    Application app;
    Interface::Workbook& book = *app.Workbooks()->Add();
    book.Worksheets()->Item("Sheet2")->Delete();
    book.Worksheets()->Add(-1, 5, 1);
    EXPECT_EQ(book.Worksheets()->Item(2)->Name(), "Sheet4") << "3 is taken";
}

TEST(Workbook, RangeAddresses) {
    Application app;
    Interface::Workbook& book = *app.Workbooks()->Add();
    book.Worksheets()->Item("Sheet3")->Name("My Sheet");
    book.Worksheets()->Add(-1, 5, 1);
    book.Worksheets()->Item("Sheet4")->Name("It's");
    book.Worksheets()->Add(-1, 5, 1);
    book.Worksheets()->Item("Sheet5")->Name("A!B");
    struct {
        char const* address;
        char const* sheet;
        int column, row, width, height;
    } const cases[] = {
        {"Sheet2!$B$3:D5", "Sheet2", 1, 2, 3, 3}, {"'My Sheet'!A1", "My Sheet", 0, 0, 1, 1},
        {"'It''s'!A1", "It's", 0, 0, 1, 1},       {"sheet1!iv65536", "Sheet1", 255, 65535, 1, 1},
        {"Sheet2!D5:B3", "Sheet2", 1, 2, 3, 3},   {"Sheet2!A$1:$B2", "Sheet2", 0, 0, 2, 2},
        {"'A!B'!C3", "A!B", 2, 2, 1, 1}};
    for (auto const& c : cases) {
        Range const r = book.Range(c.address);
        EXPECT_EQ(r.Worksheet()->Name(), c.sheet) << c.address;
        EXPECT_EQ(r.Column(), c.column) << c.address;
        EXPECT_EQ(r.Row(), c.row) << c.address;
        EXPECT_EQ(r.Width(), c.width) << c.address;
        EXPECT_EQ(r.Height(), c.height) << c.address;
    }
    expect_failure<std::out_of_range>([&] { book.Range("Sheet1!A0"); },
                                      "Worksheet: row index out of range");
    // Text that is not one sheet's rectangle is refused, not read as its first reference.
    for (char const* text : {"A1", "Sheet1!A1:B2,C3", "Sheet1!A1junk", "Sheet1!A1:B", "Sheet1!",
                             "Sheet1!A1 ", "Sheet1!A1:B2:C3", "Sheet1!$$A1", "Sheet1!A1$", "!A1"})
        expect_failure<std::runtime_error>([&] { book.Range(text); },
                                           "Workbook: address couldn't be parsed");
    expect_failure<std::runtime_error>([&] { book.Range("Nope!A1"); },
                                       "Worksheets: worksheet not found");
    expect_failure<std::out_of_range>([&] { book.Range("Sheet1!A99999999999"); },
                                      "Worksheet: row index out of range");
}

// Range text reads as formula text reads a reference: a row off the sheet is out of range
// however many digits it has; more than two letters, or a column past IV, is no address.
TEST(Worksheet, RangeTextReadsAsAReference) {
    Application app;
    Interface::Worksheet& ws = *app.Workbooks()->Add()->Worksheets()->Item(0);
    struct {
        char const* address;
        int column, row, width, height;
    } const good[] = {{"A1", 0, 0, 1, 1},
                      {"iv65536", 255, 65535, 1, 1},
                      {"$IV$65536", 255, 65535, 1, 1},
                      {"A$7", 0, 6, 1, 1},
                      {"$Z1", 25, 0, 1, 1},
                      {"AA10", 26, 9, 1, 1},
                      {"A65536:IV1", 0, 0, 256, 65536},
                      {"b3:$A$1", 0, 0, 2, 3},
                      {"A0001", 0, 0, 1, 1}};
    for (auto const& c : good) {
        Range const r = ws.Range(c.address);
        EXPECT_EQ(r.Column(), c.column) << c.address;
        EXPECT_EQ(r.Row(), c.row) << c.address;
        EXPECT_EQ(r.Width(), c.width) << c.address;
        EXPECT_EQ(r.Height(), c.height) << c.address;
    }
    for (char const* text : {"A0", "A65537", "A99999999999", "A99999999999999999999999", "$A$0",
                             "A1:B0", "B0:A1", "A1:B4294967297"})
        expect_failure<std::out_of_range>([&] { ws.Range(text); },
                                          "Worksheet: row index out of range");
    for (char const* text : {"IW1", "AAA1", "ABCDEFGHIJ1", "A", "1", "A:B", "1:2", "A1:B", "A1:2",
                             "R1C1", "A-1", "A+1", "$A", "A1$", "$$A1", "A 1"})
        expect_failure<std::runtime_error>([&] { ws.Range(text); },
                                           "Worksheet: address couldn't be parsed");
}

TEST(Worksheet, CellsAndRanges) {
    Application app;
    Interface::Worksheet& ws = *app.Workbooks()->Add()->Worksheets()->Item(0);
    struct {
        Range r;
        int column, row, width, height;
    } const cases[] = {{ws.Cells(300), 44, 1, 1, 1},
                       {ws.Cells(2, 3), 3, 2, 1, 1},
                       {ws.Cells(), 0, 0, 0, 0},
                       {ws.Range("b2"), 1, 1, 1, 1},
                       {ws.Range("$A$1:$B$2"), 0, 0, 2, 2},
                       {ws.Range("C3:D9"), 2, 2, 2, 7},
                       {ws.Range("B2:A1"), 0, 0, 2, 2},
                       {ws.Range("C1:A3"), 0, 0, 3, 3},
                       {ws.Range("a3:c1"), 0, 0, 3, 3}};
    for (auto const& c : cases) {
        EXPECT_EQ(c.r.Column(), c.column);
        EXPECT_EQ(c.r.Row(), c.row);
        EXPECT_EQ(c.r.Width(), c.width);
        EXPECT_EQ(c.r.Height(), c.height);
    }
    expect_failure<std::out_of_range>([&] { ws.Cells(-1); }, "Range: column index out of range");
    expect_failure<std::out_of_range>([&] { ws.Cells(-256); }, "Range: row index out of range");
    // Text that is not one rectangle is refused, not read as its first reference.
    for (char const* text :
         {"12", "A1,B2", "x C3:D9 y", "A1:B2:C3", "A1 B2", "Sheet1!A1", "A1:", ""})
        expect_failure<std::runtime_error>([&] { ws.Range(text); },
                                           "Worksheet: address couldn't be parsed");
    expect_failure<std::out_of_range>([&] { Range(&app, &ws, 0, 0, -1, 1); },
                                      "Range: width out of range");
    expect_failure<std::out_of_range>([&] { Range(&app, &ws, 0, 0, 1, -1); },
                                      "Range: height out of range");
}

TEST(Lifetime, ObjectsOfDeletedSheetsAndClosedWorkbooksFailCleanly) {
    Application app;
    Interface::Workbook& book = *app.Workbooks()->Add();
    Interface::Worksheet* gone = book.Worksheets()->Item("Sheet2");
    Range const r = gone->Cells(0, 0);
    gone->Delete();
    EXPECT_EQ(book.Worksheets()->Count(), 2);
    expect_failure<std::runtime_error>([&] { gone->Name(); },
                                       "Worksheet: worksheet no longer exists");
    expect_failure<std::runtime_error>([&] { r.Value(); }, "Range: worksheet no longer exists");

    // Closing frees the workbook's objects; a range of it still fails cleanly.
    Range const r2 = book.Worksheets()->Item(0)->Cells(1, 1);
    book.Close();
    expect_failure<std::runtime_error>([&] { r2.Value(Expression::auto_range(1, 1)); },
                                       "Range: worksheet no longer exists");
}

} // namespace

namespace {

std::string shown(Kernel::Cell& cell) {
    return static_cast<Expression::value const&>(cell.get_value()).std_string();
}

// A kernel sheet a host keeps past its workbook, closed or gone with the application, keeps
// its cells and what they computed; ranges of it, kept too, fail cleanly.
TEST(Lifetime, KernelSheetHeldPastItsWorkbook) {
    boost::shared_ptr<Kernel::Worksheet> held[2];
    Range kept[2];
    {
        Application app;
        for (int round = 0; round < 2; ++round) {
            Interface::Workbook& book = *app.Workbooks()->Add();
            Interface::Worksheet& sheet = *book.Worksheets()->Item("Sheet1");
            book.Worksheets()->Item("Sheet2")->Range("A1").Formula("1");
            sheet.Range("A1:A3").Formula("2");
            sheet.Range("B1:B3").Formula("=A1*2+Sheet2!A1");
            sheet.Range("C1").Formula("=SUM(B1:B3)");
            sheet.Range("D1").Formula("=NOW()");
            sheet.Range("E1").Formula("=Later!A1");
            book.Worksheets()->Item("Sheet3")->Range("A1").Formula("=Sheet1!C1/3");
            sheet.Range("A1").Style(book.Styles()->Add("Accent", ""));
            Kernel::Workbook& kernel = book.GetKernel();
            kernel.AddDefinedName("Two", kernel.reg(sheet.GetKernel(), 0, 0));
            ASSERT_EQ(kernel.GroupCount(), 1u);
            ASSERT_EQ(book.Worksheets()->Item("Sheet3")->Range("A1").Formula(), "=Sheet1!C1/3");
            EXPECT_EQ(shown(*book.Worksheets()->Item("Sheet3")->GetKernel().GetCell(0, 0)), "5");
            held[round] = kernel.GetWorksheet("Sheet1");
            kept[round] = sheet.Range("A1:C3");
            if (round == 0) book.Close();
        }
    }
    for (int round = 0; round < 2; ++round) {
        Kernel::Worksheet& sheet = *held[round];
        EXPECT_EQ(sheet.GetName(), "Sheet1");
        EXPECT_EQ(shown(*sheet.FindCell(2, 0)), "15") << round;
        EXPECT_EQ(shown(*sheet.FindCell(1, 2)), "5") << round;
        EXPECT_EQ(sheet.FindCell(0, 0)->GetStyleName(true), "Normal") << round;
        expect_failure<std::runtime_error>([&] { sheet.GetWorkbook(); },
                                           "Worksheet: worksheet no longer belongs to a workbook");
        sheet.FindCell(2, 0)->must_recalculate(); // its range leads nowhere now
        EXPECT_EQ(shown(*sheet.FindCell(2, 0)), "#REF!") << round;
        Range const& r = kept[round];
        char const* const gone = "Range: worksheet no longer exists";
        expect_failure<std::runtime_error>([&] { r.Value(); }, gone);
        expect_failure<std::runtime_error>([&] { r.Values(); }, gone);
        expect_failure<std::runtime_error>([&] { r.Formula(); }, gone);
        expect_failure<std::runtime_error>([&] { r.Formula("=1"); }, gone);
        expect_failure<std::runtime_error>([&] { r.XML(); }, gone);
        expect_failure<std::runtime_error>([&] { r.Style(); }, gone);
        expect_failure<std::runtime_error>([&] { r.NumberFormat(); }, gone);
        expect_failure<std::runtime_error>([&] { r.Font(); }, gone);
        expect_failure<std::runtime_error>([&] { r.Insert(Range::ShiftDown); }, gone);
    }
    held[0].reset();
    held[1].reset();
}

TEST(Lifetime, TokensEndWithWhatIssuedThem) {
    Application app;
    Interface::Workbook& book = *app.Workbooks()->Add();
    Interface::Workbook& other = *app.Workbooks()->Add();
    Interface::Style* const added = book.Styles()->Add("Accent", "");
    struct Case {
        char const* what;
        Interface::LivenessToken token;
        bool alive_after_deletes;
        bool alive_after_close;
    } const cases[] = {
        {"workbook", book.Token(), true, false},
        {"deleted sheet", book.Worksheets()->Item("Sheet2")->Token(), false, false},
        {"kept sheet", book.Worksheets()->Item("Sheet1")->Token(), true, false},
        {"removed style", added->Token(), false, false},
        {"kept style", book.Styles()->Item("Normal")->Token(), true, false},
        {"other workbook", other.Token(), true, true},
        {"other workbook's sheet", other.Worksheets()->Item(0)->Token(), true, true},
    };
    for (Case const& c : cases)
        EXPECT_TRUE(c.token.Alive()) << c.what;
    book.Worksheets()->Item("Sheet2")->Delete();
    added->Delete();
    for (Case const& c : cases)
        EXPECT_EQ(c.token.Alive(), c.alive_after_deletes) << c.what;
    book.Close();
    for (Case const& c : cases)
        EXPECT_EQ(c.token.Alive(), c.alive_after_close) << c.what;
    EXPECT_FALSE(Interface::LivenessToken().Alive()) << "a token of nothing";
}

// A sheet takes its own name in any letter case; a name another sheet holds is refused
// with that sheet's name, and nothing changes; so is a name a saved file could not carry as
// it is (an empty one, bytes that are no UTF-8, which a save would write as U+FFFD under
// another sheet's name too). Formulas that read the sheet follow it.
TEST(Workbook, RenamingASheet) {
    char const* const empty = "Worksheet: a worksheet's name cannot be empty";
    char const* const not_utf8 = "Worksheet: a worksheet's name must be well-formed UTF-8";
    struct Case {
        char const* name;
        char const* failure; // null: renamed
    } const cases[] = {
        {"IN5", nullptr},
        {"In5", nullptr},
        {"in5", nullptr},
        {"Out", "Workbook: a worksheet named Out already exists"},
        {"oUT", "Workbook: a worksheet named Out already exists"},
        {"Fresh", nullptr},
        {"Jahr \xC3\xA4 \t\x01 [*?]", nullptr},
        {"", empty},
        {"Jahr\xE4", not_utf8},         // Latin-1
        {"Jahr\xC3", not_utf8},         // cut short
        {"\xC0\xAF", not_utf8},         // overlong
        {"a\xED\xA0\x80", not_utf8},    // a surrogate
        {"\xF4\x90\x80\x80", not_utf8}, // past U+10FFFF
        {"\x80", not_utf8},             // a continuation alone
    };
    for (Case const& c : cases) {
        Application app;
        Interface::Workbook& book = *app.Workbooks()->Add();
        Interface::Worksheets& sheets = *book.Worksheets();
        sheets.Item(0)->Name("In5");
        sheets.Item(1)->Name("Out");
        sheets.Item(0)->Range("A1").Formula("7");
        sheets.Item(1)->Range("A1").Formula("=In5!A1*2");
        if (c.failure) {
            expect_failure<std::runtime_error>([&] { sheets.Item(0)->Name(c.name); }, c.failure);
            EXPECT_EQ(names_of(sheets)[0], "In5") << c.name;
        } else {
            sheets.Item(0)->Name(c.name);
            EXPECT_EQ(names_of(sheets)[0], c.name);
            EXPECT_EQ(book.GetKernel().GetWorksheet(c.name)->GetName(), c.name);
        }
        EXPECT_EQ(names_of(sheets)[1], "Out") << c.name;
        sheets.Item(0)->Range("A1").Formula("8");
        EXPECT_EQ(shown(*sheets.Item(1)->GetKernel().GetCell(0, 0)), "16") << c.name;
    }
}

} // namespace

namespace {

std::string value_at(Interface::Workbook& book, char const* address) {
    Expression::auto_range const v = book.Range(address).Value();
    auto const& shown = static_cast<Expression::value const&>(v.get(0, 0));
    return shown.type() + ":" + shown.std_string();
}

// Names::Add defines a workbook name from A1 text: a reference, a constant or a formula, which
// the formulas that named it before compute from; one that formula text reads as a reference
// or a value, one already there and text that cannot be parsed fail, naming the name.
TEST(Names, AddDefinesNamesTheFormulasRead) {
    Application app;
    app.SetDiagnostics(nullptr);
    Interface::Workbook& book = *app.Workbooks()->Add();
    book.Range("Sheet1!A1").Formula("4");
    book.Range("Sheet1!B1").Formula("=Rate*2");
    EXPECT_EQ(value_at(book, "Sheet1!B1"), "Error:#NAME?");
    Interface::Name* const rate = book.Names()->Add("Rate", "=Sheet1!$A$1");
    EXPECT_EQ(rate->name(), "Rate");
    EXPECT_EQ(rate->Range().Worksheet()->Name(), "Sheet1");
    book.Names()->Add("Tax", "=0.5");
    book.Names()->Add("Twice", "=Sheet1!A1*2+Tax");
    book.Names()->Add("Self", "=Self+1");
    book.Range("Sheet1!C1").Formula("=Twice");
    book.Range("Sheet1!D1").Formula("=Self");
    EXPECT_EQ(value_at(book, "Sheet1!B1"), "Number:8");
    EXPECT_EQ(value_at(book, "Sheet1!C1"), "Number:8.5");
    EXPECT_EQ(value_at(book, "Sheet1!D1"), "Error:#REF!");
    EXPECT_EQ(book.Names()->Count(), 4);
    EXPECT_EQ(book.Names()->Item("Tax")->Index(), 1);
    for (char const* name :
         {"R1C1", "TRUE", "A1", "c3", "RC", "R", "a b", "1+2", "", "Rate\xe2\x80\x8b",
          "a\xe3\x80\x80"
          "b",
          "\xef\xbf\xbe"})
        expect_failure<std::runtime_error>(
            [&] { book.Names()->Add(name, "=1"); },
            ("Names: \"" + std::string(name) + "\" is not a valid defined name").c_str());
    expect_failure<std::runtime_error>([&] { book.Names()->Add("rate", "=1"); },
                                       "Names: the name \"rate\" already exists");
    expect_failure<std::runtime_error>([&] { book.Names()->Add("Broken", "=((("); },
                                       "Names: the formula of \"Broken\" cannot be parsed");
    EXPECT_EQ(book.Names()->Count(), 4);
    // A change reaches the formulas through the names; saved, the names come back.
    book.Range("Sheet1!A1").Formula("5");
    EXPECT_EQ(value_at(book, "Sheet1!C1"), "Number:10.5");
    std::string const path =
        ::testing::TempDir() + "orvex_names_add_" + std::to_string(getpid()) + ".xml";
    book.SaveAs(path);
    Application other;
    other.SetDiagnostics(nullptr);
    other.Workbooks()->Open(path);
    std::remove(path.c_str());
    Interface::Workbook& again = *other.Workbooks()->Item(0);
    EXPECT_EQ(value_at(again, "Sheet1!B1"), "Number:10");
    EXPECT_EQ(value_at(again, "Sheet1!C1"), "Number:10.5");
    EXPECT_EQ(value_at(again, "Sheet1!D1"), "Error:#REF!");
    EXPECT_EQ(again.Names()->Count(), 4);
}

// A range built by the range operator that holds its own cell is a circle, as a range
// written in the formula is: the cell shows #REF!, and so does a sum that reads it, whichever
// cell is read first, and again after a save and reopen. A formula that no longer builds it
// computes again.
TEST(Circles, BuiltRangeOverItsOwnCellInEveryReadOrder) {
    struct Case {
        std::vector<char const*> order;
    };
    Case const cases[] = {
        {{"A2", "C2"}}, {{"C2", "A2"}}, {{"A2", "C2", "A2"}}, {{"C2", "C2", "A2"}}};
    std::string const path =
        ::testing::TempDir() + "orvex_built_circle_" + std::to_string(getpid()) + ".xml";
    for (Case const& c : cases) {
        Application app;
        Interface::Workbook& book = *app.Workbooks()->Add();
        book.Range("Sheet1!B1:B3").Formula("=ROW()");
        book.Range("Sheet1!A2").Formula("=COUNT(OFFSET(B1,0,0):OFFSET(A3,0,0))");
        book.Range("Sheet1!C2").Formula("=SUM(A1:B3)");
        std::string const order = c.order[0] + std::string(" first");
        for (char const* at : c.order)
            EXPECT_EQ(value_at(book, (std::string("Sheet1!") + at).c_str()), "Error:#REF!")
                << order << ", " << at;
        book.SaveAs(path);
        Application other;
        other.Workbooks()->Open(path);
        std::remove(path.c_str());
        Interface::Workbook& again = *other.Workbooks()->Item(0);
        for (char const* at : c.order)
            EXPECT_EQ(value_at(again, (std::string("Sheet1!") + at).c_str()), "Error:#REF!")
                << order << ", reopened, " << at;
        // The range no longer reaches its cell: no circle.
        book.Range("Sheet1!A2").Formula("=COUNT(OFFSET(B1,0,0):OFFSET(B3,0,0))");
        for (char const* at : c.order)
            EXPECT_EQ(value_at(book, (std::string("Sheet1!") + at).c_str()),
                      at[0] == 'A' ? "Number:3" : "Number:9")
                << order << ", broken, " << at;
    }
}

// A cell on a circle through the range it built computes again once an edit breaks the
// circle, and a cell whose chosen range leaves the circle shows what the peers show.
TEST(Circles, BrokenCircleComputesAgain) {
    Application app;
    Interface::Workbook& book = *app.Workbooks()->Add();
    book.Range("Sheet1!B9").Formula("=A1");
    book.Range("Sheet1!A1").Formula("=SUM(INDEX(B1:B9,1):INDEX(B1:B9,9))+1");
    EXPECT_EQ(value_at(book, "Sheet1!A1"), "Error:#REF!");
    EXPECT_EQ(value_at(book, "Sheet1!B9"), "Error:#REF!");
    book.Range("Sheet1!B9").Formula("5");
    EXPECT_EQ(value_at(book, "Sheet1!A1"), "Number:6");
    book.Range("Sheet1!B9").Formula("=A1");
    EXPECT_EQ(value_at(book, "Sheet1!B9"), "Error:#REF!");
    book.Range("Sheet1!A1").Formula("=CHOOSE(2,D1:E6,B8)+1");
    EXPECT_EQ(value_at(book, "Sheet1!B9"), "Number:1");
    EXPECT_EQ(value_at(book, "Sheet1!A1"), "Number:1");
}

// A circle seen only as a cell computes: A1 reads B1 through INDIRECT, and B1 reads A1:A2
// twice, through D1 and E1, which pass over the range as they compute. Every cell that reads
// a range holding a cell that computes is on the circle through it, however many read it.
TEST(Circles, EveryReaderOfARangeHoldingAComputingCell) {
    for (char const* first : {"A1", "B1", "D1", "E1"}) {
        Application app;
        Interface::Workbook& book = *app.Workbooks()->Add();
        book.Range("Sheet1!A1").Formula("=INDIRECT(\"B1\")");
        book.Range("Sheet1!A2").Formula("5");
        book.Range("Sheet1!B1").Formula("=D1+E1");
        book.Range("Sheet1!D1").Formula("=IF(A2>0,4,SUM(A1:A2))");
        book.Range("Sheet1!E1").Formula("=IF(A2>0,3,SUM(A1:A2))");
        book.Range("Sheet1!F1").Formula("=A2*2");
        value_at(book, (std::string("Sheet1!") + first).c_str());
        for (char const* at : {"A1", "B1", "D1", "E1"})
            EXPECT_EQ(value_at(book, (std::string("Sheet1!") + at).c_str()), "Error:#REF!")
                << first << " first, " << at;
        EXPECT_EQ(value_at(book, "Sheet1!F1"), "Number:10") << first << " first";
    }
}

} // namespace
