// The threads the engine starts of its own: the XML reader's parsing threads and the thread
// that brings a pool's pages in ahead. They serve the whole process, so the least number any
// living holder allows holds for all.
#pragma once

namespace Orvex::Spreadsheet::Expression {

// As many as each step finds useful.
constexpr unsigned default_engine_threads = ~0u;

// How many threads a step may start or use beside its caller's now: 0 runs every step on the
// caller's thread.
unsigned engine_threads();

// One holder's allowance, for as long as it lives.
class engine_thread_limit {
public:
    explicit engine_thread_limit(unsigned threads = default_engine_threads);
    engine_thread_limit(engine_thread_limit const&) = delete;
    engine_thread_limit& operator=(engine_thread_limit const&) = delete;
    ~engine_thread_limit();

    unsigned get() const { return threads_; }
    void set(unsigned threads);

private:
    unsigned threads_;
};

} // namespace Orvex::Spreadsheet::Expression
