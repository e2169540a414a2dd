// The bytes the process holds on its heap now, for tests that a heap stays flat.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define ORVEX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVEX_ASAN 1
#endif
#endif
#if ORVEX_ASAN
// The sanitizer's count of the heap's bytes in use (its runtime has it; not every compiler
// ships the header).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

inline std::size_t heap_in_use() {
#if ORVEX_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}
