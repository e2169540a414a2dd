/*
 * Keeps detached threads for reuse and, on one of them, parses a stream into batches that the
 * calling thread replays into the handler. Batches go from the parse through Hand into the ready
 * queue, and Run gives them back, cleared, as spares. One mutex and one condition variable guard
 * the queue, the spares and the outcome. The reading task uses the Pipeline itself, so the object
 * must not go before that task has ended.
 */
#include "sax_pipeline.hpp"

#include "sax_events.hpp"
#include "sax_parse.hpp"

#include <orvex/runtime/per_process.hpp>

#include <exception>
#include <memory>
#include <thread>
#include <unordered_set>
#include <vector>

namespace Orvex::Spreadsheet::XMLReader::Sax {

Threads& Threads::Shared() {
    return Expression::per_process<Threads>();
}

void Threads::Run(std::function<void()> task, std::function<void()> ended) {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back({std::move(task), std::move(ended)});
    // A thread that was notified but has not woken yet still counts in idle_, so the whole queue
    // is compared with it. With one idle thread, a first task gives 1 <= 1 and wakes it; a second,
    // queued before it wakes, makes 2 > 1 and starts a thread.
    if (tasks_.size() <= idle_) {
        waiting_.notify_one();
        return;
    }
    try {
        std::thread([this] { Serve(); }).detach();
    } catch (...) {
        // The lock is still held, so the last task is the one just added; neither of its callbacks
        // will run.
        tasks_.pop_back();
        throw;
    }
}

void Threads::Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        while (tasks_.empty()) {
            ++idle_;
            waiting_.wait(lock);
            --idle_;
        }
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        // Runs unlocked so that other threads can queue and take tasks; an exception leaving it
        // would end the process.
        task.work();
        task.work = nullptr;
        task.ended();
        lock.lock();
    }
}

namespace {

// The parse on a kept thread and the queue of batches between it and the handler.
class Pipeline {
public:
    Pipeline(std::istream& in, SAXHandler& handler, std::uint64_t skip = 0) : replay_(handler) {
        Threads::Shared().Run([this, &in, skip] { Read(in, skip); },
                              [this] {
                                  std::lock_guard<std::mutex> lock(mutex_);
                                  ended_ = true;
                                  // Notified under the lock, so that Cancel cannot return, and the
                                  // condition variable cannot be destroyed, before this call is
                                  // done.
                                  changed_.notify_all();
                              });
    }
    Pipeline(Pipeline const&) = delete;
    Pipeline& operator=(Pipeline const&) = delete;
    ~Pipeline() { Cancel(); }

    // reason: as ParseStream's.
    bool Run(std::string* reason) {
        for (;;) {
            std::unique_ptr<Batch> batch;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return !ready_.empty() || ended_; });
                // Batches still queued when the task ends are replayed first; a failure is
                // rethrown only after them.
                if (ready_.empty()) break;
                batch = std::move(ready_.front());
                ready_.pop_front();
            }
            changed_.notify_all();
            bool accepted = false;
            try {
                accepted = replay_(*batch);
            } catch (...) {
                Cancel();
                throw;
            }
            if (!accepted) {
                Cancel();
                return false;
            }
            batch->Clear();
            std::lock_guard<std::mutex> lock(mutex_);
            spare_.push_back(std::move(batch));
        }
        // Read without the lock: the task wrote the outcome before ended_ was set, and nothing
        // writes it afterwards.
        if (failure_) std::rethrow_exception(failure_);
        if (reason) *reason = reason_;
        return parsed_;
    }

private:
    static constexpr std::size_t max_ready = 4;

    void Read(std::istream& in, std::uint64_t skip) {
        bool parsed = false;
        std::string reason;
        std::exception_ptr failure;
        try {
            Window window;
            window.skip = skip;
            Parse parse(
                names_, [this](Batch& batch) { return Hand(batch); }, window);
            parsed = parse.FeedStream(in);
            reason = parse.Reason();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        parsed_ = parsed;
        reason_ = std::move(reason);
        failure_ = failure;
    }

    // The parse's full batch goes to the queue, swapped for an empty one; false once the
    // handler stopped.
    bool Hand(Batch& batch) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return ready_.size() < max_ready || cancelled_; });
        if (cancelled_) return false;
        std::unique_ptr<Batch> next;
        if (!spare_.empty()) {
            next = std::move(spare_.back());
            spare_.pop_back();
        } else {
            next = std::make_unique<Batch>();
        }
        std::swap(*next, batch);
        ready_.push_back(std::move(next));
        changed_.notify_all();
        return true;
    }

    // Wakes a parse blocked in Hand and waits for the task to end; a parse busy elsewhere learns
    // of it only at its next Hand. The destructor's repeated call does not block, as ended_ stays
    // set.
    void Cancel() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            cancelled_ = true;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.notify_all();
        changed_.wait(lock, [&] { return ended_; });
    }

    Replay replay_;
    std::unordered_set<std::string> names_; // filled by the reading thread; read by both
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Batch>> ready_;
    std::vector<std::unique_ptr<Batch>> spare_;
    std::exception_ptr failure_;
    std::string reason_;
    bool parsed_ = false, cancelled_ = false;
    bool ended_ = false; // the reading task is gone, its outcome kept
};

} // namespace

bool ParsePipelined(std::istream& in, SAXHandler& handler, std::string* reason,
                    std::uint64_t skip) {
    return Pipeline(in, handler, skip).Run(reason);
}

} // namespace Orvex::Spreadsheet::XMLReader::Sax
