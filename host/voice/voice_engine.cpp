/*
 * Joins a LiveKit room through the FFI library and moves room events, sound and pictures between
 * it and the page. Calls from the page build protobuf requests, some answered at once and some by
 * a later callback event, and record the outcome in room state guarded by state_mutex. Library
 * events pass through Inbox to the event thread, which updates the model, opens and closes remote
 * streams and pushes JSON to the EventQueue. Microphone samples go the other way: push_audio
 * queues them and the audio thread hands them over one buffer at a time. A room must be connected
 * before anything can be published, and connecting leaves the earlier room first.
 */
#include "voice/voice_engine.h"

#include <google/protobuf/message.h>
#include <google/protobuf/util/json_util.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string.h>
#include <thread>
#include <utility>

#include "voice/voice_room_model.h"

namespace vostral::voice {

namespace proto = livekit::proto;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// Used for the microphone source and for the remote audio streams, both asked for as mono, so 48
// samples are one millisecond.
constexpr int kSampleRate = 48000;
// The library's own buffer in front of the encoder: enough to ride out the page's uneven
// delivery, short enough to add little delay.
constexpr std::uint32_t kSourceQueueMs = 50;
// Sound waiting for the audio thread beyond this is dropped, oldest first: late audio is worse
// than lost audio. The page delivers in real time, so a backlog once built (a burst at the
// start, a stall, a clock running a little fast) would otherwise stay as delay for the whole call.
constexpr std::size_t kMaxQueuedSamples = kSampleRate * 40 / 1000;
// How long the audio thread waits for the answer to one buffer. Nothing else leaves the queue
// meanwhile, so the backlog is bounded by push_audio and not by this wait.
constexpr auto kCaptureTimeout = std::chrono::seconds(2);
// Remote video frames kept per track and second; the page fetches far fewer.
constexpr auto kMinFrameGap = std::chrono::milliseconds(33);
// The size declared when the screen's video source is made. Each captured frame still states its
// own width, height and stride.
constexpr int kScreenSourceWidth = 1920;
constexpr int kScreenSourceHeight = 1080;

// Moves a handle out of a message: the id goes into an FfiHandle and the field becomes 0, which
// drop_owned_handles reads as nothing left to release. Without the zero, a later walk over the
// same message would release the handle a second time.
FfiHandle take(proto::FfiOwnedHandle* owned)
{
    FfiHandle handle(owned->id());
    owned->set_id(0);
    return handle;
}

// Gives the error the callback carries, or the fallback when it has none, so a caller that misses
// the expected result still has a text to report.
std::string event_error(const proto::FfiEvent& event, const std::string& fallback)
{
    if (auto error = callback_error(event))
        return *error;
    return fallback;
}

void log_line(const std::string& text) { std::fprintf(stderr, "[voice] %s\n", text.c_str()); }

} // namespace

// Releases the owned handles still in a message, whatever its type, by walking its fields through
// reflection. Take the wanted handles out first: those then read 0 and are skipped, while the ones
// nobody asked for do not leak.
void drop_owned_handles(google::protobuf::Message& message)
{
    if (auto* owned = dynamic_cast<proto::FfiOwnedHandle*>(&message)) {
        if (owned->id() != 0)
            (void)take(owned);
        return;
    }
    const auto* reflection = message.GetReflection();
    // ListFields gives just the fields that are set, so the recursion ends with what the message
    // really holds. Calling MutableMessage on an unset field would create it, and a message type
    // that contains itself would then be walked without end.
    std::vector<const google::protobuf::FieldDescriptor*> fields;
    reflection->ListFields(message, &fields);
    for (const auto* field : fields) {
        if (field->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE)
            continue;
        if (field->is_repeated()) {
            for (int i = 0; i < reflection->FieldSize(message, field); ++i)
                drop_owned_handles(*reflection->MutableRepeatedMessage(&message, field, i));
        } else {
            drop_owned_handles(*reflection->MutableMessage(&message, field));
        }
    }
}

std::string without_token(std::string text, const std::string& token)
{
    // An empty token has to skip this pass: find() matches an empty string at the position it
    // starts from, so the loop would insert asterisks forever.
    if (!token.empty()) {
        for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at))
            text.replace(at, token.size(), "***");
    }
    // Anything shaped like a signed token (JSON Web Tokens begin with the Base64 of '{"'), as a
    // request the library prints back in a log line would carry it.
    auto token_character = [](char c) {
        // The URL-safe Base64 alphabet plus the dot that joins a token's parts, so a run ends at
        // the first space, quote or slash.
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.';
    };
    // In "got eyJa.eyJb.c now" the run from the first eyJ reaches the space, holds two dots and
    // becomes "got *** now". A run with no dot, such as eyJabc, stays. Going on at + 3 steps just
    // past the three asterisks, or past the eyJ that was left alone.
    for (std::size_t at = text.find("eyJ"); at != std::string::npos; at = text.find("eyJ", at + 3)) {
        std::size_t end = at;
        while (end < text.size() && token_character(text[end]))
            ++end;
        if (std::count(text.begin() + static_cast<std::ptrdiff_t>(at), text.begin() + static_cast<std::ptrdiff_t>(end),
                       '.') >= 1)
            text.replace(at, end - at, "***");
    }
    // Also any token a message carries in an address of its own.
    constexpr std::string_view parameter = "access_token=";
    for (std::size_t at = text.find(parameter); at != std::string::npos; at = text.find(parameter, at + 1)) {
        // The value runs to the next separator, quote or line break, or to the end of the text:
        // "access_token=abc&x=1" becomes "access_token=***&x=1". Searching on from at + 1 finds a
        // further parameter without matching this one again.
        std::size_t start = at + parameter.size();
        std::size_t end = text.find_first_of("&# \"'\n", start);
        text.replace(start, (end == std::string::npos ? text.size() : end) - start, "***");
    }
    return text;
}

// Events of the library on their way to the event thread. Shared with the library's callback,
// which may still deliver one while the engine goes away.
struct Inbox {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<proto::FfiEvent> events;
    // Set once, by ~Impl. From then on put() queues nothing more and run_events returns.
    bool closed = false;

    // Runs in the library's callback, so it does no more than queue the event and wake the event
    // thread. The wake comes after the lock is let go, so the woken thread need not wait for the
    // mutex.
    void put(proto::FfiEvent event)
    {
        {
            std::lock_guard lock(mutex);
            if (closed)
                return;
            events.push_back(std::move(event));
        }
        wake.notify_one();
    }
};

// The state and the two threads behind the engine. The inbox mutex, state_mutex and audio_mutex
// are held one at a time, never nested, so they need no order among themselves. Requests answered
// by a later event are made with none of them held; those answered at once may be made under
// state_mutex, as open_stream_locked does.
struct FfiRoomEngine::Impl {
    // A local track with the source that feeds it. Both handles stay for as long as the track is
    // published: frames are captured into the source, and muting names the track.
    struct Published {
        FfiHandle source;
        FfiHandle track;
        std::string sid;
    };
    // An open stream of a remote track, sound or video according to audio. last_frame serves the
    // throttle in handle_video_frame and is not used for sound.
    struct Subscribed {
        FfiHandle track;
        FfiHandle stream;
        std::string sid;
        bool audio = true;
        Clock::time_point last_frame{};
    };
    // What a left room leaves behind, released outside the lock: the capture first (its thread
    // feeds the screen source), then the streams, the tracks and sources, the room.
    struct Leftovers {
        std::unique_ptr<ScreenCapture> capture;
        std::map<std::uint64_t, Subscribed> streams;
        std::vector<FfiHandle> ended_tracks;
        std::optional<Published> mic;
        std::optional<Published> screen;
        FfiHandle local_participant;
        FfiHandle room;

        // Also called on a Leftovers that was never filled, when the room turned out to be gone or
        // has not ended; each step then finds nothing to do.
        void release()
        {
            if (capture)
                capture->stop();
            capture.reset();
            streams.clear();
            ended_tracks.clear();
            mic.reset();
            screen.reset();
            local_participant.reset();
            room.reset();
        }
    };

    Impl(EventQueue& queue, FfiEngineOptions opts, std::unique_ptr<FfiClient> ffi)
        : events(queue), options(std::move(opts)), client(std::move(ffi)), inbox(std::make_shared<Inbox>())
    {
        // The sink holds its own shared_ptr to the inbox and not this, so a callback that comes
        // late finds a live object.
        client->set_event_sink([inbox = inbox](proto::FfiEvent event) { inbox->put(std::move(event)); });
        // The threads start in the constructor's body, when the members they use are all
        // constructed.
        event_thread = std::thread([this] { run_events(); });
        audio_thread = std::thread([this] { run_audio(); });
    }

    // The order matters. The room is left while both threads and the client still work; then the
    // threads are told to stop and joined, as both make requests through the client; then the
    // client goes. Joining can take up to kCaptureTimeout if the audio thread is just waiting for
    // an answer.
    ~Impl()
    {
        (void)leave();
        {
            std::lock_guard lock(inbox->mutex);
            inbox->closed = true;
        }
        inbox->wake.notify_all();
        {
            // The flag is set under the mutex that guards the waiting thread's test. Set without
            // it, the change could fall between the test and the sleep and the wake-up be lost;
            // the audio thread waits without a time limit, so the join would hang.
            std::lock_guard lock(audio_mutex);
            audio_stopping = true;
        }
        audio_wake.notify_all();
        event_thread.join();
        audio_thread.join();
        // Shut the library down before the buffers it may still read go.
        client.reset();
        // Filled by the audio thread alone, which has been joined by now, so no lock is needed.
        graveyard.clear();
        for (auto& event : inbox->events)
            drop_owned_handles(event);
        inbox->events.clear();
    }

    // Where the JSON for the page goes. Held by reference, so the queue must outlive the engine.
    EventQueue& events;
    FfiEngineOptions options;
    std::unique_ptr<FfiClient> client;
    std::shared_ptr<Inbox> inbox;

    // Room state; never held while waiting for the library.
    std::mutex state_mutex;
    // An id of 0 means that no room is joined; the public calls test for this before they ask
    // anything of the library.
    FfiHandle room;
    FfiHandle local_participant;
    // Turns the room's events into JSON for the page and says which subscriptions ended. Local
    // tracks are added and removed by the publishing calls, which keeps it in step with mic and
    // screen.
    RoomModel model;
    std::optional<Published> mic;
    std::optional<Published> screen;
    // Set while a screen share runs. Whoever ends the share moves it out under the lock and stops
    // it after unlocking.
    std::unique_ptr<ScreenCapture> capture;
    std::map<std::uint64_t, Subscribed> streams;  // by stream handle
    // Remote tracks whose subscription ended while the room is live. The library releases such a
    // handle once more when its room closes if it was dropped during the call (its "Attempted to
    // drop unknown FFI handle" when leaving after a share ended or a reconnection), so they are
    // kept until the room is left and dropped with its other handles.
    std::vector<FfiHandle> ended_tracks;
    std::unique_ptr<AudioOutput> output;          // opened once, kept to the end
    // Set before the first attempt, so an output that failed to open is not tried again at the
    // next connect.
    bool output_tried = false;
    // Volumes by track sid. They may name a track that has no stream yet, and leaving a room does
    // not clear them.
    std::map<std::string, float> gains;
    // Kept here as well as in the output, since the page may deafen before there is one.
    bool deafened = false;
    // The page's reconnection policy for the room, while it has one.
    std::optional<ReconnectWatch> reconnect;

    std::mutex audio_mutex;
    std::condition_variable audio_wake;
    std::deque<std::vector<std::int16_t>> audio_queue;
    // The sum of the sizes of the buffers in audio_queue. Whoever adds or removes a buffer must
    // change it under the same lock, as push_audio decides by it what to drop.
    std::size_t audio_queued_samples = 0;
    bool audio_stopping = false;
    // Buffers whose capture got no answer in time: the library may still read them.
    std::vector<std::vector<std::int16_t>> graveyard;

    std::thread event_thread;
    std::thread audio_thread;

    // --- requests ---------------------------------------------------------------------------

    ErrorOr<proto::FfiResponse> request(const proto::FfiRequest& message) { return client->request(message); }

    // Waits up to timeout for the event that answers the request. An answer that comes after that
    // arrives through the inbox like any other event; see the connect case in handle().
    ErrorOr<proto::FfiEvent> request_async(proto::FfiRequest message, std::chrono::milliseconds timeout)
    {
        return client->request_async(std::move(message), timeout);
    }

    // --- room state -------------------------------------------------------------------------

    Leftovers take_room_locked()
    {
        // Empties the room state into one object, so that other threads see either the whole room
        // or none and the caller can release the handles after unlocking. Needs state_mutex held.
        Leftovers left;
        for (auto& [id, stream] : streams) {
            // The output and the frame store outlive the room, so its tracks are removed from them
            // here; otherwise old sound or pictures could still be played or fetched.
            if (stream.audio && output)
                output->remove(stream.sid);
            if (!stream.audio && options.frames)
                options.frames->remove(stream.sid);
        }
        if (screen && options.frames)
            options.frames->remove(kLocalFrameKey);
        left.capture = std::move(capture);
        left.streams = std::move(streams);
        streams.clear();
        left.ended_tracks = std::move(ended_tracks);
        ended_tracks.clear();
        left.mic = std::move(mic);
        // An optional that was moved from still counts as set, so without the reset the engine
        // would go on believing that a microphone is published. The same holds for screen below.
        mic.reset();
        left.screen = std::move(screen);
        screen.reset();
        left.local_participant = std::move(local_participant);
        left.room = std::move(room);
        model.clear();
        return left;
    }

    ErrorOr<void> leave()
    {
        // With no room joined the id is 0 and leave_room does nothing. A failed disconnect is
        // logged there and not reported, so leaving always succeeds for the caller.
        std::uint64_t room_id;
        {
            std::lock_guard lock(state_mutex);
            room_id = room.id();
        }
        (void)leave_room(room_id);
        return {};
    }

    // Leaves the room of that handle if it is still the joined one; false when it was not (the
    // room was left or another joined meanwhile).
    bool leave_room(std::uint64_t room_id)
    {
        {
            std::lock_guard lock(state_mutex);
            if (room_id == 0 || room.id() != room_id)
                return false;
            // The watch ends before the wait below, so the event thread does not give up on a room
            // that is already being left.
            if (reconnect)
                reconnect->ended();
        }
        // Stop feeding the screen before the room goes.
        std::unique_ptr<ScreenCapture> stopping;
        {
            std::lock_guard lock(state_mutex);
            // Moving the pointer out under the lock gives the capture to one caller, even if two
            // leave at once: the other finds it null.
            stopping = std::move(capture);
        }
        if (stopping)
            stopping->stop();
        proto::FfiRequest message;
        message.mutable_disconnect()->set_room_handle(room_id);
        auto answer = request_async(std::move(message), options.request_timeout);
        Leftovers left;
        bool taken = false;
        {
            std::lock_guard lock(state_mutex);
            // The lock was free during the request, so the room may be gone by now, for instance
            // through an event that ended it. The state is taken even if the disconnect failed or
            // timed out. The result tells the caller whether it was this call that emptied the
            // room.
            if (room.id() == room_id) {
                left = take_room_locked();
                taken = true;
            }
        }
        left.release();
        if (answer.is_error())
            log_line("leaving the room: " + answer.error().text);
        return taken;
    }

    void ensure_output()
    {
        {
            // The attempt is claimed under the lock, but the opening itself runs without it. A
            // failure is not fatal: the room works on without remote sound.
            std::lock_guard lock(state_mutex);
            if (output_tried || !options.open_audio_output)
                return;
            output_tried = true;
        }
        auto opened = options.open_audio_output();
        if (opened.is_error()) {
            log_line("remote audio cannot be played: " + opened.error().text);
            return;
        }
        std::lock_guard lock(state_mutex);
        output = opened.release_value();
        // Applies a set_deafened that came before the output was open.
        output->set_deafened(deafened);
    }

    // Opens the stream of a newly subscribed remote track (state lock held).
    void open_stream_locked(const std::string& sid, bool audio, FfiHandle track)
    {
        // The track handle came in by value, so each early return below releases it; on success it
        // moves into streams beside its stream.
        proto::FfiRequest message;
        FfiHandle stream;
        if (audio) {
            auto* stream_request = message.mutable_new_audio_stream();
            stream_request->set_track_handle(track.id());
            // The samples come as frame events for handle_audio_frame, which still reads rate and
            // channels from each frame.
            stream_request->set_type(proto::AUDIO_STREAM_NATIVE);
            stream_request->set_sample_rate(kSampleRate);
            stream_request->set_num_channels(1);
            auto response = request(message);
            if (response.is_error() || !response.value().has_new_audio_stream()) {
                log_line("cannot play remote audio " + sid);
                return;
            }
            stream = take(response.value().mutable_new_audio_stream()->mutable_stream()->mutable_handle());
            // The output knows tracks by sid, the streams map by stream handle; handle_audio_frame
            // translates from one to the other. A track is added here only if the output exists by
            // now, which is why connect() opens it before joining.
            if (output) {
                output->add(sid);
                if (auto gain = gains.find(sid); gain != gains.end())
                    output->set_gain(sid, gain->second);
            }
        } else {
            auto* stream_request = message.mutable_new_video_stream();
            stream_request->set_track_handle(track.id());
            stream_request->set_type(proto::VIDEO_STREAM_NATIVE);
            // The one format handle_video_frame accepts; it drops frames of any other.
            stream_request->set_format(proto::RGBA);
            stream_request->set_normalize_stride(true);
            auto response = request(message);
            if (response.is_error() || !response.value().has_new_video_stream()) {
                log_line("cannot show remote video " + sid);
                return;
            }
            stream = take(response.value().mutable_new_video_stream()->mutable_stream()->mutable_handle());
        }
        // Read before the handle is moved into the map. Frame events name their stream by this id,
        // hence its use as the key.
        std::uint64_t id = stream.id();
        if (id == 0)
            return;
        streams[id] = Subscribed{std::move(track), std::move(stream), sid, audio, {}};
    }

    void close_stream_locked(const std::string& sid)
    {
        // Closes the streams of that track and does nothing if it has none, so it may be called
        // before opening one. Needs state_mutex held. erase() returns the next iterator, so the
        // loop steps forward itself only past entries it keeps.
        for (auto it = streams.begin(); it != streams.end();) {
            if (it->second.sid != sid) {
                ++it;
                continue;
            }
            if (it->second.audio && output)
                output->remove(sid);
            if (!it->second.audio && options.frames)
                options.frames->remove(sid);
            // The stream goes now (its frames stop); the track waits for the room (see ended_tracks).
            ended_tracks.push_back(std::move(it->second.track));
            it = streams.erase(it);
        }
    }

    // --- the event thread -------------------------------------------------------------------

    void run_events()
    {
        // The loop sleeps until an event arrives or something falls due, handles what came, then
        // does the timed work. Everything handle() calls runs on this thread, so events are dealt
        // with in the order they were queued.
        auto next_levels = Clock::now() + options.levels_interval;
        while (true) {
            std::deque<proto::FfiEvent> batch;
            auto wake_at = next_levels;
            {
                std::lock_guard lock(state_mutex);
                if (reconnect) {
                    // The earlier of the two times wins: with levels due in 80 ms and a
                    // reconnection check in 30 ms, the thread sleeps at most 30 ms.
                    if (auto check = reconnect->next_check())
                        wake_at = std::min(wake_at, *check);
                }
            }
            {
                std::unique_lock lock(inbox->mutex);
                // If the time runs out first, the batch stays empty and the loop goes straight on
                // to the timed work.
                inbox->wake.wait_until(lock, wake_at, [&] { return inbox->closed || !inbox->events.empty(); });
                // Events still queued are left where they are; ~Impl releases the handles in them
                // after the join.
                if (inbox->closed)
                    return;
                // Taking the whole backlog at once lets the library's callback go on queueing
                // while these events are handled.
                batch.swap(inbox->events);
            }
            for (auto& event : batch) {
                handle(event);
                // Frames (a hundred a second per voice) and log lines carry no handle that
                // handle() has not taken; the walk through every field is for the rest.
                switch (event.message_case()) {
                case proto::FfiEvent::kAudioStreamEvent:
                case proto::FfiEvent::kVideoStreamEvent:
                case proto::FfiEvent::kLogs:
                    break;
                default:
                    drop_owned_handles(event);
                }
            }
            give_up_when_due();
            if (Clock::now() >= next_levels) {
                post_levels();
                // Counted from now and not from the time that was missed, so a long batch is not
                // followed by several reports in a row.
                next_levels = Clock::now() + options.levels_interval;
            }
        }
    }

    // The room library is still trying to reconnect and the page's policy has no retry left:
    // leave the room and tell the page, as the library does when it gives up itself.
    void give_up_when_due()
    {
        std::uint64_t room_id = 0;
        {
            std::lock_guard lock(state_mutex);
            if (!reconnect || !reconnect->give_up(Clock::now()))
                return;
            // Ended under the same lock as the decision, so that the next turn of the loop does
            // not decide the same thing again.
            reconnect->ended();
            room_id = room.id();
        }
        if (room_id == 0)
            return;
        log_line("the media server stayed away for every retry: leaving the room");
        // False means that another thread left the room during the wait; the page is then not told
        // of a disconnection from here.
        if (leave_room(room_id))
            events.push(Json{{"type", "disconnected"}, {"reason", disconnect_reason_name(proto::UNKNOWN_REASON)}});
    }

    // Sends the page a map from track sid to sound level, at most once in each levels_interval.
    // Nothing is sent without a room, an output, a remote audio stream or any level to show.
    void post_levels()
    {
        AudioOutput* playing = nullptr;
        {
            std::lock_guard lock(state_mutex);
            if (!room || !output)
                return;
            bool any_audio = false;
            for (const auto& [id, stream] : streams)
                any_audio = any_audio || stream.audio;
            if (!any_audio)
                return;
            playing = output.get();
        }
        // The output lives as long as the engine.
        auto levels = playing->levels();
        if (levels.empty())
            return;
        Json map = Json::object();
        for (const auto& [sid, level] : levels)
            map[sid] = level;
        events.push(Json{{"type", "levels"}, {"levels", std::move(map)}});
    }

    // Sorts one event to its handler. The event is passed as mutable so that handlers can take
    // handles out of it; run_events then drops what is left in all but frame and log events.
    void handle(proto::FfiEvent& event)
    {
        switch (event.message_case()) {
        case proto::FfiEvent::kRoomEvent:
            handle_room_event(*event.mutable_room_event());
            break;
        case proto::FfiEvent::kAudioStreamEvent:
            handle_audio_frame(*event.mutable_audio_stream_event());
            break;
        case proto::FfiEvent::kVideoStreamEvent:
            handle_video_frame(*event.mutable_video_stream_event());
            break;
        case proto::FfiEvent::kConnect: {
            // A connect answered after its wait ran out: leave that room again.
            if (event.connect().has_result()) {
                // connect() has already reported a failure for this room, so nobody else would
                // leave it. The id is just read here; the handles in the answer are dropped by the
                // walk in run_events.
                proto::FfiRequest message;
                message.mutable_disconnect()->set_room_handle(event.connect().result().room().handle().id());
                (void)request(message);
            }
            break;
        }
        case proto::FfiEvent::kLogs:
            for (const auto& record : event.logs().records()) {
                // Warnings and errors are printed and the rest is skipped, so a failed
                // reconnection attempt is recognised at these two levels alone.
                if (record.level() != proto::LOG_ERROR && record.level() != proto::LOG_WARN)
                    continue;
                // No known token is at hand here, so the masking goes by the shape of a token and
                // by the parameter name.
                log_line(without_token(record.target() + ": " + record.message(), {}));
                // Failed attempts are read from the log text and passed on to the watch, which
                // give_up_when_due consults. This depends on the log capture that open() switches
                // on.
                if (is_failed_reconnect_attempt(record.message())) {
                    std::lock_guard lock(state_mutex);
                    if (reconnect)
                        reconnect->attempt_failed();
                }
            }
            break;
        case proto::FfiEvent::kPanic:
            log_line("the room library failed: " + without_token(event.panic().message(), {}));
            break;
        default:
            break;
        }
    }

    // Applies one event to the model under the lock and carries out what follows from it: closes
    // ended streams, opens new ones, empties the state when the room is over. The JSON is pushed
    // after unlocking and, if the room ended, after its handles are released.
    void handle_room_event(proto::RoomEvent& event)
    {
        ModelUpdate update;
        Leftovers left;
        {
            std::lock_guard lock(state_mutex);
            // Events of a room that was left can still be in the inbox. Their handle no longer
            // matches, so they cannot touch the state of the next room.
            if (!room || event.room_handle() != room.id())
                return;
            update = model.apply(event);
            if (reconnect && event.message_case() == proto::RoomEvent::kReconnecting)
                reconnect->started(Clock::now());
            if (reconnect && event.message_case() == proto::RoomEvent::kReconnected)
                reconnect->ended();
            for (const std::string& sid : update.ended_subscriptions)
                close_stream_locked(sid);
            if (event.message_case() == proto::RoomEvent::kTrackSubscribed) {
                auto* track = event.mutable_track_subscribed()->mutable_track();
                const auto& info = track->info();
                // A track may be subscribed again under the same sid. Closing first keeps two
                // streams from feeding one entry of the output or the frame store.
                close_stream_locked(info.sid());
                // Whatever is not marked as video is opened as sound. Taking the handle out of the
                // event keeps the later walk in run_events from releasing it.
                open_stream_locked(info.sid(), info.kind() != proto::KIND_VIDEO, take(track->mutable_handle()));
            }
            if (update.room_ended) {
                left = take_room_locked();
                if (reconnect)
                    reconnect->ended();
            }
        }
        left.release();
        for (Json& json : update.events)
            events.push(std::move(json));
    }

    void handle_audio_frame(proto::AudioStreamEvent& event)
    {
        if (!event.has_frame_received())
            return;
        auto* frame = event.mutable_frame_received()->mutable_frame();
        // Taken before any return, since run_events does not walk frame events and an untaken
        // handle would leak. It also holds the samples that data_ptr points to until the method
        // ends.
        FfiHandle owned = take(frame->mutable_handle());
        const auto& info = frame->info();
        std::string sid;
        AudioOutput* playing = nullptr;
        {
            std::lock_guard lock(state_mutex);
            auto stream = streams.find(event.stream_handle());
            if (stream == streams.end() || !output)
                return;
            sid = stream->second.sid;
            playing = output.get();
        }
        if (info.data_ptr() == 0 || info.num_channels() == 0)
            return;
        // samples_per_channel does not grow with the channels: 10 ms at 48000 Hz is 480, in mono
        // and in stereo. The pointer is good for the length of this call, until the frame's handle
        // goes.
        playing->push(sid, reinterpret_cast<const std::int16_t*>(static_cast<std::uintptr_t>(info.data_ptr())),
                      info.samples_per_channel(), static_cast<int>(info.sample_rate()),
                      static_cast<int>(info.num_channels()));
    }

    void handle_video_frame(proto::VideoStreamEvent& event)
    {
        if (!event.has_frame_received())
            return;
        auto* buffer = event.mutable_frame_received()->mutable_buffer();
        // As with sound, taken first so that a dropped frame is released too, and held until the
        // pixels have been handed to the frame store.
        FfiHandle owned = take(buffer->mutable_handle());
        const auto& info = buffer->info();
        std::string sid;
        {
            std::lock_guard lock(state_mutex);
            auto stream = streams.find(event.stream_handle());
            if (stream == streams.end() || !options.frames)
                return;
            auto now = Clock::now();
            // At 60 frames a second they come about 16.7 ms apart: one is kept, the next is too
            // early, and the one after that, at 33.3 ms, passes again. last_frame moves with kept
            // frames only; if dropped ones moved it too, a fast stream would show nothing after
            // its first frame.
            if (now - stream->second.last_frame < kMinFrameGap)
                return;
            stream->second.last_frame = now;
            sid = stream->second.sid;
        }
        if (info.type() != proto::RGBA || info.data_ptr() == 0)
            return;
        options.frames->put_rgba(sid, reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(info.data_ptr())),
                                 static_cast<int>(info.width()), static_cast<int>(info.height()),
                                 static_cast<int>(info.stride()));
    }

    // --- the audio thread -------------------------------------------------------------------

    void run_audio()
    {
        // Hands over one buffer and waits for its answer before taking the next, which keeps the
        // sound in order and the memory valid while the library reads it.
        while (true) {
            std::vector<std::int16_t> samples;
            {
                std::unique_lock lock(audio_mutex);
                audio_wake.wait(lock, [this] { return audio_stopping || !audio_queue.empty(); });
                if (audio_stopping)
                    return;
                samples = std::move(audio_queue.front());
                audio_queue.pop_front();
                // The size is read from the vector after the move, so the count falls by just what
                // left the queue. A buffer on its way to the library no longer counts towards the
                // limit.
                audio_queued_samples -= samples.size();
            }
            std::uint64_t source = 0;
            {
                std::lock_guard lock(state_mutex);
                if (mic)
                    source = mic->source.id();
            }
            // Sound that arrives while no microphone is published is taken off the queue and
            // dropped, so it does not pile up and come out with the next publish.
            if (source == 0 || samples.empty())
                continue;
            proto::FfiRequest message;
            auto* capture_request = message.mutable_capture_audio_frame();
            capture_request->set_source_handle(source);
            auto* buffer = capture_request->mutable_buffer();
            // The library gets an address, not a copy. Moving the vector to the graveyard later
            // keeps its memory block, so this address stays valid there.
            buffer->set_data_ptr(reinterpret_cast<std::uintptr_t>(samples.data()));
            buffer->set_num_channels(1);
            buffer->set_sample_rate(kSampleRate);
            buffer->set_samples_per_channel(static_cast<std::uint32_t>(samples.size()));
            auto answer = request_async(std::move(message), kCaptureTimeout);
            // Without an answer the library may still read the samples: they stay until it is shut down.
            if (answer.is_error())
                graveyard.push_back(std::move(samples));
        }
    }
};

FfiRoomEngine::FfiRoomEngine(std::unique_ptr<Impl> impl) : m(std::move(impl)) {}

// Defined here, where Impl is a complete type, as unique_ptr needs for destroying it.
FfiRoomEngine::~FfiRoomEngine() = default;

ErrorOr<std::unique_ptr<FfiRoomEngine>> FfiRoomEngine::open(EventQueue& events, FfiEngineOptions options)
{
    FfiClientOptions client_options = options.client;
    // The library's log lines come as events, so they are filtered (and the token kept out).
    client_options.capture_logs = true;
    // If the client does not open, the error returns from here, before Impl and its threads exist.
    auto client = TRY(FfiClient::open(std::move(client_options)));
    return std::unique_ptr<FfiRoomEngine>(
        new FfiRoomEngine(std::make_unique<Impl>(events, std::move(options), std::move(client))));
}

// Leaves the current room, joins the new one and returns what the model knows of it. Blocks for up
// to connect_timeout. Error texts of a failed join pass through without_token, since they may
// repeat the address or token they were given.
ErrorOr<RoomJoined> FfiRoomEngine::connect(const std::string& url, const std::string& token,
                                           std::optional<ReconnectPolicy> reconnect)
{
    (void)m->leave();
    {
        std::lock_guard lock(m->state_mutex);
        // The watch of the previous room goes in any case; with no policy it stays empty and
        // give_up_when_due does nothing.
        m->reconnect.reset();
        // An attempt of the library that hangs gets as long as a request does.
        if (reconnect)
            m->reconnect.emplace(std::move(*reconnect), m->options.request_timeout);
    }
    // Nothing of the room left behind reaches the page as if it were of the new one.
    m->events.clear();
    m->ensure_output();

    proto::FfiRequest message;
    auto* request = message.mutable_connect();
    request->set_url(url);
    request->set_token(token);
    auto* room_options = request->mutable_options();
    // Remote tracks then arrive as subscribed events with no request for each, and
    // handle_room_event opens their streams from those.
    room_options->set_auto_subscribe(true);
    room_options->set_adaptive_stream(true);
    room_options->set_dynacast(false);
    room_options->set_join_retries(1);
    auto answer = m->request_async(std::move(message), m->options.connect_timeout);
    // If this was a timeout, the library may still join later; handle() then leaves that room
    // again.
    if (answer.is_error())
        return make_error(without_token(answer.error().text, token));
    proto::FfiEvent& event = answer.value();
    if (!event.has_connect()) {
        drop_owned_handles(event);
        return make_error("the room library answered the connect with something else");
    }
    auto* connected = event.mutable_connect();
    if (!connected->has_result())
        return make_error(without_token(event_error(event, "the media server refused the connection"), token));

    auto* result = connected->mutable_result();
    std::uint64_t room_id;
    {
        // Model and handles change in one locked step, so the event thread meets either no room or
        // a complete one.
        std::lock_guard lock(m->state_mutex);
        m->model.reset(*result);
        m->room = take(result->mutable_room()->mutable_handle());
        m->local_participant = take(result->mutable_local_participant()->mutable_handle());
        room_id = m->room.id();
    }
    // The room's and the local participant's handles read 0 by now, so this releases the others
    // that came with the answer.
    drop_owned_handles(event);

    // The library holds the room's events back until asked for them, so none is missed
    // between the connect and this point.
    proto::FfiRequest ready;
    // Must come after m->room is set: handle_room_event ignores events whose room it does not
    // know, so the first ones would be lost.
    ready.mutable_ready_for_room_event()->set_room_handle(room_id);
    auto readied = m->request(ready);
    if (readied.is_error()) {
        (void)m->leave();
        return make_error(readied.error().text);
    }
    // The event thread may have applied events since the request above, so the answer is read from
    // the model again and can be newer than what the connect returned.
    std::lock_guard lock(m->state_mutex);
    return m->model.joined();
}

ErrorOr<void> FfiRoomEngine::disconnect() { return m->leave(); }

// Makes a source, a track on that source, then publishes the track and waits for the answer.
// Source and track are held by local handles until the end, so a step that fails releases what the
// earlier ones made. Returns the sid by which the page later mutes or unpublishes the track.
ErrorOr<std::string> FfiRoomEngine::publish_audio(const std::string& name, std::optional<std::uint64_t> max_bitrate,
                                                  std::optional<bool> dtx)
{
    std::uint64_t room_id;
    std::uint64_t local;
    std::optional<std::string> previous;
    {
        std::lock_guard lock(m->state_mutex);
        room_id = m->room.id();
        local = m->local_participant.id();
        // Copied out because unpublish() locks state_mutex itself; calling it from inside this
        // block would deadlock.
        if (m->mic)
            previous = m->mic->sid;
    }
    if (room_id == 0)
        return make_error(kNotInRoom);
    // One microphone at a time: a second publish replaces the first.
    if (previous)
        (void)unpublish(*previous);

    proto::FfiRequest source_request;
    auto* new_source = source_request.mutable_new_audio_source();
    new_source->set_type(proto::AUDIO_SOURCE_NATIVE);
    // The page's pipeline already cleaned the voice.
    new_source->mutable_options()->set_echo_cancellation(false);
    new_source->mutable_options()->set_noise_suppression(false);
    new_source->mutable_options()->set_auto_gain_control(false);
    // Rate and channel count must agree with what run_audio states for each buffer it sends to
    // this source.
    new_source->set_sample_rate(kSampleRate);
    new_source->set_num_channels(1);
    new_source->set_queue_size_ms(kSourceQueueMs);
    auto source_answer = TRY(m->request(source_request));
    FfiHandle source = take(source_answer.mutable_new_audio_source()->mutable_source()->mutable_handle());
    if (!source)
        return make_error("the room library made no audio source");

    proto::FfiRequest track_request;
    track_request.mutable_create_audio_track()->set_name(name);
    track_request.mutable_create_audio_track()->set_source_handle(source.id());
    auto track_answer = TRY(m->request(track_request));
    FfiHandle track = take(track_answer.mutable_create_audio_track()->mutable_track()->mutable_handle());
    if (!track)
        return make_error("the room library made no audio track");

    proto::FfiRequest publish_request;
    auto* publish = publish_request.mutable_publish_track();
    publish->set_local_participant_handle(local);
    publish->set_track_handle(track.id());
    auto* publish_options = publish->mutable_options();
    // Bitrate and dtx are set only when the page gave them; unset fields leave the choice to the
    // library.
    if (max_bitrate)
        publish_options->mutable_audio_encoding()->set_max_bitrate(*max_bitrate);
    if (dtx)
        publish_options->set_dtx(*dtx);
    publish_options->set_source(proto::SOURCE_MICROPHONE);
    auto answer = TRY(m->request_async(std::move(publish_request), m->options.request_timeout));
    if (!answer.has_publish_track() || !answer.publish_track().has_publication()) {
        std::string error = event_error(answer, "the media server refused the microphone");
        drop_owned_handles(answer);
        return make_error(error);
    }
    TrackInfo info = track_info_from(answer.publish_track().publication().info());
    drop_owned_handles(answer);

    std::lock_guard lock(m->state_mutex);
    // The lock was free while the publish was under way. If the room was left or replaced
    // meanwhile, the track belongs to no current room and its handles go with the locals.
    if (m->room.id() != room_id)
        return make_error(kNotInRoom);
    // From here on run_audio finds a source and stops dropping the queued sound.
    m->mic = Impl::Published{std::move(source), std::move(track), info.sid};
    m->model.add_local_track(info);
    return info.sid;
}

void FfiRoomEngine::push_audio(std::vector<std::int16_t> samples)
{
    {
        std::lock_guard lock(m->audio_mutex);
        if (m->audio_stopping)
            return;
        m->audio_queued_samples += samples.size();
        m->audio_queue.push_back(std::move(samples));
        // The newest push always stays, however long it is.
        while (m->audio_queue.size() > 1 && m->audio_queued_samples > kMaxQueuedSamples) {
            // The limit is 48000 * 40 / 1000 = 1920 samples. With pushes of 480, four fit; a fifth
            // makes 2400, so the oldest goes and 1920 remain. The size must be read before the
            // buffer is popped.
            m->audio_queued_samples -= m->audio_queue.front().size();
            m->audio_queue.pop_front();
        }
    }
    m->audio_wake.notify_one();
}

// Ends a local track, microphone or screen. The local state is cleared even if the request fails,
// and the failure is returned at the end, so a track the library could not end does not block the
// next publish.
ErrorOr<void> FfiRoomEngine::unpublish(const std::string& sid)
{
    std::uint64_t local;
    std::unique_ptr<ScreenCapture> stopping;
    {
        std::lock_guard lock(m->state_mutex);
        if (!m->room)
            return make_error(kNotInRoom);
        local = m->local_participant.id();
        // For the screen the capture stops before the request, so no frame is sent into a source
        // that is about to be released.
        if (m->screen && m->screen->sid == sid)
            stopping = std::move(m->capture);
    }
    if (stopping)
        stopping->stop();

    proto::FfiRequest message;
    auto* request = message.mutable_unpublish_track();
    request->set_local_participant_handle(local);
    request->set_track_sid(sid);
    request->set_stop_on_unpublish(true);
    auto answer = m->request_async(std::move(message), m->options.request_timeout);
    std::optional<std::string> failure;
    if (answer.is_error())
        failure = answer.error().text;
    else if (auto error = callback_error(answer.value()))
        failure = *error;

    // Carries the handles out of the locked block, so that they are released after unlocking.
    std::optional<Impl::Published> released;
    {
        std::lock_guard lock(m->state_mutex);
        if (m->mic && m->mic->sid == sid) {
            released = std::move(m->mic);
            m->mic.reset();
        } else if (m->screen && m->screen->sid == sid) {
            released = std::move(m->screen);
            m->screen.reset();
            // Otherwise the page could go on fetching the last picture of a share that has ended.
            if (m->options.frames)
                m->options.frames->remove(kLocalFrameKey);
        }
        m->model.remove_local_track(sid);
    }
    released.reset();
    if (failure)
        return make_error(*failure);
    return {};
}

// Works for the two tracks published from here; a remote track's sid is refused with an error. The
// request is answered at once, so this does not wait as publishing does.
ErrorOr<void> FfiRoomEngine::mute(const std::string& sid, bool muted)
{
    std::uint64_t track = 0;
    {
        std::lock_guard lock(m->state_mutex);
        if (!m->room)
            return make_error(kNotInRoom);
        if (m->mic && m->mic->sid == sid)
            track = m->mic->track.id();
        else if (m->screen && m->screen->sid == sid)
            track = m->screen->track.id();
    }
    if (track == 0)
        return make_error("No published track " + sid + ".");
    proto::FfiRequest message;
    message.mutable_local_track_mute()->set_track_handle(track);
    message.mutable_local_track_mute()->set_mute(muted);
    TRY(m->request(message));
    return {};
}

// The value is stored even without an output or a stream for that sid, and open_stream_locked
// applies it once the track is opened.
void FfiRoomEngine::set_volume(const std::string& track_sid, float volume)
{
    std::lock_guard lock(m->state_mutex);
    m->gains[track_sid] = volume;
    if (m->output)
        m->output->set_gain(track_sid, volume);
}

// Stored for an output opened later and applied at once to one that exists.
void FfiRoomEngine::set_deafened(bool deafened)
{
    std::lock_guard lock(m->state_mutex);
    m->deafened = deafened;
    if (m->output)
        m->output->set_deafened(deafened);
}

// Follows the steps of publish_audio for a screen share, but a start while a share is running
// returns that share's sid and changes nothing. The capture is opened before the library is asked
// for anything, so a refusal there leaves nothing to undo, and it starts to deliver frames once
// the track is published.
ErrorOr<std::string> FfiRoomEngine::screen_start(std::optional<double> max_framerate,
                                                 std::optional<std::uint64_t> max_bitrate)
{
    if (!m->options.open_screen_capture)
        return make_error(kScreenShareUnavailable);
    std::uint64_t room_id;
    std::uint64_t local;
    {
        std::lock_guard lock(m->state_mutex);
        room_id = m->room.id();
        local = m->local_participant.id();
        if (room_id != 0 && m->screen)
            return m->screen->sid;
    }
    if (room_id == 0)
        return make_error(kNotInRoom);
    std::unique_ptr<ScreenCapture> capture = TRY(m->options.open_screen_capture());
    // The clamped rate goes to the capture and, when a bitrate is given, to the encoder as its
    // upper limit.
    double frame_rate = clamp_capture_frame_rate(max_framerate.value_or(kDefaultCaptureFrameRate));

    proto::FfiRequest source_request;
    auto* new_source = source_request.mutable_new_video_source();
    new_source->set_type(proto::VIDEO_SOURCE_NATIVE);
    new_source->mutable_resolution()->set_width(kScreenSourceWidth);
    new_source->mutable_resolution()->set_height(kScreenSourceHeight);
    new_source->set_is_screencast(true);
    auto source_answer = TRY(m->request(source_request));
    FfiHandle source = take(source_answer.mutable_new_video_source()->mutable_source()->mutable_handle());
    if (!source)
        return make_error("the room library made no video source");

    proto::FfiRequest track_request;
    track_request.mutable_create_video_track()->set_name("screen");
    track_request.mutable_create_video_track()->set_source_handle(source.id());
    auto track_answer = TRY(m->request(track_request));
    FfiHandle track = take(track_answer.mutable_create_video_track()->mutable_track()->mutable_handle());
    if (!track)
        return make_error("the room library made no video track");

    proto::FfiRequest publish_request;
    auto* publish = publish_request.mutable_publish_track();
    publish->set_local_participant_handle(local);
    publish->set_track_handle(track.id());
    auto* publish_options = publish->mutable_options();
    // The frame rate is set together with a bitrate only. Without one the encoding is left to the
    // library and the rate limits just the capture.
    if (max_bitrate) {
        publish_options->mutable_video_encoding()->set_max_bitrate(*max_bitrate);
        publish_options->mutable_video_encoding()->set_max_framerate(frame_rate);
    }
    publish_options->set_simulcast(false);
    publish_options->set_source(proto::SOURCE_SCREENSHARE);
    auto answer = TRY(m->request_async(std::move(publish_request), m->options.request_timeout));
    if (!answer.has_publish_track() || !answer.publish_track().has_publication()) {
        std::string error = event_error(answer, "the media server refused the screen share");
        drop_owned_handles(answer);
        return make_error(error);
    }
    TrackInfo info = track_info_from(answer.publish_track().publication().info());
    drop_owned_handles(answer);

    FfiClient* client = m->client.get();
    FrameStore* frames = m->options.frames;
    // Read now, as source is moved into m->screen below. The callback gets plain copies and
    // touches no room state, so it needs no lock; it relies on the capture being stopped before
    // the source and the client go.
    std::uint64_t source_id = source.id();
    auto started = capture->start(
        [client, frames, source_id](const CapturedFrame& frame) {
            // The page's own view of the share comes from here, under a key of its own, without a
            // round trip through the server.
            if (frames)
                frames->put(kLocalFrameKey, frame);
            proto::FfiRequest message;
            auto* request = message.mutable_capture_video_frame();
            request->set_source_handle(source_id);
            request->set_timestamp_us(frame.timestamp_us);
            request->set_rotation(proto::VIDEO_ROTATION_0);
            auto* buffer = request->mutable_buffer();
            // Captured pixels come in either order, and naming the wrong one would swap red and
            // blue.
            buffer->set_type(frame.order == PixelOrder::Rgba ? proto::RGBA : proto::BGRA);
            buffer->set_width(static_cast<std::uint32_t>(frame.width));
            buffer->set_height(static_cast<std::uint32_t>(frame.height));
            buffer->set_data_ptr(reinterpret_cast<std::uintptr_t>(frame.data));
            buffer->set_stride(static_cast<std::uint32_t>(frame.stride));
            // The library copies the pixels before it answers.
            (void)client->request(message);
        },
        frame_rate);

    {
        std::lock_guard lock(m->state_mutex);
        // As with the microphone, the room may have changed during the waits. Once all three are
        // stored in this one step, leaving the room or unpublishing finds the whole share to take
        // down.
        if (m->room.id() == room_id && !started.is_error()) {
            m->screen = Impl::Published{std::move(source), std::move(track), info.sid};
            m->capture = std::move(capture);
            m->model.add_local_track(info);
            return info.sid;
        }
    }
    // The capture did not start or the room is gone: take the share down again.
    if (capture)
        capture->stop();
    // The publish had succeeded, so the track has to be withdrawn as well. The answer is ignored,
    // because the caller gets the reason that led here; the handles go when the method returns.
    proto::FfiRequest message;
    message.mutable_unpublish_track()->set_local_participant_handle(local);
    message.mutable_unpublish_track()->set_track_sid(info.sid);
    message.mutable_unpublish_track()->set_stop_on_unpublish(true);
    (void)m->request_async(std::move(message), m->options.request_timeout);
    // A capture that failed to start is reported first, even if the room is gone as well.
    if (started.is_error())
        return started.release_error();
    return make_error(kNotInRoom);
}

ErrorOr<void> FfiRoomEngine::screen_stop()
{
    // With no share running this succeeds and does nothing. The sid is copied out because
    // unpublish() takes the same lock.
    std::string sid;
    {
        std::lock_guard lock(m->state_mutex);
        if (!m->screen)
            return {};
        sid = m->screen->sid;
    }
    return unpublish(sid);
}

// Asks the library for the room's connection statistics and returns them as two arrays, sending
// and receiving. Waits for up to request_timeout without the lock, so other calls go on meanwhile.
ErrorOr<Json> FfiRoomEngine::stats()
{
    std::uint64_t room_id;
    {
        std::lock_guard lock(m->state_mutex);
        room_id = m->room.id();
    }
    if (room_id == 0)
        return make_error(kNotInRoom);
    proto::FfiRequest message;
    message.mutable_get_session_stats()->set_room_handle(room_id);
    auto answer = TRY(m->request_async(std::move(message), m->options.request_timeout));
    if (!answer.has_get_session_stats() || !answer.get_session_stats().has_result())
        return make_error(event_error(answer, "the room library gave no statistics"));
    auto list = [](const auto& entries) {
        Json out = Json::array();
        for (const auto& entry : entries) {
            std::string text;
            // An entry that cannot be turned into text is left out. The last argument of parse()
            // switches exceptions off, so bad text gives a discarded value and does not throw.
            if (google::protobuf::util::MessageToJsonString(entry, &text).ok())
                out.push_back(Json::parse(text, nullptr, false));
        }
        return out;
    };
    const auto& result = answer.get_session_stats().result();
    Json sending = list(result.publisher_stats());
    Json receiving = list(result.subscriber_stats());
    // Over a single peer connection (the library's default) one report covers both directions
    // and comes as the publisher's: it is then the receiving connection's report as well.
    if (receiving.empty())
        receiving = sending;
    return Json{{"sending", std::move(sending)}, {"receiving", std::move(receiving)}};
}

EngineFactory ffi_engine_factory(FfiEngineOptions options)
{
    // The engine is opened at each call and not when the factory is made. open() gets its own copy
    // of the options each time, so one factory can make several engines.
    return [options = std::move(options)](EventQueue& events) -> ErrorOr<std::unique_ptr<RoomEngine>> {
        auto engine = FfiRoomEngine::open(events, options);
        if (engine.is_error())
            return make_error("Voice is not available: " + engine.error().text);
        return std::unique_ptr<RoomEngine>(engine.release_value());
    };
}

} // namespace vostral::voice
