// What the voice commands ask of a room engine. The real one speaks to LiveKit's room library
// (voice_engine.h); tests use a fake.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/core_result.h"
#include "voice/voice_reconnect.h"

namespace vostral::voice {

struct TrackInfo {
    std::string sid;
    std::string kind;    // "audio" | "video"
    std::string source;  // "microphone" | "camera" | "screen_share" | "screen_share_audio" | "unknown"
    bool muted = false;

    bool operator==(const TrackInfo&) const = default;
};

struct ParticipantTracks {
    std::string identity;
    std::vector<TrackInfo> tracks;
};

struct RoomJoined {
    std::string identity;  // the local participant's
    std::vector<ParticipantTracks> participants;
};

[[nodiscard]] nlohmann::json to_json(const TrackInfo& track);
[[nodiscard]] nlohmann::json to_json(const RoomJoined& joined);

// Every method but push_audio, set_volume and set_deafened may block (up to its time-out); the
// commands call them from a worker thread of their own, one at a time. The three others are
// called from the main thread and must return at once.
class RoomEngine {
public:
    virtual ~RoomEngine() = default;

    // Leaves any room first. Fails with a text for the page. With a policy, a lost connection is
    // given up (a "disconnected" event) once the policy has no retry left; without one the room
    // library keeps its own.
    [[nodiscard]] virtual ErrorOr<RoomJoined> connect(const std::string& url, const std::string& token,
                                                      std::optional<ReconnectPolicy> reconnect) = 0;
    // Leaves the room and releases everything of it; nothing when not in a room.
    [[nodiscard]] virtual ErrorOr<void> disconnect() = 0;

    // Publishes the microphone fed by push_audio; returns the track's sid. Settings left out
    // keep the room library's defaults.
    [[nodiscard]] virtual ErrorOr<std::string> publish_audio(const std::string& name,
                                                             std::optional<std::uint64_t> max_bitrate,
                                                             std::optional<bool> dtx) = 0;
    // Mono 48 kHz samples, a whole number of 10 ms frames. Dropped while no audio is published.
    virtual void push_audio(std::vector<std::int16_t> samples) = 0;
    [[nodiscard]] virtual ErrorOr<void> unpublish(const std::string& sid) = 0;
    [[nodiscard]] virtual ErrorOr<void> mute(const std::string& sid, bool muted) = 0;

    virtual void set_volume(const std::string& track_sid, float volume) = 0;
    virtual void set_deafened(bool deafened) = 0;

    [[nodiscard]] virtual ErrorOr<std::string> screen_start(std::optional<double> max_framerate,
                                                            std::optional<std::uint64_t> max_bitrate) = 0;
    [[nodiscard]] virtual ErrorOr<void> screen_stop() = 0;

    // {sending: [...], receiving: [...]}
    [[nodiscard]] virtual ErrorOr<nlohmann::json> stats() = 0;
};

} // namespace vostral::voice
