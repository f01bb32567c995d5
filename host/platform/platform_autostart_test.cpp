#include "platform/platform_autostart.h"

#include <gtest/gtest.h>

#include "core/core_test_temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace vostral::platform {
namespace {

namespace fs = std::filesystem;

// Each test's own folder.
class AutostartDir : public test::TempDir {
public:
    AutostartDir() : test::TempDir("vostral-autostart") {}
};

std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(XdgAutostart, EnableWritesTheEntryAndDisableRemovesIt)
{
    AutostartDir temp;
    fs::path dir = temp.path() / "config" / "autostart";
    XdgAutostart autostart(dir, "Vostral", "/usr/bin/vostral");
    EXPECT_EQ(autostart.entry_path(), dir / "Vostral.desktop");

    auto before = autostart.is_enabled();
    ASSERT_TRUE(before.has_value());
    EXPECT_FALSE(before.value());

    ASSERT_TRUE(autostart.enable().has_value());
    EXPECT_EQ(read_text(dir / "Vostral.desktop"), "[Desktop Entry]\nType=Application\nName=Vostral\n"
                                                  "Exec=\"/usr/bin/vostral\"\nX-GNOME-Autostart-enabled=true\n");
    struct stat status {};
    ASSERT_EQ(::stat(dir.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((temp.path() / "config").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_TRUE(autostart.is_enabled().value());
    // Nothing but the entry is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    // Enabling again replaces the entry.
    ASSERT_TRUE(autostart.enable().has_value());
    EXPECT_TRUE(autostart.is_enabled().value());

    ASSERT_TRUE(autostart.disable().has_value());
    EXPECT_FALSE(fs::exists(dir / "Vostral.desktop"));
    EXPECT_FALSE(autostart.is_enabled().value());
    // Disabling what is not enabled is fine.
    EXPECT_TRUE(autostart.disable().has_value());
}

TEST(XdgAutostart, ExistingFolderKeepsItsMode)
{
    AutostartDir temp;
    fs::path dir = temp.path() / "autostart";
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    XdgAutostart autostart(dir, "Vostral", "/opt/vostral/vostral");
    ASSERT_TRUE(autostart.enable().has_value());
    struct stat status {};
    ASSERT_EQ(::stat(dir.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0755u);
}

struct ExecCase {
    const char* executable;
    const char* exec_value;
};

TEST(DesktopExecValue, QuotesAndEscapes)
{
    const std::vector<ExecCase> cases = {
        {"/usr/bin/vostral", R"("/usr/bin/vostral")"},
        {"/opt/My Apps/vostral", R"("/opt/My Apps/vostral")"},
        {R"(/tmp/say "hi"/app)", R"("/tmp/say \\"hi\\"/app")"},
        {"/tmp/a`b$c/app", R"("/tmp/a\\`b\\$c/app")"},
        {R"(/tmp/back\slash/app)", R"("/tmp/back\\\\slash/app")"},
        {"/tmp/100%/app", R"("/tmp/100%%/app")"},
        {"/tmp/new\nline", R"("/tmp/new\nline")"},
    };
    for (const ExecCase& test : cases) {
        SCOPED_TRACE(test.executable);
        EXPECT_EQ(desktop_exec_value(test.executable), test.exec_value);
    }
}

TEST(XdgAutostart, PathWithSpacesAndQuotesIsQuoted)
{
    AutostartDir temp;
    XdgAutostart autostart(temp.path(), "Vostral", R"(/home/u/my "apps"/Vostral $1/vostral)");
    ASSERT_TRUE(autostart.enable().has_value());
    std::string text = read_text(temp.path() / "Vostral.desktop");
    EXPECT_NE(text.find("\nExec=\"/home/u/my \\\\\"apps\\\\\"/Vostral \\\\$1/vostral\"\n"), std::string::npos)
        << text;
}

TEST(XdgAutostart, SwitchedOffEntriesCountAsDisabled)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"[Desktop Entry]\nType=Application\nExec=x\n", true},
        {"[Desktop Entry]\nType=Application\nExec=x\nX-GNOME-Autostart-enabled=true\n", true},
        {"[Desktop Entry]\nType=Application\nExec=x\nHidden=true\n", false},
        {"[Desktop Entry]\nType=Application\nExec=x\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nType=Application\nExec=x\nHidden=false\n", true},
        {"", true},
    };
    for (const auto& [content, enabled] : cases) {
        SCOPED_TRACE(content);
        AutostartDir temp;
        std::ofstream(temp.path() / "Vostral.desktop", std::ios::binary) << content;
        XdgAutostart autostart(temp.path(), "Vostral", "/usr/bin/vostral");
        auto state = autostart.is_enabled();
        ASSERT_TRUE(state.has_value());
        EXPECT_EQ(state.value(), enabled);
    }
}

TEST(XdgAutostart, ErrorsCarryTheSystemText)
{
    AutostartDir temp;
    // A file where the folder should be.
    std::ofstream(temp.path() / "blocked") << "x";
    XdgAutostart autostart(temp.path() / "blocked" / "autostart", "Vostral", "/usr/bin/vostral");
    auto result = autostart.enable();
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error().text, "Not a directory (os error 20)");
}

TEST(DefaultAutostartDir, FollowsTheConfigHome)
{
    struct Saved {
        std::string name;
        std::optional<std::string> value;
    };
    std::vector<Saved> saved;
    for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
        const char* value = std::getenv(name);
        saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }

    struct Case {
        const char* config_home;  // nullptr: unset
        const char* home;
        const char* expected;
    };
    for (const Case& test : {Case{"/x/config", "/home/u", "/x/config/autostart"},
                             Case{nullptr, "/home/u", "/home/u/.config/autostart"},
                             Case{"", "/home/u", "/home/u/.config/autostart"},
                             Case{"relative/config", "/home/u", "/home/u/.config/autostart"}}) {
        SCOPED_TRACE(test.expected);
        if (test.config_home)
            ::setenv("XDG_CONFIG_HOME", test.config_home, 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        ::setenv("HOME", test.home, 1);
        EXPECT_EQ(default_autostart_dir(), fs::path(test.expected));
    }

    for (const Saved& entry : saved) {
        if (entry.value)
            ::setenv(entry.name.c_str(), entry.value->c_str(), 1);
        else
            ::unsetenv(entry.name.c_str());
    }
}

} // namespace
} // namespace vostral::platform
