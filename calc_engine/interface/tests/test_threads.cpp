// Applications on several threads at once, one thread each: every one creates,
// computes, saves and reopens its own workbook. Built under ThreadSanitizer by CI.
#include <orvex/interface/interface.hpp>
#include <orvex/spreadsheetml/sax.hpp>

#include "../../spreadsheetml/tests/event_log.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Orvex::Spreadsheet;
using namespace Orvex::Spreadsheet::Expression;

namespace {

// The stream test gives its malformed document to index 3, so with fewer than four threads the
// failing parse would no longer be covered.
constexpr int threads = 4;
constexpr int rows = 120;
constexpr int rounds = 3;

// The number is copied out while the temporary range returned by Value() still lives, so nothing
// of the range is held after the return.
double Number(Interface::Range const& range) {
    return xpr<number>(range.Value().get(0, 0)).c_double();
}

// Column A holds t * 1000 + r + round; B(r) = A(r) * 2 + B(r-1); C1 sums column B.
struct Work {
    int index;
    std::filesystem::path directory;
    std::unique_ptr<Interface::Application> app;
    // Written only by the thread running this Work and read after the join, so it needs no lock.
    std::vector<std::string> failures;
    auto_range last; // made here, released by the thread that joins

    // Records a failure and carries on, so one wrong cell does not hide later ones; the main
    // thread reports the list.
    void Check(bool ok, std::string const& what) {
        if (!ok) failures.push_back("thread " + std::to_string(index) + ": " + what);
    }

    // The factor 1000 keeps the threads' inputs apart: index 0 uses 1 to 122 over all rounds,
    // index 1 uses 1001 to 1122, so a value leaking between applications changes a sum.
    double Input(int r, int round) const { return index * 1000.0 + r + round; }

    // Repeats the sheet's recurrence in plain doubles. For index 0, round 0, B1 = 2 and B2 = 2*2+2
    // = 6, and all 120 rows sum to 590480. Every step is a whole number far below 2^53, so callers
    // may compare with ==.
    double ExpectedSum(int round) const {
        double b = 0, sum = 0;
        for (int r = 1; r <= rows; ++r) {
            b = Input(r, round) * 2 + b;
            sum += b;
        }
        return sum;
    }

    void Fill(Interface::Workbook& book, int round) {
        Interface::Worksheet* ws = book.Worksheets()->Item(0);
        // One column wide and 120 rows high; elements are addressed column first and from zero, so
        // sheet row r goes to (0, r-1).
        auto_range values(1, rows);
        for (int r = 1; r <= rows; ++r)
            values(0, static_cast<unsigned>(r - 1)) = expression_ptr(new number(Input(r, round)));
        ws->Range("A1:A" + std::to_string(rows)).Value(values);
        ws->Range("B1").Formula("=A1*2");
        for (int r = 2; r <= rows; ++r)
            ws->Range("B" + std::to_string(r))
                .Formula("=A" + std::to_string(r) + "*2+B" + std::to_string(r - 1));
        ws->Range("C1").Formula("=SUM(B1:B" + std::to_string(rows) + ")");
        ws->Range("C2").Formula("=RAND()");
        // Depends on the random cell without taking its value: C2*0 adds nothing, so the result
        // stays predictable, 590480/4 = 147620 for index 0 in round 0.
        ws->Range("C3").Formula("=ROUND(C1/4,0)+C2*0");
    }

    // Runs on the fresh book and again on the reopened one, so the same expectations cover both
    // computing and the round trip through the file; the stage tells the two apart in a failure
    // message.
    void Verify(Interface::Workbook& book, int round, std::string const& stage) {
        Interface::Worksheet* ws = book.Worksheets()->Item(0);
        double const sum = ExpectedSum(round);
        Check(Number(ws->Range("C1")) == sum, stage + ": C1");
        Check(Number(ws->Range("C3")) == std::round(sum / 4), stage + ": C3");
        // A random value may differ between calculations, so only its range, 0 inclusive to 1
        // exclusive, is checked.
        double const random = Number(ws->Range("C2"));
        Check(random >= 0 && random < 1, stage + ": C2");
        Check(ws->Range("B5").Formula() == "=A5*2+B4", stage + ": B5 formula");
    }

    void Run() {
        for (int round = 0; round < rounds; ++round) {
            // The directory is shared by all threads, so the name carries both index and round to
            // keep two saves from meeting in one file.
            std::string const path = (directory / ("book" + std::to_string(index) + "-" +
                                                   std::to_string(round) + ".xml"))
                                         .string();
            Interface::Workbook* book = app->Workbooks()->Add();
            Fill(*book, round);
            Verify(*book, round, "written");
            book->SaveAs(path);
            book->Close();

            app->Workbooks()->Open(path);
            Interface::Workbook* again = app->Workbooks()->Item(0);
            Verify(*again, round, "reopened");
            // A changed input reaches the sum.
            Interface::Worksheet* ws = again->Worksheets()->Item(0);
            ws->Range("A1").Formula("=" + std::to_string(Input(1, round) + 1));
            // Raising A1 by 1 raises B1 by 2, and each later B carries that 2 on through B(r-1),
            // so the sum of 120 rows grows by 240.
            Check(Number(ws->Range("C1")) == ExpectedSum(round) + 2 * rows, "changed: C1");
            // Replaced in every round, so after Run it holds the final round's values, including
            // the changed A1; it is kept past the closing of its workbook.
            last = ws->Range("A1:C" + std::to_string(rows)).Value();
            again->Close();
        }
    }
};

TEST(Threads, ApplicationsOnFourThreadsComputeSaveAndReopen) {
    std::filesystem::path const directory =
        std::filesystem::temp_directory_path() / ("orvex-threads-" + std::to_string(::getpid()));
    // Process ids are reused, so a directory left by an earlier run could carry the same name.
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);

    // Sized before any thread starts and not resized afterwards, because each worker holds a
    // reference to its element.
    std::vector<Work> work(threads);
    for (int t = 0; t < threads; ++t) {
        work[t].index = t;
        work[t].directory = directory;
        // Made here and used there: an application may move to another thread.
        work[t].app = std::make_unique<Interface::Application>();
    }
    std::vector<std::thread> running;
    for (Work& w : work)
        running.emplace_back([&w] {
            // An exception leaving a thread's function would end the whole process, so it becomes
            // a recorded failure instead.
            try {
                w.Run();
            } catch (std::exception const& e) {
                w.failures.push_back("thread " + std::to_string(w.index) + ": " + e.what());
            }
            // The application is destroyed on the worker that used it, while the values in last
            // outlive it.
            w.app.reset();
        });
    for (std::thread& t : running)
        t.join();

    for (Work& w : work) {
        for (std::string const& f : w.failures)
            ADD_FAILURE() << f;
        // Values made on the worker are read and freed here.
        ASSERT_EQ(w.last.height(), static_cast<unsigned>(rows));
        // The final round has number 2, so index 2, for example, must show 2000 + 1 + 2, plus the
        // 1 added by the change: 2004.
        EXPECT_EQ(xpr<number>(w.last.get(0, 0)).c_double(), w.Input(1, rounds - 1) + 1);
        w.last = auto_range();
    }
    std::filesystem::remove_all(directory);
}

// Streams read in small pieces, each parsed side by side on kept threads, by four callers at
// once: each sees what one parse of its text shows.
TEST(Threads, StreamsInPiecesOnFourThreadsAtOnce) {
    std::vector<std::string> documents;
    for (int t = 0; t < threads; ++t) {
        std::string text = "<Workbook xmlns='urn:s'>";
        // Each sheet binds the prefix x to another namespace, so a piece that begins in the middle
        // of a sheet must still resolve x by the declaration in force there.
        for (int sheet = 0; sheet < 3; ++sheet) {
            text += "<Worksheet xmlns:x='urn:" + std::to_string(sheet) + "'><Table>";
            for (int r = 0; r < 200; ++r)
                text += "<Row x:i='" + std::to_string(t * 1000 + r) + "'><Cell/></Row>\n";
            text += "</Table></Worksheet>";
        }
        // The last document uses the undeclared prefix p at its very end, so its parse fails only
        // after all the valid rows.
        documents.push_back(text + (t == 3 ? "<Row p:x=''/></Workbook>" : "</Workbook>"));
    }
    std::vector<std::string> failures(threads);
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&, t] {
            for (int round = 0; round < rounds; ++round) {
                XMLReader::EventLog one, many;
                std::string oneReason, manyReason;
                bool const oneParsed = XMLReader::ParseText(documents[t], one, &oneReason);
                std::istringstream in(documents[t]);
                XMLReader::StreamOptions options;
                // Pieces of 200, 300 and 400 move the cuts to other places in the text each round,
                // and each document is many pieces long.
                options.piece = 200 + 100 * static_cast<std::size_t>(round);
                options.workers = 3;
                bool const manyParsed = XMLReader::ParseStream(in, many, &manyReason, options);
                // The failing document is held to the same standard: the error text and the events
                // reported before the error must match too.
                if (oneParsed != manyParsed || oneReason != manyReason || one.text != many.text)
                    failures[t] = "thread " + std::to_string(t) + " differs";
                // Two parses could agree and both be wrong, so the outcome itself is checked:
                // documents 0 to 2 parse, document 3 does not.
                if (oneParsed != (t != 3)) failures[t] = "thread " + std::to_string(t) + " parsed";
            }
        });
    for (std::thread& t : running)
        t.join();
    for (std::string const& f : failures)
        EXPECT_EQ(f, "");
}

// A class of its own, so that its pool's counts are known.
struct pooled : mem_manager<pooled, 1024> {
    // The first element is stamped with the making thread's index; a block given to two threads
    // could show the wrong stamp.
    long payload[3] = {0, 0, 0};
};

// Every thread makes objects and frees half of them, the other half being freed by
// its neighbour: no block is handed out twice, and every object is counted.
TEST(Threads, PoolsServeThreadsAtOnceAndTakeBackObjectsOfOtherThreads) {
    constexpr int per_thread = 3000;
    // Later counts are compared with this starting value rather than with zero.
    std::size_t const live = pooled::live_objects();
    std::vector<std::vector<pooled*>> kept(threads), handed(threads);
    // Even turns go to kept and odd ones to handed, 1500 each. Each thread touches only the lists
    // at its own index, so the vectors need no lock.
    auto make = [&](int t) {
        for (int i = 0; i < per_thread; ++i) {
            pooled* p = new pooled;
            p->payload[0] = t;
            (i % 2 ? handed : kept)[static_cast<std::size_t>(t)].push_back(p);
        }
        // Replaces the last kept object 750 times, so blocks are freed and reused while other
        // threads allocate; the number of live objects ends unchanged.
        for (int i = 0; i < per_thread / 4; ++i) { // churn: freed and made again
            delete kept[static_cast<std::size_t>(t)].back();
            kept[static_cast<std::size_t>(t)].back() = new pooled;
            kept[static_cast<std::size_t>(t)].back()->payload[0] = t;
        }
    };
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back(make, t);
    for (std::thread& t : running)
        t.join();

    std::set<pooled*> blocks;
    for (int t = 0; t < threads; ++t)
        for (auto const* list :
             {&kept[static_cast<std::size_t>(t)], &handed[static_cast<std::size_t>(t)]})
            for (pooled* p : *list) {
                EXPECT_EQ(p->payload[0], t);
                blocks.insert(p);
            }
    // A set drops duplicates, so 4 * 3000 = 12000 distinct addresses means that no two live
    // objects share a block.
    EXPECT_EQ(blocks.size(), static_cast<std::size_t>(threads * per_thread));
    EXPECT_EQ(pooled::live_objects(), live + threads * per_thread);

    // The joined thread objects are dropped so that the vector can hold the freeing threads.
    running.clear();
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&, t] {
            for (pooled* p : kept[static_cast<std::size_t>(t)])
                delete p;
            // The modulo closes the ring: thread 3 frees what thread 0 handed over, so each list
            // is deleted exactly once.
            for (pooled* p : handed[static_cast<std::size_t>((t + 1) % threads)])
                delete p;
        });
    for (std::thread& t : running)
        t.join();
    EXPECT_EQ(pooled::live_objects(), live);
}

// Worksheets made on several threads at once still get ids unique in the process.
TEST(Threads, WorksheetIdsStayUnique) {
    constexpr int per_thread = 40;
    std::vector<std::vector<unsigned>> ids(threads);
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&ids, t] {
            Kernel::Workbook book;
            // Each worksheet is a temporary that is gone before the next is made, so the ids must
            // also differ from those of destroyed sheets.
            for (int i = 0; i < per_thread; ++i)
                ids[static_cast<std::size_t>(t)].push_back(Kernel::Worksheet(&book).grid_id());
        });
    for (std::thread& t : running)
        t.join();
    std::set<unsigned> all;
    for (auto const& list : ids)
        all.insert(list.begin(), list.end());
    // Any repeated id would leave the set smaller than 4 * 40 = 160.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(threads * per_thread));
}

} // namespace
