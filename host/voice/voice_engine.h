// The room engine over LiveKit's room library (FfiClient): joins a room, publishes the
// microphone fed by the page and the X11 screen, plays remote audio through an AudioOutput,
// keeps remote video frames in a FrameStore and hands the room's events to the EventQueue.
//
// Threads: the commands' engine worker calls the blocking methods, one at a time; the main
// thread calls push_audio, set_volume and set_deafened, which return at once. The library's
// events are handed over to the engine's own event thread at once (never handled on the
// library's threads); the microphone's samples go to the library from an audio thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "voice/voice_audio_output.h"
#include "voice/voice_commands.h"
#include "voice/voice_event_queue.h"
#include "voice/voice_ffi_client.h"
#include "voice/voice_frame_store.h"
#include "voice/voice_room_engine.h"
#include "voice/voice_screen_capture.h"

namespace google::protobuf {
class Message;
}

namespace vostral::voice {

struct FfiEngineOptions {
    // Opened on the first connect; without one (or when it fails) remote audio is not played.
    std::function<ErrorOr<std::unique_ptr<AudioOutput>>()> open_audio_output;
    // Without one, screen sharing answers kScreenShareUnavailable.
    std::function<ErrorOr<std::unique_ptr<ScreenCapture>>()> open_screen_capture;
    // Remote video frames and the local screen capture; none: not kept.
    FrameStore* frames = nullptr;
    FfiClientOptions client;
    std::chrono::milliseconds connect_timeout = std::chrono::seconds(20);
    std::chrono::milliseconds request_timeout = std::chrono::seconds(10);
    std::chrono::milliseconds levels_interval = std::chrono::milliseconds(50);
};

inline constexpr const char* kScreenShareUnavailable = "Screen sharing is not available in this build.";

class FfiRoomEngine final : public RoomEngine {
public:
    // Opens the room library (FfiClient::open).
    [[nodiscard]] static ErrorOr<std::unique_ptr<FfiRoomEngine>> open(EventQueue& events, FfiEngineOptions options);
    // Leaves the room, stops its threads and shuts the library down.
    ~FfiRoomEngine() override;

    ErrorOr<RoomJoined> connect(const std::string& url, const std::string& token,
                                std::optional<ReconnectPolicy> reconnect) override;
    ErrorOr<void> disconnect() override;
    ErrorOr<std::string> publish_audio(const std::string& name, std::optional<std::uint64_t> max_bitrate,
                                       std::optional<bool> dtx) override;
    void push_audio(std::vector<std::int16_t> samples) override;
    ErrorOr<void> unpublish(const std::string& sid) override;
    ErrorOr<void> mute(const std::string& sid, bool muted) override;
    void set_volume(const std::string& track_sid, float volume) override;
    void set_deafened(bool deafened) override;
    ErrorOr<std::string> screen_start(std::optional<double> max_framerate,
                                      std::optional<std::uint64_t> max_bitrate) override;
    ErrorOr<void> screen_stop() override;
    ErrorOr<nlohmann::json> stats() override;

    struct Impl;

private:
    explicit FfiRoomEngine(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m;
};

// The commands' engine factory over FfiRoomEngine; a library that cannot be opened answers
// "Voice is not available: <why>".
[[nodiscard]] EngineFactory ffi_engine_factory(FfiEngineOptions options);

// Drops every owned handle left in a message from the room library (what the engine did not
// take for itself), so nothing the library hands over is ever leaked.
void drop_owned_handles(google::protobuf::Message& message);

// An error text of the room library made safe to show or log: the access token never appears.
[[nodiscard]] std::string without_token(std::string text, const std::string& token);

} // namespace vostral::voice
