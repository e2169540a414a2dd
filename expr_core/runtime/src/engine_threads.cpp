/*
 * Publishes the smallest allowance held by the live engine_thread_limit objects, or the default
 * with none: each change to the shared multiset is made under its lock and ends in an atomic store
 * that engine_threads() reads.
 */
#include <orvex/runtime/engine_threads.hpp>
#include <orvex/runtime/mem_manager.hpp>

#include <atomic>
#include <mutex>
#include <set>

namespace Orvex::Spreadsheet::Expression {

namespace {

// The least of every holder's allowance, read without a lock.
std::atomic<unsigned> least{default_engine_threads};

// Every holder's allowance.
struct limits {
    std::mutex lock;
    fork_guard guard{lock, fork_guard::outer};
    std::multiset<unsigned> held;

    // A null `from` only adds, a null `to` only removes. Erasing by iterator drops one copy, as
    // holders may share a value: {2, 2, 8} less one 2 still gives 2.
    void change(unsigned const* from, unsigned const* to) {
        std::lock_guard<std::mutex> hold(lock);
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
    return least.load(std::memory_order_relaxed);
}

engine_thread_limit::engine_thread_limit(unsigned threads) : threads_(threads) {
    all().change(nullptr, &threads_);
}

engine_thread_limit::~engine_thread_limit() {
    all().change(&threads_, nullptr);
}

void engine_thread_limit::set(unsigned threads) {
    // change() looks up the old value, so threads_ takes the new one only afterwards.
    all().change(&threads_, &threads);
    threads_ = threads;
}

} // namespace Orvex::Spreadsheet::Expression
