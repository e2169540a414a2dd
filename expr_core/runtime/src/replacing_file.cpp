#include <orvex/runtime/replacing_file.hpp>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvex::Spreadsheet::Expression {

namespace {

std::mutex calls_mutex;
replacing_file::system_calls calls_in_use;

replacing_file::system_calls current_calls() {
    std::lock_guard<std::mutex> lock(calls_mutex);
    return calls_in_use;
}

// The file a path names once symbolic links are followed: the link stays, the file it
// points to is replaced. A chain of links too long (a loop) is no place to write.
bool link_target(std::string& path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat link {};
        if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
        std::string text(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 255) + 1, '\0');
        ssize_t const length = ::readlink(path.c_str(), text.data(), text.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) return false;
        text.resize(static_cast<std::size_t>(length));
        std::size_t const slash = path.rfind('/');
        path =
            text[0] == '/' || slash == std::string::npos ? text : path.substr(0, slash + 1) + text;
    }
    return false;
}

// Where what is written goes: a file that is replaced, a stream or device written as it
// stands, or nothing.
enum class placement { replace, in_place, refuse };

placement placement_of(mode_t mode) {
    if (S_ISREG(mode)) return placement::replace;
    // A FIFO or a terminal takes the bytes as they come; a new file in its place would cut
    // off whoever reads it.
    if (S_ISFIFO(mode) || S_ISCHR(mode)) return placement::in_place;
    return placement::refuse;
}

} // namespace

replacing_file::system_calls replacing_file::set_calls(system_calls const& calls) {
    std::lock_guard<std::mutex> lock(calls_mutex);
    return std::exchange(calls_in_use, calls);
}

replacing_file::replacing_file(std::string const& path, std::string const& who)
    : calls_(current_calls()), failure_(who + ": file could not be written"), target_(path) {
    if (!link_target(target_)) fail(ELOOP);
    struct stat node {};
    bool const exists = calls_.status(target_.c_str(), &node) == 0;
    switch (exists ? placement_of(node.st_mode) : placement::replace) {
    case placement::refuse:
        throw std::runtime_error(who + ": not a regular file: " + path);
    case placement::in_place:
        do
            fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) fail(errno);
        in_place_ = true;
        // What was opened is what was looked at, not a file put there since.
        if (::fstat(fd_, &node) != 0 || placement_of(node.st_mode) != placement::in_place) {
            ::close(fd_);
            fd_ = -1;
            fail(EAGAIN);
        }
        return;
    case placement::replace:
        break;
    }
    std::size_t const slash = target_.rfind('/');
    std::string const directory = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    std::random_device seed;
    std::mt19937_64 random(
        seed() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        char name[40];
        std::snprintf(name, sizeof name, ".orvex-save-%016llx.tmp",
                      static_cast<unsigned long long>(random()));
        path_ = directory + name;
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        int const error = errno;
        path_.clear();
        fail(error);
    }
    // A file that is replaced keeps its permissions.
    if (exists) ::fchmod(fd_, node.st_mode & 07777);
}

replacing_file::~replacing_file() {
    if (fd_ >= 0) ::close(fd_);
    if (!placed_ && !path_.empty()) ::unlink(path_.c_str());
}

int replacing_file::put(char const* data, std::size_t size) noexcept {
    while (size > 0) {
        ssize_t const written = calls_.write(fd_, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return written < 0 ? errno : ENOSPC;
        data += written;
        size -= static_cast<std::size_t>(written);
        written_ += static_cast<std::uint64_t>(written);
    }
#ifdef __linux__
    // The disk starts on what is written while the rest is made: the closing sync waits for
    // less.
    if (!in_place_ && written_ - started_ >= (1 << 20)) {
        ::sync_file_range(fd_, static_cast<off_t>(started_),
                          static_cast<off_t>(written_ - started_), SYNC_FILE_RANGE_WRITE);
        started_ = written_;
    }
#endif
    return 0;
}

void replacing_file::write(std::string const& text) {
    if (int const error = put(text.data(), text.size())) fail(error);
}

void replacing_file::place() {
    if (in_place_) {
        // A stream or a device keeps nothing to make durable: what it took is gone.
        int const error = ::close(fd_) == 0 ? 0 : errno;
        fd_ = -1;
        if (error != 0) fail(error);
        placed_ = true;
        return;
    }
    int error = calls_.sync(fd_) == 0 ? 0 : errno;
    if (::close(fd_) != 0 && error == 0) error = errno;
    fd_ = -1;
    if (error == 0 && ::rename(path_.c_str(), target_.c_str()) != 0) error = errno;
    if (error != 0) fail(error);
    placed_ = true;
    // The rename lasts once the directory that holds the name does.
    std::size_t const slash = target_.rfind('/');
    std::string const directory = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : target_.substr(0, slash);
    int const dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    error = dir < 0 || calls_.sync(dir) != 0 ? errno : 0;
    if (dir >= 0) ::close(dir);
    // A file system that keeps no directory to sync (EINVAL) has nothing more to make last.
    if (error != 0 && error != EINVAL) fail(error);
}

void replacing_file::fail(int error) const {
    if (error == 0) throw std::runtime_error(failure_);
    throw std::runtime_error(failure_ + ": " + std::generic_category().message(error));
}

} // namespace Orvex::Spreadsheet::Expression
