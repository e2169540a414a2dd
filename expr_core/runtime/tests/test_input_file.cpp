#include <orvex/runtime/input_file.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

using Orvex::Spreadsheet::Expression::input_file;
namespace fs = std::filesystem;

namespace {

// A scratch directory with one regular file of the test's bytes.
class Scratch {
public:
    explicit Scratch(std::string const& bytes)
        : dir_(fs::temp_directory_path() / ("orvex-input-" + std::to_string(::getpid()))) {
        fs::create_directories(dir_);
        std::ofstream(File(), std::ios::binary) << bytes;
    }
    ~Scratch() { fs::remove_all(dir_); }
    fs::path Dir() const { return dir_; }
    std::string File() const { return (dir_ / "book").string(); }

private:
    fs::path dir_;
};

// A pipe that holds the test's bytes (less than a pipe takes) with its writer gone: its path
// is what a shell's <(...) gives.
class FilledPipe {
public:
    explicit FilledPipe(std::string const& bytes) {
        EXPECT_EQ(::pipe2(fds_, O_CLOEXEC), 0);
        EXPECT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fds_[1]);
    }
    FilledPipe(FilledPipe const&) = delete;
    FilledPipe& operator=(FilledPipe const&) = delete;
    ~FilledPipe() { ::close(fds_[0]); }
    std::string Path() const { return "/dev/fd/" + std::to_string(fds_[0]); }

private:
    int fds_[2] = {-1, -1};
};

std::string Rest(std::istream& in) {
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Bytes(std::size_t count) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>('a' + i * 7 % 26);
    return bytes;
}

// Each case runs on a regular file and on a pipe of the same bytes.
void OnBoth(std::string const& bytes, std::function<void(input_file&, bool regular)> const& test) {
    Scratch const scratch(bytes);
    {
        SCOPED_TRACE("a regular file");
        input_file file(scratch.File());
        test(file, true);
    }
    SCOPED_TRACE("a pipe");
    FilledPipe const pipe(bytes);
    input_file file(pipe.Path());
    test(file, false);
}

// The first bytes looked at come again, first, to whoever reads the file: from the stream,
// or whole.
TEST(InputFile, TheFirstBytesComeAgainToTheReader) {
    std::string const bytes = Bytes(50000);
    OnBoth(bytes, [&](input_file& file, bool regular) {
        EXPECT_EQ(file.seekable(), regular);
        EXPECT_EQ(file.head(8), bytes.substr(0, 8));
        EXPECT_EQ(file.head(512), bytes.substr(0, 512));
        EXPECT_EQ(Rest(file.stream()), bytes);
    });
    OnBoth(bytes, [&](input_file& file, bool) {
        EXPECT_EQ(file.head(512), bytes.substr(0, 512));
        EXPECT_EQ(file.read_all(bytes.size()), bytes);
    });
    OnBoth("<a/>", [&](input_file& file, bool) {
        EXPECT_EQ(file.head(512), "<a/>");
        EXPECT_EQ(Rest(file.stream()), "<a/>");
    });
    OnBoth("", [&](input_file& file, bool) { EXPECT_EQ(file.head(512), ""); });
}

// A regular file goes back to where it is asked to; a pipe says it cannot.
TEST(InputFile, ARegularFileSeeksAPipeDoesNot) {
    std::string const bytes = Bytes(200000);
    Scratch const scratch(bytes);
    input_file file(scratch.File());
    std::istream& in = file.stream();
    std::string part(100000, '\0');
    in.read(part.data(), static_cast<std::streamsize>(part.size()));
    EXPECT_EQ(part, bytes.substr(0, part.size()));
    EXPECT_EQ(in.tellg(), std::streampos(100000));
    in.seekg(10);
    part.resize(5);
    in.read(part.data(), 5);
    EXPECT_EQ(part, bytes.substr(10, 5));
    EXPECT_EQ(in.tellg(), std::streampos(15));
    EXPECT_EQ(Rest(in), bytes.substr(15));

    FilledPipe const pipe("<a/>");
    input_file piped(pipe.Path());
    EXPECT_EQ(piped.stream().tellg(), std::streampos(-1));
    EXPECT_EQ(Rest(piped.stream()), "<a/>");
}

// Whole in memory up to the most bytes asked for; one byte more is refused, a regular file
// before anything is read.
TEST(InputFile, ReadAllStopsPastTheMost) {
    std::string const bytes = Bytes(1000);
    OnBoth(bytes, [&](input_file& file, bool) { EXPECT_EQ(file.read_all(1000), bytes); });
    OnBoth(bytes, [&](input_file& file, bool regular) {
        EXPECT_THROW(file.read_all(999), std::length_error);
        if (regular) {
            EXPECT_EQ(Rest(file.stream()), bytes);
        }
    });
}

// What cannot be opened, and a directory, fail with the system's error.
TEST(InputFile, OpenFailuresCarryTheSystemsError) {
    Scratch const scratch("x");
    struct {
        std::string path;
        std::errc error;
    } const cases[] = {
        {(scratch.Dir() / "missing").string(), std::errc::no_such_file_or_directory},
        {scratch.Dir().string(), std::errc::is_a_directory},
        {scratch.File() + "/below", std::errc::not_a_directory},
    };
    for (auto const& c : cases) {
        try {
            input_file file(c.path);
            ADD_FAILURE() << "opened " << c.path;
        } catch (std::system_error const& e) {
            EXPECT_TRUE(e.code() == c.error) << c.path << ": " << e.what();
        }
    }
}

} // namespace
