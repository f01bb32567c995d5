#include "voice/voice_screen_capture.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace vostral::voice {

double clamp_capture_frame_rate(double requested)
{
    if (!std::isfinite(requested) || requested <= 0)
        return kDefaultCaptureFrameRate;
    if (requested < 1)
        return 1;
    return requested > kMaxCaptureFrameRate ? kMaxCaptureFrameRate : requested;
}

std::optional<std::string> screen_capture_environment_error(const char* display, const char* wayland_display)
{
    if (display && *display)
        return std::nullopt;
    if (wayland_display && *wayland_display)
        return "Screen sharing is not available in a Wayland session yet. Start Vostral in an X11 session to share your screen.";
    return "Screen capture needs an X11 display.";
}

namespace {

// Xlib reports protocol errors to one process-wide handler, whose default ends the process.
// Errors on our own capture connections are recorded here instead (a remote display refusing
// shared memory, a screen that shrank between measuring and reading it); errors on any other
// connection (the toolkit's) still go to the handler that was installed before.
class XErrorTrap {
public:
    static XErrorTrap& instance()
    {
        static XErrorTrap trap;
        return trap;
    }

    void watch(Display* display)
    {
        std::call_once(m_install, [this] { m_previous = XSetErrorHandler(&XErrorTrap::handle); });
        std::lock_guard lock(m_mutex);
        m_errors[display] = 0;
    }

    void forget(Display* display)
    {
        std::lock_guard lock(m_mutex);
        m_errors.erase(display);
    }

    // The error code recorded for the display since the last call (0 for none); clears it.
    int take(Display* display)
    {
        std::lock_guard lock(m_mutex);
        auto found = m_errors.find(display);
        if (found == m_errors.end())
            return 0;
        return std::exchange(found->second, 0);
    }

private:
    static int handle(Display* display, XErrorEvent* event)
    {
        XErrorTrap& trap = instance();
        {
            std::lock_guard lock(trap.m_mutex);
            auto found = trap.m_errors.find(display);
            if (found != trap.m_errors.end()) {
                found->second = event->error_code ? event->error_code : -1;
                return 0;
            }
        }
        XErrorHandler previous = trap.m_previous.load();
        return previous ? previous(display, event) : 0;
    }

    std::once_flag m_install;
    std::atomic<XErrorHandler> m_previous {nullptr};
    std::mutex m_mutex;
    std::map<Display*, int> m_errors;
};

std::int64_t monotonic_us()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Shared memory works only when the X server runs on this machine: a Unix-socket display
// (":0", "unix:0") rather than "host:0".
bool display_is_local(Display* display)
{
    std::string_view name(DisplayString(display));
    return name.starts_with(':') || name.starts_with("unix:") || name.starts_with("/");
}

// One shared-memory image of the root window's size.
class ShmImage {
public:
    static std::unique_ptr<ShmImage> create(Display* display, int width, int height)
    {
        auto image = std::make_unique<ShmImage>(display);
        int screen = DefaultScreen(display);
        image->m_image = XShmCreateImage(display, DefaultVisual(display, screen), static_cast<unsigned>(DefaultDepth(display, screen)),
                                         ZPixmap, nullptr, &image->m_info, static_cast<unsigned>(width),
                                         static_cast<unsigned>(height));
        if (!image->m_image)
            return nullptr;
        std::size_t bytes = static_cast<std::size_t>(image->m_image->bytes_per_line) * static_cast<std::size_t>(height);
        image->m_info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (image->m_info.shmid < 0)
            return nullptr;
        void* address = shmat(image->m_info.shmid, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(image->m_info.shmid, IPC_RMID, nullptr);
            image->m_info.shmid = -1;
            return nullptr;
        }
        image->m_info.shmaddr = static_cast<char*>(address);
        image->m_image->data = image->m_info.shmaddr;
        image->m_info.readOnly = False;
        XErrorTrap::instance().take(display);
        bool attached = XShmAttach(display, &image->m_info);
        XSync(display, False);
        image->m_attached = attached && XErrorTrap::instance().take(display) == 0;
        // Marked for removal now: the segment goes away once both sides have detached, even if
        // the process dies.
        shmctl(image->m_info.shmid, IPC_RMID, nullptr);
        if (!image->m_attached)
            return nullptr;
        return image;
    }

    ~ShmImage()
    {
        if (m_attached) {
            XShmDetach(m_display, &m_info);
            XSync(m_display, False);
        }
        if (m_image) {
            m_image->data = nullptr;
            XDestroyImage(m_image);
        }
        if (m_info.shmaddr)
            shmdt(m_info.shmaddr);
    }

    explicit ShmImage(Display* display) : m_display(display) { m_info.shmid = -1; }
    ShmImage(const ShmImage&) = delete;
    ShmImage& operator=(const ShmImage&) = delete;

    XImage* image() const { return m_image; }
    int width() const { return m_image->width; }
    int height() const { return m_image->height; }

private:
    Display* m_display;
    XShmSegmentInfo m_info {};
    XImage* m_image = nullptr;
    bool m_attached = false;
};

struct XImageDeleter {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

// The X server leaves the padding byte of a 24-bit pixel undefined; consumers get it opaque.
void make_opaque(std::uint8_t* data, int width, int height, int stride)
{
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x)
            row[4 * x + 3] = 0xFF;
    }
}

class X11ScreenCapture final : public ScreenCapture {
public:
    X11ScreenCapture(Display* display, PixelOrder order, bool shared_memory)
        : m_display(display), m_order(order), m_shared_memory(shared_memory)
    {
    }

    ~X11ScreenCapture() override
    {
        stop();
        XErrorTrap::instance().forget(m_display);
        XCloseDisplay(m_display);
    }

    ErrorOr<void> start(FrameCallback on_frame, double frame_rate) override
    {
        if (m_thread.joinable())
            return make_error("Screen capture is already running.");
        if (!on_frame)
            return make_error("Screen capture needs a frame receiver.");
        {
            std::lock_guard lock(m_mutex);
            m_stopping = false;
        }
        m_frames = 0;
        auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / clamp_capture_frame_rate(frame_rate)));
        m_thread = std::thread([this, callback = std::move(on_frame), period] { run(callback, period); });
        return {};
    }

    void stop() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    bool running() const override { return m_thread.joinable(); }
    bool uses_shared_memory() const override { return m_shared_memory; }
    std::uint64_t frames_delivered() const override { return m_frames.load(); }

private:
    void run(const FrameCallback& callback, std::chrono::steady_clock::duration period)
    {
        std::unique_ptr<ShmImage> shm;
        auto next = std::chrono::steady_clock::now();
        while (true) {
            grab(callback, shm);
            next += period;
            auto now = std::chrono::steady_clock::now();
            // A late frame moves the schedule instead of starting a burst to catch up.
            if (next < now)
                next = now;
            std::unique_lock lock(m_mutex);
            if (m_wake.wait_until(lock, next, [this] { return m_stopping; }))
                break;
        }
        shm.reset();
    }

    void grab(const FrameCallback& callback, std::unique_ptr<ShmImage>& shm)
    {
        Window root = DefaultRootWindow(m_display);
        Window ignored_root;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        if (!XGetGeometry(m_display, root, &ignored_root, &x, &y, &width, &height, &border, &depth) || width == 0 ||
            height == 0)
            return;
        XErrorTrap::instance().take(m_display);
        std::int64_t timestamp = monotonic_us();
        if (m_shared_memory) {
            if (!shm || shm->width() != static_cast<int>(width) || shm->height() != static_cast<int>(height)) {
                shm.reset();
                shm = ShmImage::create(m_display, static_cast<int>(width), static_cast<int>(height));
                if (!shm) {
                    // The server refused the segment: read through the protocol from now on.
                    m_shared_memory = false;
                }
            }
        }
        if (m_shared_memory) {
            XImage* image = shm->image();
            if (!XShmGetImage(m_display, root, image, 0, 0, AllPlanes) || XErrorTrap::instance().take(m_display) != 0)
                return;
            deliver(callback, image, timestamp);
            return;
        }
        std::unique_ptr<XImage, XImageDeleter> image(XGetImage(m_display, root, 0, 0, width, height, AllPlanes, ZPixmap));
        if (!image || XErrorTrap::instance().take(m_display) != 0)
            return;
        deliver(callback, image.get(), timestamp);
    }

    void deliver(const FrameCallback& callback, XImage* image, std::int64_t timestamp)
    {
        auto* data = reinterpret_cast<std::uint8_t*>(image->data);
        make_opaque(data, image->width, image->height, image->bytes_per_line);
        CapturedFrame frame;
        frame.data = data;
        frame.width = image->width;
        frame.height = image->height;
        frame.stride = image->bytes_per_line;
        frame.order = m_order;
        frame.timestamp_us = timestamp;
        callback(frame);
        ++m_frames;
    }

    Display* m_display;
    PixelOrder m_order;
    // Turned off by the capture thread when the server refuses the segment.
    std::atomic<bool> m_shared_memory;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::atomic<std::uint64_t> m_frames {0};
};

} // namespace

ErrorOr<std::unique_ptr<ScreenCapture>> open_x11_screen_capture(X11CaptureOptions options)
{
    const char* name = options.display_name.empty() ? nullptr : options.display_name.c_str();
    if (!name) {
        if (auto problem = screen_capture_environment_error(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")))
            return make_error(*problem);
    }
    // An X server may turn a connection away while it is still tearing down one that just
    // closed (Xvfb does, under quick reconnects): a refusal is tried again twice, briefly.
    Display* display = XOpenDisplay(name);
    for (int attempt = 1; !display && attempt <= 2; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50 * attempt));
        display = XOpenDisplay(name);
    }
    if (!display)
        return make_error("Screen capture could not open the X11 display.");
    XErrorTrap::instance().watch(display);

    // Read one pixel to learn the server's pixel layout.
    int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    std::unique_ptr<XImage, XImageDeleter> probe(
        XGetImage(display, DefaultRootWindow(display), 0, 0, 1, 1, AllPlanes, ZPixmap));
    std::optional<PixelOrder> order;
    if (probe && visual->c_class == TrueColor && probe->bits_per_pixel == 32 && probe->byte_order == LSBFirst) {
        if (probe->red_mask == 0xFF0000 && probe->green_mask == 0xFF00 && probe->blue_mask == 0xFF)
            order = PixelOrder::Bgra;
        else if (probe->red_mask == 0xFF && probe->green_mask == 0xFF00 && probe->blue_mask == 0xFF0000)
            order = PixelOrder::Rgba;
    }
    probe.reset();
    if (!order) {
        XErrorTrap::instance().forget(display);
        XCloseDisplay(display);
        return make_error("Screen capture supports only X11 displays with 24-bit colour.");
    }
    bool shared_memory = !options.disable_shared_memory && XShmQueryExtension(display) && display_is_local(display);
    return std::unique_ptr<ScreenCapture>(std::make_unique<X11ScreenCapture>(display, *order, shared_memory));
}

ErrorOr<std::unique_ptr<ScreenCapture>> open_screen_capture()
{
    return open_x11_screen_capture();
}

} // namespace vostral::voice
