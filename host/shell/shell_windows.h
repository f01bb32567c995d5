// The program's top-level windows: each a GTK window holding one web view of the local origin,
// kept on its page, and the window operations the pages may ask for.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "bridge/bridge_framework.h"
#include "bridge/bridge_page_guard.h"
#include "app/app_config.h"

namespace vostral::shell {

inline constexpr std::string_view kLogBrowserLabel = "logbrowser";

// One top-level window and its web view. Owned by Windows; the GTK widgets live until the
// window is destroyed.
struct ShellWindow {
    std::string label;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    // The address the window's page is loaded from, again after its web process died.
    std::string page_url;
    bridge::CaptureGate capture;
    bridge::ReloadBudget reloads{3, std::chrono::minutes(1)};
    // The last primary-button press inside the view, needed to start a window move.
    guint press_button = 0;
    gint press_x_root = 0;
    gint press_y_root = 0;
    guint32 press_time = 0;
};

struct WindowHooks {
    // The content manager (bridge script and message handler) of a new window's page.
    std::function<WebKitUserContentManager*(ShellWindow&)> page_content;
    // Prints a start-up milestone for the benchmark.
    std::function<void(const char*)> trace;
    // The last window is gone.
    std::function<void()> last_window_closed;
};

class Windows final : public bridge::WindowControls {
public:
    // `context`, `opener` and the web context must outlive the windows.
    Windows(const app::AppContext& context, bool automation, bool mock_capture_devices, bool trace_startup,
            bridge::ExternalOpener& opener, WindowHooks hooks);
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;

    // The web context every window's view shares; set once, before the first window.
    void set_web_context(WebKitWebContext* web_context) { m_web_context = web_context; }

    ShellWindow* create_window(const app::WindowConfig& config);
    [[nodiscard]] ShellWindow* find(std::string_view label);

    // Destroys the window once the main loop is idle (nothing when it is gone by then).
    void close_soon(std::string_view label);

    // Microphone, camera and notification requests of `window` are granted without a prompt.
    void grant_devices(ShellWindow& window);

    // The splash goes and the main window shows.
    void splash_handover();

    // WindowControls, always on the main thread.
    ErrorOr<void> close(std::string_view label) override;
    ErrorOr<void> minimize(std::string_view label) override;
    ErrorOr<void> start_dragging(std::string_view label) override;
    ErrorOr<void> toggle_maximize(std::string_view label) override;
    ErrorOr<void> internal_toggle_maximize(std::string_view label) override;
    ErrorOr<void> set_fullscreen(std::string_view label, bool fullscreen) override;

    // Focuses the Log Browser, or builds it when none is open. Main thread only.
    ErrorOr<void> open_log_browser();

private:
    ErrorOr<ShellWindow*> require(std::string_view label);
    void on_window_destroyed(std::string label);
    // The window's web process ended: the page is loaded again (within its budget) and the
    // program's output says so.
    void on_page_ended(ShellWindow& window, WebKitWebProcessTerminationReason reason);
    void open_outside(const ShellWindow& window, const std::string& address);

    const app::AppContext& m_context;
    bool m_automation;
    bool m_mock_capture_devices;
    bool m_trace_startup;
    bridge::ExternalOpener& m_opener;
    WindowHooks m_hooks;
    WebKitWebContext* m_web_context = nullptr;
    std::map<std::string, std::unique_ptr<ShellWindow>, std::less<>> m_windows;
};

} // namespace vostral::shell
