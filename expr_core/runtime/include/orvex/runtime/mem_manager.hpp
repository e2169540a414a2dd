// Per-class pools of equal-sized blocks behind operator new and delete.
#pragma once

#include <orvex/runtime/never_destroyed.hpp>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <new>
#include <numeric>

namespace Orvex::Spreadsheet::Expression {

// The most bytes a chunk of memory holds where chunks grow by doubling: past it they grow by
// this much, so that the unused part of the newest stays small.
constexpr std::size_t largest_chunk = std::size_t(2) << 20;

// Memory mapped from the system for itself, given back to it whole by `unmap_memory`: a large
// record of passing data leaves no holes among the heap's memory. Null when none can be had.
char* map_memory(std::size_t bytes);
void unmap_memory(char* block, std::size_t bytes);

// The least bytes a request must be to be mapped by `mapped_malloc` and `mapped_allocator`.
constexpr std::size_t least_mapped = 64 * 1024;

// malloc, realloc and free whose large blocks are mapped (see map_memory), the others the
// heap's: for the buffers of a library's thread. Their memory goes back whole, where the heap
// of a thread of its own would keep the most it once held.
void* mapped_malloc(std::size_t bytes) noexcept;
void* mapped_realloc(void* block, std::size_t bytes) noexcept;
void mapped_free(void* block) noexcept;

// An allocator whose requests are mapped_malloc's: for the buffers one thread fills and
// another frees.
template <class T>
struct mapped_allocator {
    typedef T value_type;

    mapped_allocator() = default;
    template <class U>
    mapped_allocator(mapped_allocator<U> const&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
        std::size_t const bytes = n * sizeof(T);
        if (bytes < least_mapped) return static_cast<T*>(::operator new(bytes));
        if (char* const block = map_memory(bytes)) return reinterpret_cast<T*>(block);
        throw std::bad_alloc();
    }
    void deallocate(T* block, std::size_t n) noexcept {
        std::size_t const bytes = n * sizeof(T);
        if (bytes < least_mapped)
            ::operator delete(block);
        else
            unmap_memory(reinterpret_cast<char*>(block), bytes);
    }
    template <class U>
    bool operator==(mapped_allocator<U> const&) const noexcept {
        return true;
    }
    template <class U>
    bool operator!=(mapped_allocator<U> const&) const noexcept {
        return false;
    }
};

// A lock that a child of fork finds free: every such lock is taken before the process forks,
// in the order of their ranks (an outer one first: no lock of a rank is taken while one of a
// higher rank is held), and released after in both processes.
// A guard must not be made while the thread holds a guarded lock.
class fork_guard {
public:
    enum rank : unsigned { outermost = 0, outer = 1 };
    fork_guard(std::mutex& lock, rank order);
    fork_guard(fork_guard const&) = delete;
    fork_guard& operator=(fork_guard const&) = delete;
    ~fork_guard();

private:
    std::mutex& lock_;
};

// Asks for the whole pages of [at, at + bytes), memory about to be written, to be brought in
// on a thread of its own: one request to the system for many pages, and none of the page
// faults on the caller's thread. Pages the caller writes first come as they would have; a
// request made while many wait is dropped. Nothing in the memory changes. It makes the
// load, compute and save of the 65,000-row workbook 3-14% faster (medians of four series),
// for 1-2 MiB (2%) more peak memory.
void prefault(void* at, std::size_t bytes);

// Gives back the chunks of every pool whose blocks are all free, then the heap's free memory
// (malloc_trim): after a workbook closes, the process holds about what it held before the
// workbook was opened. The calling thread's own stacks of free blocks go back first; those
// of other threads stay where they are.
void give_back_memory();

// A pool that `give_back_memory` trims, from when it is made until it goes: `trim` runs
// under a lock of rank `outermost` and takes the pool's own.
class trimmed_pool {
public:
    explicit trimmed_pool(void (*trim)(void*), void* pool);
    trimmed_pool(trimmed_pool const&) = delete;
    trimmed_pool& operator=(trimmed_pool const&) = delete;
    ~trimmed_pool();

private:
    void (*trim_)(void*);
    void* pool_;
    trimmed_pool* next_ = nullptr;
    friend void give_back_memory();
};

// How far the newest chunk of a pool is brought in (see `prefault`): a large chunk a stretch
// at a time, a stretch ahead of what is handed out; a small one's pages come as they are used.
class prefault_ahead {
public:
    static constexpr std::size_t step = 128 * 1024;

    void start(char* chunk, char* end) {
        end_ = end;
        at_ = std::size_t(end - chunk) >= step ? chunk : end;
        reach(chunk);
    }
    // What is handed out now reaches `to`.
    void reach(char const* to) {
        while (at_ < end_ && (at_ <= to || std::size_t(at_ - to) < step)) {
            std::size_t const stretch = std::min<std::size_t>(step, end_ - at_);
            prefault(at_, stretch);
            at_ += stretch;
        }
    }

private:
    char* at_ = nullptr;
    char* end_ = nullptr;
};

// Equal blocks carved from chunks of the heap: a freed block goes on a free list and is
// handed out next; otherwise blocks come in address order from the rest of the newest
// chunk, untouched until then. Chunks start at `first` blocks and double up to `most`; `trim` gives
// back those whose blocks are all free, the others go together when the pool does.
class block_pool {
public:
    block_pool(std::size_t block_size, std::size_t first, std::size_t most)
        : size_(std::lcm(block_size, sizeof(void*))), next_size_(first), max_size_(most) {}
    block_pool(block_pool const&) = delete;
    block_pool& operator=(block_pool const&) = delete;
    ~block_pool() {
        while (chunks_) {
            char* const chunk = chunks_;
            chunks_ = link(chunk);
            ::operator delete(chunk);
        }
    }

    // Blocks the next chunk will hold.
    std::size_t get_next_size() const { return next_size_; }

    // A block, or null when no chunk can be had (the pool is then as it was).
    void* malloc() {
        if (free_) {
            void* const block = free_;
            free_ = *static_cast<void**>(block);
            return block;
        }
        return carve();
    }
    void free(void* block) {
        *static_cast<void**>(block) = free_;
        free_ = block;
    }
    // Gives back every chunk whose blocks are all free (those of the newest not yet handed
    // out count as free), at a cost of the free blocks and the chunks. Short of memory for
    // its count it gives back none.
    void trim() noexcept;
    // Chunks held.
    std::size_t chunk_count() const {
        std::size_t n = 0;
        for (char* c = chunks_; c; c = link(c))
            ++n;
        return n;
    }

private:
    static constexpr std::size_t header = 16; // links the chunks, counts their blocks
    static_assert(header >= sizeof(char*) + sizeof(std::size_t), "the header holds both");

    static char*& link(char* chunk) { return *reinterpret_cast<char**>(chunk); }
    static std::size_t& blocks(char* chunk) {
        return *reinterpret_cast<std::size_t*>(chunk + sizeof(char*));
    }

    // The next untouched block.
    void* carve() {
        if (fresh_ == end_ && !grow()) return nullptr;
        void* const block = fresh_;
        fresh_ += size_;
        prefaulted_.reach(fresh_);
        return block;
    }

    bool grow() {
        char* const chunk =
            static_cast<char*>(::operator new(header + next_size_ * size_, std::nothrow));
        if (!chunk) return false;
        link(chunk) = chunks_;
        blocks(chunk) = next_size_;
        chunks_ = chunk;
        fresh_ = chunk + header;
        end_ = fresh_ + next_size_ * size_;
        prefaulted_.start(chunk, end_);
        next_size_ = std::min(next_size_ * 2, max_size_);
        return true;
    }

    std::size_t size_, next_size_, max_size_;
    void* free_ = nullptr;
    char* fresh_ = nullptr;
    char* end_ = nullptr;
    prefault_ahead prefaulted_;
    char* chunks_ = nullptr;
};

// Gives T its own operator new and delete over one pool per class. The first
// chunk holds N blocks and every further chunk twice as many, until a chunk
// reaches `largest_chunk` (or N blocks): a large pool then grows by that much.
// Blocks go back to a free list; `trim` (and `give_back_memory`) gives back the
// chunks whose blocks are all free. A request of another size (a derived class
// without a pool of its own) goes to the general heap.
//
// The pool is shared by every thread under a lock; each thread keeps a small
// stack of free blocks in front of it and takes or gives blocks in batches, so
// that most requests touch no lock. Blocks are interchangeable: an object may be
// freed on another thread than the one that made it.
//
// What it buys, on the 65,000-row workbook against the general heap: opening 10-20%
// faster, computing 5% faster, 5% less peak memory; the threads' stacks alone make
// computing 4-10% faster than taking the lock for each object.
template <class T, unsigned N>
class mem_manager {
public:
    static void* operator new(std::size_t size) {
        if (size != sizeof(T)) return ::operator new(size);
        cache& c = local_;
        if (!c.head && !c.refill()) return shared_malloc();
        void* const block = c.head;
        c.head = next(block);
        --c.count;
        ++c.live;
        return block;
    }
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* block, std::size_t size) noexcept {
        if (!block) return;
        if (size != sizeof(T)) {
            ::operator delete(block);
            return;
        }
        cache& c = local_;
        if (!c.joined) {
            if (c.dead) {
                shared_free(block);
                return;
            }
            c.join(); // a thread that only frees gives its blocks back as well
        }
        next(block) = c.head;
        c.head = block;
        --c.live;
        if (++c.count > 2 * batch) c.drain(batch);
    }
    static void operator delete(void*, void*) noexcept {}

    mem_manager() = default;
    mem_manager(mem_manager const&) = default;
    mem_manager& operator=(mem_manager const&) { return *this; }

    // Blocks the next chunk will hold.
    static std::size_t next_chunk_size() {
        state& s = shared();
        std::lock_guard<std::mutex> hold(s.lock);
        return s.pool.get_next_size();
    }
    // Gives the calling thread's free blocks back to the pool, then the pool's chunks whose
    // blocks are all free. Blocks other threads keep in front of them keep their chunks.
    static void trim() noexcept {
        if (!instance()) return;
        cache& c = local_;
        if (c.joined) c.drain(0);
        state& s = *instance();
        std::lock_guard<std::mutex> hold(s.lock);
        s.pool.trim();
    }
    // Chunks the pool holds.
    static std::size_t chunk_count() {
        state& s = shared();
        std::lock_guard<std::mutex> hold(s.lock);
        return s.pool.chunk_count();
    }
    // Objects of T alive: exact once the threads other than the caller are done
    // with T.
    static std::size_t live_objects() {
        state& s = shared();
        std::lock_guard<std::mutex> hold(s.lock);
        return static_cast<std::size_t>(s.live + local_.live);
    }

private:
    // Blocks a thread takes from or gives back to the shared pool at once.
    static constexpr std::size_t batch = 32;
    // The size past which chunks stop doubling: with the pool's header and the heap's own a
    // chunk stays within `largest_chunk`.
    static constexpr std::size_t max_chunk_bytes = largest_chunk - 64;

    struct state {
        state() : pool(sizeof(T), N, std::max<std::size_t>(N, max_chunk_bytes / sizeof(T))) {}
        std::mutex lock;
        fork_guard guard{lock, fork_guard::outer};
        block_pool pool;
        std::ptrdiff_t live = 0; // of threads that gave their count back
        std::size_t threads = 0; // with a stack of their own
    };

    // A thread's stack of free blocks, linked through their first word. Plain
    // data, so that it stays usable while the thread ends.
    struct cache {
        void* head;
        std::size_t count;
        std::ptrdiff_t live; // made minus freed on this thread
        bool joined;         // counted in the shared state, until the thread ends
        bool dead;           // the thread is ending: straight to the shared pool

        bool refill() {
            if (dead) return false;
            if (!joined) join();
            state& s = shared();
            std::lock_guard<std::mutex> hold(s.lock);
            for (std::size_t i = 0; i < batch; ++i) {
                void* const block = s.pool.malloc();
                if (!block) break;
                next(block) = head;
                head = block;
                ++count;
            }
            if (!head) throw std::bad_alloc();
            return true;
        }
        void drain(std::size_t keep) noexcept {
            state& s = shared();
            std::lock_guard<std::mutex> hold(s.lock);
            while (count > keep) {
                void* const block = head;
                head = next(block);
                --count;
                s.pool.free(block);
            }
        }
        void join();
    };

    // Gives the thread's blocks and count back when the thread ends.
    struct leave_at_exit {
        ~leave_at_exit() {
            cache& c = local_;
            c.drain(0);
            state& s = shared();
            std::lock_guard<std::mutex> hold(s.lock);
            s.live += c.live;
            c.live = 0;
            --s.threads;
            c.joined = false;
            c.dead = true;
        }
    };

    static void*& next(void* block) { return *static_cast<void**>(block); }

    static void* shared_malloc() {
        state& s = shared();
        std::lock_guard<std::mutex> hold(s.lock);
        void* const block = s.pool.malloc();
        if (!block) throw std::bad_alloc();
        ++s.live;
        return block;
    }
    static void shared_free(void* block) noexcept {
        state& s = shared();
        std::lock_guard<std::mutex> hold(s.lock);
        s.pool.free(block);
        --s.live;
    }

    // The pool lives to the end of the process, as its `trimmed_pool` does: objects destroyed
    // at exit, and a host that computes from its own exit, still find it.
    static state*& instance() {
        static state* s = nullptr;
        return s;
    }
    static state& shared() {
        static state* const s = [] {
            instance() = new state;
            new trimmed_pool([](void*) { trim(); }, nullptr);
            return instance();
        }();
        return *s;
    }

    static inline thread_local cache local_{};
};

template <class T, unsigned N>
void mem_manager<T, N>::cache::join() {
    ORVEX_DESTROYED_WITH_THREAD(static thread_local leave_at_exit leave;)
    (void)leave;
    state& s = shared();
    std::lock_guard<std::mutex> hold(s.lock);
    ++s.threads;
    joined = true;
}

} // namespace Orvex::Spreadsheet::Expression
