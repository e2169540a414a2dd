// A growing sequence of plain records for the loader's pending formulas, in slabs that go
// back whole: the small ones to the heap, the large ones to the system.
#pragma once

#include <orvex/runtime/mem_manager.hpp>

#include <algorithm>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace Orvex::Spreadsheet::Import {

// A sequence of plain records that grows by blocks of a fixed size: growing never moves what
// it holds, and an element is found with two loads. Blocks are carved from slabs, each twice
// the one before up to a limit: a workbook of a few formulas pays for little. The small first
// slabs come from the heap; the large ones are mapped from the system, so that a large read's
// records go back to it when they are cleared instead of leaving holes among the workbook's
// own memory, and are brought in a stretch ahead of the records written.
template <class T>
class RecordSequence {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    RecordSequence() = default;
    RecordSequence(RecordSequence const&) = delete;
    RecordSequence& operator=(RecordSequence const&) = delete;
    ~RecordSequence() { clear(); }

    void push_back(T const& v) {
        if (size_ % block == 0) blocks_.push_back(NewBlock());
        new (&blocks_.back()[size_ % block]) T(v);
        ++size_;
    }
    T& operator[](std::size_t i) { return blocks_[i / block][i % block]; }
    T const& operator[](std::size_t i) const { return blocks_[i / block][i % block]; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() {
        for (auto const& [slab, bytes] : slabs_)
            if (bytes < mapped_least)
                ::operator delete(slab);
            else
                Expression::unmap_memory(static_cast<char*>(slab), bytes);
        std::vector<std::pair<void*, std::size_t>>().swap(slabs_);
        std::vector<T*>().swap(blocks_);
        size_ = 0;
        left_ = 0;
        next_ = first_slab;
    }

private:
    static constexpr std::size_t block = 512;
    static constexpr std::size_t first_slab = 1, most_slab = 256; // blocks
    static constexpr std::size_t mapped_least = 64 * 1024;        // bytes

    T* NewBlock() {
        if (blocks_.size() == blocks_.capacity()) blocks_.reserve(2 * blocks_.size() + 8);
        if (slabs_.size() == slabs_.capacity()) slabs_.reserve(2 * slabs_.size() + 8);
        if (left_ == 0) {
            std::size_t const bytes = next_ * block * sizeof(T);
            void* slab;
            if (bytes < mapped_least) {
                slab = ::operator new(bytes);
                prefaulted_ = {};
            } else {
                slab = Expression::map_memory(bytes);
                if (!slab) throw std::bad_alloc();
                prefaulted_.start(static_cast<char*>(slab), static_cast<char*>(slab) + bytes);
            }
            slabs_.emplace_back(slab, bytes);
            fresh_ = static_cast<T*>(slab);
            left_ = next_;
            next_ = std::min(2 * next_, most_slab);
        }
        --left_;
        prefaulted_.reach(reinterpret_cast<char const*>(fresh_ + block));
        return std::exchange(fresh_, fresh_ + block);
    }

    std::vector<T*> blocks_;
    std::vector<std::pair<void*, std::size_t>> slabs_; // with their sizes (heap or mapped)
    T* fresh_ = nullptr;                               // the newest slab's next block
    std::size_t left_ = 0;                             // blocks the newest slab has left
    std::size_t next_ = first_slab;                    // blocks of the next slab
    std::size_t size_ = 0;
    Expression::prefault_ahead prefaulted_; // the newest slab's, where mapped
};

} // namespace Orvex::Spreadsheet::Import
