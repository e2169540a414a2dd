// Per-class pools of equal-sized blocks behind operator new and delete.
#pragma once

#include <boost/pool/pool.hpp>

#include <cstddef>
#include <new>

namespace Orvex::Spreadsheet::Expression {

// The allocator of every pool: chunks come from the global array new.
struct expression_allocator {
    typedef std::size_t size_type;
    typedef std::ptrdiff_t difference_type;
    static char* malloc(size_type bytes) {
        return static_cast<char*>(::operator new[](bytes, std::nothrow));
    }
    static void free(char* block) { ::operator delete[](block); }
};

// Gives T its own operator new and delete over one pool per class. The first
// chunk holds N blocks and every further chunk twice as many; blocks go back to
// a free list and the pool only grows. A request of another size (a derived
// class without a pool of its own) goes to the general heap.
template <class T, unsigned N>
class mem_manager {
public:
    static void* operator new(std::size_t size) {
        if (size != sizeof(T))
            return ::operator new(size);
        state& s = pool_state();
        void* block = s.pool.malloc();
        if (!block)
            throw std::bad_alloc();
        ++s.live;
        return block;
    }
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* block, std::size_t size) noexcept {
        if (!block)
            return;
        if (size != sizeof(T)) {
            ::operator delete(block);
            return;
        }
        state& s = pool_state();
        s.pool.free(block);
        --s.live;
    }
    static void operator delete(void*, void*) noexcept {}

    mem_manager() = default;
    mem_manager(mem_manager const&) = default;
    mem_manager& operator=(mem_manager const&) { return *this; }

    // Blocks the next chunk will hold.
    static std::size_t next_chunk_size() { return pool_state().pool.get_next_size(); }
    // Objects of T alive in the pool.
    static std::size_t live_objects() { return pool_state().live; }

private:
    struct state {
        state() : pool(sizeof(T), N) {}
        boost::pool<expression_allocator> pool;
        std::size_t live = 0;
    };
    // At exit the pool is purged only once no object of T lives; otherwise its
    // chunks stay, so late destructors still find their pool.
    struct purge_at_exit {
        ~purge_at_exit() {
            state*& s = instance();
            if (s && s->live == 0) {
                delete s;
                s = nullptr;
            }
        }
    };
    static state*& instance() {
        static state* s = nullptr;
        return s;
    }
    static state& pool_state() {
        state*& s = instance();
        if (!s) {
            s = new state;
            static purge_at_exit guard;
        }
        return *s;
    }
};

} // namespace Orvex::Spreadsheet::Expression
