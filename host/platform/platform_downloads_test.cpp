#include "platform/platform_downloads.h"

#include <fstream>

#include <gtest/gtest.h>

#include "core/core_test_temp_dir.h"

namespace vostral::platform {
namespace {

namespace fs = std::filesystem;

TEST(DownloadDir, PrefersTheXdgFolderButNeverHomeItself)
{
    const fs::path home = "/home/ana";
    EXPECT_EQ(download_dir("/home/ana/Téléchargements", home), fs::path("/home/ana/Téléchargements"));
    EXPECT_EQ(download_dir("/home/ana/", home), home / "Downloads");
    EXPECT_EQ(download_dir(nullptr, home), home / "Downloads");
    EXPECT_EQ(download_dir("", home), home / "Downloads");
    EXPECT_EQ(download_dir("relative/dir", home), home / "Downloads");
}

TEST(SafeDownloadName, KeepsOnlyAPlainFileName)
{
    struct Case {
        std::string_view suggested;
        std::string_view expected;
    };
    for (const Case& c : {
             Case{"vostral-identity-ana.json", "vostral-identity-ana.json"},
             Case{"../../.bashrc", "bashrc"},
             Case{"/etc/passwd", "passwd"},
             Case{"a\\b\\c.txt", "c.txt"},
             Case{"line\nbreak.json", "linebreak.json"},
             Case{"..", "download"},
             Case{"", "download"},
             Case{"name. ", "name"},
             Case{"été ✓.json", "été ✓.json"},
         }) {
        EXPECT_EQ(safe_download_name(c.suggested), c.expected) << c.suggested;
    }
}

TEST(PrepareDownloadPath, NeverOverwritesAndCreatesTheFolder)
{
    test::TempDir temp;
    const fs::path dir = temp.path() / "Downloads";
    auto first = prepare_download_path(dir, "id.json");
    ASSERT_TRUE(first) << first.error().text;
    EXPECT_EQ(first.value(), dir / "id.json");
    EXPECT_TRUE(fs::is_directory(dir));

    std::ofstream(dir / "id.json") << "a";
    std::ofstream(dir / "id (1).json") << "b";
    auto third = prepare_download_path(dir, "id.json");
    ASSERT_TRUE(third);
    EXPECT_EQ(third.value(), dir / "id (2).json");

    std::ofstream(dir / "notes") << "c";
    EXPECT_EQ(unused_download_path(dir, "notes"), dir / "notes (1)");
}

TEST(PrepareDownloadPath, ReportsAFolderThatCannotBeMade)
{
    test::TempDir temp;
    std::ofstream(temp.path() / "file") << "x";
    auto result = prepare_download_path(temp.path() / "file" / "Downloads", "a.json");
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().text.find("could not create the download folder"), std::string::npos);
}

} // namespace
} // namespace vostral::platform
