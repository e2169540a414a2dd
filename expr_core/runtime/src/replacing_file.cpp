#include <orvex/runtime/replacing_file.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvex::Spreadsheet::Expression {

namespace {

std::atomic<replacing_file::sync_call> sync_with{&::fsync};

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

} // namespace

replacing_file::replacing_file(std::string const& path, std::string failure)
    : failure_(std::move(failure)), target_(path) {
    if (!link_target(target_)) fail(ELOOP);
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
    struct stat old {};
    if (::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd_, old.st_mode & 07777);
}

replacing_file::sync_call replacing_file::set_sync(sync_call call) {
    return sync_with.exchange(call);
}

replacing_file::~replacing_file() {
    if (fd_ >= 0) ::close(fd_);
    if (!placed_ && !path_.empty()) ::unlink(path_.c_str());
}

void replacing_file::write(std::string const& text) {
    char const* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t const written = ::write(fd_, p, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) fail(written < 0 ? errno : ENOSPC);
        p += written;
        left -= static_cast<std::size_t>(written);
    }
}

void replacing_file::place() {
    int error = sync_with.load()(fd_) == 0 ? 0 : errno;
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
    error = dir < 0 || sync_with.load()(dir) != 0 ? errno : 0;
    if (dir >= 0) ::close(dir);
    // A file system that keeps no directory to sync (EINVAL) has nothing more to make last.
    if (error != 0 && error != EINVAL) fail(error);
}

void replacing_file::fail(int error) const {
    if (error == 0) throw std::runtime_error(failure_);
    throw std::runtime_error(failure_ + ": " + std::generic_category().message(error));
}

} // namespace Orvex::Spreadsheet::Expression
