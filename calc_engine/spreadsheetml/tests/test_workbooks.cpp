/*
 * Opens, saves and reopens whole workbooks through the application interface and checks the
 * values, names, styles and files that result. Values turns a range into text and Failure turns an
 * exception into its message, or "no exception", so most expectations are comparisons of strings.
 * Input comes from fixtures, from files the tests write into scratch folders, or from pipes and
 * FIFOs. Saving is checked both by what stands on disk afterwards and by opening the result in a
 * new application. Where a save or an open has to fail, the tests also look at what must stay as
 * it was.
 */
#include "fed_stream.hpp"
#include "heap_in_use.hpp"
#include "spreadsheetml_head.hpp"
#include "xml_fixture.hpp"

#include <orvex/interface/interface.hpp>
#include <orvex/runtime/replacing_file.hpp>
#include <orvex/spreadsheetml_writer/spreadsheetml_writer.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/make_shared.hpp>

using namespace xml_test;
using namespace Orvex::Spreadsheet::Expression;
using reader_tests::FedStream;

namespace {

// The values of a range, one row a line, cells joined by "|", each "Type:text".
std::string Values(Interface::Range const& range) {
    auto_range const values = range.Value();
    std::string text;
    for (unsigned r = 0; r < values.height(); ++r) {
        for (unsigned c = 0; c < values.width(); ++c) {
            // get takes the column first, then the row, the reverse of the loops around it. An
            // element that is not a plain value makes the cast throw std::bad_cast, which fails
            // the test.
            auto const& v = dynamic_cast<value const&>(values.get(c, r));
            text += (c ? "|" : "") + v.type() + ":" + v.std_string();
        }
        text += "\n";
    }
    return text;
}

TEST(Workbooks, OpenForCachedResults) {
    Interface::Application app;
    std::string const path = FixturePath("reader.xml");
    app.Workbooks()->OpenForCachedResults(path);
    // Found whatever the case of the name, while Name() answers with the file's own spelling.
    Interface::Workbook* book = app.Workbooks()->Item("READER.XML");
    EXPECT_EQ(book->Name(), "reader.xml");
    EXPECT_EQ(book->FullName(), path);
    ASSERT_EQ(book->Worksheets()->Count(), 2);
    EXPECT_EQ(book->Worksheets()->Item(0)->Name(), "Data");
    EXPECT_EQ(book->Worksheets()->Item(1)->Name(), "Alpha");
    EXPECT_EQ(book->Names()->Count(), 0);
    EXPECT_EQ(Values(book->Range("Data!A4:D4")), "Number:3|Blank:|Error:#DIV/0!|String:abc\n");
    // A second open of the same path is refused and adds nothing, so the count below stays 1.
    EXPECT_EQ(Failure([&] { app.Workbooks()->OpenForCachedResults(path); }),
              "Workbooks: workbook already open");
    EXPECT_EQ(app.Workbooks()->Count(), 1);
}

TEST(Workbooks, OpenFailures) {
    Interface::Application app;
    // rfind with position 0 looks for the text only at the very start, so 0 means "begins with".
    // The line number that follows in the message is left open.
    EXPECT_EQ(Failure([&] { app.Workbooks()->Open(FixturePath("hostile_entity_expansion.xml")); })
                  .rfind("XMLReader: parsing XML file failed: document type declarations are "
                         "not read at line ",
                         0),
              0u);
    // The reader is chosen by the file's first bytes, whatever its name.
    std::string const reads = "SpreadsheetML .xml and binary .xls are read)";
    struct {
        char const* name;
        // Contents with zero bytes are given with their length, as in the 8 bytes of the zip
        // header; a plain literal would end at the first zero.
        std::string content; // none: no file
        std::string failure;
    } const cases[] = {
        {"missing.xml", {}, "Workbooks: file not found"},
        {"missing.xls", {}, "Workbooks: file not found"},
        {"empty.xml", "", "Workbooks: the file is empty"},
        {"book.xlsx", std::string("PK\x03\x04\x14\0\0\0", 8),
         "Workbooks: not a workbook this engine reads (a zip archive, such as .xlsx or .ods; " +
             reads},
        {"book.ods.xml", std::string("PK\x03\x04\x14\0\0\0", 8),
         "Workbooks: not a workbook this engine reads (a zip archive, such as .xlsx or .ods; " +
             reads},
        {"book.xml.gz", std::string("\x1F\x8B\x08\0\0\0", 6),
         "Workbooks: not a workbook this engine reads (a gzip-compressed file; " + reads},
        {"data.csv", "Item,Price\nPencil,0.25\n",
         "Workbooks: not a workbook this engine reads (comma-separated values, such as .csv; " +
             reads},
        {"data.xls", "Item;Price\r\nPencil;0.25\r\n",
         "Workbooks: not a workbook this engine reads (comma-separated values, such as .csv; " +
             reads},
        {"notes.txt", "Orders of March\n",
         "Workbooks: not a workbook this engine reads (plain text; " + reads},
        {"image.xml", std::string("\x89PNG\r\n\x1A\n\0", 9),
         "Workbooks: not a workbook this engine reads (" + reads},
    };
    ScratchDir const files("open-by-content");
    for (auto const& c : cases) {
        // The two missing files must not be created. An empty content cannot mark them, as
        // empty.xml is empty too and has a failure of its own.
        if (c.name != std::string("missing.xml") && c.name != std::string("missing.xls"))
            std::ofstream(files / c.name, std::ios::binary) << c.content;
        // The stream above is a temporary that closes at the end of its statement, so the content
        // is on disk before the file is opened.
        EXPECT_EQ(Failure([&] { app.Workbooks()->Open(files / c.name); }), c.failure) << c.name;
    }
    // A file of blanks alone, however many, is no workbook.
    for (std::size_t blanks : {600, 100000}) {
        // Each pass writes over the file of the pass before, since an ofstream truncates by
        // default.
        std::ofstream(files / "blanks.xml") << std::string(blanks, ' ') + "\r\n";
        EXPECT_EQ(Failure([&] { app.Workbooks()->Open(files / "blanks.xml"); }),
                  "Workbooks: not a workbook this engine reads (plain text; " + reads)
            << blanks;
        // The byte-order mark of little-endian UTF-16, then two bytes for each blank. Such a file
        // is refused as well, but without being called plain text.
        std::string wide = "\xFF\xFE";
        for (std::size_t i = 0; i < blanks; ++i)
            wide += std::string(" \0", 2);
        std::ofstream(files / "wide.xml", std::ios::binary) << wide;
        EXPECT_EQ(Failure([&] { app.Workbooks()->Open(files / "wide.xml"); }),
                  "Workbooks: not a workbook this engine reads (" + reads)
            << blanks;
    }
    // Two byte-order marks are XML that is not well-formed.
    std::ofstream(files / "two_marks.xml") << "\xEF\xBB\xBF\xEF\xBB\xBF<Workbook/>";
    EXPECT_EQ(Failure([&] {
                  app.Workbooks()->Open(files / "two_marks.xml");
              }).rfind("XMLReader: parsing XML file failed: not well-formed", 0),
              0u);
    ScratchDir const folder("open-a-directory");
    std::filesystem::create_directories(folder / "folder.xml");
    // A folder is refused for what it is, also when its name ends in .xml.
    for (std::string const& path : {folder.path.string(), folder / "folder.xml"})
        EXPECT_EQ(Failure([&] { app.Workbooks()->Open(path); }),
                  "Workbooks: the path names a directory, not a workbook file")
            << path;
    // Root reads files whatever their permission bits say, so for root the open would not fail in
    // the way expected here.
    if (::geteuid() != 0) {
        std::ofstream(folder / "locked.xml") << Document("");
        std::filesystem::permissions(folder / "locked.xml", std::filesystem::perms::none);
        EXPECT_EQ(Failure([&] { app.Workbooks()->Open(folder / "locked.xml"); }),
                  "Workbooks: file could not be read: Permission denied");
    }
    ScratchDir const dir("open-twice-named");
    std::ofstream(dir / "twice.xml")
        << Document(R"(<Worksheet ss:Name="Data"/><Worksheet ss:Name="DATA"/>)");
    // "Data" and "DATA" are the same name: sheet names are compared without regard to case.
    EXPECT_EQ(Failure([&] { app.Workbooks()->Open(dir / "twice.xml"); }),
              "XMLReader: duplicate worksheet name in XML file");
    // None of the failures above may leave a workbook behind in the application.
    EXPECT_EQ(app.Workbooks()->Count(), 0);
}

// SpreadsheetML under any name, with a byte-order mark, blanks or in UTF-16, is read as such.
TEST(Workbooks, SpreadsheetMLIsKnownByItsContent) {
    // The declaration is cut off by its length, which relies on Document beginning with exactly
    // this line. The cases can then put a mark, blanks or another declaration in front.
    std::string const body =
        Document(R"(<Worksheet ss:Name="S"><Table><Row><Cell><Data ss:Type="Number">7</Data>)"
                 R"(</Cell></Row></Table></Worksheet>)")
            .substr(std::string("<?xml version=\"1.0\"?>\n").size());
    // Widens each char to two bytes, "7" to 37 00 in little-endian order and to 00 37 in
    // big-endian. This is right for ASCII only, which is all the body holds.
    auto utf16 = [](std::string const& text, bool little, bool mark = true) {
        std::string out = mark ? (little ? "\xFF\xFE" : "\xFE\xFF") : "";
        for (char c : text)
            out += little ? std::string{c, '\0'} : std::string{'\0', c};
        return out;
    };
    // Begins with blanks, so that in the unmarked cases the first bytes are neither a mark nor a
    // "<".
    std::string const declared = " \r\n<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body;
    struct {
        char const* name;
        std::string content;
    } const cases[] = {
        {"book.txt", body},
        {"book.xls", body},
        {"BOOK", "\xEF\xBB\xBF" + body},
        {"blanks.XLS", " \r\n\t" + body},
        {"little.xml", utf16(body, true)},
        {"big.dat", utf16(body, false)},
        {"blanks-little.xml", utf16(declared, true)},
        {"blanks-big.xml", utf16(declared, false)},
        {"blanks-little-unmarked.xml", utf16(declared, true, false)},
        {"blanks-big-unmarked.xml", utf16(declared, false, false)},
    };
    ScratchDir const dir("spreadsheetml-by-content");
    for (auto const& c : cases) {
        std::ofstream(dir / c.name, std::ios::binary) << c.content;
        // A new application for each case, so the workbook is always Item(0) and the names cannot
        // clash.
        Interface::Application app;
        app.Workbooks()->Open(dir / c.name);
        EXPECT_EQ(Values(app.Workbooks()->Item(0)->Range("S!A1")), "Number:7\n") << c.name;
    }
    // Any number of blanks before the root or the declaration, in each encoding.
    std::string const declaration = "<?xml version=\"1.0\"?>";
    for (std::size_t count : {600, 100000})
        for (std::string const& document : {body, declaration + body})
            for (int encoding = 0; encoding < 6; ++encoding) {
                // The newline counts as one of the blanks, so exactly count characters stand
                // before the document.
                std::string const text = std::string(count - 1, ' ') + "\n" + document;
                // 0 is UTF-8 and 1 is UTF-8 with a mark. From 2 on it is UTF-16, even numbers
                // little-endian and odd ones big-endian, with a mark for 2 and 3 and without for 4
                // and 5.
                std::string const content = encoding == 0 ? text
                                            : encoding == 1
                                                ? "\xEF\xBB\xBF" + text
                                                : utf16(text, encoding % 2 == 0, encoding < 4);
                std::string const at = std::to_string(count) + " blanks, encoding " +
                                       std::to_string(encoding) +
                                       (document == body ? "" : ", declared");
                std::ofstream(dir / "blanks.xml", std::ios::binary) << content;
                Interface::Application app;
                std::string const failure =
                    Failure([&] { app.Workbooks()->Open(dir / "blanks.xml"); });
                // Ends the test on a failure, since the next line would ask for a workbook that is
                // not there.
                ASSERT_EQ(failure, "no exception") << at;
                EXPECT_EQ(Values(app.Workbooks()->Item(0)->Range("S!A1")), "Number:7\n") << at;
            }
    // Comma-separated values under an XML name are what they are.
    Interface::Application app;
    EXPECT_EQ(Failure([&] { app.Workbooks()->Open(FixturePath("values.XML.txt")); }),
              "Workbooks: not a workbook this engine reads (comma-separated values, such as "
              ".csv; SpreadsheetML .xml and binary .xls are read)");
}

// A save under a binary workbook's name is refused before anything is written; one that fails
// says why.
TEST(Workbooks, SaveRefusesABinaryNameAndSaysWhyItFailed) {
    ScratchDir const dir("save-xls");
    // Exists before the save, to show that the refusal leaves its content alone.
    std::string const binary = dir / "copy.xls";
    { std::ofstream(binary) << "binary"; }
    Interface::Application app;
    Interface::Workbook* book = app.Workbooks()->Add();
    // The ending is recognized in any case: .xls, .XLS and .Xls.
    for (std::string const& name : {binary, dir / "new.XLS", dir / "other.Xls"})
        EXPECT_EQ(Failure([&] { book->SaveAs(name); }),
                  "SpreadsheetMLWriter: a SpreadsheetML workbook is not saved under a .xls name")
            << name;
    // Neither the existing file nor the folder nor the workbook's name has changed after three
    // refusals.
    EXPECT_EQ(ReadFile(binary), "binary");
    EXPECT_EQ(dir.Files(), 1);
    EXPECT_EQ(book->Name(), "Book1");
    // Only the last ending counts, so ".xlsx" in the middle of the name does no harm.
    book->SaveAs(dir / "copy.xlsx.xml");
    EXPECT_EQ(dir.Files(), 2);
}

// A function as newer files write it, "_xlfn." first, is the engine's of that name.
TEST(Workbooks, NewerFunctionNamesInFormulaText) {
    ScratchDir const dir("xlfn");
    std::ofstream(dir / "xlfn.xml")
        << Document(R"x(<Worksheet ss:Name="S"><Table><Row>)x"
                    R"x(<Cell ss:Formula="=_xlfn.ERROR.TYPE(1/0)"/>)x"
                    R"x(<Cell ss:Formula="=_XLFN.error.type(#N/A)+1"/>)x"
                    R"x(<Cell ss:Formula="=_xlfn.NOPE(1)"/>)x"
                    R"x(</Row></Table></Worksheet>)x");
    Interface::Application app;
    app.Workbooks()->Open(dir / "xlfn.xml");
    Interface::Workbook& book = *app.Workbooks()->Item(0);
    // ERROR.TYPE gives 2 for #DIV/0! and 7 for #N/A, hence 2 and 7 + 1 = 8. The prefix is taken in
    // either case, and a name the engine does not have gives #NAME?.
    EXPECT_EQ(Values(book.Range("S!A1:C1")), "Number:2|Number:8|Error:#NAME?\n");
    // The unknown function keeps its prefix in the formula text, so nothing of what the file said
    // is lost.
    EXPECT_EQ(book.Range("S!C1").Formula(), "=_xlfn.NOPE(1)");
}

TEST(Workbooks, NewWorkbookHasTheNormalStyle) {
    Interface::Application app;
    Interface::Workbook* book = app.Workbooks()->Add();
    Format::Styles& styles = book->GetKernel().GetStyles();
    ASSERT_TRUE(styles.ContainsID("Default"));
    // The style's name is Normal and its ID is Default; the name is found whatever its case.
    EXPECT_EQ(styles.Item("normal").ID(), "Default");
    book->Worksheets()->Item(0)->GetKernel().GetCell(0, 0)->SetStyleID("Default");
    // One cell has just been given the style, and nothing else in the new workbook counts as a use
    // of it.
    EXPECT_EQ(styles.ItemForID("Default").usage_count, 1);
}

TEST(Workbooks, SaveAsNamesTheWorkbookOnlyOnceWritten) {
    ScratchDir const dir("save-as");
    Interface::Application app;
    Interface::Workbook* book = app.Workbooks()->Add();
    Interface::Workbook* other = app.Workbooks()->Add();
    // The folder does not exist, so the write fails, and the workbook must go on being called
    // Book1.
    EXPECT_EQ(Failure([&] { book->SaveAs(dir / "missing/Report.xml"); }),
              "SpreadsheetMLWriter: file could not be written: No such file or directory");
    EXPECT_EQ(book->Name(), "Book1");
    EXPECT_EQ(book->FullName(), "Book1");
    // The other workbook is called Book2, which is the same name apart from case, so this one
    // cannot take it.
    EXPECT_EQ(Failure([&] { book->SaveAs(dir / "book2"); }), "Workbooks: renaming failed");
    EXPECT_EQ(dir.Files(), 0) << "nothing written before the name is checked";
    book->SaveAs(dir / "Report.xml");
    EXPECT_EQ(book->Name(), "Report.xml");
    EXPECT_EQ(book->FullName(), dir / "Report.xml");
    // The same clash does not arise with the workbook's own name. The file is written as BOOK2,
    // while the workbook stays Book2.
    other->SaveAs(dir / "BOOK2");
    EXPECT_EQ(other->Name(), "Book2") << "a change of case alone keeps the name";
    // With the file gone, Save has to create it again at the path of the last SaveAs. Together
    // with BOOK2 that makes two files.
    std::remove((dir / "Report.xml").c_str());
    book->Save();
    EXPECT_EQ(dir.Files(), 2);
}

TEST(Workbooks, SaveAsThroughASymbolicLinkWritesItsTarget) {
    namespace fs = std::filesystem;
    ScratchDir const dir("save-link");
    fs::create_directories(dir / "real");
    std::string const target = dir / "real/target.xml";
    { std::ofstream(target) << "old"; }
    // A relative link to an absolute one to the file.
    fs::create_symlink(target, dir / "real/absolute.xml");
    fs::create_symlink("real/absolute.xml", dir / "link.xml");
    Interface::Application app;
    Interface::Workbook* book = app.Workbooks()->Add();
    Interface::Range(&app, book->Worksheets()->Item(0), 0, 0).Formula("42");
    book->SaveAs(dir / "link.xml");
    EXPECT_TRUE(fs::is_symlink(dir / "link.xml"));
    EXPECT_EQ(fs::read_symlink(dir / "link.xml"), "real/absolute.xml");
    EXPECT_TRUE(fs::is_symlink(dir / "real/absolute.xml"));
    // The two entries are the folder "real" and link.xml.
    EXPECT_EQ(dir.Files(), 2) << "no temporary file is left beside the link";
    // In the target's own folder, too, only target.xml and absolute.xml may remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 2);
    // The file is opened under its real name, which differs from the name of the open workbook,
    // link.xml, so the two do not clash.
    app.Workbooks()->OpenForCachedResults(target);
    EXPECT_EQ(Values(app.Workbooks()->Item("target.xml")->Range("Sheet1!A1")), "Number:42\n");

    // A link that leads round in a circle is no place to write.
    fs::create_symlink(dir / "loop.xml", dir / "loop.xml");
    EXPECT_EQ(Failure([&] { book->SaveAs(dir / "loop.xml"); }),
              "SpreadsheetMLWriter: file could not be written: Too many levels of symbolic links");
    EXPECT_TRUE(fs::is_symlink(dir / "loop.xml"));
}

// A workbook through a pipe (as /dev/stdin or a shell's <(...) give it) or a FIFO opens as
// from a file: its first bytes choose the reader and are read once. Blanks around the root,
// however many, cost no memory of their own; a stream that ends early fails as the reader
// says.
TEST(Workbooks, PipesAndFifosOpenAsFiles) {
    std::string const declaration = "<?xml version=\"1.0\"?>\n";
    // The second cell holds a cached 0 beside its formula. An outcome of 7 * 6 = 42 therefore
    // shows that the formula was calculated and not read from the file.
    std::string const book =
        Document(R"(<Worksheet ss:Name="S"><Table><Row><Cell><Data ss:Type="Number">7</Data>)"
                 R"(</Cell><Cell ss:Formula="=RC[-1]*6"><Data ss:Type="Number">0</Data></Cell>)"
                 R"(</Row></Table></Worksheet>)");
    std::string const body = book.substr(declaration.size());
    // The long runs of blanks go in here, between the table's start tag and its first row, where
    // they mean nothing.
    std::size_t const table = book.find("<Row>");
    // 4 << 20 is 4,194,304 blanks. They are given as a number, so the table of cases does not hold
    // them as text.
    std::uint64_t const many = 4 << 20;
    std::string const reads = "XMLReader: parsing XML file failed: ";
    struct {
        char const* what;
        FedStream::Kind kind;
        std::string head;
        std::uint64_t blanks;
        std::string tail;
        // Which of the two it is follows from whether the open throws. For a failure the start is
        // enough, as a position or further text may follow it.
        std::string outcome; // the values of S!A1:B1, or the failure's start
    } const cases[] = {
        {"a pipe", FedStream::pipe, book, 0, "", "Number:7|Number:42\n"},
        {"a FIFO", FedStream::fifo, book, 0, "", "Number:7|Number:42\n"},
        {"a long pipe", FedStream::pipe, book.substr(0, table), many, book.substr(table),
         "Number:7|Number:42\n"},
        {"blanks before the root", FedStream::pipe, declaration, many, body,
         "Number:7|Number:42\n"},
        {"blanks after the root", FedStream::fifo, book, many, "", "Number:7|Number:42\n"},
        {"blanks alone", FedStream::pipe, declaration, many, "", reads + "no element found"},
        {"blanks before the declaration", FedStream::pipe, "", many, book, "Number:7|Number:42\n"},
        {"blanks before an undeclared root", FedStream::fifo, "\xEF\xBB\xBF", many, body,
         "Number:7|Number:42\n"},
        {"blanks and nothing else", FedStream::pipe, "", many, "", reads + "no element found"},
        {"cut short", FedStream::pipe, book.substr(0, table + 20), 0, "", reads + "unclosed token"},
        {"cut in the blanks", FedStream::fifo, book.substr(0, table), many, "",
         reads + "no element found"},
        {"an empty pipe", FedStream::pipe, "", 0, "", "Workbooks: the file is empty"},
        {"an empty FIFO", FedStream::fifo, "", 0, "", "Workbooks: the file is empty"},
        {"a zip archive", FedStream::pipe, std::string("PK\x03\x04\x14\0\0\0", 8), 0, "",
         "Workbooks: not a workbook this engine reads (a zip archive"},
    };
    ScratchDir const dir("open-streams");
    for (auto const& c : cases) {
        // Must live until the workbook has been opened, since it is the other end of the pipe.
        FedStream const feed(c.kind, c.head, c.blanks, c.tail, dir / "fifo");
        Interface::Application app;
        std::string const failure = Failure([&] { app.Workbooks()->Open(feed.Path()); });
        if (failure == "no exception") {
            // An open that succeeds where a failure was expected is compared with that failure's
            // text, so it fails the test just as the opposite does.
            EXPECT_EQ(Values(app.Workbooks()->Item(0)->Range("S!A1:B1")), c.outcome) << c.what;
        } else {
            EXPECT_EQ(failure.substr(0, c.outcome.size()), c.outcome) << c.what;
        }
    }
}

// A one-cell workbook in a scratch folder, and what it saves as in a file there.
struct SmallBook {
    // The members are initialized in the order they are declared, so app is there when book is
    // taken from it.
    explicit SmallBook(std::string const& scratch) : dir(scratch), book(app.Workbooks()->Add()) {
        Interface::Range(&app, book->Worksheets()->Item(0), 0, 0).Formula("42");
        book->SaveAs(dir / "file.xml");
        // The bytes that any other target of the same workbook has to receive.
        saved = ReadFile(dir / "file.xml");
    }
    // Declared first and so destroyed last: the application is gone before its folder.
    ScratchDir const dir;
    Interface::Application app;
    // Belongs to app and is not deleted here.
    Interface::Workbook* book;
    std::string saved;
};

// A FIFO, or a link to one, takes the saved workbook as it is written: the FIFO stays, and
// a write it refuses fails the save with the system's reason. A directory or a socket is
// refused before anything is written, and the workbook keeps its name.
TEST(Workbooks, SaveAsOntoAFifoWritesInPlace) {
    namespace fs = std::filesystem;
    SmallBook small("save-fifo");
    ScratchDir const& dir = small.dir;
    Interface::Workbook* book = small.book;
    std::string const& saved = small.saved;
    ASSERT_NE(saved, "");
    std::string const fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The target is relative and is looked up from the folder of the link, not from the working
    // directory.
    fs::create_symlink("pipe", dir / "link.xml");
    // Opened before the save, the reader is there when the save opens the FIFO, and the
    // bytes wait in the pipe.
    auto taken = [&](auto save) {
        int const fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        std::string const failure = Failure(save);
        std::string bytes;
        char part[4096];
        // read returns 0 once the bytes are used up and no writer is left, which ends the loop.
        for (ssize_t got; (got = ::read(fd, part, sizeof part)) > 0;)
            bytes.append(part, static_cast<std::size_t>(got));
        ::close(fd);
        // One string serves for both results, so a save that fails shows its reason in the
        // comparison.
        return failure == "no exception" ? bytes : failure;
    };
    for (std::string const& path : {fifo, dir / "link.xml"}) {
        EXPECT_EQ(taken([&] { book->SaveAs(path); }), saved) << path;
        // The workbook is named after the path it was given, the link included, and not after what
        // the link leads to.
        EXPECT_EQ(book->FullName(), path);
    }
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link.xml")));
    // The three are file.xml, pipe and link.xml.
    EXPECT_EQ(dir.Files(), 3) << "no temporary file is left";

    replacing_file::system_calls full;
    // Reports a full disk on every write, the way the system does it: -1, with the reason in
    // errno.
    full.write = [](int, void const*, std::size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    // set_calls returns the calls used until now. They have to be put back, or the saves that
    // follow would fail as well. The check in between is an EXPECT and not an ASSERT, so the test
    // goes on to that line even when it fails.
    replacing_file::system_calls const previous = replacing_file::set_calls(full);
    EXPECT_EQ(taken([&] { book->SaveAs(fifo); }),
              "SpreadsheetMLWriter: file could not be written: No space left on device");
    replacing_file::set_calls(previous);

    fs::create_directories(dir / "folder.xml");
    EXPECT_EQ(Failure([&] { book->SaveAs(dir / "folder.xml"); }),
              "SpreadsheetMLWriter: not a regular file: " + (dir / "folder.xml"));
    EXPECT_TRUE(fs::is_empty(dir.path / "folder.xml"));
    // The name from the last save that succeeded, the one through the link. Neither the refused
    // write nor the folder has changed it.
    EXPECT_EQ(book->Name(), "link.xml");
}

// A path that names an open descriptor takes the workbook through it: a file opened for
// appending after what it held, a pipe as its reader reads. A pipe whose reader is gone fails
// the save with the system's reason, and the host lives on.
TEST(Workbooks, SaveAsOntoADescriptorWritesThroughIt) {
    SmallBook small("save-descriptor");
    Interface::Workbook* book = small.book;
    std::string const& saved = small.saved;
    ASSERT_NE(saved, "");

    std::string const log = small.dir / "log.txt";
    std::ofstream(log) << "printed\n";
    // With O_APPEND each write goes to the end of the file, so the line printed before stays in
    // front of the workbook.
    int const appended = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(appended, 0);
    // The path names the descriptor and not log.txt. Replacing the file by a new one would lose
    // its first line and leave the descriptor on the old file.
    book->SaveAs("/proc/self/fd/" + std::to_string(appended));
    ::close(appended);
    EXPECT_EQ(ReadFile(log), "printed\n" + saved);

    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    book->SaveAs("/dev/fd/" + std::to_string(ends[1]));
    // One byte more than expected, so that anything written beyond the workbook would show in the
    // number of bytes read.
    std::string taken(saved.size() + 1, '\0');
    // A single read is enough, as the save has ended and its bytes are all waiting in the pipe.
    EXPECT_EQ(::read(ends[0], taken.data(), taken.size()), static_cast<ssize_t>(saved.size()));
    taken.resize(saved.size());
    EXPECT_EQ(taken, saved);
    ::close(ends[0]);
    // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process. That
    // the message arrives here shows that the save took the error instead.
    EXPECT_EQ(Failure([&] { book->SaveAs("/dev/fd/" + std::to_string(ends[1])); }),
              "SpreadsheetMLWriter: file could not be written: Broken pipe");
    ::close(ends[1]);
}

// A workbook of every kind of value, styles and sheets in an order no sort would give.
void Fill(Interface::Application& app, Interface::Workbook& book) {
    // Expects the three sheets of a new workbook and renames all of them.
    Kernel::Workbook& k = book.GetKernel();
    k.GetStyles().Add("", "s21", "Default", "");
    k.GetStyles().ItemForID("s21").GetFont().Italic(true);
    k.GetStyles().Add("Money", "s22", "", "");
    book.Worksheets()->Item(0)->Name("Zeta");
    book.Worksheets()->Item(1)->Name("alpha");
    book.Worksheets()->Item(2)->Name("Sheet10");
    Interface::Worksheet* sheet = book.Worksheets()->Item(0);
    // Four columns by three rows, indexed by column and then row. The three elements not filled in
    // the last row read back as blanks.
    auto_range values(4, 3);
    // 0.1 + 0.2 is not the double nearest to 0.3, so a save with too few digits would change it.
    values(0, 0) = expression_ptr(new number(0.1 + 0.2));
    values(1, 0) = expression_ptr(new number(-1e-300));
    values(2, 0) = expression_ptr(new string("\"quoted\" <&> \ttab\nline\r\n caf\xC3\xA9"));
    // Given as a value, this stays text although it begins like a formula.
    values(3, 0) = expression_ptr(new string("=looks like a formula"));
    values(0, 1) = expression_ptr(new booleanx(false));
    values(1, 1) = expression_ptr(new error(error::error_name));
    // The day 39097 is 2007-01-15, and the fraction 0.572916... of 24 hours is 13:45.
    values(2, 1) = expression_ptr(new datetime(39097.572916666664));
    // Day 60 is 29 February 1900, which exists in the 1900 date system of spreadsheets but not in
    // the calendar; the half makes it noon.
    values(3, 1) = expression_ptr(new datetime(60.5));
    values(0, 2) = expression_ptr(new string(""));
    Interface::Range(&app, sheet, 0, 0, 4, 3).Value(values);
    Kernel::Worksheet& z = sheet->GetKernel();
    z.GetCell(0, 0)->SetStyleID("s21");
    z.GetCell(1, 0)->SetStyleName("Money");
    // H10 lies outside the values and gets a style only, so an otherwise empty cell has to be
    // saved too.
    z.GetCell(7, 9)->SetStyleID("s21");
    book.Worksheets()->Item(1)->GetKernel().SetStyleID("s22");
    book.Worksheets()
        ->Item(1)
        ->GetKernel()
        .GetCell(255, 65535)
        ->SetValue(expression_ptr(new number(7)));
}

TEST(Workbooks, RoundTripKeepsValuesStylesAndSheetOrder) {
    ScratchDir const dir("round-trip");
    Interface::Application app;
    Interface::Workbook* book = app.Workbooks()->Add();
    Fill(app, *book);
    std::string const first = dir / "first.xml", second = dir / "second.xml";
    book->SaveAs(first);
    // The first workbook is still open under the name of first.xml, so the file is opened again
    // from a copy with another name.
    std::filesystem::copy_file(first, dir / "copy.XML");
    app.Workbooks()->OpenForCachedResults(dir / "copy.XML");
    Interface::Workbook* again = app.Workbooks()->Item(1);
    std::vector<std::string> names;
    for (int i = 0; i < again->Worksheets()->Count(); ++i)
        names.push_back(again->Worksheets()->Item(i)->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"Zeta", "alpha", "Sheet10"}));
    // Values shows at most 15 significant digits, so 0.1 + 0.2 appears as 0.3. Date-times come
    // back as plain numbers, 39097.5729166667 and 60.5.
    EXPECT_EQ(Values(again->Range("Zeta!A1:D3")),
              "Number:0.3|Number:-1e-300|"
              "String:\"quoted\" <&> \ttab\nline\r\n caf\xC3\xA9|String:=looks like a formula\n"
              "Boolean:FALSE|Error:#NAME?|Number:39097.5729166667|Number:60.5\n"
              "String:|Blank:|Blank:|Blank:\n");
    // Compares the doubles themselves, since the text above would hide a loss in the last digits.
    auto const exact = [&](char const* address) {
        return dynamic_cast<number const&>(again->Range(address).Value().get(0, 0)).c_double();
    };
    EXPECT_EQ(exact("Zeta!A1"), 0.1 + 0.2);
    EXPECT_EQ(exact("Zeta!B1"), -1e-300);
    EXPECT_EQ(exact("Zeta!C2"), 39097.572916666664);
    Kernel::Worksheet& z = again->Worksheets()->Item(0)->GetKernel();
    EXPECT_EQ(z.FindCell(0, 0)->GetStyleID(), "s21");
    EXPECT_EQ(z.FindCell(1, 0)->GetStyleName(false), "Money");
    EXPECT_EQ(z.FindCell(7, 9)->GetStyleID(), "s21");
    Kernel::Worksheet& a = again->Worksheets()->Item(1)->GetKernel();
    EXPECT_EQ(a.GetStyleID(), "s22");
    EXPECT_EQ(Values(again->Range("alpha!IV65536")), "Number:7\n");
    EXPECT_TRUE(again->GetKernel().GetStyles().ItemForID("s21").GetFont().Italic().second);
    // Written again, the file is the same but for the date-times, now numbers.
    again->SaveAs(second);
    std::string expected = ReadFile(first);
    for (auto const& [from, to] :
         {std::pair<std::string, std::string>{"\"DateTime\">2007-01-15T13:45:00.000",
                                              "\"Number\">39097.572916666664"},
          {"\"DateTime\">1900-02-29T12:00:00.000", "\"Number\">60.5"}})
        expected.replace(expected.find(from), from.size(), to);
    EXPECT_EQ(ReadFile(second), expected);
}

// Every character XML cannot carry, and texts that look like the escapes that carry them,
// survive a save and reopen: in a cell's text, a sheet's name, a formula's string constant
// and its cached result, a defined name's formula, a style's name and number format.
TEST(Workbooks, CharactersXmlCannotCarrySurviveASave) {
    std::string every;
    // Begins with the zero byte, so the text is built char by char; a literal would end there.
    for (int c = 0; c < 0x20; ++c)
        every += static_cast<char>(c);
    // U+FFFE and U+FFFF in UTF-8, then texts that already look like escapes. None of this holds a
    // quote, so the whole can stand between quotes in a formula below without doubling any.
    every +=
        "\xEF\xBF\xBE\xEF\xBF\xBF _x0041_ _x005F_ _x0041\x01 _x0001_ _x005F_x001F_ _x0002\x01.";
    // The characters 0x01 to 0x08, leaving out the zero byte, then U+FFFF and a text in the form
    // of an escape.
    std::string const sheetName = "S" + every.substr(1, 8) + "\xEF\xBF\xBF_x0042_";
    ScratchDir const dir("unwritable");
    std::string const path = dir / "book.xml";
    {
        // In a block of its own, so that this application has ended before the file is read again.
        Interface::Application app;
        Interface::Workbook& book = *app.Workbooks()->Add();
        book.Worksheets()->Item(0)->Name(sheetName);
        Interface::Worksheet& sheet = *book.Worksheets()->Item(0);
        auto_range one(1, 1);
        one(0, 0) = expression_ptr(new string(every));
        sheet.Range("A1").Value(one);
        sheet.Range("A2").Formula("=\"" + every + "\"");
        // The control characters arise only in the result here, so the cached value needs escapes
        // that the formula text does not.
        sheet.Range("A3").Formula("=\"_x0043_\"&CHAR(1)&CHAR(31)");
        book.GetKernel().AddDefinedName("Label", boost::make_shared<string>(every));
        sheet.Range("A4").Formula("=Label");
        Interface::Style& style = *book.Styles()->Add("Style" + every.substr(1, 3), "Normal");
        style.NumberFormat("0.00\"\x01_x0041_\"");
        book.SaveAs(path);
    }
    std::string const saved = ReadFile(path);
    // Tab, line feed and carriage return are the control characters XML 1.0 allows; no other may
    // stand in the file unescaped.
    for (int c = 0; c < 0x20; ++c)
        EXPECT_TRUE(c == '\t' || c == '\n' || c == '\r' ||
                    saved.find(static_cast<char>(c)) == std::string::npos)
            << c;
    EXPECT_EQ(saved.find("\xEF\xBF\xBE"), std::string::npos);
    // Once with the formulas calculated on opening, once with the results stored in the file, so
    // both written forms of a text are read back.
    for (bool formulas : {true, false}) {
        Interface::Application app;
        if (formulas)
            app.Workbooks()->Open(path);
        else
            app.Workbooks()->OpenForCachedResults(path);
        Interface::Workbook& book = *app.Workbooks()->Item(0);
        Interface::Worksheet& sheet = *book.Worksheets()->Item(0);
        EXPECT_EQ(sheet.Name(), sheetName);
        std::string const text = "String:" + every + "\n";
        EXPECT_EQ(Values(sheet.Range("A1:A2")), text + text) << formulas;
        EXPECT_EQ(Values(sheet.Range("A3")), "String:_x0043_\x01\x1F\n") << formulas;
        // The formula texts and the defined name's value are looked at only where the workbook was
        // opened with its formulas.
        if (formulas) {
            EXPECT_EQ(sheet.Range("A2").Formula(), "=\"" + every + "\"");
            EXPECT_EQ(Values(sheet.Range("A4")), text);
        }
        Interface::Style& style = *book.Styles()->Item("Style" + every.substr(1, 3));
        EXPECT_EQ(style.NumberFormat(), "0.00\"\x01_x0041_\"");
    }
}

// Only the escapes of characters XML cannot carry are read back, and "_x005F_" where its
// underscore begins one; any other "_xHHHH_" text, as other programs write it, is read and
// written as it stands.
TEST(Workbooks, OtherEscapeTextsStandAsWritten) {
    ScratchDir const dir("escape-texts");
    std::string const first = dir / "first.xml", second = dir / "second.xml";
    std::ofstream(first) << Document(
        R"(<Styles><Style ss:ID="Default" ss:Name="Normal"/>)"
        R"(<Style ss:ID="s1" ss:Name="Style_x0041_" ss:Parent="Default">)"
        R"(<NumberFormat ss:Format="0&quot;_x0041_&quot;"/></Style></Styles>)"
        R"(<Names><NamedRange ss:Name="Label" ss:RefersTo="=&quot;n_x0041_&quot;"/></Names>)"
        R"(<Worksheet ss:Name="S_x0041_"><Table><Row>)"
        R"(<Cell><Data ss:Type="String">a_x0041_b</Data></Cell>)"
        R"(<Cell><Data ss:Type="String">x_x0009_y_x005F_x0041_</Data></Cell>)"
        R"x(<Cell ss:Formula="=LEN(RC[-2])"><Data ss:Type="Number">0</Data></Cell>)x"
        R"(<Cell ss:Formula="=&quot;f_x0041_&quot;&amp;Label"><Data ss:Type="String"/></Cell>)"
        R"(<Cell><Data ss:Type="String">c_x0001_d_x005F_x0001_e</Data></Cell>)"
        R"(</Row></Table></Worksheet>)");
    // "_x0041_" stands for a letter, which XML can carry, so it stays text, and LEN of "a_x0041_b"
    // is 1 + 7 + 1 = 9. "_x0001_" does become the character, and "_x005F_x0001_" becomes the text
    // "_x0001_". The literal is split after \x01 because the "d" behind it would be taken as
    // another hexadecimal digit.
    std::string const values = "String:a_x0041_b|String:x_x0009_y_x005F_x0041_|Number:9|"
                               "String:f_x0041_n_x0041_|String:c\x01"
                               "d_x0001_e\n";
    for (std::string const& path : {first, second}) {
        Interface::Application app;
        app.Workbooks()->Open(path);
        Interface::Workbook& book = *app.Workbooks()->Item(0);
        Interface::Worksheet& sheet = *book.Worksheets()->Item(0);
        EXPECT_EQ(sheet.Name(), "S_x0041_") << path;
        EXPECT_EQ(Values(sheet.Range("A1:E1")), values) << path;
        EXPECT_EQ(book.Styles()->Item("Style_x0041_")->NumberFormat(), "0\"_x0041_\"") << path;
        // Saved in the first pass only; the second pass reads that file and has to find the same
        // answers.
        if (path == first) book.SaveAs(second);
    }
    std::string const saved = ReadFile(second);
    // The file as written, since reading alone would not show whether a text had been escaped and
    // read back.
    for (char const* text :
         {"ss:Name=\"S_x0041_\"", ">a_x0041_b<", ">x_x0009_y_x005F_x0041_<", "&quot;n_x0041_&quot;",
          "&quot;f_x0041_&quot;", "ss:Name=\"Style_x0041_\"", ">c_x0001_d_x005F_x0001_e<"})
        EXPECT_NE(saved.find(text), std::string::npos) << text;
}

// Names that a save writes through escapes or references stay apart from the names their
// written forms look like, and each reads back as itself: every workbook saved reopens with
// its sheets. Bytes that are no UTF-8, which a save would write as U+FFFD, are refused as a
// sheet's name before any save.
TEST(Workbooks, SavedSheetNamesStayApart) {
    std::vector<std::string> const names = {
        "Jahr\xC3\xA4",
        "Jahr\xC3\xB6",
        "Jahr\xEF\xBF\xBD",
        "Jahr?",
        "a\x01",
        "a_x0001_",
        "a_x005F_x0001_",
        "a\xEF\xBF\xBE",
        "a_xFFFE_",
        "a\tb",
        "a b",
        "a&#9;b",
        "a\nb",
        "a\r\nb",
        "a\rb",
        std::string("a\0b", 3),
        "a&amp;b",
        "a&b",
        "'q'",
        "\"q\"",
        "a<b>",
    };
    ScratchDir const dir("sheet-names");
    std::string const path = dir / "names.xml";
    {
        Interface::Application app;
        Interface::Workbook& book = *app.Workbooks()->Add();
        Interface::Worksheets& sheets = *book.Worksheets();
        // The new workbook has three sheets, so 21 names need 18 more. They go after the one at
        // index 2, and the -1 stands for no sheet to put them before.
        sheets.Add(-1, 2, static_cast<int>(names.size()) - 3);
        for (std::size_t i = 0; i < names.size(); ++i)
            sheets.Item(static_cast<int>(i))->Name(names[i]);
        // 0xE4 and 0xF6 are two different letters in Latin-1 but not valid UTF-8 here. Written as
        // U+FFFD, both names would become the third one in the list.
        for (char const* bytes : {"Jahr\xE4", "Jahr\xF6"})
            EXPECT_EQ(Failure([&] { sheets.Item(0)->Name(bytes); }),
                      "Worksheet: a worksheet's name must be well-formed UTF-8");
        book.SaveAs(path);
    }
    Interface::Application app;
    app.Workbooks()->Open(path);
    Interface::Worksheets& sheets = *app.Workbooks()->Item(0)->Worksheets();
    std::vector<std::string> read;
    for (int i = 0; i < sheets.Count(); ++i)
        read.push_back(sheets.Item(i)->Name());
    // Includes the first sheet, so the refused names have not changed it.
    EXPECT_EQ(read, names);
}

// A sheet added at a position is saved there: reopening shows the order the workbook showed.
TEST(Workbooks, SavedSheetOrderIsTheOrderShown) {
    ScratchDir const dir("sheet-order");
    Interface::Application app;
    Interface::Workbook& book = *app.Workbooks()->Add();
    // Begins with Sheet1, Sheet2, Sheet3 and puts Sheet4 in front of index 0.
    book.Worksheets()->Add(0, -1, 1);
    // After index 1, which is Sheet1 by now: 4, 1, 5, 6, 2, 3.
    book.Worksheets()->Add(-1, 1, 2);
    book.Worksheets()->Item("Sheet2")->Delete();
    // With Sheet2 deleted the order is 4, 1, 5, 6, 3, and index 4 is Sheet3, so Sheet7 comes last.
    // New sheets take the next number, not the one that became free.
    book.Worksheets()->Add(-1, 4, 1);
    auto const names = [](Interface::Workbook& b) {
        std::vector<std::string> out;
        for (int i = 0; i < b.Worksheets()->Count(); ++i)
            out.push_back(b.Worksheets()->Item(i)->Name());
        return out;
    };
    std::vector<std::string> const shown = names(book);
    EXPECT_EQ(shown, (std::vector<std::string>{"Sheet4", "Sheet1", "Sheet5", "Sheet6", "Sheet3",
                                               "Sheet7"}));
    book.SaveAs(dir / "order.xml");
    // Closed first, since a file that is open under this name cannot be opened a second time.
    book.Close();
    app.Workbooks()->Open(dir / "order.xml");
    EXPECT_EQ(names(*app.Workbooks()->Item(0)), shown);
}

// Names and attribute values of many megabytes read as they are.
TEST(Workbooks, LongNamesAndAttributeValuesRead) {
    ScratchDir const dir("long-values");
    // 4,194,304 and, below, 3,145,728 characters, each in a single attribute value.
    std::string const name(4 << 20, 'n');
    std::string const style(3 << 20, 's');
    std::string const path = dir / "long.xml";
    {
        // The block closes the stream, so the file is complete before it is opened.
        std::ofstream out(path);
        out << Document("<Worksheet ss:Name=\"" + name + "\"><Table><Row><Cell ss:StyleID=\"" +
                        style + "\" ss:Formula=\"=1+1\"/></Row></Table></Worksheet>" +
                        "<Worksheet ss:Name=\"Short\"/>");
    }
    Interface::Application app;
    // The long ID is read in full but names no style in the file, and a cell with an unknown style
    // makes the open fail.
    EXPECT_THROW(app.Workbooks()->Open(path), std::runtime_error) << "the style is not there";
    {
        std::ofstream out(path);
        // The same long text again, now in an attribute the reader has no use for, which must not
        // disturb the rest.
        out << Document("<Worksheet ss:Name=\"" + name + "\" ss:Unread=\"" + style +
                        "\"><Table><Row><Cell ss:Formula=\"=1+1\"/></Row></Table></Worksheet>" +
                        "<Worksheet ss:Name=\"Short\"/>");
    }
    app.Workbooks()->Open(path);
    Interface::Workbook& book = *app.Workbooks()->Item(0);
    // The short second sheet shows that reading goes on in the right place behind the long tag.
    ASSERT_EQ(book.Worksheets()->Count(), 2);
    EXPECT_EQ(book.Worksheets()->Item(0)->Name(), name);
    EXPECT_EQ(Values(book.Worksheets()->Item(0)->Range("A1")), "Number:2\n");
}

// Closing a workbook returns what it held: an application's heap stays flat over 10,000
// workbooks opened and closed (before, each left kilobytes behind until the application
// ended).
TEST(Workbooks, OpeningAndClosingKeepsTheHeapFlat) {
    ScratchDir const dir("cycles");
    Interface::Application app;
    // Receives the application's messages. It lives through the whole measurement, so what gathers
    // in it would count as growth.
    std::ostringstream diagnostics;
    app.SetDiagnostics(&diagnostics);
    {
        Interface::Workbook& book = *app.Workbooks()->Add();
        // The name refers to column 1, row 0 of the first sheet, that is B1, so the formula in A1
        // depends on a name as well as on a range.
        book.GetKernel().AddDefinedName(
            "Rate", book.GetKernel().reg(book.Worksheets()->Item(0)->GetKernel(), 1, 0));
        book.Range("Sheet1!A1").Formula("=SUM(B1:B3)+Rate");
        // A formula that cannot be parsed, so that opening the file goes through that path as
        // well.
        book.Range("Sheet2!B2").Formula("=1*/");
        book.SaveAs(dir / "cycle.xml");
        book.Close();
    }
    // Every 50th workbook opened from the file, every 10th worked on: the rest only made.
    auto const cycle = [&](int i) {
        Interface::Workbook* book = nullptr;
        if (i % 50 == 0) {
            app.Workbooks()->Open(dir / "cycle.xml");
            // Index 0 is right only because each cycle closes its workbook, so this one is alone.
            book = app.Workbooks()->Item(0);
        } else {
            book = app.Workbooks()->Add();
        }
        // Every multiple of 50 is also one of 10, so the opened workbooks are all worked on. Of
        // the 10,000 measured cycles 200 open the file, 800 more work on a new workbook and 9,000
        // only make and close one.
        if (i % 10) return book->Close();
        Interface::Worksheet& sheet = *book->Worksheets()->Item(0);
        (void)sheet.Range("A1:B2").Value();
        (void)sheet.Range("A1").Font();
        book->Worksheets()->Add(-1, -1, 1);
        book->Worksheets()->Item(1)->Delete();
        book->Close();
        // Drops the messages gathered so far, which would otherwise grow with the number of
        // cycles.
        diagnostics.str("");
    };
    // A run before the first measurement, so that memory taken once and kept is already counted in
    // it.
    for (int i = 0; i < 500; ++i)
        cycle(i);
    std::size_t const before = heap_in_use();
    for (int i = 0; i < 10000; ++i)
        cycle(i);
    std::size_t const after = heap_in_use();
    // 64 KiB over 10,000 cycles is less than 7 bytes for each, so even one small block kept per
    // workbook breaks the limit. The difference is unsigned and has meaning only when the check
    // fails, which is when it is printed.
    EXPECT_LT(after, before + 64 * 1024) << "grew by " << (after - before) << " bytes";
}

// What comes before the declaration, and encodings: the sheet's name as read, or the failure.
TEST(Workbooks, DeclarationsAndEncodingsThroughOpen) {
    // The sheet's name is the single byte 0xC1, which stands for a different letter in each
    // encoding, so the name read tells which one was used.
    std::string const rest = "<Workbook " + std::string(orvex_testing::spreadsheetml_namespaces) +
                             "><Worksheet ss:Name=\"\xC1\"/></Workbook>";
    struct Case {
        std::string head;
        char const* outcome;
    };
    // 0xC1 is U+0430 in KOI8-R, U+00C1 in ISO-8859-1 and U+0411 in windows-1251, given here in
    // UTF-8. Column 31 is the first character of the encoding's name: the declaration has 30
    // characters up to and including the quote before it.
    Case const cases[] = {
        {"\n\r\n  <?xml version=\"1.0\" encoding=\"koi8-r\"?>", "\xD0\xB0"},
        {"\xEF\xBB\xBF\n<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "\xC3\x81"},
        {"<?xml version=\"1.0\" encoding=\"windows-1251\"?>", "\xD0\x91"},
        {"<?xml version=\"1.0\" encoding=\"x-no-such\"?>",
         "XMLReader: parsing XML file failed: unknown encoding at line 1, column 31"},
        {"<?xml version=\"1.0\" encoding=\"UTF-7\"?>",
         "XMLReader: parsing XML file failed: unknown encoding at line 1, column 31"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>",
         "XMLReader: parsing XML file failed: not well-formed (invalid token) at line 1, column 2"},
    };
    ScratchDir const dir("declarations");
    for (Case const& c : cases) {
        std::string const path = dir / "book.xml";
        std::ofstream(path, std::ios::binary) << c.head << rest;
        Interface::Application app;
        std::string outcome;
        try {
            app.Workbooks()->Open(path);
            outcome = app.Workbooks()->Item(0)->Worksheets()->Item(0)->Name();
        } catch (std::exception const& e) {
            // A failure takes the place of the name, so one column of the table serves for both.
            outcome = e.what();
        }
        EXPECT_EQ(outcome, c.outcome) << c.head;
    }
}

// Workbooks in single-byte encodings open with their sheet names, texts and formulas as
// written, and save again as UTF-8.
TEST(Workbooks, SingleByteEncodingsOpenAndSaveAsUtf8) {
    struct Case {
        char const* file;
        char const* first; // sheet names, in UTF-8
        char const* second;
        char const* text;
        int characters; // LEN of the text
    };
    // The counts are characters and not bytes: the first text has 17 characters in 25 bytes of
    // UTF-8, the second 9 in 15. Letters such as "e" are written as \x65 after another escape,
    // since they would be read as part of its hexadecimal number.
    Case const cases[] = {
        {"encoded_windows1252.xml", "Gr\xC3\xB6\xC3\x9F\x65 \xE2\x82\xAC", "\xC3\x9C\x62\x65rsicht",
         "Caf\xC3\xA9 \xE2\x80\x93 \xE2\x80\x9Cquoted\xE2\x80\x9D \xC5\x93", 17},
        {"encoded_iso885915.xml", "\xC5\x92uvres", "Fa\xC3\xA7\x61\x64\x65",
         "\xC3\xA0 \xE2\x82\xAC \xC5\x93 \xC5\xA0 \xC5\xBE", 9},
    };
    for (Case const& c : cases) {
        ScratchDir const dir("encoded");
        std::string const text = c.text;
        // Used for the fixture and again for the saved copy, so both are held to the same answers.
        // The ASSERT returns from this function only, and the caller goes on.
        auto const expect = [&](Interface::Workbook& book, char const* when) {
            std::string const at = std::string(c.file) + ", " + when;
            ASSERT_EQ(book.Worksheets()->Count(), 2) << at;
            EXPECT_EQ(book.Worksheets()->Item(0)->Name(), c.first) << at;
            EXPECT_EQ(book.Worksheets()->Item(1)->Name(), c.second) << at;
            Interface::Worksheet& first = *book.Worksheets()->Item(0);
            Interface::Worksheet& second = *book.Worksheets()->Item(1);
            EXPECT_EQ(Values(first.Range("A1:C1")),
                      "String:" + text + "|Number:3|String:" + text + " " + text + "\n")
                << at;
            // LEN is taken on the second sheet from the text on the first. It would give a larger
            // number if bytes were counted or the text had been decoded wrongly.
            EXPECT_EQ(Values(second.Range("A1:B1")),
                      "Number:6|Number:" + std::to_string(c.characters) + "\n")
                << at;
        };
        {
            Interface::Application app;
            app.Workbooks()->Open(FixturePath(c.file));
            expect(*app.Workbooks()->Item(0), "as read");
            app.Workbooks()->Item(0)->SaveAs(dir / "again.xml");
        }
        // No encoding is named in the declaration, and without one XML is UTF-8, so the encoding
        // of the source must not be carried over.
        EXPECT_EQ(ReadFile(dir / "again.xml").rfind("<?xml version=\"1.0\"?>", 0), 0u);
        Interface::Application app;
        app.Workbooks()->Open(dir / "again.xml");
        expect(*app.Workbooks()->Item(0), "saved as UTF-8");
    }
}

} // namespace
