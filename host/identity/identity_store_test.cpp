#include "identity/identity_store.h"
#include "core/core_files.h"
#include "core/core_test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vostral::identity {
namespace {

namespace fs = std::filesystem;

using core::test::mode_of;
using core::test::printable;
using core::test::ScopedEnv;

constexpr const char* kStoreIdentifier = "k-tarn.vostral-test";

void write_bytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string read_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> folder_entries(const fs::path& dir)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class IdentityStore : public core::test::DataHomeTest {
protected:
    IdentityStore() : DataHomeTest("vostral-store-test") {}

    fs::path app_dir() const { return m_root / "data" / kStoreIdentifier; }
    fs::path meta_file() const { return app_dir() / "identity-meta.json"; }
};

TEST_F(IdentityStore, APathErrorCarriesTheSystemText)
{
    write_bytes(m_root / "plain-file", "x");
    ScopedEnv data_home("XDG_DATA_HOME", (m_root / "plain-file" / "data").c_str());
    auto dir = core::app_data_dir(kStoreIdentifier);
    ASSERT_TRUE(dir.is_error());
    EXPECT_EQ(dir.error().text, "Not a directory (os error 20)");

    EXPECT_EQ(identity_meta_get(kStoreIdentifier), std::nullopt);
    auto set = identity_meta_set(kStoreIdentifier, "{}");
    ASSERT_TRUE(set.is_error());
    EXPECT_EQ(set.error().text, "Not a directory (os error 20)");
}

TEST_F(IdentityStore, AMissingFileReadsAsNullAndCreatesTheFolder)
{
    EXPECT_EQ(identity_meta_get(kStoreIdentifier), std::nullopt);
    EXPECT_TRUE(fs::is_directory(app_dir()));
    EXPECT_FALSE(fs::exists(meta_file()));
}

struct TextCase {
    std::string text;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << printable(c.text); }

class IdentityStoreRoundTrip : public IdentityStore, public ::testing::WithParamInterface<TextCase> {};

TEST_P(IdentityStoreRoundTrip, ReadsBackTheExactText)
{
    const std::string& text = GetParam().text;
    auto set = identity_meta_set(kStoreIdentifier, text);
    ASSERT_FALSE(set.is_error()) << set.error().text;
    EXPECT_EQ(read_bytes(meta_file()), text);
    EXPECT_EQ(identity_meta_get(kStoreIdentifier), std::optional<std::string>(text));
    EXPECT_EQ(mode_of(meta_file()), 0600u);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(folder_entries(app_dir()), std::vector<std::string>{"identity-meta.json"});
}

INSTANTIATE_TEST_SUITE_P(Table, IdentityStoreRoundTrip,
                         ::testing::Values(TextCase{std::string()}, TextCase{"{}"},
                                           TextCase{"{\"name\":\"\u00e9\U0001F600\"}\n"},
                                           TextCase{std::string("with\0nul", 8)}, TextCase{std::string(1 << 20, 'x')}));

struct Utf8FileCase {
    std::string bytes;
    bool readable;
};

void PrintTo(const Utf8FileCase& c, std::ostream* out) { *out << printable(c.bytes); }

class IdentityStoreUtf8 : public IdentityStore, public ::testing::WithParamInterface<Utf8FileCase> {};

TEST_P(IdentityStoreUtf8, AcceptsOnlyWellFormedText)
{
    ASSERT_FALSE(core::app_data_dir(kStoreIdentifier).is_error());
    write_bytes(meta_file(), GetParam().bytes);
    auto text = identity_meta_get(kStoreIdentifier);
    if (GetParam().readable)
        EXPECT_EQ(text, std::optional<std::string>(GetParam().bytes));
    else
        EXPECT_EQ(text, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Table, IdentityStoreUtf8,
                         ::testing::Values(Utf8FileCase{"{\"a\":\"\xF0\x9F\x98\x80\"}", true},
                                           Utf8FileCase{"\xF4\x8F\xBF\xBF", true},
                                           Utf8FileCase{"\xED\x9F\xBF", true},
                                           Utf8FileCase{"{\"a\":\"\xC0\xAF\"}", false},
                                           Utf8FileCase{"\xE0\x80\xAF", false},
                                           Utf8FileCase{"\xED\xA0\x80", false},
                                           Utf8FileCase{"\xF4\x90\x80\x80", false},
                                           Utf8FileCase{"abc\xE2\x82", false},
                                           Utf8FileCase{"\x80", false},
                                           Utf8FileCase{"\xFF", false}));

TEST_F(IdentityStore, AnUnreadableFileReadsAsNull)
{
    std::error_code error;
    fs::create_directories(meta_file(), error);
    ASSERT_FALSE(error);
    EXPECT_EQ(identity_meta_get(kStoreIdentifier), std::nullopt);
}

TEST_F(IdentityStore, WritingReplacesTheWholeFile)
{
    ASSERT_FALSE(identity_meta_set(kStoreIdentifier, "a much longer first text").is_error());
    ASSERT_FALSE(identity_meta_set(kStoreIdentifier, "short").is_error());
    EXPECT_EQ(identity_meta_get(kStoreIdentifier), std::optional<std::string>("short"));
    EXPECT_EQ(folder_entries(app_dir()), std::vector<std::string>{"identity-meta.json"});
}

TEST_F(IdentityStore, AFailedRenameLeavesNoTemporaryFile)
{
    std::error_code error;
    fs::create_directories(meta_file() / "occupied", error);
    ASSERT_FALSE(error);
    auto set = identity_meta_set(kStoreIdentifier, "{}");
    ASSERT_TRUE(set.is_error());
    EXPECT_EQ(set.error().text, "Is a directory (os error 21)");
    EXPECT_EQ(folder_entries(app_dir()), std::vector<std::string>{"identity-meta.json"});
    EXPECT_TRUE(fs::is_directory(meta_file()));
}

// Lowers the file size limit for the life of the object, so writes past it fail with EFBIG
// (root is held to that limit too, unlike to file permissions).
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        m_old_handler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit lowered = m_old;
        lowered.rlim_cur = bytes;
        m_active = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
    ~ScopedFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_old_handler);
    }
    [[nodiscard]] bool active() const { return m_active; }

private:
    rlimit m_old{};
    void (*m_old_handler)(int) = nullptr;
    bool m_active = false;
};

TEST_F(IdentityStore, AFailedWriteKeepsTheOldFileIntact)
{
    const std::string old_text = "{\"old\":true}";
    ASSERT_FALSE(identity_meta_set(kStoreIdentifier, old_text).is_error());
    ErrorOr<void> set;
    {
        ScopedFileSizeLimit limit(64);
        ASSERT_TRUE(limit.active());
        set = identity_meta_set(kStoreIdentifier, std::string(4096, 'n'));
    }
    ASSERT_TRUE(set.is_error());
    EXPECT_EQ(set.error().text, "File too large (os error 27)");
    EXPECT_EQ(identity_meta_get(kStoreIdentifier), std::optional<std::string>(old_text));
    EXPECT_EQ(folder_entries(app_dir()), std::vector<std::string>{"identity-meta.json"});
}

} // namespace
} // namespace vostral::identity
