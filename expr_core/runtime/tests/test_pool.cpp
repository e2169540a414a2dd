// The pools of the engine's objects, pooled shared objects, mapped blocks and pages brought in
// ahead.
#include <orvex/runtime/mem_manager.hpp>
#include <orvex/runtime/pooled.hpp>

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace Expression = Orvex::Spreadsheet::Expression;

namespace {

// ---- blocks of a pool
// -----------------------------------------------------------------------------------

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
    // A large pool grows by as many blocks as fill the largest chunk beside the pool's header:
    // 31, as 32 blocks of 64 KiB are the whole of it.
    std::size_t const filling = Expression::largest_chunk / sizeof(wide_probe) - 1;
    std::vector<std::unique_ptr<wide_probe>> objects;
    for (std::size_t made : {1, 50, 100}) {
        while (objects.size() < made)
            objects.emplace_back(new wide_probe);
        if (made >= 50) {
            EXPECT_EQ(wide_probe::next_chunk_size(), filling) << made << " objects";
        }
        EXPECT_LE(wide_probe::next_chunk_size() * sizeof(wide_probe), Expression::largest_chunk)
            << made << " objects";
        EXPECT_EQ(wide_probe::live_objects(), made);
    }
    EXPECT_GE(wide_probe::chunk_count() * Expression::largest_chunk,
              objects.size() * sizeof(wide_probe));
}

// Used by this test only: small chunks first, then chunks of the largest size.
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
        // With no chunk left it grows again from its first size, not from the largest.
        EXPECT_EQ(trimmed_probe::next_chunk_size(), 64u);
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
