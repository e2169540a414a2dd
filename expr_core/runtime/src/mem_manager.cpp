#include <orvex/runtime/engine_threads.hpp>
#include <orvex/runtime/mem_manager.hpp>
#include <orvex/runtime/per_process.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/mman.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace Orvex::Spreadsheet::Expression {

namespace {

// The locks held across fork, each with its rank, taken in rank order. One registration
// with the system serves them all; it is made once, at the first guard.
struct fork_locks {
    struct entry {
        std::mutex* lock;
        fork_guard::rank order;
    };
    std::mutex lock; // over the list; held across fork as well
    std::vector<entry> held;

    static fork_locks& all() {
        static fork_locks* const l = [] {
            auto* const made = new fork_locks; // outlives every guard
            ::pthread_atfork(&prepare, &release, &release);
            return made;
        }();
        return *l;
    }
    static void prepare() {
        fork_locks& l = all();
        l.lock.lock();
        for (entry const& e : l.held)
            e.lock->lock();
    }
    // Both sides of a fork release what prepare took.
    static void release() {
        fork_locks& l = all();
        for (auto e = l.held.rbegin(); e != l.held.rend(); ++e)
            e->lock->unlock();
        l.lock.unlock();
    }
};

} // namespace

fork_guard::fork_guard(std::mutex& lock, rank order) : lock_(lock) {
    fork_locks& l = fork_locks::all();
    std::lock_guard<std::mutex> hold(l.lock);
    auto const at = std::upper_bound(l.held.begin(), l.held.end(), order,
                                     [](fork_guard::rank r, auto const& e) { return r < e.order; });
    l.held.insert(at, {&lock, order});
}

fork_guard::~fork_guard() {
    fork_locks& l = fork_locks::all();
    std::lock_guard<std::mutex> hold(l.lock);
    for (auto e = l.held.begin(); e != l.held.end(); ++e)
        if (e->lock == &lock_) {
            l.held.erase(e);
            return;
        }
}

char* map_memory(std::size_t bytes) {
    void* const block =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : static_cast<char*>(block);
}

void unmap_memory(char* block, std::size_t bytes) {
    ::munmap(block, bytes);
}

namespace {

// Before each block of mapped_malloc: its bytes with this header.
constexpr std::size_t mapped_header = alignof(std::max_align_t);

std::size_t& whole_bytes(char* block) {
    return *reinterpret_cast<std::size_t*>(block - mapped_header);
}

} // namespace

void* mapped_malloc(std::size_t bytes) noexcept {
    if (bytes > std::size_t(-1) - mapped_header) return nullptr;
    std::size_t const whole = bytes + mapped_header;
    char* const block =
        whole < least_mapped ? static_cast<char*>(std::malloc(whole)) : map_memory(whole);
    if (!block) return nullptr;
    whole_bytes(block + mapped_header) = whole;
    return block + mapped_header;
}

void mapped_free(void* block) noexcept {
    if (!block) return;
    char* const at = static_cast<char*>(block);
    std::size_t const whole = whole_bytes(at);
    if (whole < least_mapped)
        std::free(at - mapped_header);
    else
        unmap_memory(at - mapped_header, whole);
}

void* mapped_realloc(void* block, std::size_t bytes) noexcept {
    if (!block) return mapped_malloc(bytes);
    void* const moved = mapped_malloc(bytes);
    if (!moved) return nullptr;
    std::memcpy(moved, block,
                std::min(bytes, whole_bytes(static_cast<char*>(block)) - mapped_header));
    mapped_free(block);
    return moved;
}

namespace {

// The thread that brings pages in, started at the first request. Kernels before 5.14 refuse
// the request: the pages then come as they are touched, and no more are asked for.
class prefaulter {
public:
    void request(char* from, char* to) {
        if (refused_.load(std::memory_order_relaxed) || engine_threads() == 0) return;
        std::lock_guard<std::mutex> hold(lock_);
        if (count_ == waiting_.size()) return;
        if (!started_) {
            try {
                std::thread([this] { serve(); }).detach();
            } catch (...) {
                return; // the pages come as they are touched
            }
            started_ = true;
        }
        waiting_[(first_ + count_++) % waiting_.size()] = {from, to};
        wake_.notify_one();
    }

private:
    [[noreturn]] void serve() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait(hold, [&] { return count_ > 0; });
            auto const [from, to] = waiting_[first_];
            first_ = (first_ + 1) % waiting_.size();
            --count_;
            hold.unlock();
            // Memory given back meanwhile makes the request fail, or bring in pages its
            // new owner is given: either way no content changes.
            if (::madvise(from, to - from, MADV_POPULATE_WRITE) != 0 && errno == EINVAL)
                refused_.store(true, std::memory_order_relaxed);
            hold.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    // Requests in a ring: nothing is allocated on one thread and freed on the other.
    std::array<std::pair<char*, char*>, 64> waiting_{};
    std::size_t first_ = 0, count_ = 0;
    bool started_ = false;
    std::atomic<bool> refused_{false};
};

} // namespace

void prefault(void* at, std::size_t bytes) {
    constexpr std::uintptr_t page = 4096;
    auto const first = (reinterpret_cast<std::uintptr_t>(at) + page - 1) & ~(page - 1);
    auto const last = (reinterpret_cast<std::uintptr_t>(at) + bytes) & ~(page - 1);
    if (first < last)
        per_process<prefaulter>().request(reinterpret_cast<char*>(first),
                                          reinterpret_cast<char*>(last));
}

namespace {

// The pools `give_back_memory` trims. Its lock is held while they are trimmed, so that none
// goes meanwhile: it ranks before every pool's.
struct trimmed_pools {
    std::mutex lock;
    fork_guard guard{lock, fork_guard::outermost};
    trimmed_pool* first = nullptr;

    static trimmed_pools& all() {
        static trimmed_pools* const t = new trimmed_pools; // outlives every pool
        return *t;
    }
};

} // namespace

trimmed_pool::trimmed_pool(void (*trim)(void*), void* pool) : trim_(trim), pool_(pool) {
    trimmed_pools& t = trimmed_pools::all();
    std::lock_guard<std::mutex> hold(t.lock);
    next_ = t.first;
    t.first = this;
}

trimmed_pool::~trimmed_pool() {
    trimmed_pools& t = trimmed_pools::all();
    std::lock_guard<std::mutex> hold(t.lock);
    for (trimmed_pool** at = &t.first; *at; at = &(*at)->next_)
        if (*at == this) {
            *at = next_;
            return;
        }
}

void give_back_memory() {
    {
        trimmed_pools& t = trimmed_pools::all();
        std::lock_guard<std::mutex> hold(t.lock);
        for (trimmed_pool* p = t.first; p; p = p->next_)
            p->trim_(p->pool_);
    }
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

void block_pool::trim() noexcept {
    struct span {
        char* first; // block
        char* end;
        std::size_t free;
    };
    std::vector<span> spans;
    try {
        for (char* c = chunks_; c; c = link(c))
            spans.push_back({c + header, c + header + blocks(c) * size_, 0});
    } catch (std::bad_alloc const&) {
        return;
    }
    std::sort(spans.begin(), spans.end(),
              [](span const& a, span const& b) { return a.first < b.first; });
    auto const of = [&](void const* block) -> span& {
        auto at = std::upper_bound(spans.begin(), spans.end(), static_cast<char const*>(block),
                                   [](char const* b, span const& s) { return b < s.first; });
        return *--at;
    };
    auto const all_free = [&](span const& s) {
        return s.free == std::size_t(s.end - s.first) / size_;
    };
    for (void* b = free_; b; b = *static_cast<void**>(b))
        ++of(b).free;
    if (fresh_ != end_) of(fresh_).free += std::size_t(end_ - fresh_) / size_;
    if (std::none_of(spans.begin(), spans.end(), all_free)) return;

    for (void** at = &free_; *at;) {
        if (all_free(of(*at))) {
            *at = *static_cast<void**>(*at);
        } else {
            at = static_cast<void**>(*at);
        }
    }
    std::size_t oldest = next_size_; // the blocks of the oldest chunk given back
    for (char** at = &chunks_; *at;) {
        char* const chunk = *at;
        span const& s = of(chunk + header);
        if (!all_free(s)) {
            at = &link(chunk);
            continue;
        }
        *at = link(chunk);
        if (end_ == s.end) { // the newest
            fresh_ = end_ = nullptr;
            prefaulted_ = prefault_ahead();
        }
        oldest = blocks(chunk);
        ::operator delete(chunk);
    }
    // A pool left with no chunk grows again from its oldest chunk's size, its first unless an
    // earlier trim gave that chunk back alone: a small workbook after a large one takes no
    // chunks of the largest size.
    if (!chunks_) next_size_ = oldest;
}

} // namespace Orvex::Spreadsheet::Expression
