/*
 * Opens an X11 display, checks that its pixels have a layout the code can describe, and then grabs
 * the root window at a fixed pace on a thread of its own. open_x11_screen_capture makes the
 * connection and hands it to an X11ScreenCapture, whose start launches run; run calls grab, and
 * grab passes its pixels to deliver, which calls the receiver. Pixels come through a ShmSegment
 * while the server accepts one, otherwise inside the reply to a plain image request. The caller's
 * thread and the capture thread share a stop flag under a mutex, plus atomics for the frame count
 * and the transfer mode.
 */
#include "voice/voice_screen_capture.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace vostral::voice {

double clamp_capture_frame_rate(double requested)
{
    // The finiteness test has to come first: NaN fails each of the comparisons below and would be
    // returned unchanged. Examples: 0.5 becomes 1, 60 becomes 30, and -5 becomes the default.
    if (!std::isfinite(requested) || requested <= 0)
        return kDefaultCaptureFrameRate;
    if (requested < 1)
        return 1;
    return requested > kMaxCaptureFrameRate ? kMaxCaptureFrameRate : requested;
}

std::optional<std::string> screen_capture_environment_error(const char* display, const char* wayland_display)
{
    // An empty value counts as unset. DISPLAY is tested before the Wayland name, so a session that
    // sets both goes through X11.
    if (display && *display)
        return std::nullopt;
    if (wayland_display && *wayland_display)
        return "Screen sharing is not available in a Wayland session yet. Start Vostral in an X11 session to share your screen.";
    return "Screen capture needs an X11 display.";
}

namespace {

// Replies and errors of XCB are malloc'ed by the library.
struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
// Owns a reply, an error or null, so each early return in the code below frees what the library
// allocated.
template <class T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

// Uses the steady clock, so timestamps do not jump back when the wall clock is set.
std::int64_t monotonic_us()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One shared-memory segment attached to the X server, large enough for the whole screen.
class ShmSegment {
public:
    // Builds an empty holder that only borrows the connection; create fills it in step by step,
    // and the destructor undoes just the steps that were reached.
    explicit ShmSegment(xcb_connection_t* connection) : m_connection(connection) {}
    ~ShmSegment()
    {
        if (m_attached) {
            xcb_shm_detach(m_connection, m_segment);
            // XCB buffers requests, so without the flush the server could keep its mapping until
            // something else is sent.
            xcb_flush(m_connection);
        }
        if (m_address)
            shmdt(m_address);
    }
    // A copy would detach the same segment and unmap the same address twice.
    ShmSegment(const ShmSegment&) = delete;
    ShmSegment& operator=(const ShmSegment&) = delete;

    // Null when the server cannot share memory with us (a remote display, another IPC namespace).
    static std::unique_ptr<ShmSegment> create(xcb_connection_t* connection, std::size_t bytes)
    {
        auto segment = std::make_unique<ShmSegment>(connection);
        int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0)
            return nullptr;
        void* address = shmat(id, nullptr, 0);
        // shmat reports failure as -1, not as null. Nothing is attached at this point, so removing
        // the id frees the memory at once.
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return nullptr;
        }
        // Stored before the attach is tried, so that the destructor unmaps the memory if the
        // server refuses.
        segment->m_address = static_cast<std::uint8_t*>(address);
        segment->m_size = bytes;
        segment->m_segment = xcb_generate_id(connection);
        // The checked request waits for the server's answer. By the time the id is marked for
        // removal below, the server has either attached or refused. The last argument, 0, asks for
        // a writable mapping, which the server needs to put the image there.
        XcbReply<xcb_generic_error_t> error(
            xcb_request_check(connection, xcb_shm_attach_checked(connection, segment->m_segment, static_cast<std::uint32_t>(id), 0)));
        // Marked for removal now: it goes away once both sides have detached, even if we crash.
        shmctl(id, IPC_RMID, nullptr);
        if (error)
            return nullptr;
        // Set only after the server has accepted, so the destructor never detaches an id the
        // server does not know.
        segment->m_attached = true;
        return segment;
    }

    std::uint8_t* data() const { return m_address; }
    std::size_t size() const { return m_size; }
    xcb_shm_seg_t id() const { return m_segment; }

private:
    xcb_connection_t* m_connection;
    xcb_shm_seg_t m_segment = 0;
    std::uint8_t* m_address = nullptr;
    std::size_t m_size = 0;
    bool m_attached = false;
};

// The X server leaves the padding byte of a 24-bit pixel undefined; consumers get it opaque.
void make_opaque(std::uint8_t* data, int width, int height, int stride)
{
    for (int y = 0; y < height; ++y) {
        // The offset is widened before the multiplication, so that a large y times stride is not
        // computed in int.
        std::uint8_t* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x)
            row[4 * x + 3] = 0xFF;
    }
}

// What grab and deliver need to know about the screen; it is read once when the display is opened
// and not refreshed afterwards.
struct ScreenLayout {
    xcb_window_t root = 0;
    PixelOrder order = PixelOrder::Bgra;
    int scanline_pad = 32;  // bits
};

// The root window and its pixel layout, when it is 32 bits per pixel with 8-bit channels.
std::optional<ScreenLayout> screen_layout(xcb_connection_t* connection, int screen_number)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    // The channel masks below are turned into byte positions on the assumption that the lowest
    // byte comes first in memory, so other servers are refused.
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return std::nullopt;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    // Walks to the screen the connection selected. Running out of screens leaves rem at 0, which
    // is refused below.
    for (int i = 0; i < screen_number && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return std::nullopt;
    const xcb_screen_t* screen = screens.data;

    // Depth and storage size are separate things in X11: a pixel of depth 24 need not occupy 32
    // bits. Only a 32-bit format for the root's depth supplies the row padding.
    std::optional<int> pad;
    xcb_format_t* formats = xcb_setup_pixmap_formats(setup);
    for (int i = 0; i < xcb_setup_pixmap_formats_length(setup); ++i)
        if (formats[i].depth == screen->root_depth && formats[i].bits_per_pixel == 32)
            pad = formats[i].scanline_pad;
    if (!pad)
        return std::nullopt;

    // Looks for the root window's own visual among those of its depth. It must be TrueColor, where
    // the pixel value holds the channels directly rather than an index into a colour map.
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths)) {
        if (depths.data->depth != screen->root_depth)
            continue;
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals)) {
            const xcb_visualtype_t* visual = visuals.data;
            if (visual->visual_id != screen->root_visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR)
                continue;
            ScreenLayout layout;
            layout.root = screen->root;
            layout.scanline_pad = *pad;
            // With the low byte first, a red mask of 0xFF0000 puts red in byte 2 and blue in byte
            // 0, hence Bgra. The mirrored masks give Rgba, and in both cases byte 3 is padding.
            if (visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF)
                layout.order = PixelOrder::Bgra;
            else if (visual->red_mask == 0xFF && visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF0000)
                layout.order = PixelOrder::Rgba;
            else
                return std::nullopt;
            return layout;
        }
    }
    return std::nullopt;
}

class X11ScreenCapture final : public ScreenCapture {
public:
    X11ScreenCapture(xcb_connection_t* connection, ScreenLayout layout, bool shared_memory)
        : m_connection(connection), m_layout(layout), m_shared_memory(shared_memory)
    {
    }

    ~X11ScreenCapture() override
    {
        // The thread must be gone before the connection closes: it sends requests on it, and the
        // segment owned by run detaches through it on the way out.
        stop();
        xcb_disconnect(m_connection);
    }

    ErrorOr<void> start(FrameCallback on_frame, double frame_rate) override
    {
        // A joinable thread is what counts as running, and it stays joinable until stop has joined
        // it.
        if (m_thread.joinable())
            return make_error("Screen capture is already running.");
        // Calling an empty std::function would throw on the capture thread, so it is refused here,
        // where the caller can be told.
        if (!on_frame)
            return make_error("Screen capture needs a frame receiver.");
        {
            std::lock_guard lock(m_mutex);
            // stop leaves the flag set. Without this reset a second start would end after its
            // first grab.
            m_stopping = false;
        }
        m_frames = 0;
        // The clamp keeps the divisor within 1..30, so the period lies between about 33 ms and one
        // second.
        auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / clamp_capture_frame_rate(frame_rate)));
        m_thread = std::thread([this, callback = std::move(on_frame), period] { run(callback, period); });
        return {};
    }

    void stop() override
    {
        {
            // Setting the flag under the mutex keeps the wake-up from slipping in between the
            // waiting thread's check of the flag and its going to sleep.
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        // The check makes a repeated stop, or one without a start, do nothing here.
        if (m_thread.joinable())
            m_thread.join();
    }

    bool running() const override { return m_thread.joinable(); }
    bool uses_shared_memory() const override { return m_shared_memory; }
    std::uint64_t frames_delivered() const override { return m_frames.load(); }

private:
    // Grabs first and looks at the stop flag afterwards, so even a stop right after start lets one
    // grab be tried. The segment lives here to be reused from frame to frame. With a 33 ms period
    // and a grab of 50 ms, the next one begins at 50 ms without waiting, and the schedule runs on
    // from there.
    void run(const FrameCallback& callback, std::chrono::steady_clock::duration period)
    {
        std::unique_ptr<ShmSegment> segment;
        auto next = std::chrono::steady_clock::now();
        while (true) {
            grab(callback, segment);
            next += period;
            auto now = std::chrono::steady_clock::now();
            // A late frame moves the schedule instead of starting a burst to catch up.
            if (next < now)
                next = now;
            std::unique_lock lock(m_mutex);
            if (m_wake.wait_until(lock, next, [this] { return m_stopping; }))
                break;
        }
    }

    void grab(const FrameCallback& callback, std::unique_ptr<ShmSegment>& segment)
    {
        // Errors come back with each reply: a screen that shrank between the two requests only
        // loses this frame.
        XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_layout.root), nullptr));
        // The size is asked for again on every grab, so a changed screen resolution is picked up
        // without a restart.
        if (!geometry || geometry->width == 0 || geometry->height == 0)
            return;
        int width = geometry->width;
        int height = geometry->height;
        // Rounds the row up to whole padding units, in bits, then converts to bytes. A width of
        // 1365 with 64-bit padding gives 683 units, or 5464 bytes, although the pixels take only
        // 5460.
        int stride = (width * 32 + m_layout.scanline_pad - 1) / m_layout.scanline_pad * m_layout.scanline_pad / 8;
        std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
        std::int64_t timestamp = monotonic_us();

        // A segment is replaced only when it is too small; after the screen shrinks, the larger
        // one stays in use. The old one is released first, so both are not held at once.
        if (m_shared_memory && (!segment || segment->size() < bytes)) {
            segment.reset();
            segment = ShmSegment::create(m_connection, bytes);
            // The server refused the segment: read through the protocol from now on.
            if (!segment)
                m_shared_memory = false;
        }
        if (m_shared_memory) {
            XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
                m_connection,
                xcb_shm_get_image(m_connection, m_layout.root, 0, 0, static_cast<std::uint16_t>(width),
                                  static_cast<std::uint16_t>(height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment->id(), 0),
                nullptr));
            // A failed read skips this frame but keeps shared memory on; only a failed segment
            // creation switches it off.
            if (!reply)
                return;
            deliver(callback, segment->data(), width, height, stride, timestamp);
            return;
        }
        XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
            m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_layout.root, 0, 0, static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(height), ~0u),
            nullptr));
        // The length check keeps make_opaque and the receiver from reading past the end of a short
        // reply.
        if (!reply || static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) < bytes)
            return;
        deliver(callback, xcb_get_image_data(reply.get()), width, height, stride, timestamp);
    }

    // Runs the receiver directly on the capture thread, because the pixels lie in the segment or
    // in a reply that is freed when grab returns. The frame is counted only after the receiver has
    // come back.
    void deliver(const FrameCallback& callback, std::uint8_t* data, int width, int height, int stride,
                 std::int64_t timestamp)
    {
        make_opaque(data, width, height, stride);
        CapturedFrame frame;
        frame.data = data;
        frame.width = width;
        frame.height = height;
        frame.stride = stride;
        frame.order = m_layout.order;
        frame.timestamp_us = timestamp;
        callback(frame);
        ++m_frames;
    }

    xcb_connection_t* m_connection;
    ScreenLayout m_layout;
    // Turned off by the capture thread when the server refuses the segment.
    std::atomic<bool> m_shared_memory;
    // Not covered by m_mutex, so start, stop and running must not be called at the same time from
    // different threads.
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Guarded by m_mutex.
    bool m_stopping = false;
    std::atomic<std::uint64_t> m_frames {0};
};

// Closes the connection on the error returns while the display is being opened. xcb_connect gives
// back an object even when it fails, and that has to be disconnected too.
struct ConnectionDeleter {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

} // namespace

ErrorOr<std::unique_ptr<ScreenCapture>> open_x11_screen_capture(X11CaptureOptions options)
{
    const char* name = options.display_name.empty() ? nullptr : options.display_name.c_str();
    // The environment matters only when no display is named; XCB then reads DISPLAY itself.
    if (!name) {
        if (auto problem = screen_capture_environment_error(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")))
            return make_error(*problem);
    }
    // An X server may turn a connection away while it is still tearing down one that just
    // closed (Xvfb does, under quick reconnects): a refusal is tried again twice, briefly.
    // XCB rather than Xlib: its errors come back with each request instead of through Xlib's
    // process-wide error handler, which the toolkit owns.
    int screen_number = 0;
    std::unique_ptr<xcb_connection_t, ConnectionDeleter> connection(xcb_connect(name, &screen_number));
    for (int attempt = 1; xcb_connection_has_error(connection.get()) && attempt <= 2; ++attempt) {
        // Waits 50 ms and then 100 ms, so a display that stays closed is reported after three
        // attempts.
        std::this_thread::sleep_for(std::chrono::milliseconds(50 * attempt));
        connection.reset(xcb_connect(name, &screen_number));
    }
    if (xcb_connection_has_error(connection.get()))
        return make_error("Screen capture could not open the X11 display.");

    auto layout = screen_layout(connection.get(), screen_number);
    if (!layout)
        return make_error("Screen capture supports only X11 displays with 24-bit colour.");
    bool shared_memory = false;
    if (!options.disable_shared_memory) {
        XcbReply<xcb_shm_query_version_reply_t> version(
            xcb_shm_query_version_reply(connection.get(), xcb_shm_query_version(connection.get()), nullptr));
        // A reply shows only that the extension answers. Whether a segment can really be attached
        // turns out at the first grab, which may still fall back.
        shared_memory = version != nullptr;
    }
    // Ownership of the connection moves to the capture, whose destructor closes it.
    return std::unique_ptr<ScreenCapture>(
        std::make_unique<X11ScreenCapture>(connection.release(), *layout, shared_memory));
}

ErrorOr<std::unique_ptr<ScreenCapture>> open_screen_capture()
{
    return open_x11_screen_capture();
}

} // namespace vostral::voice
