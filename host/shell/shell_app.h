// The desktop shell: GTK windows with WebKitGTK web views, the local origin that serves the
// packaged web client, and the script-message bridge into the dispatcher.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <webkit2/webkit2.h>

#include "bridge/bridge_dispatch.h"
#include "bridge/bridge_framework.h"
#include "bridge/bridge_page_guard.h"
#include "bridge/bridge_router.h"
#include "app/app_config.h"

namespace vostral::shell {

inline constexpr std::string_view kScheme = "vostral";
inline constexpr std::string_view kOrigin = "vostral://localhost";

struct ShellOptions {
    std::vector<std::string> arguments;  // the program's own command-line arguments
    bool automation = false;
    // WebKit's own test devices in place of the microphone and camera; only with automation (a
    // test that wants a steady tone without a sound server).
    bool mock_capture_devices = false;
    bool trace_startup = false;  // prints start-up milestones for the benchmark
};

// One top-level window and its web view. Owned by ShellApp; the GTK widgets live until the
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

class ShellApp final : public bridge::WindowControls {
public:
    ShellApp(app::AppContext context, ShellOptions options);
    ~ShellApp() override;
    ShellApp(const ShellApp&) = delete;
    ShellApp& operator=(const ShellApp&) = delete;

    // Creates the configured windows, runs the setup hook and the event loop. Returns the
    // process exit code (0 once the last window has closed).
    int run();

    // WindowControls, always on the main thread.
    ErrorOr<void> close(std::string_view label) override;
    ErrorOr<void> minimize(std::string_view label) override;
    ErrorOr<void> start_dragging(std::string_view label) override;
    ErrorOr<void> toggle_maximize(std::string_view label) override;
    ErrorOr<void> internal_toggle_maximize(std::string_view label) override;
    ErrorOr<void> set_fullscreen(std::string_view label, bool fullscreen) override;

    // Focuses the Log Browser, or builds it when none is open. Main thread only.
    ErrorOr<void> open_log_browser();

    // Runs `work` on the main thread and waits for it; callable from any thread. False when the
    // event loop ended before the work ran.
    static bool run_on_main_and_wait(const std::function<void()>& work);

private:
    struct Private;

    void create_web_context();
    ShellWindow* create_window(const app::WindowConfig& window);
    void setup_app();
    void splash_handover();
    ShellWindow* find(std::string_view label);
    ErrorOr<ShellWindow*> require(std::string_view label);
    void on_window_destroyed(std::string label);
    // Destroys the window once the main loop is idle (nothing when it is gone by then).
    void close_soon(std::string_view label);
    void on_script_message(ShellWindow& window, JSCValue* message, WebKitScriptMessageReply* reply);
    // The window's web process ended: the page is loaded again (within its budget) and the
    // program's output says so.
    void on_page_ended(ShellWindow& window, WebKitWebProcessTerminationReason reason);
    void open_outside(const ShellWindow& window, const std::string& address);
    void trace(const char* milestone);

    std::unique_ptr<Private> m;
};

} // namespace vostral::shell
