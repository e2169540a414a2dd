// A file written whole or not at all, for every save of the engine and its
// automation layer: nobody sees a half-written file, and a failure leaves the old
// one as it was.
#pragma once

#include <string>

namespace Orvex::Spreadsheet::Expression {

// A new file of a unique name beside the target (the file a symbolic link names,
// the link kept), taking a replaced file's permissions. `place` makes what was
// written durable (fsync), renames it over the target and makes the rename durable
// (fsync on the directory); until the rename the target is untouched, and a file never
// placed is removed. A failure throws std::runtime_error with the text given and the
// system's reason ("...: No space left on device").
class replacing_file {
public:
    // The call that makes a file or a directory durable, fsync unless a test puts its
    // own in; returns the one it replaces.
    typedef int (*sync_call)(int fd);
    static sync_call set_sync(sync_call call);

public:
    replacing_file(std::string const& path, std::string failure);
    replacing_file(replacing_file const&) = delete;
    replacing_file& operator=(replacing_file const&) = delete;
    ~replacing_file();

    int descriptor() const { return fd_; }
    // All of the text, or the failure.
    void write(std::string const& text);
    void place();
    // Throws the failure with the reason of the error number (none for 0).
    [[noreturn]] void fail(int error) const;

private:
    std::string failure_;
    std::string target_;
    std::string path_;
    int fd_ = -1;
    bool placed_ = false;
};

} // namespace Orvex::Spreadsheet::Expression
