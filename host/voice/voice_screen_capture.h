// Captures the whole screen on its own thread and hands every frame to a callback.
// The X11 implementation (XCB) reads the root window, the whole X screen with every monitor on it,
// through the MIT shared-memory extension when the server can share memory with us (a local
// display), else through plain GetImage requests. The pointer is not drawn into the frames.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/core_result.h"

namespace vostral::voice {

// Byte order of one pixel in memory. The fourth byte is always 0xFF (opaque).
enum class PixelOrder { Bgra, Rgba };

struct CapturedFrame {
    const std::uint8_t* data = nullptr;  // valid only during the callback
    int width = 0;
    int height = 0;
    int stride = 0;                      // bytes from one row to the next (>= 4 * width)
    PixelOrder order = PixelOrder::Bgra;
    std::int64_t timestamp_us = 0;       // monotonic clock (CLOCK_MONOTONIC), microseconds
};

// Called on the capture thread, one frame at a time; a slow callback lowers the frame rate
// rather than queueing frames.
using FrameCallback = std::function<void(const CapturedFrame&)>;

inline constexpr double kDefaultCaptureFrameRate = 15.0;
inline constexpr double kMaxCaptureFrameRate = 30.0;

// The frame rate actually used for a requested one: 1..30, and the default for anything that is
// not a positive finite number.
[[nodiscard]] double clamp_capture_frame_rate(double requested);

class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;
    // Starts the capture thread. Fails when already running.
    [[nodiscard]] virtual ErrorOr<void> start(FrameCallback on_frame, double frame_rate) = 0;
    // Stops the thread and waits for it: no callback runs once this returns. Safe to repeat;
    // must not be called from inside the callback.
    virtual void stop() = 0;
    [[nodiscard]] virtual bool running() const = 0;
    // True when frames come through shared memory, false for the GetImage fallback.
    [[nodiscard]] virtual bool uses_shared_memory() const = 0;
    // Frames delivered since the last start.
    [[nodiscard]] virtual std::uint64_t frames_delivered() const = 0;
};

// The user-facing reason screen capture cannot run with these environment values (DISPLAY and
// WAYLAND_DISPLAY, null when unset), or nothing when an X11 display is named.
[[nodiscard]] std::optional<std::string> screen_capture_environment_error(const char* display,
                                                                          const char* wayland_display);

struct X11CaptureOptions {
    // The X display to open; empty means $DISPLAY.
    std::string display_name;
    // Read through GetImage requests even when shared memory is available.
    bool disable_shared_memory = false;
};

// Opens the X display and checks that its screen can be captured.
[[nodiscard]] ErrorOr<std::unique_ptr<ScreenCapture>> open_x11_screen_capture(X11CaptureOptions options = {});

// The screen capture for this session (X11 through $DISPLAY).
[[nodiscard]] ErrorOr<std::unique_ptr<ScreenCapture>> open_screen_capture();

} // namespace vostral::voice
