/*
 * Serves the page's voice commands by handing them to a room engine. Joining, leaving, publishing,
 * muting, screen sharing and statistics run in order on one worker, so a disconnect follows the
 * connect queued before it; waits for events have a worker of their own. Pushing samples, volume
 * and deafening run directly on the calling thread with a counted reference to the engine. The
 * engine is made by the first connect that succeeds in creating one and is kept through
 * disconnects until shutdown(), which rejects the jobs not yet started.
 */
#include "voice/voice_commands.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string.h>
#include <thread>
#include <utility>

#include "core/core_base64.h"
#include "voice/voice_url_rules.h"

namespace vostral::voice {

namespace {

using bridge::Json;
using bridge::Payload;
using bridge::Responder;
using ResponderPtr = std::shared_ptr<Responder>;

constexpr std::size_t kSamplesPerFrame = 480;       // 10 ms at 48 kHz
constexpr std::size_t kMaxFramesPerPush = 100;      // one second
constexpr double kMaxVolume = 5.0;

// One thread running posted jobs in order. Stopping refuses the jobs not yet started.
class SerialWorker {
public:
    SerialWorker() : m_thread([this] { run(); }) {}
    ~SerialWorker() { stop(); }

    // False (and nothing runs) once stopped.
    bool post(ResponderPtr responder, std::function<void()> job)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return false;
            // The responder is kept beside the job so that stop() can reject a job it drops
            // without running it.
            m_jobs.push_back(Job{std::move(responder), std::move(job)});
        }
        m_wake.notify_one();
        return true;
    }

    void stop()
    {
        // Filled under the lock but rejected after it, so a responder that leads back into post()
        // does not meet a held mutex.
        std::deque<Job> dropped;
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            dropped.swap(m_jobs);
        }
        m_wake.notify_one();
        for (Job& job : dropped)
            job.responder->reject(kShuttingDown);
        // Waits for the job in progress to finish. The comparison of thread ids keeps the worker
        // from joining itself.
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
            m_thread.join();
    }

private:
    struct Job {
        ResponderPtr responder;
        std::function<void()> run;
    };

    void run()
    {
        while (true) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_stopping)
                    return;
                // Moved out of the queue so that it runs without the lock, and post() is not held
                // up by a long job.
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job.run();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    // Kept as the last member: the thread starts in the constructor and uses the members above, so
    // they must be built before it.
    std::thread m_thread;
};

void answer(const ResponderPtr& responder, ErrorOr<Json> result)
{
    if (result.is_error())
        responder->reject(result.release_error().text);
    else
        responder->resolve(result.release_value());
}

std::string argument_error(std::string_view command, std::string_view key, std::string_view inner)
{
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(inner);
}

bool has_member(const Payload& payload, std::string_view key)
{
    const Json* json = std::get_if<Json>(&payload);
    return json && json->is_object() && json->contains(key);
}

// The page's reconnection policy: "retryDelaysMs", the delay in milliseconds before each retry.
// Left out: the room library keeps its own.
ErrorOr<std::optional<ReconnectPolicy>> reconnect_policy(const Payload& payload, std::string_view command)
{
    // A missing key gives an empty optional, an empty list gives a policy without delays, and an
    // explicit null is an error because it is not a list.
    constexpr std::string_view key = "retryDelaysMs";
    if (!has_member(payload, key))
        return std::optional<ReconnectPolicy>();
    const Json& delays = std::get<Json>(payload).at(key);
    if (!delays.is_array() || delays.size() > kMaxRetries)
        return make_error(argument_error(command, key, "expected a list of at most " + std::to_string(kMaxRetries) +
                                                           " delays"));
    ReconnectPolicy policy;
    for (const Json& delay : delays) {
        // NaN would pass both range comparisons, so isfinite has to catch it. The limits
        // themselves are allowed, and accepted values are rounded to whole milliseconds: 250.5
        // becomes 251.
        if (!delay.is_number() || !std::isfinite(delay.get<double>()) || delay.get<double>() < 0 ||
            delay.get<double>() > static_cast<double>(kMaxRetryDelay.count()))
            return make_error(argument_error(command, key,
                                             "expected delays of 0 to " + std::to_string(kMaxRetryDelay.count()) +
                                                 " milliseconds"));
        policy.retry_delays.emplace_back(std::llround(delay.get<double>()));
    }
    return std::optional<ReconnectPolicy>(std::move(policy));
}

std::optional<std::uint64_t> bit_rate(const std::optional<double>& value)
{
    if (!value)
        return std::nullopt;
    return static_cast<std::uint64_t>(std::llround(*value));
}

} // namespace

// Shared by the service and the command handlers, so a handler called after the service is gone
// still finds it and has its jobs refused. The order of members matters: the workers come last, so
// they are destroyed, and their threads joined, before the queue, mutex and engine that the jobs
// use.
struct VoiceService::State {
    EngineFactory factory;
    VoiceServiceOptions options;
    EventQueue events;

    // Guards engine, deafened and shut_down. It is not held during calls into the engine.
    std::mutex mutex;
    // Created and destroyed on the engine worker (or by shutdown once the worker is gone); the
    // main thread takes a reference for the three commands that run there.
    std::shared_ptr<RoomEngine> engine;
    // Remembered here because the page can deafen before an engine exists; voice_connect passes it
    // to the engine it makes.
    bool deafened = false;
    bool shut_down = false;

    SerialWorker engine_worker;
    // Separate, because a poll can block its thread for as long as poll_timeout and would hold up
    // the engine's jobs.
    SerialWorker poll_worker;

    // Returns a counted copy, so the engine outlives the caller's use of it even if shutdown()
    // takes it out of the state meanwhile.
    std::shared_ptr<RoomEngine> current_engine()
    {
        std::lock_guard lock(mutex);
        return engine;
    }

    // Runs `work` with the engine on the engine worker; without an engine the page gets
    // `without` (an error text, or null when `without` is empty).
    void with_engine(const ResponderPtr& responder, std::function<ErrorOr<Json>(RoomEngine&)> work,
                     const char* without)
    {
        // `without` is kept as a bare pointer until the job runs, so it must point to text that
        // lives that long, such as a constant.
        bool posted = engine_worker.post(responder, [this, responder, work = std::move(work), without] {
            auto engine = current_engine();
            if (!engine) {
                if (without)
                    responder->reject(without);
                else
                    responder->resolve(nullptr);
                return;
            }
            answer(responder, work(*engine));
        });
        if (!posted)
            responder->reject(kShuttingDown);
    }
};

VoiceService::VoiceService(EngineFactory factory, VoiceServiceOptions options) : m(std::make_shared<State>())
{
    m->factory = std::move(factory);
    m->options = options;
}

VoiceService::~VoiceService() { shutdown(); }

EventQueue& VoiceService::events() { return m->events; }

// Works once; later calls return at once. The event queue is shut down first because
// poll_worker.stop() joins a thread that may be inside the queue's wait(). Once the engine worker
// has been joined, no job can put a new engine in place, so the one taken out afterwards is the
// last.
void VoiceService::shutdown()
{
    {
        std::lock_guard lock(m->mutex);
        if (m->shut_down)
            return;
        m->shut_down = true;
    }
    m->events.shutdown();
    m->poll_worker.stop();
    m->engine_worker.stop();
    std::shared_ptr<RoomEngine> engine;
    {
        std::lock_guard lock(m->mutex);
        engine = std::move(m->engine);
    }
    if (engine)
        (void)engine->disconnect();
}

// A frame is 480 * 2 = 960 bytes, so decoded lengths of 960, 1920 and so on up to 96000 pass.
// Empty input needs its own test, because 0 is a multiple of 960 too.
ErrorOr<std::vector<std::int16_t>> decode_pcm_frames(std::string_view base64)
{
    auto bytes = core::decode_base64(base64);
    constexpr std::size_t frame_bytes = kSamplesPerFrame * sizeof(std::int16_t);
    if (bytes.is_error() || bytes.value().empty() || bytes.value().size() % frame_bytes != 0 ||
        bytes.value().size() > kMaxFramesPerPush * frame_bytes)
        return make_error("pcm must be Base64 of 1 to 100 whole 10 ms frames of 16-bit mono audio at 48 kHz "
                          "(480 samples each)");
    const std::vector<std::uint8_t>& raw = bytes.value();
    std::vector<std::int16_t> samples(raw.size() / 2);
    // Joins the bytes low one first, whatever the host's byte order: hex 34 12 gives 0x1234, and
    // FF FF gives -1.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(raw[2 * i]) |
                                               static_cast<std::uint16_t>(raw[2 * i + 1]) << 8);
    return samples;
}

// The numbers in calls such as args.text(0) are positions in the command's catalogue entry, so the
// entry and the body must change together.
std::vector<bridge::CommandBinding> VoiceService::commands()
{
    using bridge::CommandArgs;
    using app::CommandId;
    std::shared_ptr<State> state = m;
    std::vector<bridge::CommandBinding> routed;
    // A body gets its arguments read as the catalogue lists them and answers through the
    // responder, at once or from a worker; an error it returns (a bad argument first) is the answer.
    using Body = std::function<ErrorOr<void>(CommandArgs& args, const Payload& payload, const ResponderPtr& responder)>;
    // A returned error is turned into a rejection, so a body that returns one must not have
    // answered already, and a body that succeeds must have answered or passed the responder to a
    // job.
    auto bind = [&routed](CommandId id, Body body) {
        routed.push_back({id, nullptr, [id, body = std::move(body)](const Payload& payload, ResponderPtr responder) {
                              auto outcome = [&]() -> ErrorOr<void> {
                                  CommandArgs args = TRY(bridge::read_command_args(app::command_entry(id), payload));
                                  return body(args, payload, responder);
                              }();
                              if (outcome.is_error())
                                  responder->reject(outcome.release_error().text);
                          }});
    };

    // Checks the arguments on the calling thread and joins on the engine worker. The factory is
    // called only while there is no engine; otherwise the one from the last room is used again.
    bind(CommandId::voice_connect, [state](CommandArgs& args, const Payload& payload, const ResponderPtr& responder) -> ErrorOr<void> {
        auto reconnect = TRY(reconnect_policy(payload, "voice_connect"));
        // Checked before anything touches the network. The address may be shown; the token never.
        if (!is_secure_or_local_url(args.text(0)))
            return make_error(kRefusedAddress);
        // A poll still waiting belongs to the room the page left: it would take this room's first
        // events (its participants and tracks) to a page that no longer reads them.
        state->events.end_polls();
        // Jobs hold the state by plain pointer: they run on its own workers, which it outlives.
        State* self = state.get();
        bool posted = state->engine_worker.post(
            responder, [self, responder, url = args.take_text(0), token = args.take_text(1),
                        reconnect = std::move(reconnect)]() mutable {
                auto engine = self->current_engine();
                if (!engine) {
                    auto made = self->factory(self->events);
                    if (made.is_error()) {
                        // explicit_bzero, because a plain memset of a buffer about to be destroyed
                        // may be optimised away.
                        explicit_bzero(token.data(), token.size());
                        return responder->reject(made.release_error().text);
                    }
                    engine = std::shared_ptr<RoomEngine>(made.release_value());
                    bool deafened;
                    {
                        // Stored before connecting, so volume and deafen commands reach the engine
                        // while the join is still going on.
                        std::lock_guard lock(self->mutex);
                        self->engine = engine;
                        deafened = self->deafened;
                    }
                    engine->set_deafened(deafened);
                }
                // A new room starts with no events of the last one.
                self->events.clear();
                auto joined = engine->connect(url, token, std::move(reconnect));
                // Done before the result is looked at, so a failed join wipes the token as well.
                explicit_bzero(token.data(), token.size());
                if (joined.is_error())
                    return responder->reject(joined.release_error().text);
                responder->resolve(to_json(joined.value()));
            });
        if (!posted)
            return make_error(kShuttingDown);
        return {};
    });

    // Polls end as soon as the command arrives, while leaving the room waits its turn behind
    // earlier jobs. With no engine the page gets null rather than an error.
    bind(CommandId::voice_disconnect, [state](CommandArgs&, const Payload&, const ResponderPtr& responder) -> ErrorOr<void> {
        state->events.end_polls();
        state->with_engine(responder, [](RoomEngine& engine) { return bridge::answer_of(engine.disconnect()); }, nullptr);
        return {};
    });

    // The job takes its arguments by value, since `args` is gone once the handler returns.
    bind(CommandId::voice_publish_audio, [state](CommandArgs& args, const Payload&, const ResponderPtr& responder) -> ErrorOr<void> {
        state->with_engine(
            responder,
            [name = args.take_text(0), bitrate = bit_rate(args.optional_number(1)),
             dtx = args.optional_flag(2)](RoomEngine& engine) -> ErrorOr<Json> {
                std::string sid = TRY(engine.publish_audio(name, bitrate, dtx));
                return Json{{"sid", sid}};
            },
            kNotInRoom);
        return {};
    });

    // Bypasses the worker, so microphone frames do not queue behind a join. Without an engine the
    // samples are dropped and the page still gets a normal answer.
    bind(CommandId::voice_push_audio, [state](CommandArgs& args, const Payload&, const ResponderPtr& responder) -> ErrorOr<void> {
        auto samples = decode_pcm_frames(args.text(0));
        if (samples.is_error())
            return make_error(argument_error("voice_push_audio", "pcm", samples.error().text));
        if (auto engine = state->current_engine())
            engine->push_audio(samples.release_value());
        // The voices' latest levels ride on the answer while the microphone sends (see EventQueue).
        if (auto levels = state->events.take_answer_levels())
            responder->resolve(Json{{"levels", std::move(*levels)}});
        else
            responder->resolve(nullptr);
        return {};
    });

    // kNotInRoom is the answer only while no engine exists. After a disconnect the engine is still
    // there and answers for itself.
    bind(CommandId::voice_unpublish, [state](CommandArgs& args, const Payload&, const ResponderPtr& responder) -> ErrorOr<void> {
        state->with_engine(
            responder, [sid = args.take_text(0)](RoomEngine& engine) { return bridge::answer_of(engine.unpublish(sid)); },
            kNotInRoom);
        return {};
    });

    bind(CommandId::voice_mute, [state](CommandArgs& args, const Payload&, const ResponderPtr& responder) -> ErrorOr<void> {
        state->with_engine(
            responder,
            [sid = args.take_text(0), muted = args.flag(1)](RoomEngine& engine) { return bridge::answer_of(engine.mute(sid, muted)); },
            kNotInRoom);
        return {};
    });

    bind(CommandId::voice_set_volume, [state](CommandArgs& args, const Payload&, const ResponderPtr& responder) -> ErrorOr<void> {
        double volume = args.number(1);
        // std::clamp would let NaN through, so it is refused first. Finite values are then held to
        // the range: 7 becomes 5 and -1 becomes 0. Without an engine the volume is not remembered.
        if (!std::isfinite(volume))
            return make_error(argument_error("voice_set_volume", "volume", "expected a finite number"));
        if (auto engine = state->current_engine())
            engine->set_volume(args.text(0), static_cast<float>(std::clamp(volume, 0.0, kMaxVolume)));
        responder->resolve(nullptr);
        return {};
    });

    bind(CommandId::voice_set_deafened, [state](CommandArgs& args, const Payload&, const ResponderPtr& responder) -> ErrorOr<void> {
        bool deafened = args.flag(0);
        std::shared_ptr<RoomEngine> engine;
        {
            // The flag is set and the engine read under one lock. If there is no engine yet, the
            // connect that stores one later reads the new flag under the same lock.
            std::lock_guard lock(state->mutex);
            state->deafened = deafened;
            engine = state->engine;
        }
        if (engine)
            engine->set_deafened(deafened);
        responder->resolve(nullptr);
        return {};
    });

    bind(CommandId::voice_screen_start, [state](CommandArgs& args, const Payload&, const ResponderPtr& responder) -> ErrorOr<void> {
        state->with_engine(
            responder,
            [framerate = args.optional_number(0), bitrate = bit_rate(args.optional_number(1))](RoomEngine& engine) -> ErrorOr<Json> {
                std::string sid = TRY(engine.screen_start(framerate, bitrate));
                return Json{{"sid", sid}};
            },
            kNotInRoom);
        return {};
    });

    bind(CommandId::voice_screen_stop, [state](CommandArgs&, const Payload&, const ResponderPtr& responder) -> ErrorOr<void> {
        state->with_engine(responder, [](RoomEngine& engine) { return bridge::answer_of(engine.screen_stop()); }, nullptr);
        return {};
    });

    // Goes through the engine worker, so the answer comes after jobs queued earlier, a join
    // included.
    bind(CommandId::voice_get_stats, [state](CommandArgs&, const Payload&, const ResponderPtr& responder) -> ErrorOr<void> {
        state->with_engine(responder, [](RoomEngine& engine) { return engine.stats(); }, kNotInRoom);
        return {};
    });

    bind(CommandId::voice_poll_events, [state](CommandArgs&, const Payload&, const ResponderPtr& responder) -> ErrorOr<void> {
        // Taken here, on arrival, so this poll supersedes a waiting one at once.
        std::uint64_t ticket = state->events.begin_poll();
        State* self = state.get();
        // This worker runs one poll at a time, so the new wait starts only when the superseded one
        // has returned.
        bool posted = state->poll_worker.post(responder, [self, responder, ticket] {
            auto events = self->events.wait(ticket, self->options.poll_timeout);
            // Begins as an array, so a poll that ends without events answers with an empty list.
            Json list = Json::array();
            for (Json& event : events)
                list.push_back(std::move(event));
            responder->resolve(std::move(list));
        });
        if (!posted)
            return make_error(kShuttingDown);
        return {};
    });

    return routed;
}

} // namespace vostral::voice
