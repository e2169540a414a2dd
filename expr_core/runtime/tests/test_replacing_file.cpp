#include <orvex/runtime/replacing_file.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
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
        previous_ = replacing_file::set_sync(&recording_sync);
    }
    void TearDown() override {
        replacing_file::set_sync(previous_);
        fs::remove_all(dir_);
    }
    void Save() {
        replacing_file file(watched.string(), "Test: file could not be written");
        file.write("new");
        file.place();
    }
    ino_t DirectoryNode() const {
        struct stat node {};
        ::stat(dir_.c_str(), &node);
        return node.st_ino;
    }

    fs::path dir_;
    replacing_file::sync_call previous_ = nullptr;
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

} // namespace
