// Test support: a fresh folder under the system's temporary folder, removed with its contents
// (read-only parts included) when the test ends. Header-only so the build does not take it as a
// library source.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>

namespace vostral::test {

class TempDir {
public:
    explicit TempDir(const std::string& name = "vostral-test")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    std::vector<std::filesystem::path> children() const
    {
        std::vector<std::filesystem::path> out;
        for (const auto& item : std::filesystem::directory_iterator(m_path))
            out.push_back(item.path());
        return out;
    }

private:
    std::filesystem::path m_path;
};

} // namespace vostral::test
