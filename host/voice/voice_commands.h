// The voice_* host commands: the page's desktop room adapter drives the host's room engine
// through them. Engine work runs on a worker thread of its own, one request at a time, so a
// 20-second connect never holds the main thread or the shared task pool; the long poll for
// events waits on a second one.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "bridge/bridge_router.h"
#include "core/core_result.h"
#include "voice/voice_event_queue.h"
#include "voice/voice_room_engine.h"

namespace vostral::voice {

// Makes the engine on the first voice_connect (so start-up costs nothing); an error (the room
// library is missing, say) is that connect's answer, and the next connect tries again.
using EngineFactory = std::function<ErrorOr<std::unique_ptr<RoomEngine>>(EventQueue& events)>;

struct VoiceServiceOptions {
    std::chrono::milliseconds poll_timeout = std::chrono::seconds(15);
};

// The texts the page shows.
inline constexpr const char* kNotInRoom = "Not connected to a voice room.";
inline constexpr const char* kRefusedAddress =
    "The media server address is not allowed: it must use wss or https, or ws or http to this machine or a private "
    "network.";
inline constexpr const char* kShuttingDown = "The voice engine is shutting down.";

class VoiceService {
public:
    explicit VoiceService(EngineFactory factory, VoiceServiceOptions options = {});
    // Shuts down (see shutdown()).
    ~VoiceService();
    VoiceService(const VoiceService&) = delete;
    VoiceService& operator=(const VoiceService&) = delete;

    // The bodies of the twelve voice_* commands (their window rule is checked by the dispatcher).
    [[nodiscard]] std::vector<bridge::CommandBinding> commands();

    [[nodiscard]] EventQueue& events();

    // Answers the waiting poll, refuses further commands, leaves the room and releases the
    // engine. Waits for an engine request already running (at most its time-out). Idempotent.
    void shutdown();

    struct State;

private:
    std::shared_ptr<State> m;
};

// Decodes voice_push_audio's "pcm": Base64 of little-endian 16-bit mono samples, a whole number
// of 10 ms frames at 48 kHz (480 samples), at most one second.
[[nodiscard]] ErrorOr<std::vector<std::int16_t>> decode_pcm_frames(std::string_view base64);

} // namespace vostral::voice
