#include "bridge/bridge_dispatch.h"

#include <gtest/gtest.h>

#include <mutex>

#include "app/app_config.h"

namespace vostral::bridge {
namespace {

// One answer as the page would get it. resolved tells which of value and error carries the result.
struct DispatchAnswer {
    bool resolved = false;
    Json value;
    std::string error;
};

// Keeps each answer instead of the latest one, so that a call answered twice can be told from a
// call answered once.
class DispatchResponder final : public Responder {
public:
    void resolve(Json value) override
    {
        std::lock_guard lock(m_mutex);
        answers.push_back(DispatchAnswer{true, std::move(value), {}});
    }
    void reject(std::string text) override
    {
        std::lock_guard lock(m_mutex);
        answers.push_back(DispatchAnswer{false, nullptr, std::move(text)});
    }
    // The mutex covers only the writes. Host reads this without it once dispatch has returned,
    // which relies on the runner having finished its tasks by then.
    std::vector<DispatchAnswer> answers;

private:
    std::mutex m_mutex;
};

class DispatchRunner final : public core::TaskRunner {
public:
    // Runs the task on the caller's thread before returning, so asynchronous commands need no
    // waiting in the tests. A task handed to a real thread could answer after Host::dispatch has
    // counted the answers.
    void spawn(std::function<void()> task) override { task(); }
};

// Succeeds at every operation and notes it as operation@label, in call order, so a test can see
// which window was acted on and that a refused call left no trace.
class NullWindows final : public WindowControls {
public:
    ErrorOr<void> close(std::string_view label) override { return record("close", label); }
    ErrorOr<void> minimize(std::string_view label) override { return record("minimize", label); }
    ErrorOr<void> start_dragging(std::string_view label) override { return record("start_dragging", label); }
    ErrorOr<void> toggle_maximize(std::string_view label) override { return record("toggle_maximize", label); }
    ErrorOr<void> internal_toggle_maximize(std::string_view label) override
    {
        return record("internal_toggle_maximize", label);
    }
    // The flag is dropped: the record shows that the call arrived, not which value it carried.
    ErrorOr<void> set_fullscreen(std::string_view label, bool) override { return record("set_fullscreen", label); }
    std::vector<std::string> calls;

private:
    ErrorOr<void> record(const char* operation, std::string_view label)
    {
        calls.push_back(std::string(operation) + "@" + std::string(label));
        return {};
    }
};

// Holds no state: is_enabled answers false even after enable, which is what the matrix expects of
// it.
class NullAutostart final : public AutostartControls {
public:
    ErrorOr<void> enable() override { return {}; }
    ErrorOr<void> disable() override { return {}; }
    ErrorOr<bool> is_enabled() override { return false; }
};

// Notes the addresses that get as far as being opened; an empty list shows that a refusal came
// before this point.
class NullOpener final : public ExternalOpener {
public:
    ErrorOr<void> open(const std::string& address) override
    {
        opened.push_back(address);
        return {};
    }
    std::vector<std::string> opened;
};

// The handlers capture this, and the dispatcher, router and framework are built over sibling
// members, so a Host has to stay where it was constructed and must not be copied or moved.
struct Host {
    // The router gets two synchronous host commands, an asynchronous one, and one with a plugin
    // name. That last one has to pass the grant check first and is then found by Router::routes,
    // so it never reaches the framework.
    Host()
        : context(build())
        , router({RoutedCommand{"keychain_get", {"account"}, CommandRun::Sync,
                              [this](const std::vector<std::string>& args) -> ErrorOr<Json> {
                                  ++host_runs;
                                  // Arguments arrive in the order of the names declared with the
                                  // command, so index 0 is the account: "a" gives "secret of a". A
                                  // payload without it is rejected before the handler runs, so
                                  // at(0) has something to read.
                                  return Json("secret of " + args.at(0));
                              }},
                  RoutedCommand{"fetch_later", {}, CommandRun::Async,
                              [this](const std::vector<std::string>&) -> ErrorOr<Json> {
                                  ++host_runs;
                                  return Json(nullptr);
                              }},
                  RoutedCommand{"voice_connect", {}, CommandRun::Sync,
                              [this](const std::vector<std::string>&) -> ErrorOr<Json> {
                                  ++host_runs;
                                  return Json("joined");
                              }},
                  RoutedCommand{"plugin:updater|check", {}, CommandRun::Async,
                              [this](const std::vector<std::string>&) -> ErrorOr<Json> {
                                  ++host_runs;
                                  return Json("2.0.0");
                              }}},
                 runner)
        , framework(context, windows, autostart, opener)
        , dispatcher(context.permissions.table, router, framework)
    {
    }

    // Static because it runs inside the member initialisers, when most of the object does not
    // exist yet.
    static app::AppContext build()
    {
        auto built = app::build_app_context(nullptr);
        EXPECT_TRUE(built.has_value());
        return built.release_value();
    }

    DispatchAnswer dispatch(const std::string& command, Json payload, const std::string& window, bool local)
    {
        // Held here as well as in the invoke, which is moved away during the dispatch, so the
        // answers can still be read afterwards.
        auto responder = std::make_shared<DispatchResponder>();
        dispatcher.dispatch(Invoke{command, Payload(std::move(payload)), window, local, responder});
        // The rule that every invoke is answered exactly once, checked for each call made through
        // this helper.
        EXPECT_EQ(responder->answers.size(), 1u) << command << " from " << window;
        // With no answer at all, a default one (unresolved, empty error) is returned, so front is
        // not called on an empty vector.
        return responder->answers.empty() ? DispatchAnswer{} : responder->answers.front();
    }

    // Members are initialised in this order, whatever the constructor's list says. The counter
    // comes before the handlers that raise it, the context and the controls before the framework,
    // and the dispatcher last, since it refers to the context's table, the router and the
    // framework. Destruction runs the other way round.
    int host_runs = 0;
    app::AppContext context;
    DispatchRunner runner;
    Router router;
    NullWindows windows;
    NullAutostart autostart;
    NullOpener opener;
    FrameworkCommands framework;
    Dispatcher dispatcher;
};

// The outcome for one window: a resolved value, or a rejection text.
struct Outcome {
    bool resolved;
    Json value;
    std::string error;
};

Outcome ok(Json value) { return Outcome{true, std::move(value), {}}; }
// These two texts must match the program's to the letter, as they are compared whole. Not allowed
// means a permission check stopped the call; not found means it passed the checks but nothing
// handles the name.
Outcome denied(const std::string& command) { return Outcome{false, nullptr, "Command " + command + " not allowed by ACL"}; }
Outcome missing(const std::string& command) { return Outcome{false, nullptr, "Command " + command + " not found"}; }

// One call and what each window should get for it. The payload is copied for every window, so a
// row can be used repeatedly.
struct MatrixRow {
    std::string command;
    Json payload;
    Outcome main;
    Outcome logbrowser;
    Outcome splash;
};

std::vector<MatrixRow> matrix()
{
    // The same outcome in all three windows, whether that is a value, a denial or an unknown name.
    auto same = [](const std::string& command, Json payload, Outcome outcome) {
        return MatrixRow{command, std::move(payload), outcome, outcome, outcome};
    };
    // Allowed in main only; the other two windows must get the denial text for this command.
    auto main_only = [](const std::string& command, Json payload, Outcome outcome) {
        return MatrixRow{command, std::move(payload), outcome, denied(command), denied(command)};
    };
    // Allowed in main and logbrowser, denied in splash.
    auto both = [](const std::string& command, Json payload, Outcome outcome) {
        return MatrixRow{command, std::move(payload), outcome, outcome, denied(command)};
    };
    const Json none = Json::object();
    // An unknown name fails differently by kind. "plugin:window|Close" has no grant, so it is
    // denied, while "Keychain_get" passes the host check and is not found by the router. Names
    // match exactly, so a trailing space also makes another command. The not-found plugin rows do
    // hold a grant, but nothing here runs them. In the keychain_get row without an account the
    // router rejects the call itself and must still report it as taken, or the dispatcher would
    // add a second answer.
    return {
        both("plugin:app|version", none, ok("1.12.2")),
        both("plugin:app|name", none, ok("Vostral")),
        both("plugin:app|identifier", none, ok("k-tarn.vostral")),
        both("plugin:window|close", none, ok(nullptr)),
        both("plugin:window|minimize", none, ok(nullptr)),
        both("plugin:window|start_dragging", none, ok(nullptr)),
        both("plugin:window|toggle_maximize", none, ok(nullptr)),
        both("plugin:window|internal_toggle_maximize", none, ok(nullptr)),
        both("plugin:window|is_maximized", none, missing("plugin:window|is_maximized")),
        both("plugin:webview|internal_toggle_devtools", none, missing("plugin:webview|internal_toggle_devtools")),
        both("plugin:event|listen", none, missing("plugin:event|listen")),
        main_only("plugin:window|set_fullscreen", Json{{"value", true}}, ok(nullptr)),
        main_only("plugin:shell|open", Json{{"path", "https://example.org"}}, ok(nullptr)),
        main_only("plugin:autostart|enable", none, ok(nullptr)),
        main_only("plugin:autostart|disable", none, ok(nullptr)),
        main_only("plugin:autostart|is_enabled", none, ok(false)),
        main_only("plugin:updater|check", none, ok("2.0.0")),
        main_only("plugin:updater|download_and_install", none, missing("plugin:updater|download_and_install")),
        same("plugin:updater|download", none, denied("plugin:updater|download")),
        same("plugin:updater|install", none, denied("plugin:updater|install")),
        same("plugin:log|log", none, denied("plugin:log|log")),
        same("plugin:window|set_title", none, denied("plugin:window|set_title")),
        same("plugin:fs|read_file", none, denied("plugin:fs|read_file")),
        same("plugin:window|Close", none, denied("plugin:window|Close")),
        same("keychain_get", Json{{"account", "a"}}, ok("secret of a")),
        same("fetch_later", none, ok(nullptr)),
        same("keychain_get", none,
             Outcome{false, nullptr,
                     "invalid args `account` for command `keychain_get`: command keychain_get missing required key "
                     "account"}),
        same("no_such_command", none, missing("no_such_command")),
        // The voice room is the chat window's alone.
        main_only("voice_connect", none, ok("joined")),
        same("Keychain_get", Json{{"account", "a"}}, missing("Keychain_get")),
        same("keychain_get ", Json{{"account", "a"}}, missing("keychain_get ")),
        same("", none, missing("")),
    };
}

void expect_outcome(const DispatchAnswer& answer, const Outcome& expected)
{
    EXPECT_EQ(answer.resolved, expected.resolved);
    // Only the field that belongs to the expected kind is compared; the other one is left at its
    // default.
    if (expected.resolved)
        EXPECT_EQ(answer.value, expected.value);
    else
        EXPECT_EQ(answer.error, expected.error);
}

TEST(Dispatcher, LocalCallersPerWindow)
{
    for (const MatrixRow& row : matrix()) {
        // Pointers into the row spare copying the outcomes; the row outlives this inner loop.
        for (const auto& [window, expected] : std::vector<std::pair<std::string, const Outcome*>>{
                 {"main", &row.main}, {"logbrowser", &row.logbrowser}, {"splash", &row.splash}}) {
            SCOPED_TRACE(row.command + " from " + window);
            // A new Host for each case, so no count or recorded call carries over from the one
            // before.
            Host host;
            expect_outcome(host.dispatch(row.command, row.payload, window, true), *expected);
        }
    }
}

TEST(Dispatcher, RemoteCallersAreRefusedEverything)
{
    for (const MatrixRow& row : matrix()) {
        for (const char* window : {"main", "logbrowser", "splash"}) {
            SCOPED_TRACE(row.command + " from remote content in " + window);
            Host host;
            // Even rows that end in "not found" for local callers expect a denial here, because
            // the origin is checked before the name is looked at. A remote page thus cannot learn
            // which commands exist.
            expect_outcome(host.dispatch(row.command, row.payload, window, false), denied(row.command));
            // The text alone would not show that nothing ran, so the handler count, window calls
            // and opened addresses are checked too.
            EXPECT_EQ(host.host_runs, 0);
            EXPECT_TRUE(host.windows.calls.empty());
            EXPECT_TRUE(host.opener.opened.empty());
        }
    }
}

TEST(Dispatcher, FrameworkCommandsActOnTheCallingWindow)
{
    Host host;
    host.dispatch("plugin:window|close", Json::object(), "logbrowser", true);
    host.dispatch("plugin:window|set_fullscreen", Json{{"value", false}}, "main", true);
    // Denied, since set_fullscreen is granted to main only, so the list below has two entries for
    // three calls.
    host.dispatch("plugin:window|set_fullscreen", Json{{"value", false}}, "logbrowser", true);
    EXPECT_EQ(host.windows.calls, (std::vector<std::string>{"close@logbrowser", "set_fullscreen@main"}));
}

TEST(Dispatcher, RefusedOpenNeverReachesTheOpener)
{
    Host host;
    // main holds the grant for this command, so the call passes the permission check and is
    // refused later, by the check of its argument: "file:" fits none of the mailto, tel and
    // http(s) forms in the pattern.
    DispatchAnswer answer = host.dispatch("plugin:shell|open", Json{{"path", "file:///etc/passwd"}}, "main", true);
    EXPECT_FALSE(answer.resolved);
    EXPECT_EQ(answer.error, "Scoped command argument at position 0 was found, but failed regex validation "
                            "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+");
    EXPECT_TRUE(host.opener.opened.empty());
}

} // namespace
} // namespace vostral::bridge
