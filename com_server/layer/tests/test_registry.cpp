// The registry: keys and values, case, the file that keeps them, bad files.
#include <orvex/com/registry.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace Orvex::Spreadsheet::COM {
namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orvex-registry-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        directory = pattern;
        file = directory + "/registry";
        Registry::SetLocation(file);
    }
    void TearDown() override {
        Registry::SetLocation("");
        std::filesystem::remove_all(directory);
    }
    std::string directory, file;
};

TEST_F(RegistryTest, ValuesAreKeptUnderTheirKeysWithoutRegardToCase) {
    ASSERT_EQ(Registry::SetValue(u"A\\B\\C", u"", u"default"), S_OK);
    ASSERT_EQ(Registry::SetValue(u"a\\b\\c", u"Named", u"tab\there\nand \\ more"), S_OK);
    std::u16string data;
    ASSERT_EQ(Registry::GetValue(u"a\\B\\c", u"", data), S_OK);
    EXPECT_EQ(data, u"default");
    ASSERT_EQ(Registry::GetValue(u"A\\B\\C", u"NAMED", data), S_OK);
    EXPECT_EQ(data, u"tab\there\nand \\ more");
    EXPECT_EQ(Registry::GetValue(u"A\\B\\C", u"other", data), REGDB_E_KEYMISSING);
    EXPECT_EQ(Registry::GetValue(u"A\\X", u"", data), REGDB_E_KEYMISSING);
    EXPECT_EQ(Registry::SubKeys(u"A"), std::vector<std::u16string>{u"B"});
}

TEST_F(RegistryTest, TheFileKeepsTheTreeAcrossLocations) {
    ASSERT_EQ(Registry::SetValue(u"Keep\\Me", u"v", u"Gr\u00FC\u00DFe"), S_OK);
    ASSERT_EQ(Registry::CreateKey(u"Empty\\Key"), S_OK);
    Registry::SetLocation(directory + "/elsewhere");
    EXPECT_FALSE(Registry::KeyExists(u"Keep"));
    Registry::SetLocation(file);
    std::u16string data;
    ASSERT_EQ(Registry::GetValue(u"Keep\\Me", u"v", data), S_OK);
    EXPECT_EQ(data, u"Gr\u00FC\u00DFe");
    EXPECT_TRUE(Registry::KeyExists(u"Empty\\Key"));
}

TEST_F(RegistryTest, DeletingATreeRemovesEverythingBelow) {
    ASSERT_EQ(Registry::SetValue(u"Top\\Mid\\Low", u"", u"x"), S_OK);
    ASSERT_EQ(Registry::DeleteTree(u"Top\\Mid"), S_OK);
    EXPECT_TRUE(Registry::KeyExists(u"Top"));
    EXPECT_FALSE(Registry::KeyExists(u"Top\\Mid\\Low"));
    EXPECT_EQ(Registry::DeleteTree(u"Top\\Mid"), S_OK); // nothing to delete
}

TEST_F(RegistryTest, AMalformedFileIsRefused) {
    std::ofstream(file) << "K\tfine\nnonsense line\n";
    std::u16string data;
    EXPECT_EQ(Registry::GetValue(u"fine", u"", data), REGDB_E_READREGDB);
    EXPECT_FALSE(Registry::KeyExists(u"fine"));
    std::ofstream(file) << "V\tkey\tname\tbad escape \\";
    EXPECT_EQ(Registry::GetValue(u"key", u"name", data), REGDB_E_READREGDB);
}

TEST_F(RegistryTest, KeysAreAtMost512Deep) {
    std::u16string path = u"k";
    for (int i = 1; i < 512; ++i)
        path += u"\\k";
    ASSERT_EQ(Registry::SetValue(path, u"", u"deep"), S_OK);
    std::u16string data;
    ASSERT_EQ(Registry::GetValue(path, u"", data), S_OK);
    EXPECT_EQ(data, u"deep");
    path += u"\\k";
    EXPECT_EQ(Registry::SetValue(path, u"", u"deeper"), E_INVALIDARG);
    EXPECT_EQ(Registry::GetValue(path, u"", data), REGDB_E_KEYMISSING);
    // A file with a deeper key is not ours.
    std::string line = "K\tk";
    for (int i = 0; i < 512; ++i)
        line += "\\\\k"; // an escaped separator
    std::ofstream(file) << line << "\n";
    EXPECT_EQ(Registry::GetValue(u"k", u"", data), REGDB_E_READREGDB);
}

// A save writes a new file beside the old one and renames it into place: nothing else
// is left in the folder, a link keeps pointing at the file, and a folder that takes no
// new file refuses the change and keeps the old file as it was.
TEST_F(RegistryTest, SavingReplacesTheFileWhole) {
    std::string const real = directory + "/real";
    std::filesystem::create_symlink(real, file);
    ASSERT_EQ(Registry::SetValue(u"Saved", u"", u"1"), S_OK);
    ASSERT_EQ(Registry::SetValue(u"Saved", u"", u"2"), S_OK);
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"real", "registry"}));
    std::uintmax_t const size = std::filesystem::file_size(real);

    std::filesystem::permissions(directory, std::filesystem::perms::owner_read |
                                                std::filesystem::perms::owner_exec);
    bool const refused = Registry::SetValue(u"Saved", u"", u"3") == REGDB_E_WRITEREGDB;
    std::filesystem::permissions(directory, std::filesystem::perms::owner_all);
    if (::geteuid() != 0) { // the superuser writes anywhere
        EXPECT_TRUE(refused);
    }
    if (refused) {
        EXPECT_EQ(std::filesystem::file_size(real), size);
    }
    std::u16string data;
    Registry::SetLocation(file);
    ASSERT_EQ(Registry::GetValue(u"Saved", u"", data), S_OK);
    EXPECT_EQ(data, refused ? u"2" : u"3");
}

// Writers of one file, each writing values of its own: processes, or threads of this one.
constexpr int writers = 4, values_each = 25;

std::u16string Number(int n) {
    return WidenText(std::to_string(n));
}

// The values of one writer; false when a write failed.
bool WriteValues(int writer) {
    bool written = true;
    for (int v = 0; v < values_each; ++v)
        written = Registry::SetValue(u"Shared\\Writer" + Number(writer), u"V" + Number(v),
                                     Number(writer * 1000 + v)) == S_OK &&
                  written;
    return written;
}

void ExpectEveryValue() {
    for (int w = 0; w < writers; ++w)
        for (int v = 0; v < values_each; ++v) {
            std::u16string data;
            EXPECT_EQ(Registry::GetValue(u"Shared\\Writer" + Number(w), u"V" + Number(v), data),
                      S_OK)
                << w << " " << v;
            EXPECT_EQ(data, Number(w * 1000 + v)) << w << " " << v;
        }
}

// Each change reads the file, changes the tree and writes it back whole: a writer in
// another process waits for the one before it, and none writes over a change it did not
// read.
TEST_F(RegistryTest, WritersInSeveralProcessesKeepEachOthersValues) {
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        pid_t const child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) ::_exit(WriteValues(w) ? 0 : 1);
        children.push_back(child);
    }
    for (pid_t const child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ExpectEveryValue();
}

TEST_F(RegistryTest, WritersInSeveralThreadsKeepEachOthersValues) {
    std::vector<std::thread> threads;
    bool written[writers] = {};
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([w, &written] { written[w] = WriteValues(w); });
    for (std::thread& t : threads)
        t.join();
    for (bool w : written)
        EXPECT_TRUE(w);
    ExpectEveryValue();
}

// Keys, names and values are kept whole, NULs too: the file escapes them.
TEST_F(RegistryTest, ANulIsKeptWhereverItStands) {
    std::u16string const key(u"Nul\0Key", 7), name(u"n\0", 2), data(u"\0x\0", 3);
    ASSERT_EQ(Registry::SetValue(key, name, data), S_OK);
    Registry::SetLocation(file); // read from the file again
    std::u16string back;
    ASSERT_EQ(Registry::GetValue(key, name, back), S_OK);
    EXPECT_EQ(back, data);
    EXPECT_EQ(Registry::GetValue(u"Nul", name, back), REGDB_E_KEYMISSING);
    EXPECT_EQ(Registry::GetValue(key, u"n", back), REGDB_E_KEYMISSING);
}

TEST_F(RegistryTest, AnUnregisteredProgIDOrClassIsRefused) {
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(u"No.Such.Class", &clsid), CO_E_CLASSSTRING);
    ASSERT_EQ(Registry::SetValue(u"Bad.Class\\CLSID", u"", u"not a guid"), S_OK);
    EXPECT_EQ(CLSIDFromProgID(u"Bad.Class", &clsid), CO_E_CLASSSTRING);
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(GUID{}, nullptr, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    ASSERT_EQ(Registry::SetValue(u"CLSID\\{00000000-0000-0000-0000-000000000000}\\InprocServer32",
                                 u"", WidenText(directory + "/missing.so")),
              S_OK);
    EXPECT_EQ(CoCreateInstance(GUID{}, nullptr, IID_IUnknown, &object), CO_E_DLLNOTFOUND);
}

} // namespace
} // namespace Orvex::Spreadsheet::COM
