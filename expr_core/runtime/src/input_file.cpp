/*
 * Reads a regular file, or a stream such as a pipe, through a stream buffer over one descriptor.
 * open_input opens it and turns the system's errors into messages for the caller, who may then
 * look at the first bytes with head(), read through the stream or take everything with read_all().
 * These share one get area and one file offset, so bytes looked at are still delivered by the
 * first read. Only regular files can seek.
 */
#include <orvex/runtime/input_file.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <streambuf>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvex::Spreadsheet::Expression {

namespace {

[[noreturn]] void throw_system(int error) {
    throw std::system_error(error, std::generic_category());
}

} // namespace

// The file's bytes through one buffer: what head() looked at stays in it for the first
// reads. Large reads go straight into the caller's memory.
class input_file::buffer : public std::streambuf {
public:
    static constexpr std::size_t size = 64 * 1024;

    explicit buffer(std::string const& path) : data_(size) {
        do
            fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) throw_system(errno);
        struct stat node {};
        if (::fstat(fd_, &node) != 0 || S_ISDIR(node.st_mode)) {
            // Opening a directory for reading succeeds, so it is turned away here. The error is
            // saved before close() can overwrite errno, and the descriptor is closed by hand
            // because the destructor does not run when the constructor throws.
            int const error = S_ISDIR(node.st_mode) ? EISDIR : errno;
            ::close(fd_);
            throw_system(error);
        }
        regular_ = S_ISREG(node.st_mode);
        if (regular_) length_ = static_cast<std::uint64_t>(node.st_size);
        setg(data_.data(), data_.data(), data_.data());
    }
    buffer(buffer const&) = delete;
    buffer& operator=(buffer const&) = delete;
    ~buffer() override { ::close(fd_); }

    bool regular() const { return regular_; }
    // A regular file's size when opened.
    std::uint64_t length() const { return length_; }

    // The view points into the buffer and holds until a later read refills it. It is at most 64
    // KiB long, and shorter when the file ends sooner. An offset beyond the buffered bytes gives
    // away an earlier read: after 100,000 bytes read straight to the caller the get area may be
    // empty, but offset_ is 100,000.
    std::string_view head(std::size_t count) {
        count = std::min(count, size);
        // Only the first bytes are looked at: nothing has been taken yet.
        if (gptr() != eback() || offset_ > static_cast<std::uint64_t>(egptr() - eback()))
            throw std::logic_error("input_file: head after a read");
        // A pipe may hand over less than was asked for, hence the loop.
        while (static_cast<std::size_t>(egptr() - eback()) < count) {
            std::size_t const got =
                fill(egptr(), count - static_cast<std::size_t>(egptr() - eback()));
            if (got == 0) break;
            setg(eback(), gptr(), egptr() + got);
        }
        return {eback(), std::min(count, static_cast<std::size_t>(egptr() - eback()))};
    }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        std::size_t const got = fill(data_.data(), size);
        setg(data_.data(), data_.data(), data_.data() + got);
        return got ? traits_type::to_int_type(*gptr()) : traits_type::eof();
    }

    // Comes back short only at the end of the file, which read_all relies on. With 10 bytes
    // buffered and 200,000 wanted, 10 are copied and the rest is read into `to`; once less than 64
    // KiB is missing, the buffer is filled instead and keeps the surplus for the next read.
    std::streamsize xsgetn(char* to, std::streamsize wanted) override {
        auto const n = static_cast<std::size_t>(wanted);
        std::size_t done = std::min(n, static_cast<std::size_t>(egptr() - gptr()));
        std::copy(gptr(), gptr() + done, to);
        gbump(static_cast<int>(done));
        // What the buffer would take a copy of goes straight to the caller.
        while (done < n) {
            if (n - done < size) {
                if (underflow() == traits_type::eof()) break;
                std::size_t const more =
                    std::min(n - done, static_cast<std::size_t>(egptr() - gptr()));
                std::copy(gptr(), gptr() + more, to + done);
                gbump(static_cast<int>(more));
                done += more;
                continue;
            }
            std::size_t const got = fill(to + done, n - done);
            if (got == 0) break;
            done += got;
        }
        return static_cast<std::streamsize>(done);
    }

    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        if (!regular_) return pos_type(off_type(-1));
        // The place of the next byte to be taken.
        auto const here = static_cast<off_type>(offset_) - (egptr() - gptr());
        // offset_ runs ahead of the reader by what is still buffered: with 65,536 bytes read and
        // 100 taken, `here` is 100. The end is the size at opening, even if the file has grown
        // since.
        off_type const target = dir == std::ios_base::beg   ? off
                                : dir == std::ios_base::cur ? here + off
                                                            : static_cast<off_type>(length_) + off;
        if (target < 0) return pos_type(off_type(-1));
        // Asking only for the position keeps the buffer. A real move must empty it, or bytes of
        // the old place would be read first.
        if (target != here) {
            if (::lseek(fd_, static_cast<off_t>(target), SEEK_SET) < 0)
                return pos_type(off_type(-1));
            offset_ = static_cast<std::uint64_t>(target);
            setg(data_.data(), data_.data(), data_.data());
        }
        return pos_type(target);
    }

    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }

private:
    // Reads up to `count` bytes; 0 at the end of the file. A failed read throws, which a
    // stream turns into badbit.
    std::size_t fill(char* to, std::size_t count) {
        for (;;) {
            ssize_t const got = ::read(fd_, to, count);
            if (got >= 0) {
                offset_ += static_cast<std::uint64_t>(got);
                return static_cast<std::size_t>(got);
            }
            if (errno != EINTR) throw_system(errno);
        }
    }

    int fd_ = -1;
    bool regular_ = false;
    std::uint64_t length_ = 0;
    std::uint64_t offset_ = 0; // of the byte after the last one read from the file
    std::vector<char> data_;
};

input_file::input_file(std::string const& path)
    : buffer_(std::make_unique<buffer>(path)), stream_(buffer_.get()) {}

input_file::~input_file() = default;

std::unique_ptr<input_file> open_input(std::string const& path, std::string const& who,
                                       char const* directory) {
    try {
        return std::make_unique<input_file>(path);
    } catch (std::system_error const& e) {
        // Only a failure to open is translated here; later reads report their own. With a null
        // `directory`, a directory gets the general message.
        std::error_code const error = e.code();
        if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
            throw std::runtime_error(who + ": file not found");
        if (directory && error == std::errc::is_a_directory) throw std::runtime_error(directory);
        throw std::runtime_error(who + ": file could not be read: " + error.message());
    }
}

bool input_file::seekable() const {
    return buffer_->regular();
}

std::string_view input_file::head(std::size_t count) {
    return buffer_->head(count);
}

std::string input_file::read_all(std::size_t most) {
    std::string all;
    if (buffer_->regular()) {
        // What the file held when opened.
        if (buffer_->length() > most) throw std::length_error("input_file: file too large");
        all.resize(static_cast<std::size_t>(buffer_->length()));
        // Shrinks to what came, which is less if the file was cut after opening or partly read
        // before.
        all.resize(static_cast<std::size_t>(
            buffer_->sgetn(all.data(), static_cast<std::streamsize>(all.size()))));
        return all;
    }
    // With `most` at 100,000 a long stream is asked for 65,536 bytes, then for 34,465: if all
    // arrive, the size is 100,001 and the call throws.
    for (std::size_t step = buffer::size;; step = std::min<std::size_t>(step * 2, 16 << 20)) {
        std::size_t const had = all.size();
        // One byte past the most tells a stream that sends more.
        std::size_t const want = std::min(step, most + 1 - had);
        all.resize(had + want);
        auto const got = static_cast<std::size_t>(
            buffer_->sgetn(all.data() + had, static_cast<std::streamsize>(want)));
        all.resize(had + got);
        if (all.size() > most) throw std::length_error("input_file: file too large");
        // A short round is the end of the data. Data ending exactly with a full round takes one
        // more, which gets nothing.
        if (got < want) return all;
    }
}

} // namespace Orvex::Spreadsheet::Expression
