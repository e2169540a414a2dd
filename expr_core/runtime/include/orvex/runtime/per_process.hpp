// One object of a class for the process: made at first use and never destroyed, since the
// threads it starts may outlive static objects. A child of fork has none of the parent's
// threads, and a lock may be held: it makes an object of its own.
#pragma once

#include <mutex>

#include <pthread.h>

namespace Orvex::Spreadsheet::Expression {

template <class T>
T& per_process() {
    static T* current = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        current = new T;
        ::pthread_atfork(nullptr, nullptr, [] { current = new T; });
    });
    return *current;
}

} // namespace Orvex::Spreadsheet::Expression
