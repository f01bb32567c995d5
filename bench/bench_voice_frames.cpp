// Screen-share frames: what a capture of the X11 screen reaches, what a frame costs to keep, and
// what the JPEG of a 1280x900 frame costs to encode when the page fetches it.
// The capture figures need an X11 display: run inside scripts/headless.sh (1280x900 screen).
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <benchmark/benchmark.h>

#include "voice/voice_frame_store.h"
#include "voice/voice_screen_capture.h"

namespace {

using vostral::voice::FrameStore;
using vostral::voice::PixelOrder;

constexpr int kWidth = 1280;
constexpr int kHeight = 900;

// Looks like a desktop rather than a blank screen: flat panels, a gradient, and rows of small
// high-contrast marks standing in for text.
std::vector<std::uint8_t> desktop_like_frame()
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
    std::uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * kWidth + x) * 4;
            std::uint8_t r = 0x2B, g = 0x2D, b = 0x31;
            if (x < 72) {
                r = 0x1E, g = 0x1F, b = 0x22;
            } else if (y < 48) {
                r = static_cast<std::uint8_t>(x * 255 / kWidth);
                g = 0x40;
                b = static_cast<std::uint8_t>(255 - x * 255 / kWidth);
            } else if ((y / 18) % 3 != 2 && x > 320 && x < 1200) {
                seed = seed * 1664525u + 1013904223u;
                if ((seed >> 28) < 5)
                    r = g = b = 0xDC;
            }
            p[0] = b;
            p[1] = g;
            p[2] = r;
            p[3] = 0xFF;
        }
    }
    return pixels;
}

void BM_EncodeJpeg1280x900(benchmark::State& state)
{
    auto pixels = desktop_like_frame();
    vostral::voice::FrameStoreOptions options;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto frame = vostral::voice::encode_jpeg(pixels.data(), kWidth, kHeight, kWidth * 4, PixelOrder::Bgra, options);
        if (frame.is_error()) {
            state.SkipWithError(frame.error().text.c_str());
            return;
        }
        bytes = frame.value().jpeg.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["jpeg_kB"] = static_cast<double>(bytes) / 1000.0;
}
BENCHMARK(BM_EncodeJpeg1280x900)->Unit(benchmark::kMillisecond);

void BM_EncodeJpeg2560x1440Scaled(benchmark::State& state)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(2560) * 1440 * 4, 0x80);
    auto small = desktop_like_frame();
    for (int y = 0; y < 1440; ++y)
        for (int x = 0; x < 2560; ++x)
            std::copy_n(small.data() + ((y % kHeight) * kWidth + (x % kWidth)) * 4, 4,
                        pixels.data() + (static_cast<std::size_t>(y) * 2560 + x) * 4);
    vostral::voice::FrameStoreOptions options;
    for (auto _ : state) {
        auto frame = vostral::voice::encode_jpeg(pixels.data(), 2560, 1440, 2560 * 4, PixelOrder::Bgra, options);
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_EncodeJpeg2560x1440Scaled)->Unit(benchmark::kMillisecond);

// What a writer pays per frame: the copy into the store (no encoding).
void BM_FrameStorePut1280x900(benchmark::State& state)
{
    auto pixels = desktop_like_frame();
    FrameStore store;
    for (auto _ : state)
        store.put_bgra("local", pixels.data(), kWidth, kHeight, kWidth * 4);
}
BENCHMARK(BM_FrameStorePut1280x900)->Unit(benchmark::kMillisecond);

// One iteration per delivered frame at the requested rate (the argument); "fps" is the rate
// reached and "grab_ms" the time from starting a read of the screen to the frame's delivery.
void BM_CaptureScreen(benchmark::State& state, bool shared_memory)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("no X11 display: run inside scripts/headless.sh");
        return;
    }
    auto opened = vostral::voice::open_x11_screen_capture({.display_name = "", .disable_shared_memory = !shared_memory});
    if (opened.is_error()) {
        state.SkipWithError(opened.error().text.c_str());
        return;
    }
    auto capture = opened.release_value();
    std::mutex mutex;
    std::condition_variable arrived;
    std::uint64_t frames = 0;
    double grab_total_ms = 0;
    int width = 0, height = 0;
    auto started = capture->start(
        [&](const vostral::voice::CapturedFrame& frame) {
            auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
            std::lock_guard lock(mutex);
            grab_total_ms += static_cast<double>(now - frame.timestamp_us) / 1000.0;
            width = frame.width;
            height = frame.height;
            ++frames;
            arrived.notify_all();
        },
        static_cast<double>(state.range(0)));
    if (started.is_error()) {
        state.SkipWithError(started.error().text.c_str());
        return;
    }
    std::uint64_t seen = 0;
    {
        // The first frame comes at once; the measured ones follow the schedule.
        std::unique_lock lock(mutex);
        arrived.wait(lock, [&] { return frames > 0; });
        seen = frames;
    }
    auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::unique_lock lock(mutex);
        arrived.wait(lock, [&] { return frames > seen; });
        seen = frames;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    capture->stop();
    state.counters["fps"] = static_cast<double>(state.iterations()) / seconds;
    state.counters["grab_ms"] = grab_total_ms / static_cast<double>(frames);
    state.counters["width"] = width;
    state.counters["height"] = height;
    state.counters["shm"] = capture->uses_shared_memory() ? 1 : 0;
}
BENCHMARK_CAPTURE(BM_CaptureScreen, shm, true)->Arg(15)->Arg(30)->Iterations(60)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CaptureScreen, getimage, false)->Arg(30)->Iterations(60)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
