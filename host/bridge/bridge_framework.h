// The shell's own commands ("plugin:<facility>|<command>") that the web client uses, behind
// narrow interfaces so the logic is testable without a display.
#pragma once

#include <string>
#include <string_view>

#include "bridge/bridge_invoke.h"
#include "core/core_result.h"

namespace vostral::app {
struct AppContext;
}

namespace vostral::bridge {

// Window operations on the calling window, carried out by the GTK shell on the main thread.
class WindowControls {
public:
    virtual ~WindowControls() = default;
    virtual ErrorOr<void> close(std::string_view label) = 0;
    virtual ErrorOr<void> minimize(std::string_view label) = 0;
    virtual ErrorOr<void> start_dragging(std::string_view label) = 0;
    virtual ErrorOr<void> toggle_maximize(std::string_view label) = 0;
    // Sent by the drag-region script on double-click: toggles only a resizable window.
    virtual ErrorOr<void> internal_toggle_maximize(std::string_view label) = 0;
    virtual ErrorOr<void> set_fullscreen(std::string_view label, bool fullscreen) = 0;
};

// Launch on start-up.
class AutostartControls {
public:
    virtual ~AutostartControls() = default;
    virtual ErrorOr<void> enable() = 0;
    virtual ErrorOr<void> disable() = 0;
    virtual ErrorOr<bool> is_enabled() = 0;
};

// Hands an address to the desktop's default handler.
class ExternalOpener {
public:
    virtual ~ExternalOpener() = default;
    virtual ErrorOr<void> open(const std::string& address) = 0;
};

// The address rule of "plugin:shell|open": mail address, telephone number or http(s) address,
// each followed by at least one more character.
[[nodiscard]] bool shell_open_address_allowed(std::string_view address);
inline constexpr std::string_view kShellOpenRule = "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+";

class FrameworkCommands {
public:
    FrameworkCommands(const app::AppContext& context, WindowControls& windows, AutostartControls& autostart,
                      ExternalOpener& opener);

    // Runs a granted framework command for the calling window. Answers "plugin {} not found"
    // for an unregistered facility and "Command {} not found" for a name no facility implements.
    [[nodiscard]] ErrorOr<Json> run(std::string_view command, const Payload& payload, std::string_view window_label);

private:
    const app::AppContext& m_context;
    WindowControls& m_windows;
    AutostartControls& m_autostart;
    ExternalOpener& m_opener;
};

} // namespace vostral::bridge
