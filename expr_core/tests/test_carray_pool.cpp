#include <orvex/expression/carray.hpp>
#include <orvex/expression/mem_manager.hpp>
#include <orvex/expression/pooled.hpp>
#include <orvex/expression/result_slot.hpp>
#include <orvex/expression/values.hpp>

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Expression = Orvex::Spreadsheet::Expression;

namespace {

// ---- carray / carray2d -----------------------------------------------------------------

TEST(CArray, TwoDimensionalLayoutIsRowMajor) {
    boost::carray2d<int> a(3, 2);
    EXPECT_EQ(a.width(), 3u);
    EXPECT_EQ(a.height(), 2u);
    ASSERT_EQ(a.size(), 6u);
    a(2, 1) = 7;
    a(1, 0) = 4;
    EXPECT_EQ(a[5], 7);
    EXPECT_EQ(a[1], 4);
    EXPECT_EQ(a.back(), 7);
    EXPECT_EQ(std::count(a.begin(), a.end(), 0), 4);
}

TEST(CArray, CopiesShareElements) {
    boost::carray<int> a(3);
    boost::carray<int> const b(a);
    boost::carray2d<int> c(2, 2);
    boost::carray2d<int> d;
    d = c;
    a[1] = 5;
    d(1, 1) = 9;
    EXPECT_EQ(b[1], 5);
    EXPECT_EQ(b.data(), a.data());
    EXPECT_EQ(c[3], 9);
    EXPECT_EQ(d.width(), 2u);
    EXPECT_EQ(d.height(), 2u);

    // Assigning another storage leaves the old one to its other holders.
    boost::carray<int> e(a);
    e = boost::carray<int>(1);
    EXPECT_EQ(e.size(), 1u);
    EXPECT_EQ(a[1], 5);
}

TEST(CArray, StorageLivesUntilTheLastCopyGoes) {
    boost::shared_ptr<int> const item(new int(1));
    {
        boost::carray<boost::shared_ptr<int>> a(2);
        a.assign(item);
        boost::carray<boost::shared_ptr<int>> const b(a);
        a = boost::carray<boost::shared_ptr<int>>();
        EXPECT_EQ(item.use_count(), 3);
        EXPECT_EQ(b[0], item);
        EXPECT_EQ(b[1], item);
    }
    EXPECT_EQ(item.use_count(), 1);
}

TEST(CArray, Empty) {
    boost::carray<int> const zero(0);
    boost::carray<int> const none;
    boost::carray2d<int> const flat(0, 5);
    EXPECT_TRUE(zero.empty());
    EXPECT_TRUE(zero.begin() == zero.end());
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(none.begin() == none.end());
    EXPECT_TRUE(flat.empty());
    EXPECT_EQ(zero.max_size(), 4294967295u);
}

TEST(CArray, AtChecksTheIndex) {
    boost::carray<int> a(3);
    a.at(2) = 1;
    EXPECT_EQ(a[2], 1);
    for (unsigned i : {3u, 4u, 4294967295u}) {
        try {
            a.at(i);
            ADD_FAILURE() << i;
        } catch (std::out_of_range const& e) {
            EXPECT_STREQ(e.what(), "carray<>: index out of range");
        }
    }
    boost::carray<int> const empty;
    EXPECT_THROW(empty.at(0), std::out_of_range);
}

TEST(CArray, SwapExchangesContentsNotStorage) {
    boost::carray<int> a(3), b(3);
    for (unsigned i = 0; i < 3; ++i) {
        a[i] = static_cast<int>(i) + 1;
        b[i] = static_cast<int>(i) + 4;
    }
    boost::carray<int> const a_view(a);
    int const* const a_data = a.data();
    int const* const b_data = b.data();
    a.swap(b);
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(std::vector<int>(b.begin(), b.end()), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(a.data(), a_data);
    EXPECT_EQ(b.data(), b_data);
    EXPECT_EQ(a_view[0], 4);
}

struct shape {
    unsigned width, height;
};

shape const too_big[] = {
    {65536, 65536},   // 2^32 elements
    {4294967295u, 2}, // element count beyond 32 bits
    {40000, 40000},   // 1.6e9 ints: bytes beyond 32 bits
    {4294967295u, 4294967295u},
};

TEST(CArray, SizeBeyondThirtyTwoBitsIsBadAlloc) {
    for (auto const& s : too_big) {
        SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height);
        EXPECT_THROW((boost::carray2d<int>(s.width, s.height)), std::bad_alloc);
    }
}

// ---- pools -----------------------------------------------------------------------------------

struct probe : Expression::mem_manager<probe, 1024> {
    char pad[40];
};

// Bigger than probe, without a pool of its own.
struct big_probe : probe {
    char more[100];
};

std::vector<probe*> allocate(std::size_t n) {
    std::vector<probe*> out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(new probe);
    return out;
}

void release(std::vector<probe*>& objects) {
    for (probe* p : objects)
        delete p;
    objects.clear();
}

// Blocks handed out at once are distinct and do not overlap, each one whole for its object.
void ExpectDistinctBlocks(std::vector<probe*> const& objects) {
    std::vector<char const*> at;
    for (probe const* p : objects)
        at.push_back(reinterpret_cast<char const*>(p));
    std::sort(at.begin(), at.end());
    for (std::size_t i = 1; i < at.size(); ++i)
        ASSERT_GE(at[i] - at[i - 1], static_cast<std::ptrdiff_t>(sizeof(probe))) << i;
}

// probe's pool is used by this test only, so its first state is known.
TEST(Pool, BlocksAreDistinctAndFreedOnesAreReused) {
    EXPECT_EQ(probe::live_objects(), 0u);
    std::vector<probe*> objects = allocate(5000);
    EXPECT_EQ(probe::live_objects(), 5000u);
    ExpectDistinctBlocks(objects);
    for (std::size_t i = 0; i < objects.size(); ++i)
        objects[i]->pad[39] = static_cast<char>(i);
    for (std::size_t i = 0; i < objects.size(); ++i)
        ASSERT_EQ(objects[i]->pad[39], static_cast<char>(i)) << i;

    // A block freed serves the next object before the pool grows.
    std::size_t const chunks = probe::chunk_count();
    std::set<probe*> const before(objects.begin(), objects.end());
    delete objects[1500];
    objects[1500] = new probe;
    EXPECT_EQ(before.count(objects[1500]), 1u);

    // Everything freed and allocated again fits in the chunks already there.
    release(objects);
    EXPECT_EQ(probe::live_objects(), 0u);
    objects = allocate(5000);
    EXPECT_EQ(probe::chunk_count(), chunks);
    ExpectDistinctBlocks(objects);
    EXPECT_EQ(probe::live_objects(), 5000u);
    release(objects);
}

// Blocks of 64 KiB: a chunk never holds more than the largest chunk's bytes, so that the
// unused part of a large pool stays small.
struct wide_probe : Expression::mem_manager<wide_probe, 4> {
    char pad[64 * 1024];
};

TEST(Pool, ChunksStayWithinTheLargestChunk) {
    std::vector<std::unique_ptr<wide_probe>> objects;
    for (std::size_t made : {1, 50, 100}) {
        while (objects.size() < made)
            objects.emplace_back(new wide_probe);
        EXPECT_GE(wide_probe::next_chunk_size(), 1u) << made << " objects";
        EXPECT_LE(wide_probe::next_chunk_size() * sizeof(wide_probe), Expression::largest_chunk)
            << made << " objects";
        EXPECT_EQ(wide_probe::live_objects(), made);
    }
    EXPECT_GE(wide_probe::chunk_count() * Expression::largest_chunk,
              objects.size() * sizeof(wide_probe));
}

// Used by this test only: small chunks first, then chunks of a huge page.
struct trimmed_probe : Expression::mem_manager<trimmed_probe, 64> {
    std::size_t mark;
    char pad[56];
};

TEST(Pool, ChunksWhoseBlocksAreAllFreeGoBack) {
    EXPECT_EQ(trimmed_probe::chunk_count(), 0u);
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        std::vector<trimmed_probe*> objects;
        for (std::size_t i = 0; i < 200000; ++i) {
            objects.push_back(new trimmed_probe);
            objects.back()->mark = i;
        }
        std::size_t const grown = trimmed_probe::chunk_count();
        EXPECT_GT(grown, 5u);
        // One block kept alive keeps its chunk; the others go back.
        for (std::size_t i = 1; i < objects.size(); ++i)
            delete objects[i];
        Expression::give_back_memory();
        EXPECT_EQ(trimmed_probe::chunk_count(), 1u);
        EXPECT_EQ(objects[0]->mark, 0u);
        delete objects[0];
        Expression::give_back_memory();
        EXPECT_EQ(trimmed_probe::chunk_count(), 0u);
        EXPECT_EQ(trimmed_probe::live_objects(), 0u);
        // Blocks made afterwards hold what they are given.
        objects.resize(1000);
        for (std::size_t i = 0; i < objects.size(); ++i) {
            objects[i] = new trimmed_probe;
            objects[i]->mark = i;
        }
        for (std::size_t i = 0; i < objects.size(); ++i)
            EXPECT_EQ(objects[i]->mark, i);
        EXPECT_GT(trimmed_probe::chunk_count(), 0u);
        for (trimmed_probe* p : objects)
            delete p;
        Expression::give_back_memory();
        EXPECT_EQ(trimmed_probe::chunk_count(), 0u);
    }
}

TEST(Pool, DerivedClassWithoutPoolUsesTheGeneralHeap) {
    std::size_t const live = probe::live_objects();
    std::size_t const next = probe::next_chunk_size();
    big_probe* const b = new big_probe;
    b->more[99] = 1; // the whole object is usable
    EXPECT_EQ(probe::live_objects(), live);
    delete b;
    EXPECT_EQ(probe::live_objects(), live);
    EXPECT_EQ(probe::next_chunk_size(), next);
}

// A value class deleted through its root, as the shared pointers of a formula do.
struct tagged_number : Expression::number {
    using number::number;
    double tag = 7;
};

TEST(Pool, DerivedValueDeletesThroughTheRoot) {
    static_assert(sizeof(tagged_number) > sizeof(Expression::number), "must be bigger");
    std::size_t const live = Expression::number::live_objects();
    {
        Expression::expression_ptr const p(new tagged_number(3));
        EXPECT_EQ(Expression::number::live_objects(), live);
        EXPECT_EQ(static_cast<tagged_number const&>(*p).tag, 7);
    }
    EXPECT_EQ(Expression::number::live_objects(), live);
}

TEST(Pool, ValueClassesCountTheirObjects) {
    std::size_t const live = Expression::number::live_objects();
    Expression::expression_ptr const a(new Expression::number(1));
    std::unique_ptr<Expression::expression> b(a->clone());
    EXPECT_EQ(Expression::number::live_objects(), live + 2);

    // Freed last, handed out next.
    void* const block = dynamic_cast<void*>(b.get());
    b.reset();
    std::unique_ptr<Expression::number> const c(new Expression::number(2));
    EXPECT_EQ(static_cast<void*>(c.get()), block);
    EXPECT_EQ(Expression::number::live_objects(), live + 2);
}

// A pooled object shares its block with its counts: the block goes back when the last
// owner and the last weak pointer are gone, and the object is destroyed with the last owner.
struct pooled_probe : boost::enable_shared_from_this<pooled_probe> {
    explicit pooled_probe(int v, int& destroyed) : value(v), destroyed_(destroyed) {}
    ~pooled_probe() { ++destroyed_; }
    int value;
    int& destroyed_;
};

TEST(Pool, PooledObjectsKeepTheirCountsInTheirBlock) {
    typedef Expression::mem_manager<Expression::pooled_block<pooled_probe>, 1024> pool;
    EXPECT_EQ(pool::live_objects(), 0u); // used by this test only

    int destroyed = 0;
    boost::weak_ptr<pooled_probe> watch;
    {
        std::vector<boost::shared_ptr<pooled_probe>> objects;
        for (int i = 0; i < 1500; ++i)
            objects.push_back(Expression::make_pooled<pooled_probe>(i, destroyed));
        EXPECT_EQ(pool::live_objects(), 1500u);
        EXPECT_EQ(objects[1499]->value, 1499);
        boost::shared_ptr<pooled_probe> const again = objects[7]->shared_from_this();
        EXPECT_EQ(again.get(), objects[7].get());
        EXPECT_EQ(objects[7].use_count(), 2);
        watch = objects[7];
        EXPECT_EQ(boost::get_deleter<int>(objects[7]), nullptr);
    }
    EXPECT_EQ(destroyed, 1500);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(pool::live_objects(), 1u) << "the weak pointer keeps the block";
    watch.reset();
    EXPECT_EQ(pool::live_objects(), 0u);
}

// A throwing constructor leaves no block taken.
struct throwing_probe {
    explicit throwing_probe(bool fail) {
        if (fail) throw std::runtime_error("probe");
    }
};

TEST(Pool, PooledObjectThatFailsToConstructGivesItsBlockBack) {
    typedef Expression::mem_manager<Expression::pooled_block<throwing_probe>, 1024> pool;
    EXPECT_THROW(Expression::make_pooled<throwing_probe>(true), std::runtime_error);
    EXPECT_EQ(pool::live_objects(), 0u);
    boost::shared_ptr<throwing_probe> const made = Expression::make_pooled<throwing_probe>(false);
    EXPECT_EQ(pool::live_objects(), 1u);
}

// Equal numbers made one after another are one value; different bit patterns are not.
TEST(Pool, SharedNumbersAreOneValueForEqualNumbers) {
    Expression::expression_ptr const a = Expression::shared_number(0.07);
    Expression::expression_ptr const b = Expression::shared_number(0.07);
    EXPECT_EQ(a.get(), b.get());
    ASSERT_TRUE(Expression::is<Expression::number>(*a));
    EXPECT_EQ(static_cast<Expression::number const&>(*a).c_double(), 0.07);

    Expression::expression_ptr const zero = Expression::shared_number(0.0);
    Expression::expression_ptr const negative_zero = Expression::shared_number(-0.0);
    EXPECT_NE(zero.get(), negative_zero.get());
    EXPECT_TRUE(std::signbit(static_cast<Expression::number const&>(*negative_zero).c_double()));
    EXPECT_FALSE(std::signbit(static_cast<Expression::number const&>(*zero).c_double()));

    // Many different numbers: each keeps its own value whatever the table holds.
    std::vector<Expression::expression_ptr> made;
    for (int i = 0; i < 10000; ++i)
        made.push_back(Expression::shared_number(i + 0.5));
    for (int i = 0; i < 10000; ++i)
        EXPECT_EQ(static_cast<Expression::number const&>(*made[i]).c_double(), i + 0.5);
}

// Batches that go, and new ones that may take their place, while numbers of the old ones are
// asked for again: each number asked for is itself, and none is read from a batch gone. On a
// thread of its own, so that the numbers' table starts empty.
TEST(Pool, SharedNumbersOfBatchesGoneAreMadeAgain) {
    std::thread([] {
        for (int i = 0; i < 20000; ++i) {
            for (double const v : {i * 1.5, (i / 3) * 1.5}) {
                Expression::expression_ptr const n = Expression::shared_number(v);
                ASSERT_EQ(static_cast<Expression::number const&>(*n).c_double(), v) << i;
            }
        }
    }).join();
}

// The numbers and texts kept to be found again hold their memory until they are forgotten:
// then each goes with its last holder.
TEST(Pool, ForgottenSharedValuesGoWithTheirLastHolder) {
    std::thread([] {
        boost::weak_ptr<Expression::expression const> number, text;
        {
            Expression::expression_ptr const n = Expression::shared_number(12.5);
            Expression::expression_ptr const t = Expression::shared_text(std::string("kept"));
            number = n;
            text = t;
        }
        EXPECT_FALSE(number.expired()) << "kept to be found again";
        EXPECT_FALSE(text.expired()) << "kept to be found again";
        Expression::forget_shared_values();
        EXPECT_TRUE(number.expired());
        EXPECT_TRUE(text.expired());
        // Made again after: itself, and found again.
        Expression::expression_ptr const again = Expression::shared_number(12.5);
        EXPECT_EQ(static_cast<Expression::number const&>(*again).c_double(), 12.5);
        EXPECT_EQ(Expression::shared_number(12.5).get(), again.get());
    }).join();
}

// Blocks of mapped_malloc, small and large, keep what they hold through realloc, and a
// container of mapped_allocator holds what it is given.
TEST(Pool, MappedBlocksKeepTheirContent) {
    std::size_t const sizes[] = {10, Expression::least_mapped - 1, Expression::least_mapped,
                                 3 * Expression::least_mapped + 5, 100};
    char* block = nullptr;
    std::size_t held = 0;
    for (std::size_t const size : sizes) {
        SCOPED_TRACE(size);
        block = static_cast<char*>(Expression::mapped_realloc(block, size));
        ASSERT_NE(block, nullptr);
        for (std::size_t i = 0; i < std::min(held, size); ++i)
            ASSERT_EQ(block[i], static_cast<char>(i % 251)) << i;
        for (std::size_t i = 0; i < size; ++i)
            block[i] = static_cast<char>(i % 251);
        held = size;
    }
    Expression::mapped_free(block);
    Expression::mapped_free(nullptr);

    std::vector<int, Expression::mapped_allocator<int>> numbers;
    for (int i = 0; i < 100000; ++i)
        numbers.push_back(i);
    for (int i = 0; i < 100000; ++i)
        ASSERT_EQ(numbers[static_cast<std::size_t>(i)], i);
}

// Equal short texts made one after another are one value (a column of "high" and "low");
// different texts, case apart, and long texts are values of their own.
TEST(Pool, SharedTextsAreOneValueForEqualShortTexts) {
    using Expression::shared_text;
    auto const text = [](Expression::expression_ptr const& p) {
        return static_cast<Expression::string const&>(*p).text();
    };
    Expression::expression_ptr const high = shared_text(std::string("high"));
    Expression::expression_ptr const low = shared_text(std::string("low"));
    EXPECT_EQ(shared_text(std::string("high")).get(), high.get());
    EXPECT_EQ(shared_text(Expression::string("low")).get(), low.get());
    EXPECT_NE(shared_text(std::string("High")).get(), high.get());
    EXPECT_EQ(text(high), "high");
    EXPECT_EQ(text(low), "low");

    std::string const long_text(200, 'x');
    EXPECT_NE(shared_text(long_text).get(), shared_text(long_text).get());

    // Many different texts: each keeps its own text whatever the table holds.
    std::vector<Expression::expression_ptr> made;
    for (int i = 0; i < 5000; ++i)
        made.push_back(shared_text("t" + std::to_string(i)));
    for (int i = 0; i < 5000; ++i)
        EXPECT_EQ(text(made[i]), "t" + std::to_string(i));
}

// Whether the running kernel is at least major.minor.
bool KernelAtLeast(int major, int minor) {
    utsname name;
    int running_major = 0, running_minor = 0;
    if (::uname(&name) != 0 ||
        std::sscanf(name.release, "%d.%d", &running_major, &running_minor) != 2)
        return false;
    return running_major > major || (running_major == major && running_minor >= minor);
}

// Pages asked for ahead are brought in on another thread and keep what they hold: the
// bytes written before stay, and memory given back before its turn came is no harm.
TEST(Pool, PrefaultedPagesKeepWhatTheyHold) {
    if (!KernelAtLeast(5, 14))
        GTEST_SKIP() << "kernels before 5.14 bring pages in only as they are touched";
    std::size_t const page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::size_t const pages = 64, bytes = pages * page;
    void* const gone =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(gone, MAP_FAILED);
    Expression::prefault(gone, bytes);
    ASSERT_EQ(::munmap(gone, bytes), 0);

    void* const map =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    auto* const memory = static_cast<unsigned char*>(map);
    for (std::size_t p = 0; p < pages; p += 8)
        memory[p * page + 5] = static_cast<unsigned char>(p + 1);
    Expression::prefault(memory + 1, bytes - 1); // whole pages only: the first is not asked for
    std::vector<unsigned char> in(pages);
    auto const resident = [&] {
        EXPECT_EQ(::mincore(map, bytes, in.data()), 0);
        return static_cast<std::size_t>(
            std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; }));
    };
    // A request made while many wait is dropped: on a busy machine it is made again.
    for (int wait = 1; wait <= 5000 && resident() < pages; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (wait % 500 == 0) Expression::prefault(memory + 1, bytes - 1);
    }
    EXPECT_EQ(resident(), pages);
    for (std::size_t p = 0; p < pages; ++p)
        for (std::size_t b = 0; b < page; ++b)
            ASSERT_EQ(memory[p * page + b], b == 5 && p % 8 == 0 ? p + 1 : 0) << p << " " << b;
    ::munmap(map, bytes);
}

} // namespace
