#include <orvex/runtime/replacing_file.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using Orvex::Spreadsheet::Expression::replacing_file;
namespace fs = std::filesystem;

namespace {

// The syncs a save makes, in order: what each synced and what the target then held.
struct Synced {
    bool directory;
    ino_t node;
    std::string target;
};
std::vector<Synced> synced;
fs::path watched;
int directory_failure = 0; // errno for a directory's sync, 0 to let it pass

std::string contents(fs::path const& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A path whose status reports another kind of file (a test makes no device node).
fs::path reported;
mode_t reported_kind = 0;
int reporting_status(char const* path, struct stat* node) {
    int const result = ::stat(path, node);
    if (result == 0 && path == reported) node->st_mode = (node->st_mode & ~S_IFMT) | reported_kind;
    return result;
}

int writes = 0;
int write_failure = 0;    // errno for every write, 0 to let them pass
int closed_at_write = -1; // a descriptor closed before the first write: a reader that leaves
ssize_t counting_write(int fd, void const* data, std::size_t size) {
    ++writes;
    if (closed_at_write >= 0) ::close(std::exchange(closed_at_write, -1));
    if (write_failure) {
        errno = write_failure;
        return -1;
    }
    return ::write(fd, data, size);
}

// Between the scan that finds a descriptor and its copy, another thread of the host closes the
// number (closed_at_copy) or puts another file under it (reused_by).
int closed_at_copy = -1;
int reused_by = -1;
int racing_copy(int fd) {
    if (closed_at_copy >= 0) ::close(std::exchange(closed_at_copy, -1));
    if (reused_by >= 0) ::dup2(std::exchange(reused_by, -1), fd);
    return replacing_file::duplicate(fd);
}

int cut_failure = 0; // errno for a cut, 0 to let it pass
int failing_cut(int fd, off_t length) {
    if (cut_failure) {
        errno = cut_failure;
        return -1;
    }
    return ::ftruncate(fd, length);
}

int recording_sync(int fd) {
    struct stat node {};
    if (::fstat(fd, &node) != 0) return -1;
    synced.push_back({S_ISDIR(node.st_mode), node.st_ino, contents(watched)});
    if (S_ISDIR(node.st_mode) && directory_failure) {
        errno = directory_failure;
        return -1;
    }
    return ::fsync(fd);
}

class ReplacingFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("orvex-replacing-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        watched = dir_ / "book.xml";
        std::ofstream(watched) << "old";
        synced.clear();
        directory_failure = 0;
        reported.clear();
        writes = write_failure = 0;
        closed_at_write = closed_at_copy = reused_by = -1;
        cut_failure = 0;
        replacing_file::system_calls calls;
        calls.status = &reporting_status;
        calls.write = &counting_write;
        calls.sync = &recording_sync;
        calls.copy = &racing_copy;
        calls.cut = &failing_cut;
        previous_ = replacing_file::set_calls(calls);
    }
    void TearDown() override {
        replacing_file::set_calls(previous_);
        fs::remove_all(dir_);
    }
    void Save(fs::path const& path = watched) {
        replacing_file file(path.string(), "Test");
        file.write("new");
        file.place();
    }
    // The names in the scratch directory.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (auto const& entry : fs::directory_iterator(dir_))
            names.insert(entry.path().filename().string());
        return names;
    }
    ino_t DirectoryNode() const {
        struct stat node {};
        ::stat(dir_.c_str(), &node);
        return node.st_ino;
    }

    fs::path dir_;
    replacing_file::system_calls previous_;
};

// The new file is synced before it takes the name, and its directory once it has it.
TEST_F(ReplacingFile, SyncsTheFileThenItsDirectoryAfterTheRename) {
    Save();
    ASSERT_EQ(synced.size(), 2u);
    EXPECT_FALSE(synced[0].directory);
    EXPECT_EQ(synced[0].target, "old");
    EXPECT_TRUE(synced[1].directory);
    EXPECT_EQ(synced[1].node, DirectoryNode());
    EXPECT_EQ(synced[1].target, "new");
    EXPECT_EQ(contents(watched), "new");
}

// A directory that cannot be synced fails the save with the system's reason; one whose file
// system keeps nothing to sync does not.
TEST_F(ReplacingFile, AFailedDirectorySyncFailsTheSave) {
    directory_failure = EIO;
    try {
        Save();
        ADD_FAILURE() << "the save succeeded";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "Test: file could not be written: Input/output error");
    }
    std::ofstream(watched) << "old";
    directory_failure = EINVAL;
    EXPECT_NO_THROW(Save());
    EXPECT_EQ(contents(watched), "new");
    std::size_t files = 0;
    for (auto const& entry : fs::directory_iterator(dir_))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u) << "no temporary file stays";
}

// What a FIFO holds once its writer is gone. Opened before the save, it is the reader the
// save's open waits for, and the bytes wait in the pipe; a save that never opens the FIFO
// leaves it empty.
class FifoReader {
public:
    explicit FifoReader(fs::path const& fifo)
        : fd_(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    FifoReader(FifoReader const&) = delete;
    FifoReader& operator=(FifoReader const&) = delete;
    ~FifoReader() { ::close(fd_); }
    std::string Taken() const {
        std::string taken;
        char bytes[4096];
        for (ssize_t got; (got = ::read(fd_, bytes, sizeof bytes)) > 0;)
            taken.append(bytes, static_cast<std::size_t>(got));
        return taken;
    }

private:
    int fd_;
};

// A FIFO is no file to replace: whoever reads it gets the bytes, through a link too, and the
// FIFO and the link stay. Nothing is synced, and no new file is left beside them.
TEST_F(ReplacingFile, AFifoOrALinkToOneIsWrittenInPlace) {
    fs::path const fifo = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("pipe", dir_ / "link");
    for (fs::path const& path : {fifo, dir_ / "link"}) {
        FifoReader const reader(fifo);
        Save(path);
        EXPECT_EQ(reader.Taken(), "new") << path;
    }
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / "link")));
    EXPECT_TRUE(synced.empty());
    EXPECT_EQ(Names(), (std::set<std::string>{"book.xml", "link", "pipe"}));
    EXPECT_EQ(contents(watched), "old");
}

// A character device (a FIFO that reports itself one) is written in place as well, and a
// write it refuses fails the save with the system's reason, as /dev/full does.
TEST_F(ReplacingFile, ACharacterDeviceIsWrittenInPlaceAndAFailedWriteSaysWhy) {
    fs::path const device = dir_ / "device";
    ASSERT_EQ(::mkfifo(device.c_str(), 0600), 0);
    reported = device;
    reported_kind = S_IFCHR;
    {
        FifoReader const reader(device);
        Save(device);
        EXPECT_EQ(reader.Taken(), "new");
    }
    write_failure = ENOSPC;
    FifoReader const reader(device);
    try {
        Save(device);
        ADD_FAILURE() << "the save succeeded";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "Test: file could not be written: No space left on device");
    }
    EXPECT_EQ(reader.Taken(), "");
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(device)));
    EXPECT_EQ(Names(), (std::set<std::string>{"book.xml", "device"}));
}

// A directory, a socket, a block device (a file that reports itself one) and a link to a
// directory are refused before anything is written, by the path as given.
TEST_F(ReplacingFile, WhatIsNoFileIsRefusedBeforeAnythingIsWritten) {
    fs::create_directories(dir_ / "folder");
    fs::create_directory_symlink("folder", dir_ / "to-folder");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string const socket_path = (dir_ / "socket").string();
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    int const socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(socket, 0);
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr const*>(&address), sizeof address), 0);
    reported = watched;
    reported_kind = S_IFBLK;
    std::set<std::string> const before = Names();
    for (fs::path const& path : {dir_ / "folder", dir_ / "to-folder", dir_ / "socket", watched}) {
        try {
            Save(path);
            ADD_FAILURE() << "the save succeeded: " << path;
        } catch (std::runtime_error const& e) {
            EXPECT_EQ(e.what(), "Test: not a regular file: " + path.string());
        }
    }
    ::close(socket);
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(synced.empty());
    EXPECT_EQ(Names(), before);
    EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
    EXPECT_EQ(contents(watched), "old");
}

// A link to a regular file replaces the file it names and stays a link.
TEST_F(ReplacingFile, ALinkToAFileReplacesTheFileAndStays) {
    fs::create_symlink("book.xml", dir_ / "link");
    Save(dir_ / "link");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / "link")));
    EXPECT_EQ(fs::read_symlink(dir_ / "link"), "book.xml");
    EXPECT_EQ(contents(watched), "new");
    EXPECT_EQ(Names(), (std::set<std::string>{"book.xml", "link"}));
}

// A path that names an open descriptor is written through it as it stands: a file opened for
// appending keeps what it held and gets the bytes after it, the same file still open; a pipe's
// reader gets them. Nothing is renamed, synced or left beside.
TEST_F(ReplacingFile, ADescriptorIsWrittenThroughAsItStands) {
    // The same file open again, at its start: a path takes its own descriptor, not this one.
    int const other = ::open(watched.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    int const log = ::open(watched.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(log, 0);
    struct stat before {};
    ASSERT_EQ(::fstat(log, &before), 0);
    std::string const fd = std::to_string(log);
    fs::create_symlink("/dev/fd/" + fd, dir_ / "to-log");
    std::string expected = "old";
    for (fs::path const& path :
         {fs::path("/proc/self/fd/" + fd), fs::path("/dev/fd/" + fd), dir_ / "to-log"}) {
        Save(path);
        expected += "new";
        EXPECT_EQ(contents(watched), expected) << path;
    }
    ASSERT_EQ(::write(log, "!", 1), 1) << "the descriptor stays open";
    EXPECT_EQ(contents(watched), expected + "!");
    struct stat after {};
    ASSERT_EQ(::stat(watched.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    ::close(log);
    ::close(other);

    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    Save("/dev/fd/" + std::to_string(ends[1]));
    ::close(ends[1]);
    char taken[8] = {};
    EXPECT_EQ(::read(ends[0], taken, sizeof taken), 3);
    EXPECT_STREQ(taken, "new");
    ::close(ends[0]);

    // A descriptor opened for reading takes nothing.
    int const input = ::open(watched.c_str(), O_RDONLY | O_CLOEXEC);
    try {
        Save("/proc/self/fd/" + std::to_string(input));
        ADD_FAILURE() << "the save succeeded";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "Test: file could not be written: Bad file descriptor");
    }
    ::close(input);
    EXPECT_EQ(contents(watched), expected + "!");
    EXPECT_TRUE(synced.empty());
    EXPECT_EQ(Names(), (std::set<std::string>{"book.xml", "to-log"}));
}

// A regular file reached through a descriptor holds what stood before the descriptor's offset,
// then the new content, and nothing of a longer old content after it, as a shell's redirection
// leaves it; one opened for appending keeps all it held. The caller's descriptor, sharing its
// offset with the copy, stands after the new content.
TEST_F(ReplacingFile, ADescriptorOfARegularFileEndsWhereTheNewContentEnds) {
    struct Case {
        int flags;
        off_t offset;
        char const* expected;
    };
    Case const cases[] = {
        {O_RDWR, 0, "new"},
        {O_WRONLY, 0, "new"},
        {O_RDWR, 4, "the new"},
        {O_RDWR, 21, "the old and longer bonew"},
        {O_WRONLY | O_APPEND, 0, "the old and longer booknew"},
        {O_RDWR | O_APPEND, 4, "the old and longer booknew"},
    };
    for (Case const& c : cases) {
        std::ofstream(watched, std::ios::trunc) << "the old and longer book";
        int const fd = ::open(watched.c_str(), c.flags | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::lseek(fd, c.offset, SEEK_SET), c.offset);
        Save("/proc/self/fd/" + std::to_string(fd));
        EXPECT_EQ(contents(watched), c.expected) << c.flags << " at " << c.offset;
        EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), static_cast<off_t>(std::strlen(c.expected)))
            << c.flags << " at " << c.offset;
        ::close(fd);
    }
    EXPECT_TRUE(synced.empty());
    EXPECT_EQ(Names(), (std::set<std::string>{"book.xml"}));

    // A cut that fails fails the save with the system's reason.
    std::ofstream(watched, std::ios::trunc) << "the old and longer book";
    int const fd = ::open(watched.c_str(), O_RDWR | O_CLOEXEC);
    cut_failure = EIO;
    try {
        Save("/dev/fd/" + std::to_string(fd));
        ADD_FAILURE() << "the save succeeded";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "Test: file could not be written: Input/output error");
    }
    ::close(fd);
}

// A descriptor whose number another thread closes, or closes and opens again on another file,
// between the scan that finds it and its copy, gets nothing: neither file is written.
TEST_F(ReplacingFile, ADescriptorClosedOrTakenAgainBeforeItsCopyGetsNothing) {
    fs::path const other = dir_ / "other.xml";
    std::ofstream(other) << "other";
    int const book = ::open(watched.c_str(), O_RDWR | O_CLOEXEC);
    int const elsewhere = ::open(other.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(book, 0);
    ASSERT_GE(elsewhere, 0);
    std::string const path = "/proc/self/fd/" + std::to_string(book);
    reused_by = elsewhere;
    try {
        Save(path);
        ADD_FAILURE() << "the save succeeded";
    } catch (std::runtime_error const& e) {
        EXPECT_EQ(e.what(), "Test: the descriptor no longer names the file: " + path);
    }
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(contents(watched), "old");
    EXPECT_EQ(contents(other), "other");
    ::close(elsewhere);

    closed_at_copy = book; // the number, other.xml's now, is closed before its copy
    try {
        Save(path);
        ADD_FAILURE() << "the save succeeded";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "Test: file could not be written: Bad file descriptor");
    }
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(contents(watched), "old");
    EXPECT_EQ(contents(other), "other");
    EXPECT_TRUE(synced.empty());
    EXPECT_EQ(Names(), (std::set<std::string>{"book.xml", "other.xml"}));
}

// A save through a descriptor tells the file it wrote, and a later save given that file
// writes there only: once the number is closed, or taken again by another file, the path gets
// nothing and the other file stays as it was.
TEST_F(ReplacingFile, ALaterSaveWritesOnlyToTheFileADescriptorNamed) {
    using identity = replacing_file::file_identity;
    auto const save = [](std::string const& path, std::optional<identity> const& only,
                         char const* text) {
        replacing_file file(path, "Test", only);
        file.write(text);
        file.place();
        return file.descriptor_file();
    };
    int const fd = ::open(watched.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string const path = "/proc/self/fd/" + std::to_string(fd);
    std::optional<identity> const written = save(path, std::nullopt, "new");
    struct stat node {};
    ASSERT_EQ(::stat(watched.c_str(), &node), 0);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->device, node.st_dev);
    EXPECT_EQ(written->inode, node.st_ino);
    // The same file through the same number: written.
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    EXPECT_TRUE(save(path, written, "newer"));
    EXPECT_EQ(contents(watched), "newer");

    fs::path const other = dir_ / "other.xml";
    std::ofstream(other) << "other";
    ::close(fd);
    std::string const refused = "Test: the descriptor no longer names the file: " + path;
    for (bool const taken : {false, true}) {
        if (taken) {
            int const elsewhere = ::open(other.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(elsewhere, 0);
            if (elsewhere != fd) {
                ASSERT_EQ(::dup3(elsewhere, fd, O_CLOEXEC), fd);
                ::close(elsewhere);
            }
        }
        try {
            save(path, written, "lost");
            ADD_FAILURE() << "the save succeeded";
        } catch (std::runtime_error const& e) {
            EXPECT_EQ(e.what(), refused) << taken;
        }
    }
    ::close(fd);
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(contents(watched), "newer");
    EXPECT_EQ(contents(other), "other");
    // A path that names no descriptor tells none.
    EXPECT_FALSE(save(watched.string(), std::nullopt, "plain"));
    EXPECT_EQ(contents(watched), "plain");
}

int handled = 0;
void count_signal(int) {
    ++handled;
}

bool blocked_or_pending(bool pending) {
    sigset_t set;
    sigemptyset(&set);
    if (pending)
        ::sigpending(&set);
    else
        ::pthread_sigmask(SIG_BLOCK, nullptr, &set);
    return sigismember(&set, SIGPIPE) == 1;
}

// A pipe or a FIFO whose reader left fails the save with the system's reason and kills
// nothing, whatever the host does with SIGPIPE (the default ends the process): its handling,
// its handler left uncalled, and the thread's mask stay as they were.
TEST_F(ReplacingFile, ABrokenPipeFailsTheSaveAndLeavesSigpipeAsTheHostSetIt) {
    struct sigaction const host = [] {
        struct sigaction now {};
        ::sigaction(SIGPIPE, nullptr, &now);
        return now;
    }();
    fs::path const fifo = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    using handler = void (*)(int);
    for (handler const set : {SIG_DFL, SIG_IGN, &count_signal}) {
        for (bool const through_path : {false, true}) {
            struct sigaction wanted {};
            wanted.sa_handler = set;
            sigemptyset(&wanted.sa_mask);
            ASSERT_EQ(::sigaction(SIGPIPE, &wanted, nullptr), 0);
            handled = 0;
            fs::path path = fifo;
            if (through_path) {
                closed_at_write = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            } else {
                int ends[2];
                ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
                ::close(ends[0]);
                closed_at_write = ends[1]; // the save writes through a copy
                path = "/proc/self/fd/" + std::to_string(ends[1]);
            }
            try {
                Save(path);
                ADD_FAILURE() << "the save succeeded: " << path;
            } catch (std::runtime_error const& e) {
                EXPECT_STREQ(e.what(), "Test: file could not be written: Broken pipe") << path;
            }
            struct sigaction now {};
            ::sigaction(SIGPIPE, nullptr, &now);
            EXPECT_EQ(now.sa_handler, set);
            EXPECT_EQ(handled, 0);
            EXPECT_FALSE(blocked_or_pending(false));
            EXPECT_FALSE(blocked_or_pending(true));
        }
    }
    ::sigaction(SIGPIPE, &host, nullptr);
}

// A host that blocks SIGPIPE and has one pending keeps both: the save takes no signal that
// is not its own.
TEST_F(ReplacingFile, ASigpipePendingBeforeTheSaveStaysPending) {
    sigset_t pipe_only, mask;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &pipe_only, &mask), 0);
    ASSERT_EQ(::pthread_kill(::pthread_self(), SIGPIPE), 0);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);
    EXPECT_THROW(Save("/dev/fd/" + std::to_string(ends[1])), std::runtime_error);
    ::close(ends[1]);
    EXPECT_TRUE(blocked_or_pending(false));
    EXPECT_TRUE(blocked_or_pending(true));
    timespec const now{};
    EXPECT_EQ(::sigtimedwait(&pipe_only, nullptr, &now), SIGPIPE);
    EXPECT_FALSE(blocked_or_pending(true));
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
}

} // namespace
