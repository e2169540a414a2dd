// Parsing beside the handler: the kept threads every parse starts its tasks on, and a parse
// on one of them whose batches the handler takes as they come.
#pragma once

#include <orvex/spreadsheetml/sax.hpp>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>

namespace Orvex::Spreadsheet::XMLReader::Sax {

// Threads kept for the parses to come: starting threads costs more than parsing a short
// document. A task runs on an idle thread, or on a new one. The threads stay, idle, until
// the process ends (the object is never destroyed: its threads may outlive static objects).
class Threads {
public:
    static Threads& Shared();

    // `ended` runs after the task and what it holds are gone: a caller that waits for it
    // finds every allocation the task made in its name given back.
    void Run(std::function<void()> task, std::function<void()> ended);

private:
    [[noreturn]] void Serve();

    struct Task {
        std::function<void()> work, ended;
    };

    std::mutex mutex_;
    std::condition_variable waiting_;
    std::deque<Task> tasks_;
    std::size_t idle_ = 0;
};

// The stream parsed on a kept thread while the handler takes what it read: batches pass
// through a short queue, so the two run side by side in bounded memory. The handler sees the
// events from byte `skip` of the stream on. Returns and reports as ParseStream.
bool ParsePipelined(std::istream& in, SAXHandler& handler, std::string* reason,
                    std::uint64_t skip = 0);

} // namespace Orvex::Spreadsheet::XMLReader::Sax
