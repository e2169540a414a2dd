#include <orvex/runtime/replacing_file.hpp>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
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

// The descriptor of this process that a link of /proc stands for: one open on the file the
// link leads to, the link's own first, else one open for writing (a pipe's two ends are one
// file), else the lowest; -1 for none. target: the file the link leads to.
int descriptor_of(char const* path, struct stat const& link, struct stat& target) {
    if (::stat(path, &target) != 0) return -1;
    DIR* const open = ::opendir("/proc/self/fd");
    if (!open) return -1;
    int found = -1, best = -1;
    while (dirent const* entry = ::readdir(open)) {
        char const* const end = entry->d_name + std::strlen(entry->d_name);
        int fd = -1;
        auto const [last, error] = std::from_chars(entry->d_name, end, fd);
        if (error != std::errc() || last != end || fd == ::dirfd(open)) continue;
        struct stat node {};
        if (::fstat(fd, &node) != 0 || node.st_dev != target.st_dev || node.st_ino != target.st_ino)
            continue;
        struct stat own {};
        bool const its_own =
            ::fstatat(::dirfd(open), entry->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0 &&
            own.st_dev == link.st_dev && own.st_ino == link.st_ino;
        int const flags = ::fcntl(fd, F_GETFL);
        bool const writable = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
        int const rank = its_own ? 2 : writable ? 1 : 0;
        if (rank > best || (rank == best && fd < found)) {
            found = fd;
            best = rank;
        }
    }
    ::closedir(open);
    return found;
}

// Where a path leads once symbolic links are followed: the file a save replaces (the links
// stay), or an open descriptor of this process where a link of /proc stands for one
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N). Such a link is known by its file system and
// the file it reaches, not by its text, which names no file for a pipe ("pipe:[N]").
struct destination {
    std::string path;
    int descriptor = -1;
    struct stat file {}; // what the descriptor named when it was found
};

// False for a chain of links too long (a loop): no place to write.
bool follow_links(std::string const& given, destination& to) {
    to.path = given;
    struct stat proc {}; // of /proc, looked at once a link is met
    int proc_found = -1;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat link {};
        if (::lstat(to.path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
        if (proc_found < 0) proc_found = ::lstat("/proc/self", &proc) == 0;
        if (proc_found && link.st_dev == proc.st_dev &&
            (to.descriptor = descriptor_of(to.path.c_str(), link, to.file)) >= 0)
            return true;
        std::string text(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 255) + 1, '\0');
        ssize_t const length = ::readlink(to.path.c_str(), text.data(), text.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) return false;
        text.resize(static_cast<std::size_t>(length));
        std::size_t const slash = to.path.rfind('/');
        to.path = text[0] == '/' || slash == std::string::npos
                      ? text
                      : to.path.substr(0, slash + 1) + text;
    }
    return false;
}

// Where what is written goes: a file that is replaced, a stream, device or open file written
// as it stands, or nothing.
enum class placement { replace, in_place, refuse };

// descriptor: the file is one the caller holds open.
placement placement_of(mode_t mode, bool descriptor) {
    // A file the caller opened is written where it stands: it may hold what was printed before.
    if (S_ISREG(mode)) return descriptor ? placement::in_place : placement::replace;
    // A FIFO or a terminal takes the bytes as they come; a new file in its place would cut
    // off whoever reads it. A socket is written only through its descriptor.
    if (S_ISFIFO(mode) || S_ISCHR(mode) || (descriptor && S_ISSOCK(mode)))
        return placement::in_place;
    return placement::refuse;
}

// While it lives, a write to a pipe or a socket whose reader is gone fails with EPIPE and
// kills nothing: SIGPIPE is blocked in this thread, and one that a write raised is taken
// before the thread's mask is restored. The process's handling of the signal stays as the
// host set it, and a SIGPIPE pending before stays pending.
class quiet_pipe {
public:
    explicit quiet_pipe(bool active) : active_(active) {
        if (!active_) return;
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipe_, &mask_);
        sigset_t pending;
        sigemptyset(&pending);
        ::sigpending(&pending);
        pending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    quiet_pipe(quiet_pipe const&) = delete;
    quiet_pipe& operator=(quiet_pipe const&) = delete;
    ~quiet_pipe() {
        if (!active_) return;
        int const error = errno;
        if (broken_ && !pending_) {
            timespec const now{};
            while (::sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
        errno = error;
    }
    // The error number of a failed write, passed on.
    int failed(int error) {
        broken_ = broken_ || error == EPIPE;
        return error;
    }

private:
    bool const active_;
    bool pending_ = false, broken_ = false;
    sigset_t pipe_{}, mask_{};
};

} // namespace

int replacing_file::duplicate(int fd) {
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

replacing_file::system_calls replacing_file::set_calls(system_calls const& calls) {
    std::lock_guard<std::mutex> lock(calls_mutex);
    return std::exchange(calls_in_use, calls);
}

std::optional<replacing_file::file_identity>
replacing_file::descriptor_named(std::string const& path) {
    destination to;
    if (path.empty() || !follow_links(path, to) || to.descriptor < 0) return std::nullopt;
    return file_identity{to.file.st_dev, to.file.st_ino};
}

replacing_file::replacing_file(std::string const& path, std::string const& who,
                               std::optional<file_identity> const& only,
                               std::optional<file_identity> const& earlier)
    : calls_(current_calls()), failure_(who + ": file could not be written") {
    if (path.empty()) fail(ENOENT);
    destination to;
    if (!follow_links(path, to)) fail(ELOOP);
    // A number closed and taken again since the earlier save names a file never given.
    if (only &&
        (to.descriptor < 0 || to.file.st_dev != only->device || to.file.st_ino != only->inode))
        throw std::runtime_error(who + ": the descriptor no longer names the file: " + path);
    target_ = to.path;
    struct stat node {};
    bool exists = false;
    if (to.descriptor >= 0) {
        // A copy of the caller's descriptor: closing it leaves the caller's open.
        fd_ = calls_.copy(to.descriptor);
        if (fd_ < 0) fail(errno);
    } else {
        exists = calls_.status(target_.c_str(), &node) == 0;
        placement const kind = exists ? placement_of(node.st_mode, false) : placement::replace;
        if (kind == placement::refuse)
            throw std::runtime_error(who + ": not a regular file: " + path);
        if (kind == placement::in_place) {
            do
                fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            while (fd_ < 0 && errno == EINTR);
            if (fd_ < 0) fail(errno);
        }
    }
    if (fd_ >= 0) {
        in_place_ = true;
        bool const descriptor = to.descriptor >= 0;
        int const flags = ::fcntl(fd_, F_GETFL);
        int error = 0;
        char const* refused = nullptr; // why the file is none to write, ahead of the path
        if (::fstat(fd_, &node) != 0 || flags < 0) error = errno;
        // A number closed and taken again since it was found (by another thread of the host)
        // names another file: nothing is written there.
        else if (descriptor && (node.st_dev != to.file.st_dev || node.st_ino != to.file.st_ino))
            refused = "the descriptor no longer names the file: ";
        // What is written is what was looked at, not a file put there since.
        else if (placement_of(node.st_mode, descriptor) != placement::in_place) {
            if (descriptor)
                refused = "not a regular file: ";
            else
                error = EAGAIN;
        }
        // A descriptor opened for reading takes nothing.
        else if ((flags & O_ACCMODE) == O_RDONLY)
            error = EBADF;
        bool const appending = (flags & O_APPEND) != 0;
        // The file a save of the same document wrote or read through a descriptor before.
        bool const again = descriptor && error == 0 && earlier && earlier->device == node.st_dev &&
                           earlier->inode == node.st_ino;
        if (again && !refused && !S_ISREG(node.st_mode)) {
            // A stream that took or gave the document has no start to write it from again: a
            // second copy would follow the first. Only a new save onto it (not `only`'s) does.
            if (only) refused = "a stream is not written again: ";
        } else if (again && !refused) {
            // The document is the whole file: whatever others wrote, cut or appended to it
            // meanwhile, and wherever the descriptor stands.
            bool const placed =
                appending ? calls_.cut(fd_, 0) == 0 : ::lseek(fd_, 0, SEEK_SET) == 0;
            if (!placed) error = errno;
        }
        if (error == 0 && !refused) {
            // Left as a shell's redirection leaves a file: no older, longer content after the
            // new one. One opened for appending keeps what it holds.
            cut_ = S_ISREG(node.st_mode) && !appending;
            if (descriptor) descriptor_file_ = file_identity{node.st_dev, node.st_ino};
            return;
        }
        ::close(fd_);
        fd_ = -1;
        if (refused) throw std::runtime_error(who + ": " + refused + path);
        fail(error);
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
    quiet_pipe quiet(in_place_);
    while (size > 0) {
        ssize_t const written = calls_.write(fd_, data, size);
        if (written < 0 && errno == EINTR) continue;
        // A descriptor the caller made non-blocking is waited on.
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && in_place_) {
            pollfd ready{fd_, POLLOUT, 0};
            if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return errno;
            continue;
        }
        if (written <= 0) return quiet.failed(written < 0 ? errno : ENOSPC);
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
        // A stream or a device keeps nothing to make durable, and a file the caller holds open
        // is the caller's to keep. Such a file ends where what was written does.
        int error = 0;
        if (cut_) {
            off_t const end = ::lseek(fd_, 0, SEEK_CUR);
            if (end < 0 || calls_.cut(fd_, end) != 0) error = errno;
        }
        if (::close(fd_) != 0 && error == 0) error = errno;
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
