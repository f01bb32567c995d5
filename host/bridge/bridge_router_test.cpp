/*
 * Exercises extraction, routing and binding without a web view: each routing test builds a command
 * table, hands the router an invoke and reads what a recording responder collected. The runner
 * decides when asynchronous work happens. One runs a task inside spawn, one queues it until the
 * test asks, and a real thread pool is used where two commands must overlap. The echoing commands
 * count their runs, so a test can tell a refused argument from a handler that ran and failed.
 * Binding tests use the real catalogue, so they rely on the names and argument kinds it declares.
 */
#include "bridge/bridge_router.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <future>
#include <latch>
#include <mutex>
#include <optional>

#include "core/core_task_runner.h"

namespace vostral::bridge {
namespace {

// One call to the responder: `value` matters when `resolved` is true and `error` when it is false;
// the other is left null or empty.
struct Answer {
    bool resolved = false;
    Json value;
    std::string error;
};

// Keeps every answer instead of just the last, so a command that answers twice shows up. The lock
// is there because answers may come from a pool thread while the test reads.
class RecordingResponder final : public Responder {
public:
    void resolve(Json value) override { record(Answer{true, std::move(value), {}}); }
    void reject(std::string text) override { record(Answer{false, nullptr, std::move(text)}); }

    std::vector<Answer> answers() const
    {
        std::lock_guard lock(m_mutex);
        return m_answers;
    }
    // Googletest's fatal assertions only work in functions returning void, so a wrong count is
    // recorded as a failure and gives an empty result, on which the caller can stop.
    std::optional<Answer> only_answer() const
    {
        auto all = answers();
        EXPECT_EQ(all.size(), 1u);
        if (all.size() != 1)
            return std::nullopt;
        return all.front();
    }

    // Set before the invoke is routed, since it is read without the lock on whichever thread
    // answers.
    std::function<void()> on_answer;

private:
    void record(Answer answer)
    {
        {
            std::lock_guard lock(m_mutex);
            m_answers.push_back(std::move(answer));
        }
        // Called after the lock is released: a callback that calls answers(), as the slow
        // command's does, would otherwise lock the same mutex twice and could hang.
        if (on_answer)
            on_answer();
    }

    mutable std::mutex m_mutex;
    std::vector<Answer> m_answers;
};

// Runs the task inside spawn, so an asynchronous command would be answered before route_command
// returns.
class InlineRunner final : public core::TaskRunner {
public:
    void spawn(std::function<void()> task) override { task(); }
};

// Holds tasks until the test runs them, to observe what happens before a task starts.
class ManualRunner final : public core::TaskRunner {
public:
    void spawn(std::function<void()> task) override { m_tasks.push_back(std::move(task)); }
    void run_all()
    {
        while (!m_tasks.empty()) {
            // The task leaves the queue before it runs, so one that spawns another only appends to
            // the queue, and the loop picks that up too.
            auto task = std::move(m_tasks.front());
            m_tasks.pop_front();
            task();
        }
    }
    std::size_t pending() const { return m_tasks.size(); }

private:
    std::deque<std::function<void()>> m_tasks;
};

// The caller keeps its own share of `responder` to read the answers after the invoke is gone.
Invoke make_invoke(std::string command, Payload payload, std::shared_ptr<RecordingResponder> responder)
{
    return Invoke{std::move(command), std::move(payload), "main", true, std::move(responder)};
}

// Echoes its arguments joined by "|", and counts its runs.
struct EchoCommands {
    std::atomic<int> runs = 0;

    // The handlers hold a pointer to this object, so it must outlive every router and queued task
    // that uses the table.
    std::vector<RoutedCommand> table(CommandRun run = CommandRun::Sync)
    {
        auto echo = [this](const std::vector<std::string>& args) -> ErrorOr<Json> {
            ++runs;
            std::string joined;
            for (const std::string& arg : args)
                joined += (joined.empty() ? "" : "|") + arg;
            return Json(joined);
        };
        return {
            RoutedCommand{"keychain_get", {"account"}, run, echo},
            RoutedCommand{"encrypt_dm", {"recipientPublicKeyB64", "plaintext"}, run, echo},
            RoutedCommand{"fail", {}, run,
                        [this](const std::vector<std::string>&) -> ErrorOr<Json> {
                            ++runs;
                            return make_error("the keyring is locked");
                        }},
            RoutedCommand{"nothing", {}, run,
                        [this](const std::vector<std::string>&) -> ErrorOr<Json> {
                            ++runs;
                            return Json(nullptr);
                        }},
        };
    }
};

TEST(ExtractStringArg, ReadsTheMember)
{
    auto value = extract_string_arg(Payload(Json{{"account", "alice"}, {"extra", 1}}), "keychain_get", "account");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value.value(), "alice");
}

TEST(ExtractStringArg, ErrorTexts)
{
    const std::string prefix = "invalid args `account` for command `keychain_get`: ";
    // The first five have no member of exactly that name, whatever the payload's kind, and
    // `Account` shows that case counts. The next seven have it with another type; null there is a
    // wrong type, not a missing key.
    const std::vector<std::pair<Payload, std::string>> cases = {
        {Payload(Json::object()), "command keychain_get missing required key account"},
        {Payload(Json(nullptr)), "command keychain_get missing required key account"},
        {Payload(Json::array({"account"})), "command keychain_get missing required key account"},
        {Payload(Json("account")), "command keychain_get missing required key account"},
        {Payload(Json{{"Account", "x"}}), "command keychain_get missing required key account"},
        {Payload(Json{{"account", nullptr}}), "invalid type: null, expected a string"},
        {Payload(Json{{"account", 42}}), "invalid type: integer `42`, expected a string"},
        {Payload(Json{{"account", -7}}), "invalid type: integer `-7`, expected a string"},
        {Payload(Json{{"account", 2.0}}), "invalid type: floating point `2.0`, expected a string"},
        {Payload(Json{{"account", true}}), "invalid type: boolean `true`, expected a string"},
        {Payload(Json{{"account", Json::object()}}), "invalid type: map, expected a string"},
        {Payload(Json{{"account", Json::array({"a"})}}), "invalid type: sequence, expected a string"},
        {Payload(BytesPayload{1, 2, 3}),
         "command keychain_get expected a value for key account but the IPC call used a bytes payload"},
    };
    for (const auto& [payload, inner] : cases) {
        SCOPED_TRACE(inner);
        auto value = extract_string_arg(payload, "keychain_get", "account");
        ASSERT_TRUE(value.is_error());
        EXPECT_EQ(value.error().text, prefix + inner);
    }
}

TEST(ExtractBoolArg, ReadsAndDescribes)
{
    auto value = extract_bool_arg(Payload(Json{{"value", true}}), "set_fullscreen", "value");
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(value.value());
    // A string is not converted, even one that reads like agreement; its value is quoted in the
    // error.
    auto wrong = extract_bool_arg(Payload(Json{{"value", "yes"}}), "set_fullscreen", "value");
    ASSERT_TRUE(wrong.is_error());
    EXPECT_EQ(wrong.error().text,
              "invalid args `value` for command `set_fullscreen`: invalid type: string \"yes\", expected a boolean");
}

TEST(ExtractNumberArg, ReadsAndDescribes)
{
    auto value = extract_number_arg(Payload(Json{{"volume", 1.5}}), "voice_set_volume", "volume");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value.value(), 1.5);
    // A whole number in the payload is an integer, yet it is accepted and read as 2.0.
    auto whole = extract_number_arg(Payload(Json{{"volume", 2}}), "voice_set_volume", "volume");
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole.value(), 2.0);
    auto wrong = extract_number_arg(Payload(Json{{"volume", "loud"}}), "voice_set_volume", "volume");
    ASSERT_TRUE(wrong.is_error());
    EXPECT_EQ(wrong.error().text, "invalid args `volume` for command `voice_set_volume`: invalid type: string "
                                  "\"loud\", expected a number");
    // The missing-key text has the same form for each extractor, since the lookup comes before the
    // type check.
    auto missing = extract_number_arg(Payload(Json::object()), "voice_set_volume", "volume");
    ASSERT_TRUE(missing.is_error());
    EXPECT_EQ(missing.error().text, "invalid args `volume` for command `voice_set_volume`: command voice_set_volume "
                                    "missing required key volume");
}

TEST(Router, RawCommandsGetThePayloadAndTheResponder)
{
    InlineRunner runner;
    // Outlives the call, so the command can leave its answer for later, as a raw body may.
    std::shared_ptr<Responder> kept;
    RoutedCommand later{"later", CommandRun::Sync,
                      [&kept](const Payload& payload, std::shared_ptr<Responder> responder) {
                          EXPECT_EQ(std::get<Json>(payload), (Json{{"n", 3}}));
                          kept = std::move(responder);
                      }};
    Router router({later}, runner);
    auto responder = std::make_shared<RecordingResponder>();
    ASSERT_TRUE(router.route_command(make_invoke("later", Json{{"n", 3}}, responder)));
    // No key is extracted for it and nothing is answered until the command answers itself.
    EXPECT_TRUE(responder->answers().empty());
    ASSERT_TRUE(kept);
    kept->resolve(Json(7));
    auto answer = responder->only_answer();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->value, Json(7));
}

// One invoke and what must follow: whether the name was found, the answer if there is one, and how
// often a handler ran.
struct RouteCase {
    const char* name;
    const char* command;
    Payload payload;
    bool routed;
    std::optional<Answer> answer;  // nothing: no answer expected
    // 0 when an argument is refused, because the handler is never reached; 1 when the handler ran,
    // even if it failed.
    int runs;
};

TEST(Router, SyncCommands)
{
    // `encrypt_dm` is sent with its keys in the opposite order, yet must echo "KEY|hi", and with
    // neither key only the first declared one is reported. A command without keys never looks at
    // the payload, so `nothing` accepts even bytes. Names with other case or a blank around them
    // are unknown.
    const std::vector<RouteCase> cases = {
        {"single argument", "keychain_get", Json{{"account", "alice"}}, true, Answer{true, "alice", {}}, 1},
        {"extra members ignored", "keychain_get", Json{{"account", "bob"}, {"other", 3}, {"__tok", "x"}}, true,
         Answer{true, "bob", {}}, 1},
        {"arguments in declared order", "encrypt_dm", Json{{"plaintext", "hi"}, {"recipientPublicKeyB64", "KEY"}},
         true, Answer{true, "KEY|hi", {}}, 1},
        {"missing key", "keychain_get", Json::object(), true,
         Answer{false, nullptr,
                "invalid args `account` for command `keychain_get`: command keychain_get missing required key account"},
         0},
        {"first missing key only", "encrypt_dm", Json::object(), true,
         Answer{false, nullptr,
                "invalid args `recipientPublicKeyB64` for command `encrypt_dm`: command encrypt_dm missing required "
                "key recipientPublicKeyB64"},
         0},
        {"second key missing", "encrypt_dm", Json{{"recipientPublicKeyB64", "KEY"}}, true,
         Answer{false, nullptr,
                "invalid args `plaintext` for command `encrypt_dm`: command encrypt_dm missing required key plaintext"},
         0},
        {"wrong type", "keychain_get", Json{{"account", 5}}, true,
         Answer{false, nullptr,
                "invalid args `account` for command `keychain_get`: invalid type: integer `5`, expected a string"},
         0},
        {"bytes payload", "keychain_get", BytesPayload{0xff}, true,
         Answer{false, nullptr,
                "invalid args `account` for command `keychain_get`: command keychain_get expected a value for key "
                "account but the IPC call used a bytes payload"},
         0},
        {"handler error", "fail", Json::object(), true, Answer{false, nullptr, "the keyring is locked"}, 1},
        {"no value answers null", "nothing", BytesPayload{}, true, Answer{true, nullptr, {}}, 1},
        {"case differs", "Keychain_get", Json{{"account", "a"}}, false, std::nullopt, 0},
        {"trailing blank", "keychain_get ", Json{{"account", "a"}}, false, std::nullopt, 0},
        {"leading blank", " keychain_get", Json{{"account", "a"}}, false, std::nullopt, 0},
        {"unknown", "keychain_set", Json{{"account", "a"}}, false, std::nullopt, 0},
        {"empty name", "", Json::object(), false, std::nullopt, 0},
    };
    for (const RouteCase& test : cases) {
        SCOPED_TRACE(test.name);
        EchoCommands commands;
        InlineRunner runner;
        Router router(commands.table(), runner);
        auto responder = std::make_shared<RecordingResponder>();
        EXPECT_EQ(router.route_command(make_invoke(test.command, test.payload, responder)), test.routed);
        // The query must agree with route_command and run nothing itself, or the count below would
        // be too high.
        EXPECT_EQ(router.routes(test.command), test.routed);
        EXPECT_EQ(commands.runs, test.runs);
        // An unrouted invoke must leave the responder untouched, so the caller can still answer it
        // another way.
        if (!test.answer) {
            EXPECT_TRUE(responder->answers().empty());
            continue;
        }
        auto answer = responder->only_answer();
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->resolved, test.answer->resolved);
        EXPECT_EQ(answer->value, test.answer->value);
        EXPECT_EQ(answer->error, test.answer->error);
    }
}

TEST(Router, AsyncCommandsAnswerFromTheTask)
{
    EchoCommands commands;
    ManualRunner runner;
    Router router(commands.table(CommandRun::Async), runner);
    auto good = std::make_shared<RecordingResponder>();
    auto bad = std::make_shared<RecordingResponder>();
    ASSERT_TRUE(router.route_command(make_invoke("keychain_get", Json{{"account", "carol"}}, good)));
    // Lacks the first key, yet route_command still returns true: the refusal is only found in the
    // task.
    ASSERT_TRUE(router.route_command(make_invoke("encrypt_dm", Json{{"plaintext", "x"}}, bad)));
    // Nothing is extracted or answered before the task runs.
    EXPECT_EQ(runner.pending(), 2u);
    EXPECT_TRUE(good->answers().empty());
    EXPECT_TRUE(bad->answers().empty());

    runner.run_all();
    auto answer = good->only_answer();
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->resolved);
    EXPECT_EQ(answer->value, "carol");
    auto rejected = bad->only_answer();
    ASSERT_TRUE(rejected.has_value());
    EXPECT_FALSE(rejected->resolved);
    EXPECT_EQ(rejected->error, "invalid args `recipientPublicKeyB64` for command `encrypt_dm`: command encrypt_dm "
                               "missing required key recipientPublicKeyB64");
    // Two tasks ran but only the first reached its handler; the second stopped at its missing key.
    EXPECT_EQ(commands.runs, 1);
}

TEST(Router, QueuedTaskOutlivesTheRouter)
{
    // Declared outside the block because the queued handler still points to it after the router is
    // gone.
    EchoCommands commands;
    ManualRunner runner;
    auto responder = std::make_shared<RecordingResponder>();
    {
        // The router ends with this block while its task is still queued. Running the task
        // afterwards works only because it shares the command table.
        Router router(commands.table(CommandRun::Async), runner);
        ASSERT_TRUE(router.route_command(make_invoke("keychain_get", Json{{"account", "dan"}}, responder)));
    }
    runner.run_all();
    auto answer = responder->only_answer();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->value, "dan");
}

TEST(Router, AsyncCommandDoesNotBlockAFollowingSyncCall)
{
    // Ties the two commands together: the slow one cannot finish until the quick one is answered.
    // If route_command ran the slow one on this thread, the test would hang at the first call.
    std::latch sync_answered(1);
    std::vector<RoutedCommand> table = {
        RoutedCommand{"slow", {}, CommandRun::Async,
                    [&sync_answered](const std::vector<std::string>&) -> ErrorOr<Json> {
                        // Finishes only after the later synchronous call has been answered.
                        sync_answered.wait();
                        return Json("slow done");
                    }},
        RoutedCommand{"quick", {"account"}, CommandRun::Sync,
                    [](const std::vector<std::string>& args) -> ErrorOr<Json> { return Json(args.at(0)); }},
    };
    // One pool thread will be blocked in the latch; the quick command needs none, as it runs on
    // the calling thread.
    core::ThreadPoolRunner runner(2);
    Router router(std::move(table), runner);

    std::promise<Answer> slow_answer;
    auto slow = std::make_shared<RecordingResponder>();
    // Passes the answer from the pool thread to the test. A promise takes one value only, and the
    // callback runs after the answer is stored, so front() exists.
    slow->on_answer = [&] { slow_answer.set_value(slow->answers().front()); };
    auto quick = std::make_shared<RecordingResponder>();
    quick->on_answer = [&] { sync_answered.count_down(); };

    ASSERT_TRUE(router.route_command(make_invoke("slow", Json::object(), slow)));
    ASSERT_TRUE(router.route_command(make_invoke("quick", Json{{"account", "eve"}}, quick)));
    // Can be read without waiting: a synchronous command has answered by the time route_command
    // returns.
    auto quick_answer = quick->only_answer();
    ASSERT_TRUE(quick_answer.has_value());
    EXPECT_EQ(quick_answer->value, "eve");

    Answer answer = slow_answer.get_future().get();
    EXPECT_TRUE(answer.resolved);
    EXPECT_EQ(answer.value, "slow done");
}

TEST(Router, ThrowingHandlerStillAnswers)
{
    // Parsing the unfinished object throws, which must become a rejection rather than escape from
    // route_command.
    std::vector<RoutedCommand> table = {
        RoutedCommand{"boom", {}, CommandRun::Sync,
                    [](const std::vector<std::string>&) -> ErrorOr<Json> { return Json::parse("{"); }},
    };
    InlineRunner runner;
    Router router(std::move(table), runner);
    auto responder = std::make_shared<RecordingResponder>();
    ASSERT_TRUE(router.route_command(make_invoke("boom", Json::object(), responder)));
    auto answer = responder->only_answer();
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->resolved);
    // The text comes from the JSON library, so only its presence is checked.
    EXPECT_FALSE(answer->error.empty());
}

// A body for every routed command of the catalogue that answers with its own name.
std::vector<CommandBinding> every_binding()
{
    std::vector<CommandBinding> bindings;
    auto catalogue = app::command_catalogue();
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        if (catalogue[i].owner == app::CommandOwner::Framework)
            continue;
        std::string name(catalogue[i].name);
        // The position is used as the id, which holds only while the catalogue lists its entries
        // in the order of the CommandId values. The empty handler is allowed because a raw body is
        // given.
        bindings.push_back({static_cast<app::CommandId>(i), nullptr,
                            [name](const Payload&, std::shared_ptr<Responder> responder) { responder->resolve(name); }});
    }
    return bindings;
}

TEST(BindCatalogue, NamesAndRunsEachCommandAsTheCatalogueSays)
{
    auto bound = bind_catalogue(every_binding());
    ASSERT_FALSE(bound.is_error()) << bound.error().text;
    auto commands = bound.release_value();
    for (const app::CommandEntry& entry : app::command_catalogue()) {
        SCOPED_TRACE(std::string(entry.name));
        auto command = std::find_if(commands.begin(), commands.end(), [&](const RoutedCommand& c) { return c.name == entry.name; });
        // Checks both directions at once: a routed command must be found and a framework command
        // must not be.
        ASSERT_EQ(command != commands.end(), entry.owner != app::CommandOwner::Framework);
        if (command != commands.end()) {
            EXPECT_EQ(command->run, entry.run);
        }
    }
}

TEST(BindCatalogue, TextBodiesGetTheCatalogueKeysInOrder)
{
    // The payload below lists plaintext first, but the catalogue declares the public key first, so
    // args[0] is "K" and args[1] is "hi".
    std::vector<CommandBinding> bindings = {
        {app::CommandId::encrypt_dm,
         [](const std::vector<std::string>& args) -> ErrorOr<Json> { return Json(args[0] + "|" + args[1]); }, nullptr},
    };
    // Only one command is bound, so the check for a complete catalogue is left out.
    auto bound = bind_commands(std::move(bindings));
    ASSERT_FALSE(bound.is_error()) << bound.error().text;
    InlineRunner runner;
    Router router(bound.release_value(), runner);
    auto complete = std::make_shared<RecordingResponder>();
    ASSERT_TRUE(router.route_command(make_invoke("encrypt_dm", Json{{"plaintext", "hi"}, {"recipientPublicKeyB64", "K"}}, complete)));
    EXPECT_EQ(complete->only_answer()->value, "K|hi");
    // The handler reads args[1] without a check; that holds because it is not called when a key is
    // missing.
    auto missing = std::make_shared<RecordingResponder>();
    ASSERT_TRUE(router.route_command(make_invoke("encrypt_dm", Json{{"recipientPublicKeyB64", "K"}}, missing)));
    EXPECT_EQ(missing->only_answer()->error, "invalid args `plaintext` for command `encrypt_dm`: command encrypt_dm missing required key plaintext");
}

TEST(BindCatalogue, RefusesBindingsThatDoNotFit)
{
    auto text_body = [](const std::vector<std::string>&) -> ErrorOr<Json> { return Json(nullptr); };
    auto raw_body = [](const Payload&, std::shared_ptr<Responder> responder) { responder->resolve(nullptr); };
    struct Case {
        const char* what;
        std::vector<CommandBinding> bindings;
        std::string error;
    };
    std::vector<Case> cases;
    cases.push_back({"a framework command", {{app::CommandId::window_close, text_body, nullptr}},
                     "the command plugin:window|close is answered by the bridge itself"});
    // The second body is raw, which shows that a double is refused even when the two bodies differ
    // in kind.
    cases.push_back({"a command bound twice",
                     {{app::CommandId::keychain_get, text_body, nullptr}, {app::CommandId::keychain_get, nullptr, raw_body}},
                     "the command keychain_get is bound twice"});
    cases.push_back({"a text body for a flag", {{app::CommandId::voice_mute, text_body, nullptr}},
                     "the command voice_mute takes more than text: its body must read its own arguments"});
    cases.push_back({"no body", {{app::CommandId::keychain_get, nullptr, nullptr}}, "the command keychain_get has no body"});
    for (auto& test : cases) {
        SCOPED_TRACE(test.what);
        auto bound = bind_commands(std::move(test.bindings));
        ASSERT_TRUE(bound.is_error());
        EXPECT_EQ(bound.error().text, test.error);
    }

    auto without_one = every_binding();
    // Every other routed command stays bound, so the missing one is the only possible cause of the
    // error.
    without_one.erase(std::find_if(without_one.begin(), without_one.end(),
                                   [](const CommandBinding& b) { return b.id == app::CommandId::open_log_browser; }));
    // Passes a copy, since the list is used again below. A gap is accepted here and is an error
    // only for bind_catalogue.
    EXPECT_FALSE(bind_commands(without_one).is_error());
    auto incomplete = bind_catalogue(std::move(without_one));
    ASSERT_TRUE(incomplete.is_error());
    EXPECT_EQ(incomplete.error().text, "the command open_log_browser is not bound");
}

} // namespace
} // namespace vostral::bridge
