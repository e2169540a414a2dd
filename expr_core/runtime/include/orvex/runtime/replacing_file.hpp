// A file written whole or not at all, for every save of the engine and its
// automation layer: nobody sees a half-written file, and a failure leaves the old
// one as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace Orvex::Spreadsheet::Expression {

// A new file of a unique name beside the target (the file a symbolic link names,
// the link kept), taking a replaced file's permissions. `place` makes what was
// written durable (fsync), renames it over the target and makes the rename durable
// (fsync on the directory); until the rename the target is untouched, and a file never
// placed is removed. A FIFO or a character device (or a link to one) is no file to
// replace: it is written in place. A path that names an open descriptor of this process
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N, or a link to one) is written through that
// descriptor as it stands: at its offset, after what a file opened for appending holds,
// nothing renamed over; a regular file opened otherwise is cut where the new content ends, so
// that nothing of a longer old content stays behind it. A save of a document through a
// descriptor on the file it was read from or saved to through a descriptor before writes the
// whole file: a regular file from its start, wherever the descriptor stands and whatever others
// wrote or cut meanwhile, ending where the document does; a stream (a pipe, FIFO, terminal
// or socket) a new copy after the first, except where it is the file a save must write only
// to: that save is refused before anything is written ("WHO: a stream is not written again:
// PATH"). A descriptor that names another file by the time it is copied
// (closed and its number taken again) is refused before anything is written. A directory, a
// block device or a named socket is refused before anything is written. A pipe whose reader
// is gone fails the save with EPIPE and raises no SIGPIPE; the process's handling of the
// signal is left as it is. A failure throws std::runtime_error: "WHO: file could not be
// written" and the system's reason ("...: No space left on device"), "WHO: not a regular
// file: PATH" or "WHO: the descriptor no longer names the file: PATH".
class replacing_file {
public:
    // The file a descriptor named when it was written: a later save through the same path
    // writes only there.
    struct file_identity {
        dev_t device = 0;
        ino_t inode = 0;
    };
    // The file a path names where it is an open descriptor of this process (/dev/stdout,
    // /dev/fd/N, /proc/self/fd/N, or a link to one); none for any other path.
    static std::optional<file_identity> descriptor_named(std::string const& path);
    // A copy of the descriptor, closed on exec.
    static int duplicate(int fd);
    // The system calls a save makes, which a test may replace with its own.
    struct system_calls {
        int (*status)(char const* path, struct stat* node) = &::stat;
        ssize_t (*write)(int fd, void const* data, std::size_t size) = &::write;
        // Makes a file or a directory durable.
        int (*sync)(int fd) = &::fsync;
        // Copies the descriptor a path of this process names.
        int (*copy)(int fd) = &replacing_file::duplicate;
        // Cuts a file written through a descriptor where the new content ends.
        int (*cut)(int fd, off_t length) = &::ftruncate;
    };
    // The calls of the files made from now on; returns those they replace.
    static system_calls set_calls(system_calls const& calls);

public:
    // who: the class that saves, at the head of its failures. only: the file an earlier save
    // wrote through the path's descriptor; the path must name an open descriptor on that very
    // file, else the save is refused ("WHO: the descriptor no longer names the file: PATH")
    // before anything is written. earlier: the file the same document was read from or saved to
    // through a descriptor before; where the path's descriptor names it, the document is
    // written as the whole file.
    replacing_file(std::string const& path, std::string const& who,
                   std::optional<file_identity> const& only = std::nullopt,
                   std::optional<file_identity> const& earlier = std::nullopt);
    replacing_file(replacing_file const&) = delete;
    replacing_file& operator=(replacing_file const&) = delete;
    ~replacing_file();

    // Writes all the bytes: 0, or the error number of the write that failed.
    int put(char const* data, std::size_t size) noexcept;
    // All of the text, or the failure.
    void write(std::string const& text);
    void place();
    // Throws the failure with the reason of the error number (none for 0).
    [[noreturn]] void fail(int error) const;
    // The file written through a descriptor the path named; none for another target.
    std::optional<file_identity> const& descriptor_file() const { return descriptor_file_; }

private:
    system_calls const calls_;
    std::string failure_;
    std::string target_;
    std::string path_; // of the new file; empty for a target written in place
    int fd_ = -1;
    bool in_place_ = false;
    bool cut_ = false; // a regular file written at its descriptor's offset, not appended to
    bool placed_ = false;
    std::uint64_t written_ = 0, started_ = 0; // bytes written; where writing back starts
    std::optional<file_identity> descriptor_file_;
};

} // namespace Orvex::Spreadsheet::Expression
