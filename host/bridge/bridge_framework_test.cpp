#include "bridge/bridge_framework.h"

#include <gtest/gtest.h>

#include <regex>

#include "app/app_commands.h"
#include "app/app_config.h"

namespace vostral::bridge {
namespace {

class FakeWindows final : public WindowControls {
public:
    ErrorOr<void> close(std::string_view label) override { return record("close", label); }
    ErrorOr<void> minimize(std::string_view label) override { return record("minimize", label); }
    ErrorOr<void> start_dragging(std::string_view label) override { return record("start_dragging", label); }
    ErrorOr<void> toggle_maximize(std::string_view label) override { return record("toggle_maximize", label); }
    ErrorOr<void> internal_toggle_maximize(std::string_view label) override
    {
        return record("internal_toggle_maximize", label);
    }
    ErrorOr<void> set_fullscreen(std::string_view label, bool fullscreen) override
    {
        return record(fullscreen ? "set_fullscreen(true)" : "set_fullscreen(false)", label);
    }

    std::vector<std::string> calls;
    std::optional<std::string> failure;

private:
    ErrorOr<void> record(const std::string& operation, std::string_view label)
    {
        calls.push_back(operation + "@" + std::string(label));
        if (failure)
            return make_error(*failure);
        return {};
    }
};

class FakeAutostart final : public AutostartControls {
public:
    ErrorOr<void> enable() override
    {
        if (failure)
            return make_error(*failure);
        enabled = true;
        return {};
    }
    ErrorOr<void> disable() override
    {
        if (failure)
            return make_error(*failure);
        enabled = false;
        return {};
    }
    ErrorOr<bool> is_enabled() override
    {
        if (failure)
            return make_error(*failure);
        return enabled;
    }

    bool enabled = false;
    std::optional<std::string> failure;
};

class FakeOpener final : public ExternalOpener {
public:
    ErrorOr<void> open(const std::string& address) override
    {
        opened.push_back(address);
        if (failure)
            return make_error(*failure);
        return {};
    }

    std::vector<std::string> opened;
    std::optional<std::string> failure;
};

struct Fixture {
    Fixture() : context(build()), framework(context, windows, autostart, opener) {}

    static app::AppContext build()
    {
        auto built = app::build_app_context(nullptr);
        EXPECT_TRUE(built.has_value());
        return built.release_value();
    }

    app::AppContext context;
    FakeWindows windows;
    FakeAutostart autostart;
    FakeOpener opener;
    FrameworkCommands framework;
};

const std::string kRegexFailure =
    "Scoped command argument at position 0 was found, but failed regex validation "
    "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+";

TEST(ShellOpenRule, Addresses)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://example.org", true},
        {"http://example.org/path?q=1", true},
        {"https://ab", true},
        {"https://a", false},
        {"https://", false},
        {"https:///x", false},
        {"mailto:someone@example.org", true},
        {"mailto:ab", true},
        {"mailto:a", false},
        {"tel:+15551234", false},
        {"tel:15551234", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"HTTPS://example.org", false},
        {" https://example.org", false},
        {"ftp://example.org", false},
        {"https://a\nb", false},
        {"https://ab\ncd", true},
        {"https://_x", true},
        {"https://-x", false},
        {"", false},
    };
    const std::regex whole(kShellOpenRule.data(), kShellOpenRule.size(), std::regex::ECMAScript);
    for (const auto& [address, allowed] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ(shell_open_address_allowed(address), allowed);
        // Same verdict as the rule applied to the whole text.
        EXPECT_EQ(std::regex_search(address, whole), allowed);
    }
}

TEST(ShellOpenRule, LongAddresses)
{
    EXPECT_TRUE(shell_open_address_allowed("https://example.org/" + std::string(1 << 20, 'a')));
    EXPECT_FALSE(shell_open_address_allowed("file:///" + std::string(1 << 20, 'a')));
}

struct RunCase {
    const char* command;
    Json payload;
    std::string window;
    bool ok;
    Json value;          // when ok
    std::string error;   // when not
    std::vector<std::string> window_calls;
};

TEST(FrameworkCommands, AppAndWindowCommands)
{
    const std::vector<RunCase> cases = {
        {"plugin:app|version", Json::object(), "main", true, "1.12.2", {}, {}},
        {"plugin:app|name", Json::object(), "main", true, "Vostral", {}, {}},
        {"plugin:app|identifier", Json::object(), "logbrowser", true, "k-tarn.vostral", {}, {}},
        {"plugin:window|close", Json::object(), "main", true, nullptr, {}, {"close@main"}},
        {"plugin:window|minimize", Json::object(), "logbrowser", true, nullptr, {}, {"minimize@logbrowser"}},
        {"plugin:window|start_dragging", Json::object(), "main", true, nullptr, {}, {"start_dragging@main"}},
        {"plugin:window|toggle_maximize", Json::object(), "main", true, nullptr, {}, {"toggle_maximize@main"}},
        {"plugin:window|internal_toggle_maximize", Json::object(), "main", true, nullptr, {},
         {"internal_toggle_maximize@main"}},
        {"plugin:window|set_fullscreen", Json{{"value", true}, {"label", "x"}}, "main", true, nullptr, {},
         {"set_fullscreen(true)@main"}},
        {"plugin:window|set_fullscreen", Json{{"value", false}}, "main", true, nullptr, {},
         {"set_fullscreen(false)@main"}},
        {"plugin:window|set_fullscreen", Json::object(), "main", false, nullptr,
         "invalid args `value` for command `set_fullscreen`: command set_fullscreen missing required key value", {}},
        {"plugin:window|set_fullscreen", Json{{"value", "true"}}, "main", false, nullptr,
         "invalid args `value` for command `set_fullscreen`: invalid type: string \"true\", expected a boolean", {}},
        {"plugin:window|set_fullscreen", Json{{"value", 1}}, "main", false, nullptr,
         "invalid args `value` for command `set_fullscreen`: invalid type: integer `1`, expected a boolean", {}},
        {"plugin:window|is_maximized", Json::object(), "main", false, nullptr,
         "Command plugin:window|is_maximized not found", {}},
        {"plugin:webview|internal_toggle_devtools", Json::object(), "main", false, nullptr,
         "Command plugin:webview|internal_toggle_devtools not found", {}},
        {"plugin:updater|check", Json::object(), "main", false, nullptr, "Command plugin:updater|check not found", {}},
        {"plugin:updater|download_and_install", Json::object(), "main", false, nullptr,
         "Command plugin:updater|download_and_install not found", {}},
        {"plugin:app|Version", Json::object(), "main", false, nullptr, "Command plugin:app|Version not found", {}},
        {"plugin:log|log", Json::object(), "main", false, nullptr, "plugin log not found", {}},
        {"plugin:fs|read_file", Json::object(), "main", false, nullptr, "plugin fs not found", {}},
        {"plugin:window", Json::object(), "main", false, nullptr, "Command plugin:window not found", {}},
    };
    for (const RunCase& test : cases) {
        SCOPED_TRACE(std::string(test.command) + " " + test.payload.dump());
        Fixture fixture;
        auto result = fixture.framework.run(test.command, Payload(test.payload), test.window);
        ASSERT_EQ(result.has_value(), test.ok) << (result.is_error() ? result.error().text : result.value().dump());
        if (test.ok)
            EXPECT_EQ(result.value(), test.value);
        else
            EXPECT_EQ(result.error().text, test.error);
        EXPECT_EQ(fixture.windows.calls, test.window_calls);
    }
}

TEST(FrameworkCommands, BundleType)
{
    for (const auto& [recorded, expected] : std::vector<std::pair<std::string, Json>>{{"deb", "deb"}, {"", nullptr}}) {
        SCOPED_TRACE(recorded);
        Fixture fixture;
        fixture.context.bundle_type = recorded;
        auto result = fixture.framework.run("plugin:app|bundle_type", Payload(Json::object()), "main");
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result.value(), expected);
    }
}

TEST(FrameworkCommands, BytesPayloadForAnArgument)
{
    Fixture fixture;
    auto result = fixture.framework.run("plugin:window|set_fullscreen", Payload(BytesPayload{1}), "main");
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error().text, "invalid args `value` for command `set_fullscreen`: command set_fullscreen "
                                   "expected a value for key value but the IPC call used a bytes payload");
}

TEST(FrameworkCommands, Autostart)
{
    Fixture fixture;
    auto run = [&](const char* command) { return fixture.framework.run(command, Payload(Json::object()), "main"); };
    auto state = run("plugin:autostart|is_enabled");
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state.value(), false);
    auto enabled = run("plugin:autostart|enable");
    ASSERT_TRUE(enabled.has_value());
    EXPECT_EQ(enabled.value(), nullptr);
    EXPECT_EQ(run("plugin:autostart|is_enabled").value(), true);
    EXPECT_EQ(run("plugin:autostart|disable").value(), nullptr);
    EXPECT_EQ(run("plugin:autostart|is_enabled").value(), false);

    fixture.autostart.failure = "Permission denied (os error 13)";
    for (const char* command : {"plugin:autostart|enable", "plugin:autostart|disable", "plugin:autostart|is_enabled"}) {
        SCOPED_TRACE(command);
        auto failed = run(command);
        ASSERT_TRUE(failed.is_error());
        EXPECT_EQ(failed.error().text, "Permission denied (os error 13)");
    }
}

TEST(FrameworkCommands, WindowErrorsPassThrough)
{
    Fixture fixture;
    fixture.windows.failure = "window not found";
    auto result = fixture.framework.run("plugin:window|close", Payload(Json::object()), "main");
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error().text, "window not found");
}

struct OpenCase {
    Payload payload;
    std::optional<std::string> error;  // nothing: opened
};

TEST(FrameworkCommands, ShellOpen)
{
    const std::vector<OpenCase> cases = {
        {Json{{"path", "https://example.org/x"}}, std::nullopt},
        {Json{{"path", "mailto:someone@example.org"}, {"with", "firefox"}}, std::nullopt},
        {Json{{"path", "tel:12345"}, {"with", nullptr}}, std::nullopt},
        {Json{{"path", "file:///etc/passwd"}}, kRegexFailure},
        {Json{{"path", "https://a"}}, kRegexFailure},
        {Json{{"path", "javascript:alert(1)"}}, kRegexFailure},
        {Json::object(), "invalid args `path` for command `open`: command open missing required key path"},
        {Json{{"path", 3}}, "invalid args `path` for command `open`: invalid type: integer `3`, expected a string"},
        {Json{{"path", nullptr}}, "invalid args `path` for command `open`: invalid type: null, expected a string"},
        {BytesPayload{1},
         "invalid args `path` for command `open`: command open expected a value for key path but the IPC call used a "
         "bytes payload"},
    };
    for (const OpenCase& test : cases) {
        Fixture fixture;
        auto result = fixture.framework.run("plugin:shell|open", test.payload, "main");
        if (!test.error) {
            ASSERT_TRUE(result.has_value()) << result.error().text;
            EXPECT_EQ(result.value(), nullptr);
            ASSERT_EQ(fixture.opener.opened.size(), 1u);
            EXPECT_EQ(fixture.opener.opened[0], std::get<Json>(test.payload).at("path").get<std::string>());
        } else {
            ASSERT_TRUE(result.is_error());
            EXPECT_EQ(result.error().text, *test.error);
            EXPECT_TRUE(fixture.opener.opened.empty());
        }
    }
}

TEST(FrameworkCommands, ShellOpenFailurePassesThrough)
{
    Fixture fixture;
    fixture.opener.failure = "No such file or directory (os error 2)";
    auto result = fixture.framework.run("plugin:shell|open", Payload(Json{{"path", "https://example.org"}}), "main");
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error().text, "No such file or directory (os error 2)");
}

// Every framework command of the catalogue has a body here: none is answered "not found".
TEST(FrameworkCommands, AnswerEveryFrameworkCommandOfTheCatalogue)
{
    Fixture fixture;
    std::size_t checked = 0;
    for (const app::CommandEntry& entry : app::command_catalogue()) {
        if (entry.owner != app::CommandOwner::Framework)
            continue;
        SCOPED_TRACE(std::string(entry.name));
        ++checked;
        auto result = fixture.framework.run(entry.name, Json{{"value", true}, {"path", "https://example.org"}}, "main");
        if (result.is_error()) {
            EXPECT_EQ(result.error().text.find("not found"), std::string::npos) << result.error().text;
        }
    }
    EXPECT_GT(checked, 0u);
}

} // namespace
} // namespace vostral::bridge
