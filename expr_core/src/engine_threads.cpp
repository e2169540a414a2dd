/*
 * Keeps the smallest thread allowance among the living engine_thread_limit objects, or
 * default_engine_threads when there are none. Changes to the set go through one mutex, which also
 * covers storing the new minimum; engine_threads reads just that atomic.
 */
#include <orvex/expression/engine_threads.hpp>

#include <atomic>
#include <mutex>
#include <set>

namespace Orvex::Spreadsheet::Expression {

namespace {

// Every holder's allowance; the least of them, read without the lock.
struct limits {
    std::mutex lock;
    std::multiset<unsigned> held;
    std::atomic<unsigned> least{default_engine_threads};

    void change(unsigned const* from, unsigned const* to) {
        std::lock_guard<std::mutex> hold(lock);
        // Inserting comes first: if it throws, the old entry is still held and matches threads_.
        // Erasing by iterator removes one entry, so another holder's equal number stays.
        if (to) held.insert(*to);
        if (from) held.erase(held.find(*from));
        least.store(held.empty() ? default_engine_threads : *held.begin(),
                    std::memory_order_relaxed);
    }
};

limits& all() {
    static limits* const l = new limits; // outlives the holders in static objects
    return *l;
}

} // namespace

unsigned engine_threads() {
    return all().least.load(std::memory_order_relaxed);
}

engine_thread_limit::engine_thread_limit(unsigned threads) : threads_(threads) {
    all().change(nullptr, &threads_);
}

engine_thread_limit::~engine_thread_limit() {
    all().change(&threads_, nullptr);
}

void engine_thread_limit::set(unsigned threads) {
    all().change(&threads_, &threads);
    threads_ = threads;
}

} // namespace Orvex::Spreadsheet::Expression
