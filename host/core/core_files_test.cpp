/*
 * Runs the file-system helpers against real folders and checks content, permission bits, error
 * texts and folder listings. FilesTest gives each test a new temporary folder, and listing it in
 * full is how a leftover temporary file is noticed. DataFolders and its table cover the lookup of
 * the data folder, which depends on environment variables, so those tests set HOME and
 * XDG_DATA_HOME through ScopedEnv objects that must live until the lookup is done. Tables run as
 * parameterized tests, each with a PrintTo for readable parameters.
 */
#include "core/core_files.h"
#include "core/core_test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vostral::core {
namespace {

namespace fs = std::filesystem;

using test::mode_of;
using test::ScopedEnv;

struct OsErrorCase {
    int error_number;
    const char* text;
};

// GoogleTest finds this by the namespace of its argument, so it must stay beside the struct.
// Without it a failure would show the raw bytes of the parameter.
void PrintTo(const OsErrorCase& c, std::ostream* out) { *out << c.error_number; }

class OsErrorTable : public ::testing::TestWithParam<OsErrorCase> {};

TEST_P(OsErrorTable, NamesTheErrorAndItsNumber)
{
    EXPECT_EQ(os_error(GetParam().error_number).text, GetParam().text);
}

// The messages are the C library's, here in glibc's untranslated wording; another library or a
// translated locale may phrase them differently.
const OsErrorCase os_error_cases[] = {
    {ENOENT, "No such file or directory (os error 2)"},
    {EIO, "Input/output error (os error 5)"},
    {EACCES, "Permission denied (os error 13)"},
    {EEXIST, "File exists (os error 17)"},
    {ENOTDIR, "Not a directory (os error 20)"},
    {EISDIR, "Is a directory (os error 21)"},
    {EFBIG, "File too large (os error 27)"},
};

INSTANTIATE_TEST_SUITE_P(Core, OsErrorTable, ::testing::ValuesIn(os_error_cases));

// A fresh folder under the system's temporary folder, removed with its contents afterwards.
class FilesTest : public ::testing::Test {
protected:
    // A fatal failure here skips the test body but not TearDown, which then finds `dir` empty and
    // removes nothing.
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "vostral-core-files-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so it needs the writable buffer of `pattern`,
        // which afterwards holds the real name.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        // The overload with an error code does not throw, so a failed cleanup cannot fail the
        // test.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    fs::path dir;
};

// A file that cannot be opened also reads as "". Where empty content is expected, the check of
// entries() is what proves that the file exists.
std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Names starting with a dot are listed too, so a leftover ".target.<digits>.tmp" would show up.
// Sorting is needed because directory_iterator promises no order.
std::vector<std::string> entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(FilesTest, CreatesMissingFoldersPrivateAndKeepsExistingOnes)
{
    ASSERT_EQ(::mkdir((dir / "kept").c_str(), 0755), 0);
    // mkdir's mode is narrowed by the umask: with 077 the folder would start as 0700 and the check
    // for 0755 would fail.
    ASSERT_EQ(::chmod((dir / "kept").c_str(), 0755), 0);
    // The final "" adds a trailing separator, which covers the empty last component.
    auto created = create_private_dirs(dir / "kept" / "a" / "b" / "");
    ASSERT_FALSE(created.is_error()) << created.error().text;
    EXPECT_EQ(mode_of(dir / "kept"), 0755u);
    EXPECT_EQ(mode_of(dir / "kept" / "a"), 0700u);
    EXPECT_EQ(mode_of(dir / "kept" / "a" / "b"), 0700u);
    // Here the last folder exists already, so the call must succeed without its chmod to 0700.
    EXPECT_FALSE(create_private_dirs(dir / "kept").is_error());
    EXPECT_EQ(mode_of(dir / "kept"), 0755u);
}

TEST_F(FilesTest, AFileInThePathIsNotAFolder)
{
    // The unnamed stream is closed at the end of the statement, so the file is complete before the
    // next call.
    std::ofstream(dir / "file") << "x";
    auto created = create_private_dirs(dir / "file" / "below");
    ASSERT_TRUE(created.is_error());
    // mkdir reports EEXIST for "file"; the number 20 comes from the folder check that follows, and
    // "below" is never tried.
    EXPECT_EQ(created.error().text, "Not a directory (os error 20)");
}

struct ReplaceCase {
    const char* old_text; // nullptr: no file beforehand
    const char* new_text;
    mode_t mode;
};

// Prints the mode in octal, as in "short 0644".
void PrintTo(const ReplaceCase& c, std::ostream* out) { *out << c.new_text << " 0" << std::oct << c.mode; }

// FilesTest is already a Test, so only the parameter interface is added; TestWithParam would bring
// in a second Test base.
class ReplaceFileTable : public FilesTest, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(ReplaceFileTable, WritesTheContentWithItsModeAndLeavesNoTemporaryFile)
{
    const ReplaceCase& test = GetParam();
    fs::path target = dir / "target";
    if (test.old_text != nullptr)
        std::ofstream(target) << test.old_text;
    auto replaced = replace_file(target, test.new_text, test.mode);
    ASSERT_FALSE(replaced.is_error()) << replaced.error().text;
    EXPECT_EQ(read_text(target), test.new_text);
    EXPECT_EQ(mode_of(target), static_cast<unsigned>(test.mode));
    // The exact list proves two things at once: the target is there and no temporary file is
    // beside it.
    EXPECT_EQ(entries(dir), std::vector<std::string>{"target"});

    // The file just written serves as the source. It must survive the copy, so the listing below
    // has both names.
    fs::path copy = dir / "copy";
    auto copied = replace_file_with_copy(copy, target, test.mode);
    ASSERT_FALSE(copied.is_error()) << copied.error().text;
    EXPECT_EQ(read_text(copy), test.new_text);
    EXPECT_EQ(mode_of(copy), static_cast<unsigned>(test.mode));
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"copy", "target"}));
}

// A short text over a longer one would show leftovers if the old file were overwritten in place.
// The modes 0644 and 0755 differ from the 0600 used at creation, so they prove that the requested
// mode is applied.
const ReplaceCase replace_cases[] = {
    {nullptr, "{}", 0600},
    {"a much longer old text", "short", 0644},
    {"old", "", 0600},
    {nullptr, "#!/bin/sh\necho new\n", 0755},
};

INSTANTIATE_TEST_SUITE_P(Core, ReplaceFileTable, ::testing::ValuesIn(replace_cases));

// Fails at two different steps: first while filling the temporary file, then at the rename. Both
// must clean up.
TEST_F(FilesTest, AFailedReplaceKeepsTheTargetAndLeavesNoTemporaryFile)
{
    fs::path target = dir / "target";
    std::ofstream(target) << "old";
    auto copied = replace_file_with_copy(target, dir / "missing", 0755);
    ASSERT_TRUE(copied.is_error());
    EXPECT_EQ(copied.error().text, "No such file or directory (os error 2)");
    EXPECT_EQ(read_text(target), "old");
    EXPECT_EQ(entries(dir), std::vector<std::string>{"target"});

    // A plain file cannot be renamed over a folder, so the temporary file is written in full
    // before the error appears.
    fs::create_directories(dir / "occupied" / "inside");
    auto replaced = replace_file(dir / "occupied", "x", 0600);
    ASSERT_TRUE(replaced.is_error());
    EXPECT_EQ(replaced.error().text, "Is a directory (os error 21)");
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"occupied", "target"}));
}

// The application data folder below the user's data folder, in a test folder of its own.
constexpr const char* kDataFoldersIdentifier = "k-tarn.vostral-test";

class DataFolders : public test::DataHomeTest {
protected:
    DataFolders() : DataHomeTest("vostral-data-folders-test") {}

    // The path app_data_dir is expected to return, which relies on the data home being "data"
    // below m_root.
    fs::path app_dir() const { return m_root / "data" / kDataFoldersIdentifier; }
};

// Keeps three states of the variable apart: no value means unset, "" means set but empty, and
// other text is the value itself.
struct DataHomeCase {
    const char* name;
    std::optional<std::string> xdg_data_home; // "<root>" stands for the test folder
    std::string expected;                     // relative to the test folder
};

void PrintTo(const DataHomeCase& c, std::ostream* out) { *out << c.name; }

class DataFoldersHome : public DataFolders, public ::testing::WithParamInterface<DataHomeCase> {};

TEST_P(DataFoldersHome, FollowsTheBaseDirectoryRules)
{
    const DataHomeCase& test = GetParam();
    ScopedEnv home("HOME", (m_root / "home").c_str());
    // Declared outside the branches because the setting must still be in force when data_home_dir
    // is called below.
    std::optional<ScopedEnv> data_home;
    if (test.xdg_data_home) {
        std::string value = *test.xdg_data_home;
        // The test folder is only known at run time, so the table holds a marker. "<root>" has 6
        // characters: "<root>/xdg" keeps "/xdg", which is appended to m_root.
        if (value.starts_with("<root>"))
            value = m_root.string() + value.substr(6);
        data_home.emplace("XDG_DATA_HOME", value.c_str());
    } else {
        data_home.emplace("XDG_DATA_HOME", nullptr);
    }
    auto dir = data_home_dir();
    ASSERT_FALSE(dir.is_error()) << dir.error().text;
    EXPECT_EQ(dir.value(), m_root / test.expected);
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores. Only the absolute value is followed; the other three fall back to HOME.
const DataHomeCase data_home_cases[] = {
    {"absolute", "<root>/xdg", "xdg"},
    {"empty", "", "home/.local/share"},
    {"relative", "relative/data", "home/.local/share"},
    {"unset", std::nullopt, "home/.local/share"},
};

INSTANTIATE_TEST_SUITE_P(Table, DataFoldersHome, ::testing::ValuesIn(data_home_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// With both variables gone, the password database is the only source left.
TEST_F(DataFolders, WithoutHomeUsesThePasswordDatabase)
{
    ScopedEnv home("HOME", nullptr);
    ScopedEnv data_home("XDG_DATA_HOME", nullptr);
    passwd* entry = ::getpwuid(::getuid());
    // A process may run under a user id that has no entry, as happens in containers; there is then
    // nothing to compare with.
    if (entry == nullptr || entry->pw_dir == nullptr)
        GTEST_SKIP() << "this user has no password database entry";
    auto dir = data_home_dir();
    ASSERT_FALSE(dir.is_error()) << dir.error().text;
    EXPECT_EQ(dir.value(), fs::path(entry->pw_dir) / ".local" / "share");
}

TEST_F(DataFolders, CreatesTheFolderAndItsParentsPrivate)
{
    // Even a permissive umask leaves the folder private.
    mode_t old_mask = ::umask(0);
    // The mask belongs to the whole process, so it is put back right after the call, before an
    // ASSERT could leave the test early.
    auto dir = app_data_dir(kDataFoldersIdentifier);
    ::umask(old_mask);
    ASSERT_FALSE(dir.is_error()) << dir.error().text;
    EXPECT_EQ(dir.value(), app_dir());
    EXPECT_TRUE(fs::is_directory(app_dir()));
    EXPECT_EQ(mode_of(app_dir()), 0700u);

    // A second call finds it in place.
    auto again = app_data_dir(kDataFoldersIdentifier);
    ASSERT_FALSE(again.is_error()) << again.error().text;
    EXPECT_EQ(again.value(), app_dir());
}

TEST_F(DataFolders, AnExistingFolderKeepsItsMode)
{
    std::error_code error;
    fs::create_directories(app_dir(), error);
    ASSERT_FALSE(error);
    // 0750 differs from the 0700 that app_data_dir gives to a new folder, so an unwanted chmod
    // would be visible. Setting it explicitly makes the start independent of the umask.
    ASSERT_EQ(::chmod(app_dir().c_str(), 0750), 0);
    auto dir = app_data_dir(kDataFoldersIdentifier);
    ASSERT_FALSE(dir.is_error()) << dir.error().text;
    EXPECT_EQ(mode_of(app_dir()), 0750u);
}

} // namespace
} // namespace vostral::core
