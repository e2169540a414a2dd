#include <orvex/expression/mem_manager.hpp>

#include <mutex>
#include <new>
#include <unordered_set>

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
