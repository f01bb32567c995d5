// The mixing logic of remote audio, free of any sound server: one jitter buffer per remote audio
// track, gains, deafen, the mix into one 48 kHz stereo int16 stream, and the level meters.
// Not thread-safe: the sound-server output guards one mixer with a mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace vostral::voice {

// The mix, and every track after its resampler, runs at this rate.
inline constexpr int kMixRate = 48000;
inline constexpr int kMixChannels = 2;
// The level of a track is the RMS of this many of its latest samples.
inline constexpr std::size_t kLevelWindow = 2048;
// A track starts (and starts again after running dry) once this much audio is queued: 20 ms
// absorbs the scheduling jitter between the thread that delivers 10 ms frames and the sound
// server's requests.
inline constexpr std::size_t kJitterStartFrames = kMixRate / 50;
// A track that gets further ahead than this (100 ms) drops its oldest audio down to the start
// level, so a stalled output or a clock running fast never builds up delay.
inline constexpr std::size_t kJitterCapFrames = kMixRate / 10;
// A participant's volume goes up to 500 %.
inline constexpr float kMaxGain = 5.0f;

// Volume as the mixer applies it: 0..kMaxGain; a value that is not a finite number means 1.
[[nodiscard]] float clamp_gain(float gain);

// Root mean square of samples in -1..1 (0 for none).
[[nodiscard]] float rms(std::span<const float> samples);

// Linear-interpolating sample-rate converter for one mono stream, continuous across chunks.
class LinearResampler {
public:
    LinearResampler(int from_rate, int to_rate);

    [[nodiscard]] int from_rate() const { return m_from_rate; }
    // Appends the converted samples of the next input chunk to `out`.
    void process(std::span<const float> in, std::vector<float>& out);

private:
    int m_from_rate;
    int m_to_rate;
    double m_step;
    // Position of the next output sample in input samples; -1 is the previous chunk's last one.
    double m_position = 0.0;
    float m_previous = 0.0f;
};

class AudioMixer {
public:
    // A track already present is kept as it is.
    void add(const std::string& track_sid);
    void remove(const std::string& track_sid);

    // Queues interleaved int16 audio of any rate and channel count. Channel 0 is what plays, on
    // both sides. Returns false (and drops the audio) for an unknown track or unusable format.
    bool push(const std::string& track_sid, const std::int16_t* samples, std::size_t frames,
              int sample_rate, int channels);

    // Remembered for a track added later too; removing the track forgets it.
    void set_gain(const std::string& track_sid, float gain);
    void set_deafened(bool deafened);
    [[nodiscard]] bool deafened() const { return m_deafened; }

    // Fills `out` (interleaved stereo, whole frames) with the next part of the mix: each track at
    // its gain, summed and clipped; silence while deafened. A track plays what it has queued and
    // silence once it runs dry. Every track's level meter sees its audio before gain and deafen.
    void mix(std::span<std::int16_t> out);

    // RMS (0..1) of the latest kLevelWindow samples each track played, before gain and deafen.
    [[nodiscard]] std::map<std::string, float> levels() const;

    // Frames queued for a track (0 for an unknown one).
    [[nodiscard]] std::size_t queued_frames(const std::string& track_sid) const;

private:
    struct Track {
        // Ring buffer of kJitterCapFrames mono samples.
        std::vector<float> queue = std::vector<float>(kJitterCapFrames);
        std::size_t head = 0;
        std::size_t size = 0;
        bool playing = false;
        std::vector<float> level_window = std::vector<float>(kLevelWindow);
        std::size_t level_next = 0;
        LinearResampler resampler{kMixRate, kMixRate};
        std::vector<float> scratch;
        std::vector<float> converted;
    };

    void enqueue(Track& track, std::span<const float> samples);

    std::map<std::string, Track> m_tracks;
    std::map<std::string, float> m_gains;
    bool m_deafened = false;
    std::vector<float> m_sum;
};

} // namespace vostral::voice
