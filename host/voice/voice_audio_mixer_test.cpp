/*
 * Drives the mixer and the resampler with made-up samples, so no sound device is needed. Most
 * tests queue constant values, push at least kJitterStartFrames so that the track starts, then mix
 * and compare samples exactly. Values such as 8192, a quarter of full scale, survive the trip
 * through float without rounding. Each test, and each row of a table, builds its own mixer or
 * resampler, so no queue, gain or meter carries over.
 */
#include "voice/voice_audio_mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace vostral::voice {
namespace {

// 480 frames: half of what a track needs to start and a tenth of what its queue can hold.
constexpr std::size_t kTenMs = kMixRate / 100;

std::vector<std::int16_t> constant(std::size_t frames, std::int16_t value, int channels = 1)
{
    return std::vector<std::int16_t>(frames * static_cast<std::size_t>(channels), value);
}

// Mixes `frames` frames and returns them interleaved.
std::vector<std::int16_t> mix(AudioMixer& mixer, std::size_t frames)
{
    // The odd fill value makes any sample that mix leaves unwritten show up in the comparisons.
    std::vector<std::int16_t> out(frames * kMixChannels, 12345);
    mixer.mix(out);
    return out;
}

// The frame count comes from a division, so `samples` must hold whole frames. A failed ASSERT
// leaves only this helper; the calling test goes on.
void push(AudioMixer& mixer, const std::string& sid, const std::vector<std::int16_t>& samples, int rate = kMixRate,
          int channels = 1)
{
    ASSERT_TRUE(mixer.push(sid, samples.data(), samples.size() / static_cast<std::size_t>(channels), rate, channels));
}

TEST(AudioMixer, AppliesGainClampsItAndClipsTheSum)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::int16_t, float>> tracks; // sample value, gain
        std::int16_t expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The gain of 9 is tried on 4096 because 5 times that is 20480, still below clipping;
    // unclamped it would reach 36864 and come out as 32767. In the row where two tracks add, 8192
    // and half of -4096 give 6144.
    const std::vector<Case> cases = {
        {"unity", {{8192, 1.0f}}, 8192},
        {"half", {{8192, 0.5f}}, 4096},
        {"double", {{8192, 2.0f}}, 16384},
        {"muted for you", {{8192, 0.0f}}, 0},
        {"negative gain is 0", {{8192, -1.0f}}, 0},
        {"gain above 5 is 5", {{4096, 9.0f}}, 20480},
        {"not a number is 1", {{8192, nan}}, 8192},
        {"clips high", {{24576, 2.0f}}, 32767},
        {"clips low", {{-24576, 2.0f}}, -32768},
        {"two tracks add", {{8192, 1.0f}, {-4096, 0.5f}}, 6144},
        {"two tracks clip", {{20000, 1.0f}, {20000, 1.0f}}, 32767},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AudioMixer mixer;
        for (std::size_t i = 0; i < c.tracks.size(); ++i) {
            const std::string sid = "TR_" + std::to_string(i);
            mixer.add(sid);
            mixer.set_gain(sid, c.tracks[i].second);
            push(mixer, sid, constant(kJitterStartFrames, c.tracks[i].first));
        }
        // Takes 10 of the 20 ms queued, so no silence from a dry track gets into the comparison.
        const auto out = mix(mixer, kTenMs);
        for (std::int16_t sample : out)
            ASSERT_EQ(sample, c.expected);
    }
}

TEST(AudioMixer, PlaysChannelZeroOnBothSides)
{
    struct Case {
        int channels;
        std::vector<std::int16_t> frame; // one input frame
    };
    // The other channels hold different values so that a mistake shows: averaging the stereo frame
    // would give -3000, and a wrong stride would pick up a neighbour.
    for (const Case& c : std::vector<Case>{{1, {1000}}, {2, {1000, -7000}}, {6, {1000, 2, 3, 4, 5, 6}}}) {
        SCOPED_TRACE(c.channels);
        AudioMixer mixer;
        mixer.add("TR_a");
        std::vector<std::int16_t> input;
        for (std::size_t i = 0; i < kJitterStartFrames; ++i)
            input.insert(input.end(), c.frame.begin(), c.frame.end());
        push(mixer, "TR_a", input, kMixRate, c.channels);
        const auto out = mix(mixer, kTenMs);
        for (std::size_t i = 0; i < kTenMs; ++i) {
            ASSERT_EQ(out[2 * i], 1000);
            ASSERT_EQ(out[2 * i + 1], 1000);
        }
    }
}

TEST(AudioMixer, DeafenSilencesTheMixButNotTheMeters)
{
    AudioMixer mixer;
    mixer.add("TR_a");
    mixer.set_gain("TR_a", 0.0f);
    mixer.set_deafened(true);
    // Fills the level window exactly, so none of its initial zeros lower the RMS. It is also below
    // the queue's cap, so nothing is dropped.
    push(mixer, "TR_a", constant(kLevelWindow, 8192));
    for (std::int16_t sample : mix(mixer, kLevelWindow))
        ASSERT_EQ(sample, 0);
    // 8192 / 32768 is 0.25, although both the zero gain and the deafening silenced the output.
    EXPECT_FLOAT_EQ(mixer.levels().at("TR_a"), 0.25f);

    mixer.set_deafened(false);
    mixer.set_gain("TR_a", 1.0f);
    push(mixer, "TR_a", constant(kJitterStartFrames, 8192));
    EXPECT_EQ(mix(mixer, 1)[0], 8192);
}

TEST(AudioMixer, LevelIsTheRmsOfTheLatestWindowBeforeGain)
{
    struct Case {
        const char* name;
        std::vector<float> played; // what the track plays, in order
        float expected;
    };
    // The last window holds about 18.8 periods of the sine, not a whole number, so its RMS is only
    // close to amplitude / sqrt(2), about 0.354. The tolerance below allows for that.
    std::vector<float> sine(4 * kLevelWindow);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / kMixRate));
    // The window ends up with 1024 samples of 0.5 and 1024 zeros: the mean square is 0.125 and its
    // root about 0.354.
    std::vector<float> loud_then_quiet(kLevelWindow, 0.5f);
    loud_then_quiet.insert(loud_then_quiet.end(), kLevelWindow / 2, 0.0f);
    std::vector<float> old_loud(kLevelWindow, 1.0f);
    old_loud.insert(old_loud.end(), kLevelWindow, 0.125f);
    const std::vector<Case> cases = {
        {"nothing yet", {}, 0.0f},
        {"half a window of full scale", std::vector<float>(kLevelWindow / 2, 1.0f), std::sqrt(0.5f)},
        {"sine of amplitude 0.5", sine, 0.5f / std::numbers::sqrt2_v<float>},
        {"latest half silent", loud_then_quiet, std::sqrt(0.25f / 2.0f)},
        {"older audio left the window", old_loud, 0.125f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AudioMixer mixer;
        mixer.add("TR_a");
        // A gain other than 1 would show in the result if the meter were fed after the gain.
        mixer.set_gain("TR_a", 3.0f);
        std::vector<std::int16_t> samples;
        for (float value : c.played)
            samples.push_back(static_cast<std::int16_t>(std::lrint(std::min(value * 32768.0f, 32767.0f))));
        // Played in 10 ms frames, as a room delivers them.
        for (std::size_t offset = 0; offset < samples.size(); offset += kTenMs) {
            // The lengths are not multiples of 480: 2048 samples make four full pieces and one of
            // 128.
            const std::size_t count = std::min(kTenMs, samples.size() - offset);
            ASSERT_TRUE(mixer.push("TR_a", samples.data() + offset, count, kMixRate, 1));
            // The first piece alone cannot start the track, and mixing it would put silence into
            // the window. From the second piece on, asking for exactly what is queued keeps the
            // track playing without a shortfall, so the meter sees only the samples pushed.
            if (offset + count >= kJitterStartFrames)
                (void)mix(mixer, mixer.queued_frames("TR_a"));
        }
        EXPECT_NEAR(mixer.levels().at("TR_a"), c.expected, 3e-3f);
    }
}

TEST(AudioMixer, WaitsForTwentyMillisecondsThenPlaysSilenceWhenDry)
{
    AudioMixer mixer;
    mixer.add("TR_a");
    // One frame short of the start level, to pin the exact threshold.
    push(mixer, "TR_a", constant(kJitterStartFrames - 1, 8192));
    for (std::int16_t sample : mix(mixer, kTenMs))
        ASSERT_EQ(sample, 0);
    // A waiting track gives nothing up: the silence just mixed did not use any queued frames.
    EXPECT_EQ(mixer.queued_frames("TR_a"), kJitterStartFrames - 1);

    push(mixer, "TR_a", constant(1 + kTenMs, 8192)); // 30 ms queued
    auto out = mix(mixer, 2 * kTenMs);
    for (std::int16_t sample : out)
        ASSERT_EQ(sample, 8192);
    // 10 ms left: played, then silence; no replay of old audio afterwards.
    out = mix(mixer, 2 * kTenMs);
    // `i` counts interleaved samples, so the first 960 are the 480 stereo frames that were left.
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], i < 2 * kTenMs ? 8192 : 0) << i;
    for (std::int16_t sample : mix(mixer, 5 * kTenMs))
        ASSERT_EQ(sample, 0);
    EXPECT_EQ(mixer.queued_frames("TR_a"), 0u);
    // After running dry it waits for 20 ms again before it plays.
    push(mixer, "TR_a", constant(kTenMs, 100));
    // Only 10 ms are queued, so this call plays silence and leaves them there; the next push
    // brings the total to 20 ms.
    EXPECT_EQ(mix(mixer, kTenMs)[0], 0);
    push(mixer, "TR_a", constant(kTenMs, 100));
    EXPECT_EQ(mix(mixer, kTenMs)[0], 100);
}

TEST(AudioMixer, DropsTheOldestAudioOfATrackTooFarAhead)
{
    AudioMixer mixer;
    mixer.add("TR_a");
    // 10 ms frames numbered 1, 2, ... by their sample value.
    std::int16_t number = 0;
    // Ten pushes fill the queue to exactly its cap. That alone drops nothing, because trimming
    // starts only above the cap.
    for (std::size_t queued = 0; queued < kJitterCapFrames; queued += kTenMs)
        push(mixer, "TR_a", constant(kTenMs, ++number));
    EXPECT_EQ(mixer.queued_frames("TR_a"), kJitterCapFrames);

    // The eleventh push makes 5280 frames, of which the oldest 4320 go. What stays is all of frame
    // 10 followed by all of frame 11.
    push(mixer, "TR_a", constant(kTenMs, ++number));
    ASSERT_EQ(mixer.queued_frames("TR_a"), kJitterStartFrames);
    const auto out = mix(mixer, kJitterStartFrames);
    EXPECT_EQ(out.front(), number - 1);
    EXPECT_EQ(out.back(), number);

    // One push larger than the cap keeps its newest 20 ms.
    std::vector<std::int16_t> big;
    // Numbers the pieces 0 to 19. The newest 960 samples are pieces 18 and 19, so the first one
    // played must be 18.
    for (std::size_t i = 0; i < 2 * kJitterCapFrames; ++i)
        big.push_back(static_cast<std::int16_t>(i / kTenMs));
    push(mixer, "TR_a", big);
    ASSERT_EQ(mixer.queued_frames("TR_a"), kJitterStartFrames);
    EXPECT_EQ(mix(mixer, 1)[0], big[big.size() - kJitterStartFrames]);
}

TEST(AudioMixer, KeepsTracksApartAndForgetsRemovedOnes)
{
    AudioMixer mixer;
    const auto samples = constant(kJitterStartFrames, 8192);
    // Pushing to an unknown sid must not create the track, which the empty levels confirm.
    EXPECT_FALSE(mixer.push("TR_unknown", samples.data(), kJitterStartFrames, kMixRate, 1));
    EXPECT_TRUE(mixer.levels().empty());

    mixer.set_gain("TR_a", 0.5f); // before the track exists
    mixer.add("TR_a");
    mixer.add("TR_b");
    mixer.set_gain("TR_b", 0.0f);
    // A zero rate, zero channels and a null pointer are refused one by one, each with the other
    // arguments valid.
    EXPECT_FALSE(mixer.push("TR_a", samples.data(), kJitterStartFrames, 0, 1));
    EXPECT_FALSE(mixer.push("TR_a", samples.data(), kJitterStartFrames, kMixRate, 0));
    EXPECT_FALSE(mixer.push("TR_a", nullptr, kJitterStartFrames, kMixRate, 1));
    push(mixer, "TR_a", samples);
    push(mixer, "TR_b", samples);
    // TR_a gives 8192 * 0.5 = 4096 and TR_b adds nothing at gain 0.
    EXPECT_EQ(mix(mixer, 1)[0], 4096);
    (void)mix(mixer, kLevelWindow);
    const auto levels = mixer.levels();
    EXPECT_EQ(levels.size(), 2u);
    // After the long mix the window still holds 959 of TR_b's samples among the silence, so its
    // level stays above 0 despite the zero gain.
    EXPECT_GT(levels.at("TR_b"), 0.0f);

    mixer.remove("TR_a");
    EXPECT_FALSE(mixer.levels().contains("TR_a"));
    EXPECT_FALSE(mixer.push("TR_a", samples.data(), kJitterStartFrames, kMixRate, 1));
    mixer.add("TR_a"); // the gain went with the removed track
    push(mixer, "TR_a", samples);
    // 4096 here would mean that the old gain of 0.5 had outlived the track.
    EXPECT_EQ(mix(mixer, 1)[0], 8192);
}

TEST(LinearResampler, ConvertsRatesContinuouslyAcrossChunks)
{
    struct Case {
        int from;
        std::size_t chunk;
    };
    // Each chunk is 10 ms at its rate, so 100 of them make one second. The rates cover upsampling,
    // downsampling, and whole and fractional steps.
    for (const Case& c : std::vector<Case>{{16000, 160}, {44100, 441}, {24000, 240}, {96000, 960}, {8000, 80}}) {
        SCOPED_TRACE(c.from);
        // A ramp: linear interpolation reproduces it exactly, so any seam between chunks shows.
        const std::size_t chunks = 100;
        std::vector<float> ramp(c.chunk * chunks);
        for (std::size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = static_cast<float>(i) / static_cast<float>(ramp.size());
        // The same ramp goes through one converter in a single call and through the other in 100
        // calls; the results must agree.
        LinearResampler whole(c.from, kMixRate);
        LinearResampler pieces(c.from, kMixRate);
        std::vector<float> whole_out;
        std::vector<float> pieces_out;
        whole.process(ramp, whole_out);
        for (std::size_t i = 0; i < chunks; ++i)
            pieces.process(std::span<const float>(ramp).subspan(i * c.chunk, c.chunk), pieces_out);

        // One second of input gives one second at the mix rate (give or take the last sample).
        // The last input sample waits for its neighbour in the next chunk.
        EXPECT_NEAR(static_cast<double>(pieces_out.size()), kMixRate, kMixRate / c.from + 1);
        // A sample lost or doubled at a seam would change the count, and the loop below needs
        // equal lengths to index both.
        ASSERT_EQ(whole_out.size(), pieces_out.size());
        // The ramp's rise per output sample. As it has as many samples as the input rate, this
        // comes to 1/48000 for every case.
        const double step = static_cast<double>(c.from) / kMixRate / static_cast<double>(ramp.size());
        for (std::size_t i = 0; i < pieces_out.size(); ++i) {
            ASSERT_NEAR(pieces_out[i], whole_out[i], 1e-5) << i;
            ASSERT_NEAR(pieces_out[i], static_cast<double>(i) * step, 1e-4) << i;
        }
    }
}

TEST(AudioMixer, ResamplesATrackAtAnotherRate)
{
    AudioMixer mixer;
    mixer.add("TR_a");
    // 10 ms at 16 kHz each; the last input sample (3 output samples) waits for its neighbour.
    for (int i = 0; i < 3; ++i)
        push(mixer, "TR_a", constant(160, 8192), 16000);
    // 1440 - 3 = 1437: the first push yields 477 samples and the other two 480 each. That is above
    // the start level, so the track plays at once.
    ASSERT_EQ(mixer.queued_frames("TR_a"), 3 * kTenMs - 3);
    // Interpolating between equal values changes nothing, so another value would mean that the
    // converter's initial zero had leaked in at the start or at a seam.
    for (std::int16_t sample : mix(mixer, 3 * kTenMs - 3))
        ASSERT_EQ(sample, 8192);
}

} // namespace
} // namespace vostral::voice
