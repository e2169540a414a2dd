#include <orvex/expression/mem_manager.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <new>
#include <unordered_set>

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

char* expression_allocator::populate(char* from, char* end) {
    // Kernels before 5.14 refuse the request: the pages then come as they are touched.
    static std::atomic<bool> refused{false};
    char* const to = from + std::min<std::size_t>(populate_step, end - from);
    if (!refused.load(std::memory_order_relaxed) &&
        ::madvise(from, to - from, MADV_POPULATE_WRITE) != 0 && errno == EINVAL)
        refused.store(true, std::memory_order_relaxed);
    return to;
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
