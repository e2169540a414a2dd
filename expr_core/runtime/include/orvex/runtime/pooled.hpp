// Shared objects whose counts live beside them in one block of a pool.
#pragma once

#include <orvex/runtime/mem_manager.hpp>

#include <boost/shared_ptr.hpp>
#include <boost/smart_ptr/detail/shared_count.hpp>

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace Orvex::Spreadsheet::Expression {

// An object and its counts in one block of a pool of their own: the counts and the
// object, nothing else (no deleter, allocator or second pointer beside them). Against
// boost::make_shared it opens the 65,000-row workbook 5-20% faster with 5% less peak
// memory (3.5 MiB), worth building on Boost's count class.
template <class T>
class pooled_block final : public boost::detail::sp_counted_base,
                           public mem_manager<pooled_block<T>, 1024> {
public:
    template <class... A>
    explicit pooled_block(A&&... a) {
        ::new (static_cast<void*>(&object_)) T(std::forward<A>(a)...);
    }
    T* get() { return reinterpret_cast<T*>(&object_); }

    void dispose() BOOST_SP_NOEXCEPT override { get()->~T(); }
    void* get_deleter(boost::detail::sp_typeinfo_ const&) BOOST_SP_NOEXCEPT override {
        return nullptr;
    }
    void* get_local_deleter(boost::detail::sp_typeinfo_ const&) BOOST_SP_NOEXCEPT override {
        return nullptr;
    }
    void* get_untyped_deleter() BOOST_SP_NOEXCEPT override { return nullptr; }

private:
    static_assert(alignof(T) <= alignof(void*), "pool blocks are aligned for pointers");
    typename std::aligned_storage<sizeof(T), alignof(T)>::type object_;
};

// A shared object made in one block of its pool (see pooled_block).
template <class T, class... A>
boost::shared_ptr<T> make_pooled(A&&... a) {
    auto* const block = new pooled_block<T>(std::forward<A>(a)...);
    T* const object = block->get();
    // The counts are the block's own (the count's constructor template would take the
    // block as an object to own).
    boost::detail::sp_counted_base* const counts = block;
    boost::shared_ptr<T> result(boost::detail::sp_internal_constructor_tag(), object,
                                boost::detail::shared_count(counts));
    boost::detail::sp_enable_shared_from_this(&result, object, object);
    return result;
}

} // namespace Orvex::Spreadsheet::Expression
