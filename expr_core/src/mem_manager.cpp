#include <orvex/expression/mem_manager.hpp>
#include <orvex/expression/per_process.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_set>
#include <utility>

#include <sys/mman.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace Orvex::Spreadsheet::Expression {

namespace {

// The chunks given out on huge-page boundaries, to free them as they came.
struct huge_chunks {
    std::mutex lock;
    std::unordered_set<char*> blocks;
};

huge_chunks& huge() {
    static huge_chunks* const h = new huge_chunks; // outlives every pool
    return *h;
}

} // namespace

char* expression_allocator::malloc(size_type bytes) {
    if (bytes < huge_page / 2) return static_cast<char*>(::operator new[](bytes, std::nothrow));
    std::size_t const whole = (bytes + huge_page - 1) / huge_page * huge_page;
    char* block = nullptr;
    try {
        block = static_cast<char*>(::operator new[](whole, std::align_val_t(huge_page)));
    } catch (std::bad_alloc const&) {
        return nullptr;
    }
    huge_chunks& h = huge();
    try {
        std::lock_guard<std::mutex> hold(h.lock);
        h.blocks.insert(block);
    } catch (...) {
        ::operator delete[](block, std::align_val_t(huge_page));
        return nullptr;
    }
    return block;
}

namespace {

// The thread that brings pages in, started at the first request. Kernels before 5.14 refuse
// the request: the pages then come as they are touched, and no more are asked for.
class prefaulter {
public:
    void request(char* from, char* to) {
        if (refused_.load(std::memory_order_relaxed)) return;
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

void expression_allocator::free(char* block) {
    huge_chunks& h = huge();
    {
        std::lock_guard<std::mutex> hold(h.lock);
        if (h.blocks.erase(block) == 0) {
            ::operator delete[](block);
            return;
        }
    }
    ::operator delete[](block, std::align_val_t(huge_page));
}

} // namespace Orvex::Spreadsheet::Expression
