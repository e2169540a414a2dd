// Objects of static storage that live to the end of the process: a host may compute, read and
// save from its own exit, after the objects of static storage are gone, so the engine's
// libraries destroy none of theirs (clang's -Wexit-time-destructors holds them to it).
#pragma once

#include <new>
#include <utility>

namespace Orvex::Spreadsheet::Expression {

// An object made in place when this is made, and never destroyed: this has no destructor of
// its own. As a global it is made when its library loads, before a host's objects are, and
// reaching it is a load of its address.
template <class T>
class never_destroyed {
public:
    template <class... A>
    explicit never_destroyed(A&&... a) {
        ::new (static_cast<void*>(storage_)) T(std::forward<A>(a)...);
    }
    never_destroyed(never_destroyed const&) = delete;
    never_destroyed& operator=(never_destroyed const&) = delete;

    T& operator*() const { return *std::launder(reinterpret_cast<T*>(storage_)); }
    T* operator->() const { return &**this; }

private:
    alignas(T) mutable unsigned char storage_[sizeof(T)];
};

} // namespace Orvex::Spreadsheet::Expression

// Declares a thread's object that the thread's end destroys, as it should: the warning of an
// object destroyed at exit does not hold for it (the main thread's go at exit too, so the
// object's class must leave what it served usable after it).
#if defined(__clang__)
#define ORVEX_DESTROYED_WITH_THREAD(...)                                                           \
    _Pragma("clang diagnostic push")                                                               \
        _Pragma("clang diagnostic ignored \"-Wexit-time-destructors\"")                            \
            __VA_ARGS__ _Pragma("clang diagnostic pop")
#else
#define ORVEX_DESTROYED_WITH_THREAD(...) __VA_ARGS__
#endif
