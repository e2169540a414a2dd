// Fixed-size heap arrays whose storage is shared between copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>

namespace boost {

// Holds a reference-counted block of elements whose length is set at construction. Copying or
// assigning takes another hold on the same block, so a write through one array shows in its
// copies; no step makes a private copy. The constructors reach the block through allocate, and the
// last holder's release frees it. An array of no elements has no block at all, and its data
// pointer is null. The two-dimensional class adds a row-major shape over the same storage.
template <class T>
class carray {
public:
    typedef T value_type;
    typedef T* iterator;
    typedef T const* const_iterator;
    typedef std::reverse_iterator<iterator> reverse_iterator;
    typedef std::reverse_iterator<const_iterator> const_reverse_iterator;

    carray() = default;
    explicit carray(unsigned n) { allocate(n); }
    carray(carray const& other) : store_(other.store_), size_(other.size_) { acquire(); }
    carray& operator=(carray const& other) {
        // Arrays already on one storage, self-assignment included, leave the count alone.
        if (store_ != other.store_) {
            acquire_of(other.store_);
            release();
            store_ = other.store_;
        }
        size_ = other.size_;
        return *this;
    }
    ~carray() { release(); }

    iterator begin() { return data(); }
    const_iterator begin() const { return data(); }
    iterator end() { return data() + size_; }
    const_iterator end() const { return data() + size_; }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
    T* data() { return store_ ? store_->items : nullptr; }
    T const* data() const { return store_ ? store_->items : nullptr; }
    T& front() { return data()[0]; }
    T const& front() const { return data()[0]; }
    // Needs a non-empty array: with size_ 0 the index would wrap to 4294967295.
    T& back() { return data()[size_ - 1]; }
    T const& back() const { return data()[size_ - 1]; }

    T& operator[](unsigned i) { return data()[i]; }
    T const& operator[](unsigned i) const { return data()[i]; }
    T& at(unsigned i) {
        rangecheck(i);
        return data()[i];
    }
    T const& at(unsigned i) const {
        rangecheck(i);
        return data()[i];
    }

    unsigned size() const { return size_; }
    unsigned max_size() const { return std::numeric_limits<std::uint32_t>::max(); }
    bool empty() const { return size_ == 0; }

    void assign(T const& value) {
        for (unsigned i = 0; i < size_; ++i)
            data()[i] = value;
    }
    // Exchanges element by element over the shorter of the two; storages stay put.
    void swap(carray& other) {
        // With sizes 3 and 5, three elements change places and the longer array keeps its last
        // two. Other copies of either array see the exchange too.
        unsigned const n = size_ < other.size_ ? size_ : other.size_;
        for (unsigned i = 0; i < n; ++i) {
            T tmp = data()[i];
            data()[i] = other.data()[i];
            other.data()[i] = tmp;
        }
    }

protected:
    void rangecheck(unsigned i) const {
        // A negative index arrives as a large unsigned number, so this one test refuses it as
        // well.
        if (i >= size_) throw std::out_of_range("carray<>: index out of range");
    }
    // Storage of a 64-bit element count; more than 32 bits of bytes is refused.
    void allocate(std::uint64_t n) {
        // Call this only while no storage is held: store_ is overwritten without a release.
        if (n == 0) return;
        // For 8-byte elements 536870911 pass and 536870912 are refused.
        if (n > std::numeric_limits<std::uint32_t>::max() ||
            n * sizeof(T) > std::numeric_limits<std::uint32_t>::max())
            throw std::bad_alloc();
        // The trailing parentheses value-initialize the elements, so numbers start at 0.
        T* items = new T[static_cast<std::size_t>(n)]();
        // The counter block is a second allocation; if it fails, the elements have no owner yet
        // and must be freed here.
        try {
            store_ = new storage{items, 1};
        } catch (...) {
            delete[] items;
            throw;
        }
        size_ = static_cast<unsigned>(n);
    }

private:
    // The count is plain, not atomic: one storage is used from one thread at a time.
    struct storage {
        T* items;
        std::size_t count;
    };
    void acquire() const { acquire_of(store_); }
    static void acquire_of(storage* s) {
        if (s) ++s->count;
    }
    void release() {
        // size_ stays as it was, so a caller that keeps the object must set it afterwards, as
        // assignment does.
        if (store_ && --store_->count == 0) destroy(store_);
        store_ = nullptr;
    }
    // Kept out of line: inlined, GCC 12 flags the shared count's read by a
    // later holder as a use after free (-Wuse-after-free).
    [[gnu::noinline]] static void destroy(storage* s) {
        delete[] s->items;
        delete s;
    }

    storage* store_ = nullptr;
    unsigned size_ = 0;
};

template <class T>
class carray2d : public carray<T> {
public:
    carray2d() = default;
    carray2d(unsigned width, unsigned height) : width_(width), height_(height) {
        // Widened before multiplying: 65536 by 65536 would wrap to 0 in 32 bits and pass as an
        // empty array.
        this->allocate(static_cast<std::uint64_t>(width) * height);
    }
    carray2d(carray2d const&) = default;
    carray2d& operator=(carray2d const&) = default;

    // In a width of 5, column 2 of row 1 is element 7. Nothing is checked: column 5 of row 0 is
    // column 0 of row 1.
    T& operator()(unsigned column, unsigned row) { return (*this)[column + row * width_]; }
    T const& operator()(unsigned column, unsigned row) const {
        return (*this)[column + row * width_];
    }
    unsigned width() const { return width_; }
    unsigned height() const { return height_; }

private:
    unsigned width_ = 0;
    unsigned height_ = 0;
};

} // namespace boost
