// Plays through a real sound server and reads the result back from the null sink's monitor.
// scripts/headless.sh runs a private PulseAudio daemon with the sink `vostral_speakers`; without
// it (no PULSE_SERVER, or no such sink) the playback test is skipped, so it never sounds on a
// developer's own speakers.
#include "voice/voice_audio_output.h"

#include <gtest/gtest.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <numbers>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vostral::voice {
namespace {

using namespace std::chrono_literals;

constexpr int kRate = 48000;
constexpr std::size_t kFrame = kRate / 100;
constexpr double kToneAmplitude = 0.25;
// 0.25 / sqrt(2) is about 0.177, the RMS of the sine on a scale where 32768 is 1.
const double kToneRms = kToneAmplitude / std::numbers::sqrt2;
// Every wait for a state ends here at the latest; the states normally come within 100 ms.
constexpr auto kDeadline = 20s;

// Records the speakers' monitor as 48 kHz stereo int16.
class MonitorRecorder {
public:
    // Looks for PULSE_SERVER before making any connection. On failure `why_not` holds the text for
    // the skip message.
    static std::optional<MonitorRecorder> open(std::string& why_not)
    {
        if (std::getenv("PULSE_SERVER") == nullptr) {
            why_not = "PULSE_SERVER is not set: no private sound server (run under scripts/headless.sh)";
            return std::nullopt;
        }
        pa_sample_spec sample_format{PA_SAMPLE_S16LE, kRate, 2};
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        // 480 frames of 4 bytes are 1920 bytes, so the recording arrives in pieces of 10 ms rather
        // than in large, late blocks.
        attributes.fragsize = static_cast<std::uint32_t>(kFrame * 4);
        int error = 0;
        pa_simple* stream = pa_simple_new(nullptr, "vostral-test-recorder", PA_STREAM_RECORD, "vostral_speakers.monitor",
                                          "Monitor", &sample_format, nullptr, &attributes, &error);
        if (stream == nullptr) {
            why_not = std::string("no sound server with the sink vostral_speakers: ") + pa_strerror(error);
            return std::nullopt;
        }
        return MonitorRecorder(stream);
    }

    // Leaves null in the source, so only one of the two objects frees the stream.
    MonitorRecorder(MonitorRecorder&& other) noexcept : m_stream(std::exchange(other.m_stream, nullptr)) {}
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(MonitorRecorder&&) = delete;
    ~MonitorRecorder()
    {
        if (m_stream != nullptr)
            pa_simple_free(m_stream);
    }

    struct Levels {
        double left = 0;
        double right = 0;
    };

    // RMS of each channel over the next 100 ms.
    Levels next()
    {
        // 10 * 480 frames of two samples are 9600 values. pa_simple_read blocks until all of them
        // have arrived, so calls in a row read adjoining stretches of the recording.
        std::vector<std::int16_t> buffer(10 * kFrame * 2);
        int error = 0;
        if (pa_simple_read(m_stream, buffer.data(), buffer.size() * sizeof(std::int16_t), &error) < 0) {
            // The zero levels returned here could pass for silence in a caller's wait, but the
            // recorded failure still fails the test.
            ADD_FAILURE() << "reading the monitor failed: " << pa_strerror(error);
            return {};
        }
        double left = 0;
        double right = 0;
        for (std::size_t i = 0; i < buffer.size(); i += 2) {
            left += std::pow(buffer[i] / 32768.0, 2);
            right += std::pow(buffer[i + 1] / 32768.0, 2);
        }
        const double frames = static_cast<double>(buffer.size() / 2);
        return {std::sqrt(left / frames), std::sqrt(right / frames)};
    }

    // Reads until `wanted` holds for both channels; returns the level that satisfied it.
    std::optional<double> wait_for(const std::function<bool(double)>& wanted, Levels* last_seen)
    {
        // A window that straddles a change holds some of the old level and some of the new; it
        // fails `wanted` and the next one is read. `last_seen` keeps the latest reading for the
        // failure message.
        const auto until = std::chrono::steady_clock::now() + kDeadline;
        while (std::chrono::steady_clock::now() < until) {
            *last_seen = next();
            if (wanted(last_seen->left) && wanted(last_seen->right))
                return last_seen->left;
        }
        return std::nullopt;
    }

private:
    explicit MonitorRecorder(pa_simple* stream) : m_stream(stream) {}
    pa_simple* m_stream;
};

// Pushes a 440 Hz mono tone in 10 ms frames at the pace of real time, as a room delivers audio.
std::jthread start_tone(AudioOutput& output, const std::string& sid)
{
    // Holds `output` by reference, so the thread must end before the output does. The returned
    // jthread requests the stop and joins when it is destroyed.
    return std::jthread([&output, sid](std::stop_token stop) {
        std::vector<std::int16_t> frame(kFrame);
        // Counts samples across frames to keep the sine continuous. A 10 ms frame holds 4.4
        // periods of 440 Hz, so starting each frame at phase zero would make the signal jump at
        // the frame boundaries.
        std::size_t n = 0;
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t index = 0; !stop.stop_requested(); ++index) {
            for (auto& sample : frame) {
                const double t = static_cast<double>(n++) / kRate;
                sample = static_cast<std::int16_t>(std::lrint(32768.0 * kToneAmplitude * std::sin(2 * std::numbers::pi * 440.0 * t)));
            }
            output.push(sid, frame.data(), kFrame, kRate, 1);
            // Wake-up times are counted from the start, so a late round is made up in the next
            // ones and delays do not add up.
            std::this_thread::sleep_until(start + (index + 1) * 10ms);
        }
    });
}

// A track that is missing from the map counts as not having reached the level yet.
template <class Wanted>
bool wait_for_level(const AudioOutput& output, const std::string& sid, Wanted wanted)
{
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < until) {
        const auto levels = output.levels();
        const auto found = levels.find(sid);
        if (found != levels.end() && wanted(found->second))
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// Follows one track through gain 1, gain 0.5, deafened, undeafened and ended. Each step starts
// from the state the last one left, so the order matters.
TEST(PulseAudioOutput, PlaysATrackAtItsGainAndNothingWhileDeafened)
{
    std::string why_not;
    auto recorder = MonitorRecorder::open(why_not);
    if (!recorder)
        GTEST_SKIP() << why_not;

    auto opened = open_pulse_audio_output("Vostral audio test");
    ASSERT_TRUE(opened.has_value()) << opened.error().text;
    auto output = opened.release_value();
    output->add("TR_tone");
    // Declared after `output`, so an early return from an ASSERT stops and joins the tone thread
    // before the output it pushes to is destroyed.
    auto tone = start_tone(*output, "TR_tone");
    MonitorRecorder::Levels seen;

    const auto full = recorder->wait_for([](double level) { return std::abs(level - kToneRms) < 0.1 * kToneRms; }, &seen);
    ASSERT_TRUE(full.has_value()) << "at gain 1 the monitor read " << seen.left << " / " << seen.right << ", not about "
                                  << kToneRms;

    output->set_gain("TR_tone", 0.5f);
    // Compared with the level measured at gain 1 rather than the calculated one, so an error
    // common to both readings cancels out. A ratio between 0.45 and 0.55 passes.
    const auto half = recorder->wait_for([&](double level) { return std::abs(level / *full - 0.5) < 0.05; }, &seen);
    ASSERT_TRUE(half.has_value()) << "at gain 0.5 the monitor read " << seen.left << " / " << seen.right
                                  << " against " << *full << " at gain 1";

    // Printed and recorded but not asserted, because the server decides what it grants.
    if (const auto latency = playback_latency(*output)) {
        std::cout << "playback buffer: tlength " << latency->target_bytes << " B, minreq " << latency->request_bytes
                  << " B, prebuf " << latency->prebuffer_bytes << " B, maxlength " << latency->max_bytes
                  << " B; stream latency " << latency->latency_us << " us\n";
        RecordProperty("stream_latency_us", std::to_string(latency->latency_us));
        RecordProperty("tlength_bytes", std::to_string(latency->target_bytes));
    }

    // 1e-4 is an RMS of about 3 steps of the 16-bit scale. The meter is then expected near 0.177,
    // although the gain is still 0.5.
    output->set_deafened(true);
    ASSERT_TRUE(recorder->wait_for([](double level) { return level < 1e-4; }, &seen))
        << "deafened, the monitor read " << seen.left << " / " << seen.right;
    // The meter still hears the voice, before its gain.
    EXPECT_TRUE(wait_for_level(*output, "TR_tone", [](float level) { return std::abs(level - kToneRms) < 0.1 * kToneRms; }))
        << output->levels().at("TR_tone");

    // Half the level must come back without another set_gain: deafening leaves the gain as it was.
    output->set_deafened(false);
    ASSERT_TRUE(recorder->wait_for([&](double level) { return std::abs(level / *full - 0.5) < 0.05; }, &seen))
        << "undeafened, the monitor read " << seen.left << " / " << seen.right;

    // A track whose audio stops goes quiet, on the speakers and on its meter.
    tone.request_stop();
    // Joined before the checks, so no late frame can follow them.
    tone.join();
    EXPECT_TRUE(recorder->wait_for([](double level) { return level < 1e-4; }, &seen))
        << "after the last frame the monitor read " << seen.left << " / " << seen.right;
    EXPECT_TRUE(wait_for_level(*output, "TR_tone", [](float level) { return level == 0.0f; }));
}

TEST(PulseAudioOutput, ReportsASoundServerThatIsNotThere)
{
    const char* previous = std::getenv("PULSE_SERVER");
    // Copied, because setenv may invalidate the text that getenv pointed to.
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    ASSERT_EQ(setenv("PULSE_SERVER", "unix:/nonexistent/vostral-no-sound-server", 1), 0);
    auto opened = open_pulse_audio_output("Vostral audio test");
    // Restored before the result is asserted, so a failing assertion does not leave the false
    // address to later tests.
    if (saved)
        setenv("PULSE_SERVER", saved->c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
    ASSERT_TRUE(opened.is_error());
    // Compares only the start of the text, since the reason after the colon depends on how the
    // connection fails.
    EXPECT_EQ(opened.error().text.rfind("Cannot reach the sound server: ", 0), 0u) << opened.error().text;
}

} // namespace
} // namespace vostral::voice
