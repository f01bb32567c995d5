/*
 * Plays the mixed audio of remote tracks through one PulseAudio stream that asks for data when it
 * needs it. Callers feed samples into the mixer under m_mutex; refill requests arrive on the
 * library's mainloop thread, where on_write mixes straight into the stream's buffer. Opening is a
 * chain of asynchronous steps that start() makes blocking: the state callbacks signal the mainloop
 * and wait_for looks again. The callbacks hold the mainloop lock when they take m_mutex, so code
 * holding m_mutex must not go on to take the mainloop lock.
 */
#include "voice/voice_audio_output.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <span>

#include "voice/voice_audio_mixer.h"

namespace vostral::voice {

namespace {

constexpr std::uint32_t kFrameBytes = sizeof(std::int16_t) * kMixChannels;
// The integer division comes first, so the figure is exact only for a rate that is a multiple of
// 1000. At 48 kHz stereo it is 48 * 4 = 192 bytes, which makes 30 ms 5760 bytes.
constexpr std::uint32_t kBytesPerMillisecond = kMixRate / 1000 * kFrameBytes;
// The server keeps 30 ms queued and asks for refills of at least 10 ms (the size of the frames
// the room delivers): short enough for conversation, long enough that a desktop's scheduling
// hiccups do not make it run dry. The server may grant other figures (playback_latency tells).
constexpr std::uint32_t kTargetBytes = 30 * kBytesPerMillisecond;
constexpr std::uint32_t kRequestBytes = 10 * kBytesPerMillisecond;
// A sound server that has not answered by then is treated as absent.
constexpr pa_usec_t kConnectTimeout = 5 * PA_USEC_PER_SEC;

// Holds the mainloop lock for a scope. Other threads need it for calls on the context or stream
// once the mainloop thread runs; callbacks already have it and must not use this class.
class MainloopLock {
public:
    explicit MainloopLock(pa_threaded_mainloop* loop) : m_loop(loop) { pa_threaded_mainloop_lock(m_loop); }
    ~MainloopLock() { pa_threaded_mainloop_unlock(m_loop); }
    MainloopLock(const MainloopLock&) = delete;
    MainloopLock& operator=(const MainloopLock&) = delete;

private:
    pa_threaded_mainloop* m_loop;
};

class PulseAudioOutput final : public AudioOutput {
public:
    PulseAudioOutput() = default;
    PulseAudioOutput(const PulseAudioOutput&) = delete;
    PulseAudioOutput& operator=(const PulseAudioOutput&) = delete;
    ~PulseAudioOutput() override;

    ErrorOr<void> start(const std::string& app_name);

    void add(const std::string& track_sid) override
    {
        std::lock_guard lock(m_mutex);
        m_mixer.add(track_sid);
    }

    void remove(const std::string& track_sid) override
    {
        std::lock_guard lock(m_mutex);
        m_mixer.remove(track_sid);
    }

    // Takes only m_mutex, so a delivering thread does not wait for the sound server. The mixer's
    // result is dropped: the caller is not told whether the samples were taken.
    void push(const std::string& track_sid, const std::int16_t* samples, std::size_t frames, int sample_rate,
              int channels) override
    {
        std::lock_guard lock(m_mutex);
        (void)m_mixer.push(track_sid, samples, frames, sample_rate, channels);
    }

    void set_gain(const std::string& track_sid, float gain) override
    {
        std::lock_guard lock(m_mutex);
        m_mixer.set_gain(track_sid, gain);
    }

    void set_deafened(bool deafened) override
    {
        std::lock_guard lock(m_mutex);
        m_mixer.set_deafened(deafened);
    }

    std::map<std::string, float> levels() const override
    {
        std::lock_guard lock(m_mutex);
        auto result = m_mixer.levels();
        // Nothing plays once the sound server has gone: the meters must not freeze on a voice.
        if (!m_running) {
            for (auto& entry : result)
                entry.second = 0.0f;
        }
        return result;
    }

    std::optional<PlaybackLatency> latency();

private:
    // Waits (mainloop lock held) until `ready` or the connection fails or times out.
    template <class Ready, class Failed>
    ErrorOr<void> wait_for(Ready ready, Failed failed, const char* what);
    Error server_error(const char* what) const;

    static void on_context_state(pa_context* context, void* self);
    static void on_stream_state(pa_stream* stream, void* self);
    static void on_write(pa_stream* stream, std::size_t bytes, void* self);
    static void on_operation_done(pa_stream* stream, int success, void* self);
    static void on_timeout(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);

    // Null until start() creates them in this order. A start() that fails leaves the later ones
    // null, which the destructor checks for.
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    bool m_timed_out = false; // mainloop lock
    // True from the end of a successful start() until the context or stream fails, and not set
    // again after that. Atomic because levels() reads it without the mainloop lock.
    std::atomic<bool> m_running = false;

    mutable std::mutex m_mutex;
    AudioMixer m_mixer;
};

PulseAudioOutput::~PulseAudioOutput()
{
    if (m_loop == nullptr)
        return;
    {
        MainloopLock lock(m_loop);
        if (m_stream != nullptr) {
            // Disconnecting changes the state of the stream and the context, which would call back
            // into this object, so the callbacks are cleared first.
            pa_stream_set_write_callback(m_stream, nullptr, nullptr);
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
        }
        if (m_context != nullptr) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
    }
    // Stopping joins the mainloop thread, which may need the lock to finish, so the lock's scope
    // has to end before this.
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

// The timeout is looked at first, because a server that merely stays silent leaves no error in the
// context. Otherwise the reason is the context's latest error, so call this before another library
// call replaces it.
Error PulseAudioOutput::server_error(const char* what) const
{
    std::string text = std::string("Cannot ") + what;
    if (m_timed_out)
        return make_error(text + ": the sound server did not answer");
    if (m_context != nullptr)
        return make_error(text + ": " + pa_strerror(pa_context_errno(m_context)));
    return make_error(text);
}

// Turns state changes reported by callbacks into a blocking call. pa_threaded_mainloop_wait gives
// up the lock while it sleeps, so the mainloop thread can run the callbacks that signal it. A
// wake-up says only that something changed, so the conditions are tested again each round. Each
// call has its own five seconds.
template <class Ready, class Failed>
ErrorOr<void> PulseAudioOutput::wait_for(Ready ready, Failed failed, const char* what)
{
    m_timed_out = false;
    pa_time_event* timer = pa_context_rttime_new(m_context, pa_rtclock_now() + kConnectTimeout, on_timeout, this);
    ErrorOr<void> result;
    for (;;) {
        // Tested before the failure and the timeout, so a step that completes just as the timer
        // fires counts as done.
        if (ready())
            break;
        if (failed() || m_timed_out) {
            result = server_error(what);
            break;
        }
        pa_threaded_mainloop_wait(m_loop);
    }
    // Freed while the lock is still held, so the timer cannot fire into a later wait.
    if (timer != nullptr)
        pa_threaded_mainloop_get_api(m_loop)->time_free(timer);
    return result;
}

ErrorOr<void> PulseAudioOutput::start(const std::string& app_name)
{
    m_loop = pa_threaded_mainloop_new();
    if (m_loop == nullptr)
        return make_error("Cannot start the sound-server client");
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), app_name.c_str());
    if (m_context == nullptr)
        return make_error("Cannot start the sound-server client");
    pa_context_set_state_callback(m_context, on_context_state, this);
    if (pa_threaded_mainloop_start(m_loop) < 0)
        return make_error("Cannot start the sound-server client");

    // Held to the end of start() except while wait_for sleeps, so no callback can slip in between
    // a connect call and the wait for its outcome.
    MainloopLock lock(m_loop);
    // A program playing a voice call must not start a sound server of its own.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return server_error("reach the sound server");
    TRY(wait_for([this] { return pa_context_get_state(m_context) == PA_CONTEXT_READY; },
                 [this] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)); },
                 "reach the sound server"));

    pa_sample_spec sample_format{};
    sample_format.format = PA_SAMPLE_S16LE;
    sample_format.rate = kMixRate;
    sample_format.channels = kMixChannels;
    // A stereo map has two channels and must agree with sample_format.channels, or the stream is
    // not created.
    pa_channel_map map{};
    pa_channel_map_init_stereo(&map);
    m_stream = pa_stream_new(m_context, "Voice chat", &sample_format, &map);
    if (m_stream == nullptr)
        return server_error("open the voice playback");
    pa_stream_set_state_callback(m_stream, on_stream_state, this);
    pa_stream_set_write_callback(m_stream, on_write, this);

    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = kTargetBytes;
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = kRequestBytes;
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    // The sink's own buffer is sized so that the whole path holds about tlength.
    if (pa_stream_connect_playback(m_stream, nullptr, &attributes, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0)
        return server_error("open the voice playback");
    TRY(wait_for([this] { return pa_stream_get_state(m_stream) == PA_STREAM_READY; },
                 [this] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)); }, "open the voice playback"));
    // The lock has been held since the stream was seen ready, so a failure callback can only come
    // after this line, and its false is not overwritten.
    m_running = true;
    return {};
}

std::optional<PlaybackLatency> PulseAudioOutput::latency()
{
    MainloopLock lock(m_loop);
    if (!m_running)
        return std::nullopt;
    // Fresh timing information, so the figure is the latency now rather than an extrapolation.
    pa_operation* update = pa_stream_update_timing_info(m_stream, on_operation_done, this);
    if (update == nullptr)
        return std::nullopt;
    // Each wait releases the lock so that the server's reply can be handled. Other callbacks
    // signal the same loop, hence the test of the operation's own state.
    while (pa_operation_get_state(update) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(m_loop);
    pa_operation_unref(update);
    pa_usec_t usec = 0;
    int negative = 0;
    if (pa_stream_get_latency(m_stream, &usec, &negative) < 0)
        return std::nullopt;
    const pa_buffer_attr* attributes = pa_stream_get_buffer_attr(m_stream);
    if (attributes == nullptr)
        return std::nullopt;
    PlaybackLatency result;
    result.target_bytes = attributes->tlength;
    result.request_bytes = attributes->minreq;
    result.prebuffer_bytes = attributes->prebuf;
    result.max_bytes = attributes->maxlength;
    // The library gives size and sign apart: 1500 with `negative` set becomes -1500.
    result.latency_us = negative != 0 ? -static_cast<std::int64_t>(usec) : static_cast<std::int64_t>(usec);
    return result;
}

void PulseAudioOutput::on_context_state(pa_context* context, void* self)
{
    auto* output = static_cast<PulseAudioOutput*>(self);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
        output->m_running = false;
    pa_threaded_mainloop_signal(output->m_loop, 0);
}

void PulseAudioOutput::on_stream_state(pa_stream* stream, void* self)
{
    auto* output = static_cast<PulseAudioOutput*>(self);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        output->m_running = false;
    pa_threaded_mainloop_signal(output->m_loop, 0);
}

// Answers a refill request by mixing into memory the library lends. It may lend less than asked,
// hence the loop. With 4-byte frames and 1922 bytes asked for and lent, 1920 are written, 2 remain
// and the loop ends.
void PulseAudioOutput::on_write(pa_stream* stream, std::size_t bytes, void* self)
{
    auto* output = static_cast<PulseAudioOutput*>(self);
    while (bytes >= kFrameBytes) {
        void* data = nullptr;
        std::size_t size = bytes;
        if (pa_stream_begin_write(stream, &data, &size) < 0 || data == nullptr)
            return;
        size -= size % kFrameBytes;
        if (size == 0) {
            pa_stream_cancel_write(stream);
            return;
        }
        {
            // Locked for the mix alone, so threads that push samples do not wait for the write.
            // The whole span is sent, so mix() has to fill it even when no track has audio.
            std::lock_guard lock(output->m_mutex);
            output->m_mixer.mix(std::span<std::int16_t>(static_cast<std::int16_t*>(data), size / sizeof(std::int16_t)));
        }
        if (pa_stream_write(stream, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        // The lent buffer can be larger than what is left to write; the min keeps the unsigned
        // count from wrapping.
        bytes -= std::min(size, bytes);
    }
}

void PulseAudioOutput::on_operation_done(pa_stream*, int, void* self)
{
    pa_threaded_mainloop_signal(static_cast<PulseAudioOutput*>(self)->m_loop, 0);
}

void PulseAudioOutput::on_timeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
{
    auto* output = static_cast<PulseAudioOutput*>(self);
    output->m_timed_out = true;
    pa_threaded_mainloop_signal(output->m_loop, 0);
}

} // namespace

// On an error the half-started output is destroyed here, which releases whatever start() had
// created.
ErrorOr<std::unique_ptr<AudioOutput>> open_pulse_audio_output(std::string app_name)
{
    auto output = std::make_unique<PulseAudioOutput>();
    TRY(output->start(app_name));
    return std::unique_ptr<AudioOutput>(std::move(output));
}

std::optional<PlaybackLatency> playback_latency(AudioOutput& output)
{
    auto* pulse = dynamic_cast<PulseAudioOutput*>(&output);
    if (pulse == nullptr)
        return std::nullopt;
    return pulse->latency();
}

} // namespace vostral::voice
