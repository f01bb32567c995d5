#include "platform/platform_external_open.h"

#include <gtest/gtest.h>

#include "core/core_test_temp_dir.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace vostral::platform {
namespace {

namespace fs = std::filesystem;

// Each test's own folder.
class OpenerDir : public test::TempDir {
public:
    OpenerDir() : test::TempDir("vostral-open") {}
};

// A stand-in for the opener that records its arguments, one per line, and renames the record
// into place once complete.
fs::path write_stub(const fs::path& dir, const fs::path& record)
{
    fs::path stub = dir / "fake-open";
    std::ofstream(stub) << "#!/bin/sh\n"
                        << "printf '%s\\n' \"$#\" \"$@\" > '" << record.string() << ".part'\n"
                        << "mv '" << record.string() << ".part' '" << record.string() << "'\n";
    ::chmod(stub.c_str(), 0755);
    return stub;
}

// Waits for the child to leave its record; bounded so a broken spawn fails instead of hanging.
std::optional<std::string> wait_for_record(const fs::path& record)
{
    for (int attempt = 0; attempt < 3000; ++attempt) {
        if (fs::exists(record)) {
            std::ifstream in(record);
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

TEST(XdgOpen, PassesTheAddressAsOneArgument)
{
    const std::vector<std::string> addresses = {
        "https://example.org/a?b=c&d=e",
        "mailto:someone@example.org",
        "https://example.org/$(touch pwned) ; rm -rf x `id` 'q' \"dq\"",
    };
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        OpenerDir temp;
        fs::path record = temp.path() / "args";
        XdgOpen opener(write_stub(temp.path(), record).string());
        auto result = opener.open(address);
        ASSERT_TRUE(result.has_value()) << result.error().text;
        auto text = wait_for_record(record);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, "1\n" + address + "\n");
        EXPECT_FALSE(fs::exists(temp.path() / "pwned"));
    }
}

TEST(XdgOpen, MissingProgramIsAnError)
{
    OpenerDir temp;
    XdgOpen opener((temp.path() / "no-such-program").string());
    auto result = opener.open("https://example.org");
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error().text, "No such file or directory (os error 2)");
}

TEST(XdgOpen, LooksTheProgramUpOnPath)
{
    OpenerDir temp;
    fs::path record = temp.path() / "args";
    write_stub(temp.path(), record);
    const char* old_path = std::getenv("PATH");
    std::string saved = old_path ? old_path : "";
    ::setenv("PATH", (temp.path().string() + ":" + saved).c_str(), 1);
    XdgOpen opener("fake-open");
    auto result = opener.open("tel:12345");
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(result.has_value()) << result.error().text;
    auto text = wait_for_record(record);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, "1\ntel:12345\n");
}

} // namespace
} // namespace vostral::platform
