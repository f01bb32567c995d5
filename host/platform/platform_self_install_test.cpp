#include "platform/platform_self_install.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace vostral::platform {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_script(const fs::path& path, const std::string& body)
{
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
}

// Waits for a file a started program writes; bounded so a broken start fails instead of hanging.
std::string wait_for_file(const fs::path& path)
{
    for (int i = 0; i < 200 && !fs::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    for (int i = 0; i < 40 && read_file(path).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return fs::exists(path) ? read_file(path) : std::string();
}

class SelfInstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vostral-self-install-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        const char* path = std::getenv("PATH");
        old_path = path ? path : "";
        setenv("PATH", (dir.string() + ":" + old_path).c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", old_path.c_str(), 1);
        fs::remove_all(dir);
    }
    fs::path dir;
    std::string old_path;
};

TEST_F(SelfInstallTest, ReplacesTheExecutableAtomicallyAndStartsTheNewOne)
{
    fs::path executable = dir / "vostral";
    write_script(executable, "echo old > \"" + (dir / "ran").string() + "\"\n");
    fs::path update = dir / "download";
    write_script(update, "echo \"new $*\" > \"" + (dir / "ran").string() + "\"\n");

    auto result = install_and_restart({false, update, executable, {"--flag", "two words"}});
    ASSERT_FALSE(result.is_error()) << result.error().text;
    EXPECT_EQ(wait_for_file(dir / "ran"), "new --flag two words\n");
    EXPECT_EQ(read_file(executable), read_file(update));
    EXPECT_TRUE((fs::status(executable).permissions() & fs::perms::owner_exec) != fs::perms::none);
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << "no temporary file is left";
}

TEST_F(SelfInstallTest, AFailedCopyLeavesTheProgramAsItWas)
{
    fs::path executable = dir / "vostral";
    write_script(executable, "echo started > \"" + (dir / "ran").string() + "\"\n");
    std::string before = read_file(executable);
    auto result = install_and_restart({false, dir / "vanished-download", executable, {}});
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error().text, "No such file or directory (os error 2)");
    EXPECT_EQ(read_file(executable), before);
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << "no temporary file is left";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(dir / "ran")) << "nothing was started";
}

TEST_F(SelfInstallTest, InstallsAPackageThroughThePackageManagerThenStartsTheProgram)
{
    write_script(dir / "pkexec", "echo \"$*\" > \"" + (dir / "pkexec-args").string() + "\"\n");
    fs::path executable = dir / "vostral";
    write_script(executable, "echo started > \"" + (dir / "ran").string() + "\"\n");
    auto result = install_and_restart({true, dir / "vostral_1.13.0_amd64.deb", executable, {}});
    ASSERT_FALSE(result.is_error()) << result.error().text;
    EXPECT_EQ(read_file(dir / "pkexec-args"), "apt-get install -y " + (dir / "vostral_1.13.0_amd64.deb").string() + "\n");
    EXPECT_EQ(wait_for_file(dir / "ran"), "started\n");
}

TEST_F(SelfInstallTest, AFailedPackageInstallationStartsNothing)
{
    write_script(dir / "pkexec", "exit 126\n");
    fs::path executable = dir / "vostral";
    write_script(executable, "echo started > \"" + (dir / "ran").string() + "\"\n");
    auto result = install_and_restart({true, dir / "x.deb", executable, {}});
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error().text, "the package installation failed (exit status 126)");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(dir / "ran"));
}

} // namespace
} // namespace vostral::platform
