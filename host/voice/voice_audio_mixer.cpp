/*
 * Mixes mono tracks, each held in its own ring buffer, into one stereo stream. push takes channel
 * 0, scales it to float, converts its rate if needed and hands it to enqueue, which trims a queue
 * that has grown too long. mix drains the playing tracks, adds them up at their gains, feeds the
 * level windows that levels reads, and clips the finished sum. Gains live in a map of their own so
 * that they can be set before their track exists.
 */
#include "voice/voice_audio_mixer.h"

#include <algorithm>
#include <cmath>

namespace vostral::voice {

namespace {

// Gains set for tracks not added yet are remembered up to this many tracks.
constexpr std::size_t kMaxPendingGains = 256;
// Anything outside these bounds is not audio we can play.
constexpr int kMaxSampleRate = 768000;
constexpr int kMaxChannels = 64;

// Uses the same factor as push, so a sample at gain 1 comes back unchanged: 8192 becomes 0.25 and
// then 8192 again. Full scale +1.0 would be 32768, one too many for int16, hence the uneven
// bounds.
std::int16_t to_int16(float value)
{
    const float scaled = std::clamp(value * 32768.0f, -32768.0f, 32767.0f);
    return static_cast<std::int16_t>(std::lrint(scaled));
}

} // namespace

float clamp_gain(float gain)
{
    // Must come before the clamp, which would let NaN through and turn infinity into the highest
    // gain.
    if (!std::isfinite(gain))
        return 1.0f;
    return std::clamp(gain, 0.0f, kMaxGain);
}

float rms(std::span<const float> samples)
{
    if (samples.empty())
        return 0.0f;
    double sum = 0.0;
    for (float sample : samples)
        sum += static_cast<double>(sample) * sample;
    return static_cast<float>(std::min(1.0, std::sqrt(sum / static_cast<double>(samples.size()))));
}

// The step is the input distance between two outputs: 16000 to 48000 gives 1/3, 96000 gives 2. A
// rate of 0 would never advance the loop in process; push refuses such rates.
LinearResampler::LinearResampler(int from_rate, int to_rate)
    : m_from_rate(from_rate)
    , m_to_rate(to_rate)
    , m_step(static_cast<double>(from_rate) / static_cast<double>(to_rate))
{
}

void LinearResampler::process(std::span<const float> in, std::vector<float>& out)
{
    if (in.empty())
        return;
    if (m_from_rate == m_to_rate) {
        out.insert(out.end(), in.begin(), in.end());
        return;
    }
    const auto count = static_cast<double>(in.size());
    const double last = count - 1.0;
    double position = m_position;
    // Each output needs the samples on both sides, so the last input waits for the next chunk. At
    // 16 kHz a first chunk of 160 samples yields 477 outputs and leaves m_position at -1; the next
    // chunk yields 480.
    while (position < last) {
        // floor and not a cast: -0.5 must give index -1, the remembered sample, where a cast would
        // give 0.
        const double index = std::floor(position);
        const auto fraction = static_cast<float>(position - index);
        const auto i = static_cast<std::ptrdiff_t>(index);
        const float a = i < 0 ? m_previous : in[static_cast<std::size_t>(i)];
        const float b = in[static_cast<std::size_t>(i + 1)];
        out.push_back(a + (b - a) * fraction);
        position += m_step;
    }
    // The next chunk's sample -1 is this chunk's last one.
    m_position = position - count;
    m_previous = in.back();
}

void AudioMixer::add(const std::string& track_sid)
{
    m_tracks.try_emplace(track_sid);
}

void AudioMixer::remove(const std::string& track_sid)
{
    m_tracks.erase(track_sid);
    m_gains.erase(track_sid);
}

bool AudioMixer::push(const std::string& track_sid, const std::int16_t* samples, std::size_t frames,
                      int sample_rate, int channels)
{
    const auto found = m_tracks.find(track_sid);
    if (found == m_tracks.end() || samples == nullptr || frames == 0 || sample_rate <= 0 ||
        sample_rate > kMaxSampleRate || channels <= 0 || channels > kMaxChannels)
        return false;
    Track& track = found->second;

    track.scratch.resize(frames);
    const auto stride = static_cast<std::size_t>(channels);
    for (std::size_t i = 0; i < frames; ++i)
        track.scratch[i] = static_cast<float>(samples[i * stride]) / 32768.0f;

    if (sample_rate == kMixRate) {
        enqueue(track, track.scratch);
        return true;
    }
    // A new rate starts a fresh converter, so its first output is not blended with a sample taken
    // at the old rate.
    if (track.resampler.from_rate() != sample_rate)
        track.resampler = LinearResampler(sample_rate, kMixRate);
    // process appends, so the last push's output must go first.
    track.converted.clear();
    track.resampler.process(track.scratch, track.converted);
    enqueue(track, track.converted);
    return true;
}

void AudioMixer::enqueue(Track& track, std::span<const float> samples)
{
    const std::size_t capacity = track.queue.size();
    if (track.size + samples.size() > capacity) {
        // Too far ahead: keep only the newest kJitterStartFrames of what is queued plus the new audio.
        const std::size_t drop = track.size + samples.size() - kJitterStartFrames;
        // Old audio goes before new. With 4800 queued and 480 arriving, drop is 4320, all from the
        // queue, leaving 480 old and 480 new. With 9600 arriving, the whole queue goes and the
        // first 8640 new samples are skipped.
        const std::size_t drop_queued = std::min(drop, track.size);
        track.head = (track.head + drop_queued) % capacity;
        track.size -= drop_queued;
        samples = samples.subspan(drop - drop_queued);
    }
    for (float sample : samples) {
        track.queue[(track.head + track.size) % capacity] = sample;
        ++track.size;
    }
}

void AudioMixer::set_gain(const std::string& track_sid, float gain)
{
    // Only a sid with neither track nor gain can be refused. With 3 tracks the limit is 259
    // entries.
    if (!m_tracks.contains(track_sid) && !m_gains.contains(track_sid) &&
        m_gains.size() >= kMaxPendingGains + m_tracks.size())
        return;
    m_gains[track_sid] = clamp_gain(gain);
}

// mix keeps draining the queues while deafened, so sound resumes with current audio, not a
// backlog.
void AudioMixer::set_deafened(bool deafened)
{
    m_deafened = deafened;
}

void AudioMixer::mix(std::span<std::int16_t> out)
{
    const std::size_t frames = out.size() / kMixChannels;
    m_sum.assign(frames, 0.0f);
    for (auto& [sid, track] : m_tracks) {
        const auto gain_entry = m_gains.find(sid);
        const float gain = gain_entry == m_gains.end() ? 1.0f : gain_entry->second;
        if (!track.playing && track.size >= kJitterStartFrames)
            track.playing = true;
        const std::size_t take = track.playing ? std::min(track.size, frames) : 0;
        const std::size_t capacity = track.queue.size();
        for (std::size_t i = 0; i < take; ++i) {
            const float sample = track.queue[track.head];
            track.head = (track.head + 1) % capacity;
            m_sum[i] += sample * gain;
            track.level_window[track.level_next] = sample;
            track.level_next = (track.level_next + 1) % kLevelWindow;
        }
        track.size -= take;
        // What a dry track plays, silence, is what its meter sees too.
        for (std::size_t i = take; i < frames; ++i) {
            track.level_window[track.level_next] = 0.0f;
            track.level_next = (track.level_next + 1) % kLevelWindow;
        }
        // A track that had exactly enough keeps playing with an empty queue; the next shortfall
        // stops it.
        if (take < frames)
            track.playing = false;
    }
    for (std::size_t i = 0; i < frames; ++i) {
        // Clipping waits for the full sum, so loud tracks of opposite sign can still cancel out.
        const std::int16_t value = m_deafened ? 0 : to_int16(m_sum[i]);
        out[i * kMixChannels] = value;
        out[i * kMixChannels + 1] = value;
    }
    // A partial frame at the end (never asked for by the output) is silence.
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(frames * kMixChannels), out.end(), std::int16_t{0});
}

// Windows start as zeros, so a new track reads 0 and rises as audio fills its window.
std::map<std::string, float> AudioMixer::levels() const
{
    std::map<std::string, float> result;
    for (const auto& [sid, track] : m_tracks)
        result.emplace(sid, rms(track.level_window));
    return result;
}

std::size_t AudioMixer::queued_frames(const std::string& track_sid) const
{
    const auto found = m_tracks.find(track_sid);
    return found == m_tracks.end() ? 0 : found->second.size;
}

} // namespace vostral::voice
