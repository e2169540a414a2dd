// A file read once, from its first byte on, for every reader of the engine: a regular file,
// or a pipe, a FIFO or a terminal, which cannot be opened or read a second time. Its first
// bytes can be looked at before a reader takes the file; the reader then gets them again,
// from memory.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace Orvex::Spreadsheet::Expression {

class input_file {
public:
    // Opens the path for reading. One that cannot be opened, or that names a directory,
    // throws std::system_error with the system's error (ENOENT, EISDIR, ...).
    explicit input_file(std::string const& path);
    input_file(input_file const&) = delete;
    input_file& operator=(input_file const&) = delete;
    ~input_file();

    // Whether the file can be read again from a place before the last one read: a regular
    // file (what a reader may read in pieces side by side).
    bool seekable() const;

    // The first `count` bytes (at most 64 KiB), or all of a shorter file, before anything is
    // taken from the stream, which still begins with them. A failed read throws
    // std::system_error.
    std::string_view head(std::size_t count);

    // The file from its first byte. Seeks where the file is seekable; a failed read sets
    // badbit.
    std::istream& stream() { return stream_; }

    // What is left of the file (all of it before a read), in memory. A file of more than
    // `most` bytes throws std::length_error: a regular file before anything is read, a stream
    // once it has sent one byte more. A failed read throws std::system_error.
    std::string read_all(std::size_t most);

private:
    class buffer;
    std::unique_ptr<buffer> buffer_;
    std::istream stream_;
};

// The path opened for a reader (who: "XMLReader"). One that cannot be opened throws
// std::runtime_error: "who: file not found" where the path names nothing, `directory` where it
// names a directory and `directory` is given, else "who: file could not be read: " and the
// system's reason ("Permission denied", "Is a directory").
std::unique_ptr<input_file> open_input(std::string const& path, std::string const& who,
                                       char const* directory = nullptr);

} // namespace Orvex::Spreadsheet::Expression
