// Remote audio of a voice room, played through the desktop's sound server (PulseAudio, or
// PipeWire through its PulseAudio interface) as one playback stream that mixes every remote
// audio track.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/core_result.h"

namespace vostral::voice {

class AudioOutput {               // remote audio, one entry per remote audio track
public:
    virtual ~AudioOutput() = default;
    virtual void add(const std::string& track_sid) = 0;
    virtual void remove(const std::string& track_sid) = 0;
    // Any thread (the FFI's): interleaved int16 PCM as it arrives.
    virtual void push(const std::string& track_sid, const std::int16_t* samples, std::size_t frames,
                      int sample_rate, int channels) = 0;
    virtual void set_gain(const std::string& track_sid, float gain) = 0;
    virtual void set_deafened(bool deafened) = 0;
    // RMS (0..1) of the latest 2048 samples of each track, before gain and deafen.
    virtual std::map<std::string, float> levels() const = 0;
};

// Connects to the user's sound server (never starting one) and opens the playback stream on
// its default output. `app_name` names the program in the sound server's mixer.
[[nodiscard]] ErrorOr<std::unique_ptr<AudioOutput>> open_pulse_audio_output(std::string app_name);

// What the sound server granted the playback stream, for diagnostics.
struct PlaybackLatency {
    std::uint32_t target_bytes = 0;    // tlength: audio the server keeps queued
    std::uint32_t request_bytes = 0;   // minreq: the smallest refill it asks for
    std::uint32_t prebuffer_bytes = 0; // prebuf: queued before playback (re)starts
    std::uint32_t max_bytes = 0;       // maxlength
    std::int64_t latency_us = 0;       // pa_stream_get_latency: queued audio plus the sink's own
};

// Empty for an output that is not the sound-server one, or before the stream's first timing
// information has arrived.
[[nodiscard]] std::optional<PlaybackLatency> playback_latency(AudioOutput& output);

} // namespace vostral::voice
