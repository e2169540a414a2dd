// Bytes sent to a reader through a pipe or a FIFO by a thread of the test, as `cat` sends
// them: the reader opens Path() and gets them once, as they come.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace reader_tests {

class FedStream {
public:
    enum Kind { pipe, fifo };

    // Sends head, then `blanks` blanks, then tail. A FIFO is made at `fifo_path`.
    FedStream(Kind kind, std::string head, std::uint64_t blanks = 0, std::string tail = "",
              std::string fifo_path = "")
        : head_(std::move(head)), tail_(std::move(tail)), blanks_(blanks), kind_(kind) {
        // A reader that stops early closes the pipe: the writer learns it from its write.
        previous_ = std::signal(SIGPIPE, SIG_IGN);
        if (kind == pipe) {
            EXPECT_EQ(::pipe2(fds_, O_CLOEXEC), 0);
            path_ = "/dev/fd/" + std::to_string(fds_[0]);
            writer_ = std::thread([this] { Send(fds_[1]); });
        } else {
            path_ = std::move(fifo_path);
            EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
            writer_ = std::thread([this] {
                int const fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
                if (fd >= 0) Send(fd);
            });
        }
    }
    FedStream(FedStream const&) = delete;
    FedStream& operator=(FedStream const&) = delete;
    // Whatever the reader left unread is dropped: the writer ends.
    ~FedStream() {
        if (kind_ == pipe) {
            ::close(fds_[0]);
        } else {
            // A writer still waiting for a reader finds this one, which leaves at once.
            int const fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        }
        writer_.join();
        if (kind_ == fifo) ::unlink(path_.c_str());
        std::signal(SIGPIPE, previous_);
    }

    std::string const& Path() const { return path_; }

private:
    void Send(int fd) {
        std::string const blanks(64 * 1024, ' ');
        bool sent = Write(fd, head_);
        for (std::uint64_t left = blanks_; sent && left > 0;) {
            std::size_t const part =
                left < blanks.size() ? static_cast<std::size_t>(left) : blanks.size();
            sent = Write(fd, blanks.substr(0, part));
            left -= part;
        }
        if (sent) Write(fd, tail_);
        ::close(fd);
    }
    static bool Write(int fd, std::string const& text) {
        for (std::size_t done = 0; done < text.size();) {
            ssize_t const n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    std::string head_, tail_;
    std::uint64_t blanks_;
    Kind kind_;
    int fds_[2] = {-1, -1};
    std::string path_;
    std::thread writer_;
    void (*previous_)(int) = SIG_DFL;
};

} // namespace reader_tests
