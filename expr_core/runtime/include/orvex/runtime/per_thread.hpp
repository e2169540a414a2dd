// A thread's own object of a class, for work that objects of static storage and the thread's
// own objects may still do while the thread or the process ends: a host's application in a
// global, a function's static or a thread-local computes and saves from its destructor, after
// the thread's objects are gone.
#pragma once

#include <orvex/runtime/never_destroyed.hpp>

#include <memory>

namespace Orvex::Spreadsheet::Expression {

// While a `use` lives, current() names the thread's object, made at the first use and kept for
// the next; once it has gone with the thread's other objects, a use that finds none makes one
// of its own, gone when that use ends. Uses nest: an inner one finds the outer one's object.
// Reaching the object costs one read of a thread's pointer.
template <class T>
class per_thread {
public:
    // The object of the use open on this thread; the thread's own object after its first use
    // and until it is gone; null otherwise.
    static T* current() { return current_; }

    class use {
    public:
        use() {
            if (current_) return;
            if (!gone_) {
                current_ = &own();
                return;
            }
            late_.reset(new T);
            current_ = late_.get();
        }
        use(use const&) = delete;
        use& operator=(use const&) = delete;
        ~use() {
            if (late_) current_ = nullptr;
        }
        T& operator*() const { return *current_; }
        T* operator->() const { return current_; }

    private:
        std::unique_ptr<T> late_;
    };

private:
    struct owned : T {
        ~owned() {
            gone_ = true;
            current_ = nullptr;
        }
    };
    static T& own() {
        ORVEX_DESTROYED_WITH_THREAD(thread_local owned object;)
        return object;
    }
    // Trivially destroyed: readable until the thread ends.
    static inline thread_local T* current_ = nullptr;
    static inline thread_local bool gone_ = false;
};

} // namespace Orvex::Spreadsheet::Expression
