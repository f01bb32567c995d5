/*
 * Tests the environment messages, the frame rate limits and real captures from an X11 display. The
 * capture tests run against a live server and are skipped when DISPLAY is unset or empty. One of
 * them puts up a ColourWindow through Xlib, captures the screen over XCB and compares one pixel
 * inside the window with the colour it was given. Callbacks run on the capture thread, so they
 * record what they see under a mutex, and the test thread waits on a condition variable.
 */
#include "voice/voice_screen_capture.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vostral::voice {
namespace {

TEST(ScreenCapture, EnvironmentErrors)
{
    struct Case {
        const char* display;
        const char* wayland;
        std::optional<std::string> error;
    };
    const std::string no_display = "Screen capture needs an X11 display.";
    const std::string wayland =
        "Screen sharing is not available in a Wayland session yet. Start Vostral in an X11 session to share your screen.";
    // The empty strings check that a variable set to nothing is treated like an unset one.
    const Case cases[] = {
        {":0", nullptr, std::nullopt},
        {":0", "wayland-0", std::nullopt},  // Xwayland: capture through X11
        {nullptr, "wayland-0", wayland},
        {"", "wayland-0", wayland},
        {nullptr, nullptr, no_display},
        {"", "", no_display},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screen_capture_environment_error(c.display, c.wayland), c.error)
            << (c.display ? c.display : "(unset)") << " / " << (c.wayland ? c.wayland : "(unset)");
}

TEST(ScreenCapture, FrameRateLimits)
{
    // Covers both sides of the range, the upper limit itself, and the inputs that have no usable
    // value.
    const std::pair<double, double> cases[] = {
        {15, 15}, {30, 30}, {60, 30}, {0.5, 1}, {0, kDefaultCaptureFrameRate}, {-5, kDefaultCaptureFrameRate},
        {std::numeric_limits<double>::quiet_NaN(), kDefaultCaptureFrameRate},
        {std::numeric_limits<double>::infinity(), kDefaultCaptureFrameRate},
    };
    for (const auto& [requested, used] : cases)
        EXPECT_EQ(clamp_capture_frame_rate(requested), used) << requested;
}

TEST(ScreenCapture, UnknownDisplayFailsWithText)
{
    // A named display bypasses the environment check, so this reaches the connection error even
    // where DISPLAY is unset. The retries add about 150 ms.
    auto capture = open_x11_screen_capture({.display_name = ":4711", .disable_shared_memory = false});
    ASSERT_TRUE(capture.is_error());
    EXPECT_EQ(capture.error().text, "Screen capture could not open the X11 display.");
}

// A borderless window of one colour, above everything else, for as long as it lives.
class ColourWindow {
public:
    // Returns only when the window is visible in its colour, so a capture started afterwards will
    // find it. If no display opens, the object stays empty and ok() is false; callers must check
    // that first.
    ColourWindow(int x, int y, int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b)
    {
        // Xvfb may turn away a connection made just after another closed: try again briefly.
        m_display = XOpenDisplay(nullptr);
        // Up to four more tries, after 50, 100, 150 and 200 ms, so at most half a second of
        // waiting.
        for (int attempt = 1; !m_display && attempt <= 4; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50 * attempt));
            m_display = XOpenDisplay(nullptr);
        }
        if (!m_display)
            return;
        int screen = DefaultScreen(m_display);
        m_screen_width = DisplayWidth(m_display, screen);
        m_screen_height = DisplayHeight(m_display, screen);
        Visual* visual = DefaultVisual(m_display, screen);
        // Shifts an 8-bit value to where the mask begins: for mask 0xFF0000 the loop counts 16, so
        // 0x12 becomes 0x120000. Reading the masks from the visual keeps the colour right for
        // either channel order. The test for a non-zero mask ends the loop when no bit is set.
        auto place = [](unsigned long mask, std::uint8_t value) {
            unsigned long shift = 0;
            while (mask && !(mask & 1)) {
                mask >>= 1;
                ++shift;
            }
            return static_cast<unsigned long>(value) << shift;
        };
        unsigned long pixel = place(visual->red_mask, r) | place(visual->green_mask, g) | place(visual->blue_mask, b);
        XSetWindowAttributes attributes {};
        // Keeps a window manager from moving or decorating the window, so it stays at the
        // requested position.
        attributes.override_redirect = True;
        attributes.background_pixel = pixel;
        // Exposure events must be selected before the window is mapped, or the wait below would
        // never end.
        attributes.event_mask = ExposureMask;
        m_window = XCreateWindow(m_display, RootWindow(m_display, screen), x, y, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
        XMapRaised(m_display, m_window);
        // The server has painted the background once it reports the window exposed.
        XEvent event;
        do
            XWindowEvent(m_display, m_window, ExposureMask, &event);
        while (event.type != Expose);
        // Waits until the server has handled everything sent so far.
        XSync(m_display, False);
    }
    ~ColourWindow()
    {
        if (!m_display)
            return;
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    ColourWindow(const ColourWindow&) = delete;
    ColourWindow& operator=(const ColourWindow&) = delete;
    bool ok() const { return m_display != nullptr; }
    int screen_width() const { return m_screen_width; }
    int screen_height() const { return m_screen_height; }

private:
    Display* m_display = nullptr;
    int m_screen_width = 0;
    int m_screen_height = 0;
    Window m_window = 0;
};

// What the callback leaves for the test thread. The mutex guards the recorded values, and changed
// is signalled after each frame.
struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::int64_t> timestamps;
    int width = 0, height = 0, stride = 0;
    PixelOrder order = PixelOrder::Bgra;
    std::uint8_t pixel[4] {};  // at (20, 30)
    bool inside_after_stop = false;
};

TEST(ScreenCapture, CapturesTheScreenWithAndWithoutSharedMemory)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no X11 display (the tests run inside scripts/headless.sh)";
    // Three different channel values, so swapped red and blue would show up. The window covers
    // (20, 30), the pixel that is compared.
    ColourWindow window(0, 0, 64, 64, 0x12, 0x9A, 0xE4);
    ASSERT_TRUE(window.ok());

    for (bool without_shm : {false, true}) {
        SCOPED_TRACE(without_shm ? "GetImage" : "shared memory");
        auto opened = open_x11_screen_capture({.display_name = "", .disable_shared_memory = without_shm});
        ASSERT_FALSE(opened.is_error()) << opened.error().text;
        auto capture = opened.release_value();
        // Only the forced case is certain: without the option, the capture may still have to use
        // plain requests if the server does not share memory.
        if (without_shm) {
            EXPECT_FALSE(capture->uses_shared_memory());
        }

        Seen seen;
        ASSERT_FALSE(capture->start(
                                [&](const CapturedFrame& frame) {
                                    std::lock_guard lock(seen.mutex);
                                    seen.timestamps.push_back(frame.timestamp_us);
                                    seen.width = frame.width;
                                    seen.height = frame.height;
                                    seen.stride = frame.stride;
                                    seen.order = frame.order;
                                    // The pixel is copied because the frame data is gone once the
                                    // callback returns. The offset uses the stride, not the width:
                                    // with a stride of 5120 it is 30 * 5120 + 20 * 4 = 153680.
                                    std::copy_n(frame.data + 30 * frame.stride + 20 * 4, 4, seen.pixel);
                                    seen.changed.notify_all();
                                },
                                30)
                         .is_error());
        EXPECT_TRUE(capture->running());
        // The refused start must also leave the first capture running, since the frames awaited
        // below go to its callback.
        EXPECT_TRUE(capture->start([](const CapturedFrame&) {}, 30).is_error()) << "a second start is refused";
        {
            // The lock has to be released before stop is called: stop joins the capture thread,
            // which may be waiting for this mutex in the callback.
            std::unique_lock lock(seen.mutex);
            // Twenty seconds is only the limit for a failing run; the wait ends as soon as the
            // third frame arrives.
            ASSERT_TRUE(seen.changed.wait_for(lock, std::chrono::seconds(20), [&] { return seen.timestamps.size() >= 3; }));
        }
        capture->stop();
        EXPECT_FALSE(capture->running());
        std::lock_guard lock(seen.mutex);
        std::uint64_t frames = seen.timestamps.size();
        // The two counts can be compared exactly because stop has joined the thread, and a frame
        // is counted after its callback returns.
        EXPECT_EQ(capture->frames_delivered(), frames);
        for (std::size_t i = 1; i < seen.timestamps.size(); ++i)
            EXPECT_GT(seen.timestamps[i], seen.timestamps[i - 1]);

        // Frames span the whole screen, so they are compared with the screen's size and not the
        // window's.
        EXPECT_EQ(seen.width, window.screen_width());
        EXPECT_EQ(seen.height, window.screen_height());
        EXPECT_GE(seen.stride, seen.width * 4);

        // Undoes the channel order reported with the frame; green is byte 1 in both.
        std::uint8_t r = seen.order == PixelOrder::Bgra ? seen.pixel[2] : seen.pixel[0];
        std::uint8_t b = seen.order == PixelOrder::Bgra ? seen.pixel[0] : seen.pixel[2];
        EXPECT_EQ(r, 0x12);
        EXPECT_EQ(seen.pixel[1], 0x9A);
        EXPECT_EQ(b, 0xE4);
        EXPECT_EQ(seen.pixel[3], 0xFF);
    }
}

TEST(ScreenCapture, NoFrameArrivesAfterStopAndItCanStartAgain)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no X11 display (the tests run inside scripts/headless.sh)";
    auto opened = open_screen_capture();
    ASSERT_FALSE(opened.is_error()) << opened.error().text;
    auto capture = opened.release_value();
    // The second round uses the same capture object, which shows that stop leaves it ready for
    // another start.
    for (int round = 0; round < 2; ++round) {
        std::mutex mutex;
        std::condition_variable changed;
        int frames = 0;
        bool stopped = false;
        bool late = false;
        ASSERT_FALSE(capture->start(
                                [&](const CapturedFrame&) {
                                    std::lock_guard lock(mutex);
                                    late = late || stopped;
                                    ++frames;
                                    changed.notify_all();
                                },
                                30)
                         .is_error());
        {
            // Scoped so that the mutex is free when stop waits for the callback to finish.
            std::unique_lock lock(mutex);
            ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return frames >= 2; }));
        }
        capture->stop();
        // The second call finds no thread to join and returns.
        capture->stop();
        std::lock_guard lock(mutex);
        stopped = true;
        EXPECT_FALSE(late);
        // In the second round this holds only if start has set the counter back to zero.
        EXPECT_EQ(capture->frames_delivered(), static_cast<std::uint64_t>(frames));
    }
}

} // namespace
} // namespace vostral::voice
