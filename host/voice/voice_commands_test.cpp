/*
 * Tests the voice commands end to end against a recording fake engine. A harness owns the service,
 * and the commands are looked up by name in the bound table and called with JSON, so argument
 * decoding, address checks and room state run as they do for the page. Answers come back through
 * futures because the service works on its own threads. The engine and the tests share one
 * mutex-guarded record, which outlives the engine and is compared with the expected call order.
 * Tests that need a room connect first; the others check what happens without one.
 */
#include "voice/voice_commands.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>
#include <set>

#include "core/core_base64.h"
#include "app/app_permissions.h"

namespace vostral::voice {
namespace {

using bridge::Json;
using namespace std::chrono_literals;

// One command's outcome: value counts when resolved is true, error when it is false. The default,
// which call() returns after a time-out, reads as a rejection with empty text.
struct Answer {
    bool resolved = false;
    Json value;
    std::string error;
};

// Like the shell's: a call dropped without an answer still answers.
class PromisedResponder final : public bridge::Responder {
public:
    ~PromisedResponder() override
    {
        // Without this a dropped call would destroy an unset promise, and the test's get() would
        // throw a broken-promise error instead of showing "dropped". Nothing can race with the
        // check, since the last owner is already gone.
        if (!m_answered)
            m_promise.set_value(Answer{false, nullptr, "dropped"});
    }
    void resolve(Json value) override { settle(Answer{true, std::move(value), {}}); }
    void reject(std::string text) override { settle(Answer{false, nullptr, std::move(text)}); }
    // Call this once per responder: std::promise throws on a second get_future().
    std::future<Answer> future() { return m_promise.get_future(); }

private:
    void settle(Answer answer)
    {
        // The exchange lets the first answer win, even when two threads answer together. A later
        // one is ignored, because a second set_value() would throw.
        if (m_answered.exchange(true))
            return;
        m_promise.set_value(std::move(answer));
    }
    std::atomic<bool> m_answered{false};
    std::promise<Answer> m_promise;
};

// Records every call; answers with what the test set.
class FakeEngine final : public RoomEngine {
public:
    // Held by shared_ptr from both the harness and the engine, so a test can set failures before
    // an engine exists and read the calls after the service has released it.
    struct Shared {
        std::mutex mutex;
        std::vector<std::string> calls;
        std::vector<std::vector<std::int16_t>> pushed;
        // While set, connect and publish_audio fail with this text; the other calls succeed
        // whatever it holds.
        std::optional<std::string> fail_with;
        // Pushed by connect, as a room's first events are.
        std::vector<Json> connect_events;
        void record(std::string call)
        {
            // Engine calls arrive on the service's thread while the test reads from its own. The
            // mutex is not recursive, so a caller must not already hold it.
            std::lock_guard lock(mutex);
            calls.push_back(std::move(call));
        }
    };

    FakeEngine(std::shared_ptr<Shared> shared, EventQueue& events) : m_shared(std::move(shared)), m_events(events) {}

    ErrorOr<RoomJoined> connect(const std::string& url, const std::string&,
                                std::optional<ReconnectPolicy> reconnect) override
    {
        // The policy becomes a suffix that tells three cases apart: no policy adds nothing, an
        // empty list adds " retries", and delays of 0 and 1000 add " retries 0 1000".
        std::string policy;
        if (reconnect) {
            policy = " retries";
            for (auto delay : reconnect->retry_delays)
                policy += " " + std::to_string(delay.count());
        }
        // Recorded before the failure check, so refused attempts show up in the calls too. The
        // token is left out of the record.
        m_shared->record("connect " + url + policy);
        if (m_shared->fail_with)
            return make_error(*m_shared->fail_with);
        // The events enter the queue before connect returns, so they are already there when the
        // page gets its answer. A failed connect pushes none.
        for (const Json& event : m_shared->connect_events)
            m_events.push(event);
        return RoomJoined{"me", {{"alice", {{"TR_a", "audio", "microphone", false}}}}};
    }
    ErrorOr<void> disconnect() override
    {
        m_shared->record("disconnect");
        return {};
    }
    ErrorOr<std::string> publish_audio(const std::string& name, std::optional<std::uint64_t> bitrate,
                                       std::optional<bool> dtx) override
    {
        // An absent bitrate is written as "default" and an absent dtx as nothing, so a test can
        // tell a setting left out from one sent: "publish microphone default" against "publish
        // microphone 64000 dtx".
        m_shared->record("publish " + name + " " + (bitrate ? std::to_string(*bitrate) : "default") +
                         (dtx ? (*dtx ? " dtx" : " no-dtx") : ""));
        if (m_shared->fail_with)
            return make_error(*m_shared->fail_with);
        return std::string("TR_mic");
    }
    void push_audio(std::vector<std::int16_t> samples) override
    {
        // Samples are kept in their own list, so microphone audio does not appear among the
        // recorded calls. It locks directly, as it does not go through record().
        std::lock_guard lock(m_shared->mutex);
        m_shared->pushed.push_back(std::move(samples));
    }
    ErrorOr<void> unpublish(const std::string& sid) override
    {
        m_shared->record("unpublish " + sid);
        return {};
    }
    ErrorOr<void> mute(const std::string& sid, bool muted) override
    {
        m_shared->record("mute " + sid + (muted ? " on" : " off"));
        return {};
    }
    void set_volume(const std::string& sid, float volume) override
    {
        // std::to_string writes six decimals, so a volume of 5 is recorded as "5.000000".
        m_shared->record("volume " + sid + " " + std::to_string(volume));
    }
    void set_deafened(bool deafened) override { m_shared->record(deafened ? "deafen" : "undeafen"); }
    ErrorOr<std::string> screen_start(std::optional<double> framerate, std::optional<std::uint64_t> bitrate) override
    {
        // The cast drops any fraction, so a frame rate of 60.0 is recorded as "60".
        m_shared->record("screen " + (framerate ? std::to_string(static_cast<int>(*framerate)) : "default") + " " +
                         (bitrate ? std::to_string(*bitrate) : "default"));
        return std::string("TR_screen");
    }
    ErrorOr<void> screen_stop() override
    {
        m_shared->record("screen stop");
        return {};
    }
    // Not recorded, so a voice_get_stats call leaves no trace in the expected call lists.
    ErrorOr<Json> stats() override { return Json{{"sending", Json::array()}, {"receiving", Json::array()}}; }

private:
    std::shared_ptr<Shared> m_shared;
    EventQueue& m_events;
};

// Member order matters here. The record and the factory settings are declared before the service,
// so they exist when the factory is made and are still alive when the service's destructor shuts
// down and the engine records its disconnect. The bound commands come after the service they are
// taken from, and go first.
struct Harness {
    // The 200 ms poll time-out replaces the 15-second default, so a test that polls an empty queue
    // ends quickly.
    explicit Harness(std::chrono::milliseconds poll_timeout = 200ms) : service(make_factory(), VoiceServiceOptions{poll_timeout}) {}

    std::shared_ptr<FakeEngine::Shared> shared = std::make_shared<FakeEngine::Shared>();
    int factory_calls = 0;
    std::optional<std::string> factory_error;
    VoiceService service;
    std::vector<bridge::RoutedCommand> routed = bridge::bind_commands(service.commands()).release_value();

    EngineFactory make_factory()
    {
        // The factory keeps a pointer to this harness, so the harness must stay where it was
        // built. It reads factory_error at each call, which lets a test change the outcome between
        // two connects.
        return [this](EventQueue& events) -> ErrorOr<std::unique_ptr<RoomEngine>> {
            ++factory_calls;
            if (factory_error)
                return make_error(*factory_error);
            return std::unique_ptr<RoomEngine>(std::make_unique<FakeEngine>(shared, events));
        };
    }

    // Starts a call without waiting for its answer.
    std::future<Answer> begin(const std::string& name, Json payload)
    {
        // After begin() returns, the service holds what references remain. If it drops the call,
        // or the name was not found, the responder's destructor answers "dropped" and the future
        // still becomes ready.
        auto responder = std::make_shared<PromisedResponder>();
        auto answer = responder->future();
        auto command = std::find_if(routed.begin(), routed.end(), [&](const auto& s) { return s.name == name; });
        EXPECT_NE(command, routed.end()) << name;
        if (command != routed.end())
            command->raw(bridge::Payload(std::move(payload)), responder);
        return answer;
    }

    Answer call(const std::string& name, Json payload)
    {
        std::future<Answer> answer = begin(name, std::move(payload));
        // The limit turns a command that hangs into a named failure instead of a stuck test run.
        // It is well above the harness's default poll time-out of 200 ms.
        if (answer.wait_for(30s) != std::future_status::ready) {
            ADD_FAILURE() << name << " never answered";
            return {};
        }
        return answer.get();
    }

    std::vector<std::string> calls()
    {
        // Returns a copy taken under the lock, so the caller can compare it while the engine
        // thread may still be recording.
        std::lock_guard lock(shared->mutex);
        return shared->calls;
    }

    void connect()
    {
        Answer joined = call("voice_connect", Json{{"url", "wss://media.example.org"}, {"token", "T"}});
        // ASSERT_TRUE leaves this helper alone, not the test that called it, so after a failed
        // connect the test body goes on.
        ASSERT_TRUE(joined.resolved) << joined.error;
    }
};

// Builds Base64 test audio in which sample i has the value i - 300, so that lost, swapped or
// shifted samples show up and both signs are covered.
std::string pcm_of(std::size_t samples)
{
    std::vector<std::uint8_t> bytes(samples * 2);
    for (std::size_t i = 0; i < samples; ++i) {
        // The unsigned cast gives the two's complement bits to split into bytes, low byte first.
        // Sample 0 is -300, or 0xFED4, stored as D4 FE; sample 959 is 659.
        auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(i) - 300);
        bytes[2 * i] = static_cast<std::uint8_t>(value & 0xff);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    return core::encode_base64(bytes.data(), bytes.size());
}

TEST(VoiceCommands, BindEveryVoiceCommandOfTheCatalogue)
{
    Harness harness;
    // Multisets rather than sets, so a command bound twice fails the comparison as well as one
    // that is missing.
    std::multiset<std::string> bound;
    for (const auto& binding : harness.service.commands())
        bound.emplace(app::command_entry(binding.id).name);
    std::multiset<std::string> listed;
    for (const auto& entry : app::command_catalogue()) {
        if (entry.owner == app::CommandOwner::Voice)
            listed.emplace(entry.name);
    }
    EXPECT_EQ(bound, listed);
}

TEST(VoiceCommands, EveryCommandIsTheMainWindowsAlone)
{
    Harness harness;
    ASSERT_EQ(harness.routed.size(), 12u);
    for (const auto& command : harness.routed) {
        SCOPED_TRACE(command.name);
        EXPECT_TRUE(app::host_command_allowed(command.name, "main"));
        EXPECT_FALSE(app::host_command_allowed(command.name, "logbrowser"));
    }
}

struct ArgumentCase {
    const char* command;
    Json payload;
    const char* error;
};

// Covers missing keys, wrong JSON types and values out of range, with the exact text for each.
// Eleven delays break the limit of ten, and a frame rate of 0 is refused because it must be above
// 0.
TEST(VoiceCommands, ArgumentErrorsAreRefusedBeforeTheEngineIsAsked)
{
    const std::string pcm_error = "pcm must be Base64 of 1 to 100 whole 10 ms frames of 16-bit mono audio at 48 kHz "
                                  "(480 samples each)";
    const std::vector<ArgumentCase> cases = {
        {"voice_connect", Json{{"token", "T"}},
         "invalid args `url` for command `voice_connect`: command voice_connect missing required key url"},
        {"voice_connect", Json{{"url", "wss://a.example"}, {"token", 5}},
         "invalid args `token` for command `voice_connect`: invalid type: integer `5`, expected a string"},
        {"voice_connect", Json{{"url", "wss://a.example"}, {"token", "T"}, {"retryDelaysMs", 1000}},
         "invalid args `retryDelaysMs` for command `voice_connect`: expected a list of at most 10 delays"},
        {"voice_connect", Json{{"url", "wss://a.example"}, {"token", "T"}, {"retryDelaysMs", Json::array({0, -1})}},
         "invalid args `retryDelaysMs` for command `voice_connect`: expected delays of 0 to 60000 milliseconds"},
        {"voice_connect", Json{{"url", "wss://a.example"}, {"token", "T"}, {"retryDelaysMs", Json::array({"1s"})}},
         "invalid args `retryDelaysMs` for command `voice_connect`: expected delays of 0 to 60000 milliseconds"},
        {"voice_connect",
         Json{{"url", "wss://a.example"}, {"token", "T"}, {"retryDelaysMs", Json::array({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}},
         "invalid args `retryDelaysMs` for command `voice_connect`: expected a list of at most 10 delays"},
        {"voice_publish_audio", Json{{"name", "microphone"}, {"maxBitrate", "64k"}, {"dtx", true}},
         "invalid args `maxBitrate` for command `voice_publish_audio`: invalid type: string \"64k\", expected a number"},
        {"voice_publish_audio", Json{{"name", "microphone"}, {"maxBitrate", -1}, {"dtx", true}},
         "invalid args `maxBitrate` for command `voice_publish_audio`: expected a number above 0"},
        {"voice_publish_audio", Json{{"name", "microphone"}, {"maxBitrate", 64000}, {"dtx", "on"}},
         "invalid args `dtx` for command `voice_publish_audio`: invalid type: string \"on\", expected a boolean"},
        {"voice_publish_audio", Json{{"maxBitrate", 64000}},
         "invalid args `name` for command `voice_publish_audio`: command voice_publish_audio missing required key "
         "name"},
        {"voice_mute", Json{{"sid", "TR_a"}, {"muted", "yes"}},
         "invalid args `muted` for command `voice_mute`: invalid type: string \"yes\", expected a boolean"},
        {"voice_set_volume", Json{{"trackSid", "TR_a"}, {"volume", nullptr}},
         "invalid args `volume` for command `voice_set_volume`: invalid type: null, expected a number"},
        {"voice_set_deafened", Json::object(),
         "invalid args `deafened` for command `voice_set_deafened`: command voice_set_deafened missing required key "
         "deafened"},
        {"voice_screen_start", Json{{"maxFramerate", 0}, {"maxBitrate", 3000000}},
         "invalid args `maxFramerate` for command `voice_screen_start`: expected a number above 0"},
        {"voice_unpublish", Json{{"sid", true}},
         "invalid args `sid` for command `voice_unpublish`: invalid type: boolean `true`, expected a string"},
    };
    Harness harness;
    // A room is joined first, so that a bad argument which got through would reach the engine and
    // be recorded, rather than be stopped by the check for a room.
    harness.connect();
    std::size_t calls_after_connect = harness.calls().size();
    for (const ArgumentCase& test : cases) {
        SCOPED_TRACE(test.command + std::string(" ") + test.payload.dump());
        Answer answer = harness.call(test.command, test.payload);
        EXPECT_FALSE(answer.resolved);
        EXPECT_EQ(answer.error, test.error);
    }
    // After the text that is not Base64 come the lengths around the rule: 479 and 481 samples are
    // one off a whole frame, 0 is no frame at all, and 48480 is 101 frames, one more than the 100
    // that make a second.
    for (const std::string& pcm : {std::string("not base64!"), pcm_of(479), pcm_of(0), pcm_of(481), pcm_of(48480)}) {
        Answer answer = harness.call("voice_push_audio", Json{{"pcm", pcm}});
        EXPECT_FALSE(answer.resolved);
        EXPECT_EQ(answer.error, "invalid args `pcm` for command `voice_push_audio`: " + pcm_error);
    }
    EXPECT_EQ(harness.calls().size(), calls_after_connect);
}

TEST(VoiceCommands, RefusedAddressesRejectBeforeAnyEngineExistsAndNeverShowTheToken)
{
    Harness harness;
    for (const char* url : {"ws://media.example.org", "http://8.8.8.8:7880", "ftp://127.0.0.1", "ws://010.0.0.1",
                            "ws://media.example.org/?access_token=SECRET-TOKEN"}) {
        SCOPED_TRACE(url);
        Answer answer = harness.call("voice_connect", Json{{"url", url}, {"token", "SECRET-TOKEN"}});
        EXPECT_FALSE(answer.resolved);
        EXPECT_EQ(answer.error, kRefusedAddress);
        EXPECT_EQ(answer.error.find("SECRET-TOKEN"), std::string::npos);
    }
    EXPECT_EQ(harness.factory_calls, 0);
}

TEST(VoiceCommands, ConnectMakesTheEngineOnceAndAnswersTheRoom)
{
    Harness harness;
    // Deafening resolves with no engine yet; the service keeps the setting for the engine that the
    // first connect makes.
    EXPECT_TRUE(harness.call("voice_set_deafened", Json{{"deafened", true}}).resolved);
    Answer first = harness.call("voice_connect", Json{{"url", "ws://127.0.0.1:7880"}, {"token", "T"}});
    ASSERT_TRUE(first.resolved) << first.error;
    EXPECT_EQ(first.value, Json::parse(R"({"identity":"me","participants":[{"identity":"alice","tracks":[
        {"sid":"TR_a","kind":"audio","source":"microphone","muted":false}]}]})"));
    // A second connect without a disconnect reuses the engine, so the factory count stays at 1 and
    // the deafen setting is not sent again.
    harness.connect();
    EXPECT_EQ(harness.factory_calls, 1);
    // The deafen set before the first room is handed to the new engine.
    EXPECT_EQ(harness.calls(), (std::vector<std::string>{"deafen", "connect ws://127.0.0.1:7880",
                                                         "connect wss://media.example.org"}));
}

TEST(VoiceCommands, EngineFailuresBecomeTheCommandsErrorText)
{
    Harness harness;
    harness.factory_error = "Voice is not available: the room library is missing.";
    Answer missing = harness.call("voice_connect", Json{{"url", "wss://media.example.org"}, {"token", "T"}});
    EXPECT_FALSE(missing.resolved);
    EXPECT_EQ(missing.error, "Voice is not available: the room library is missing.");

    // The next connect tries again.
    harness.factory_error.reset();
    // Now the factory succeeds and the engine's own connect fails, so both sources of error text
    // are covered. The count of 2 below shows that the failed first attempt was not kept.
    harness.shared->fail_with = "could not reach the media server";
    Answer refused = harness.call("voice_connect", Json{{"url", "wss://media.example.org"}, {"token", "T"}});
    EXPECT_FALSE(refused.resolved);
    EXPECT_EQ(refused.error, "could not reach the media server");
    EXPECT_EQ(harness.factory_calls, 2);
}

// Without a room, commands that stop or adjust something resolve with null, and audio still
// arriving is accepted and dropped. Those that need a track or a result reject with kNotInRoom.
// None of them makes an engine.
TEST(VoiceCommands, WithoutARoom)
{
    Harness harness;
    struct Case {
        const char* command;
        Json payload;
        bool resolved;
    };
    const std::vector<Case> cases = {
        {"voice_disconnect", Json::object(), true},
        {"voice_screen_stop", Json::object(), true},
        {"voice_push_audio", Json{{"pcm", pcm_of(480)}}, true},
        {"voice_set_volume", Json{{"trackSid", "TR_a"}, {"volume", 1}}, true},
        {"voice_publish_audio", Json{{"name", "microphone"}, {"maxBitrate", 64000}, {"dtx", true}}, false},
        {"voice_unpublish", Json{{"sid", "TR_a"}}, false},
        {"voice_mute", Json{{"sid", "TR_a"}, {"muted", true}}, false},
        {"voice_screen_start", Json{{"maxFramerate", 60}, {"maxBitrate", 3000000}}, false},
        {"voice_get_stats", Json::object(), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.command);
        Answer answer = harness.call(test.command, test.payload);
        EXPECT_EQ(answer.resolved, test.resolved);
        if (test.resolved)
            EXPECT_EQ(answer.value, Json(nullptr));
        else
            EXPECT_EQ(answer.error, kNotInRoom);
    }
    EXPECT_EQ(harness.factory_calls, 0);
}

TEST(VoiceCommands, TheReconnectionPolicyReachesTheEngine)
{
    Harness harness;
    const Json address{{"url", "wss://media.example.org"}, {"token", "T"}};
    for (const Json& delays : {Json::array({0, 1000}), Json::array()}) {
        Json payload = address;
        payload["retryDelaysMs"] = delays;
        EXPECT_TRUE(harness.call("voice_connect", payload).resolved);
    }
    const auto calls = harness.calls();
    // Skips the first call, the "undeafen" given to the new engine. An empty list must arrive as a
    // policy with no delays, not as a missing policy, hence the bare " retries".
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 1, calls.end()),
              (std::vector<std::string>{"connect wss://media.example.org retries 0 1000",
                                        "connect wss://media.example.org retries"}));
}

TEST(VoiceCommands, InARoomTheCommandsReachTheEngine)
{
    Harness harness;
    harness.connect();
    EXPECT_EQ(harness.call("voice_publish_audio", Json{{"name", "microphone"}, {"maxBitrate", 64000}, {"dtx", true}})
                  .value,
              (Json{{"sid", "TR_mic"}}));
    EXPECT_TRUE(harness.call("voice_push_audio", Json{{"pcm", pcm_of(960)}}).resolved);
    EXPECT_TRUE(harness.call("voice_mute", Json{{"sid", "TR_mic"}, {"muted", true}}).resolved);
    // A volume of 9 is not refused but lowered to 5 before it reaches the engine, as the recorded
    // "volume TR_a 5.000000" shows.
    EXPECT_TRUE(harness.call("voice_set_volume", Json{{"trackSid", "TR_a"}, {"volume", 9}}).resolved);
    EXPECT_EQ(harness.call("voice_screen_start", Json{{"maxFramerate", 60}, {"maxBitrate", 3000000}}).value,
              (Json{{"sid", "TR_screen"}}));
    EXPECT_EQ(harness.call("voice_get_stats", Json::object()).value,
              (Json{{"sending", Json::array()}, {"receiving", Json::array()}}));
    EXPECT_TRUE(harness.call("voice_unpublish", Json{{"sid", "TR_mic"}}).resolved);
    // Settings the page leaves out keep the library's defaults.
    EXPECT_TRUE(harness.call("voice_publish_audio", Json{{"name", "microphone"}}).resolved);
    EXPECT_TRUE(harness.call("voice_screen_start", Json::object()).resolved);
    EXPECT_TRUE(harness.call("voice_disconnect", Json::object()).resolved);
    EXPECT_EQ(harness.calls(),
              (std::vector<std::string>{"undeafen", "connect wss://media.example.org", "publish microphone 64000 dtx",
                                        "mute TR_mic on", "volume TR_a 5.000000", "screen 60 3000000",
                                        "unpublish TR_mic", "publish microphone default", "screen default default",
                                        "disconnect"}));
    // The 960 samples, two frames of 480, arrive in one push. The first and last values, 0 - 300
    // and 959 - 300, prove the byte order and that nothing was cut off.
    ASSERT_EQ(harness.shared->pushed.size(), 1u);
    const auto& samples = harness.shared->pushed.front();
    ASSERT_EQ(samples.size(), 960u);
    EXPECT_EQ(samples[0], -300);
    EXPECT_EQ(samples[959], 659);
}

TEST(VoiceCommands, PollAnswersTheQueuedEventsOrNothingAfterItsTimeOut)
{
    Harness harness;
    // Nothing is queued, so this poll waits out the 200 ms and resolves with an empty array; a
    // time-out is not an error.
    Answer empty = harness.call("voice_poll_events", Json::object());
    EXPECT_TRUE(empty.resolved);
    EXPECT_EQ(empty.value, Json::array());
    harness.service.events().push(Json{{"type", "participantConnected"}, {"identity", "bob"}});
    Answer one = harness.call("voice_poll_events", Json::object());
    EXPECT_EQ(one.value, Json::parse(R"([{"type":"participantConnected","identity":"bob"}])"));
}

// While the microphone sends, the voices' levels come back with its messages' answers rather
// than through the poll.
TEST(VoiceCommands, TheMicrophonesAnswersCarryTheVoicesLevels)
{
    Harness harness;
    harness.connect();
    // No levels have been queued yet, so the answer is null rather than an object with an empty
    // list.
    Answer first = harness.call("voice_push_audio", Json{{"pcm", pcm_of(960)}});
    EXPECT_EQ(first.value, Json(nullptr));
    harness.service.events().push(Json{{"type", "levels"}, {"levels", {{"TR_a", 0.25}}}});
    EXPECT_EQ(harness.call("voice_push_audio", Json{{"pcm", pcm_of(960)}}).value, (Json{{"levels", {{"TR_a", 0.25}}}}));
    // The levels were already handed over with the second push, so the poll finds nothing and ends
    // at its time-out.
    EXPECT_EQ(harness.call("voice_poll_events", Json::object()).value, Json::array());
}

// The page's poll for a room it has left may still be waiting when it joins the next room (or
// leaves): it must not take the next room's first events, which only the new poll reads.
TEST(VoiceCommands, APollLeftWaitingByTheLastRoomAnswersNothingAndLeavesTheNextRoomsEvents)
{
    // The 60-second poll time-out is longer than the 30 seconds the test waits, so the stale poll
    // can pass only if the room's ending answers it, not its own time-out.
    Harness harness(60s);
    harness.connect();
    const Json joined = Json{{"type", "trackSubscribed"}, {"identity", "alice"}, {"sid", "TR_a"}};
    // Set after the first connect, so that room has no events. The connect in the loop's second
    // round pushes this one while the old poll may still be waiting.
    harness.shared->connect_events = {joined};

    for (const char* ending : {"voice_disconnect", "voice_connect"}) {
        SCOPED_TRACE(ending);
        std::future<Answer> stale = harness.begin("voice_poll_events", Json::object());
        Answer ended = harness.call(ending, std::string(ending) == "voice_connect"
                                                ? Json{{"url", "wss://media.example.org"}, {"token", "T"}}
                                                : Json::object());
        EXPECT_TRUE(ended.resolved) << ended.error;
        ASSERT_EQ(stale.wait_for(30s), std::future_status::ready);
        EXPECT_EQ(stale.get().value, Json::array());
    }
    // The event is still in the queue, once, for the first poll made after the join.
    EXPECT_EQ(harness.call("voice_poll_events", Json::object()).value, Json::array({joined}));
}

TEST(VoiceCommands, ShutdownAnswersTheWaitingPollAndRefusesLaterCommands)
{
    Harness harness;
    harness.connect();
    auto responder = std::make_shared<PromisedResponder>();
    auto waiting = responder->future();
    auto poll = std::find_if(harness.routed.begin(), harness.routed.end(),
                             [](const auto& s) { return s.name == "voice_poll_events"; });
    poll->raw(bridge::Payload(Json::object()), responder);
    // Gives up the test's own reference, so if shutdown drops the call the responder is destroyed
    // and answers, instead of leaving the future waiting.
    responder.reset();
    harness.service.shutdown();
    ASSERT_EQ(waiting.wait_for(30s), std::future_status::ready);
    // Answered at once: with nothing when it was already waiting, else refused.
    Answer answer = waiting.get();
    if (answer.resolved)
        EXPECT_EQ(answer.value, Json::array());
    else
        EXPECT_EQ(answer.error, kShuttingDown);
    // The engine has been released by now, but its record lives on in the harness and shows that
    // shutdown left the room as its last call.
    EXPECT_EQ(harness.calls().back(), "disconnect");
    Answer refused = harness.call("voice_connect", Json{{"url", "wss://media.example.org"}, {"token", "T"}});
    EXPECT_EQ(refused.error, kShuttingDown);
}

} // namespace
} // namespace vostral::voice
