// Test-only helpers shared by the command tests: environment variables set for a scope, a fresh
// temporary folder, file modes and a printable rendering of test input. Header-only, so the
// library's source globs never pick it up.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <utility>
#include <unistd.h>

namespace vostral::core::test {

// Sets or unsets one environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// A new, empty folder in the system's temporary folder whose name starts with `name`; an empty
// path when none could be made.
inline std::filesystem::path make_temp_dir(std::string_view name)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + ".XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern;
}

inline unsigned mode_of(const std::filesystem::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

// A short, plain-ASCII rendering of test input for test names.
inline std::string printable(std::string_view bytes)
{
    static constexpr char hex[] = "0123456789abcdef";
    constexpr std::size_t shown = 40;
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < shown; ++i) {
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x21 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    if (bytes.size() > shown)
        out += "...(" + std::to_string(bytes.size()) + " bytes)";
    if (out.empty())
        out = "(empty)";
    return out;
}

// A fixture with a fresh temporary folder whose "data" subfolder is XDG_DATA_HOME for the test;
// the folder and the variable's old value are restored afterwards.
class DataHomeTest : public ::testing::Test {
protected:
    explicit DataHomeTest(std::string folder_name) : m_folder_name(std::move(folder_name)) {}

    void SetUp() override
    {
        m_root = make_temp_dir(m_folder_name);
        ASSERT_FALSE(m_root.empty());
        m_data_home.emplace("XDG_DATA_HOME", (m_root / "data").c_str());
    }
    void TearDown() override
    {
        m_data_home.reset();
        std::error_code error;
        // Folders the tests made unwritable must be writable again to be removed.
        std::filesystem::permissions(m_root, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     error);
        std::filesystem::remove_all(m_root, error);
    }

    std::filesystem::path m_root;
    std::optional<ScopedEnv> m_data_home;

private:
    std::string m_folder_name;
};

} // namespace vostral::core::test
