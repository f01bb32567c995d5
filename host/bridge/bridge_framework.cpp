#include "bridge/bridge_framework.h"

#include <algorithm>
#include <array>
#include <regex>

#include "bridge/bridge_router.h"
#include "app/app_config.h"

namespace vostral::bridge {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// The facilities this shell provides; any other facility name is unknown.
constexpr std::array<std::string_view, 12> kFacilities = {
    "app", "event", "image", "menu", "path", "resources", "tray", "webview", "window", "autostart", "shell", "updater",
};

Error command_not_found(std::string_view command)
{
    return make_error("Command " + std::string(command) + " not found");
}

} // namespace

bool shell_open_address_allowed(std::string_view address)
{
    static const std::regex rule(kShellOpenRule.data(), kShellOpenRule.size(), std::regex::ECMAScript);
    // The rule only looks at a short prefix: after the scheme, one word character and one more
    // character decide the match, so the first 32 bytes give the same answer as the whole text.
    // Matching only those keeps the recursive regex engine's stack use small for long addresses.
    std::string_view prefix = address.substr(0, 32);
    return std::regex_search(prefix.begin(), prefix.end(), rule);
}

FrameworkCommands::FrameworkCommands(const app::AppContext& context, WindowControls& windows,
                                     AutostartControls& autostart, ExternalOpener& opener)
    : m_context(context)
    , m_windows(windows)
    , m_autostart(autostart)
    , m_opener(opener)
{
}

ErrorOr<Json> FrameworkCommands::run(std::string_view command, const Payload& payload, std::string_view window_label)
{
    if (!command.starts_with(kPluginPrefix))
        return command_not_found(command);
    std::string_view rest = command.substr(kPluginPrefix.size());
    std::size_t bar = rest.find('|');
    if (bar == std::string_view::npos)
        return command_not_found(command);
    std::string_view facility = rest.substr(0, bar);
    std::string_view name = rest.substr(bar + 1);

    if (std::find(kFacilities.begin(), kFacilities.end(), facility) == kFacilities.end())
        return make_error("plugin " + std::string(facility) + " not found");

    if (facility == "app") {
        if (name == "version")
            return Json(m_context.package.version.to_string());
        if (name == "name")
            return Json(m_context.package.name);
        if (name == "identifier")
            return Json(m_context.config.identifier);
        if (name == "bundle_type") {
            // A build that was not packaged records no package kind.
            if (m_context.bundle_type.empty())
                return Json(nullptr);
            return Json(m_context.bundle_type);
        }
    } else if (facility == "window") {
        if (name == "close")
            return answer_of(m_windows.close(window_label));
        if (name == "minimize")
            return answer_of(m_windows.minimize(window_label));
        if (name == "start_dragging")
            return answer_of(m_windows.start_dragging(window_label));
        if (name == "toggle_maximize")
            return answer_of(m_windows.toggle_maximize(window_label));
        if (name == "internal_toggle_maximize")
            return answer_of(m_windows.internal_toggle_maximize(window_label));
        if (name == "set_fullscreen") {
            bool fullscreen = TRY(extract_bool_arg(payload, name, "value"));
            return answer_of(m_windows.set_fullscreen(window_label, fullscreen));
        }
    } else if (facility == "autostart") {
        if (name == "enable")
            return answer_of(m_autostart.enable());
        if (name == "disable")
            return answer_of(m_autostart.disable());
        if (name == "is_enabled") {
            bool enabled = TRY(m_autostart.is_enabled());
            return Json(enabled);
        }
    } else if (facility == "shell") {
        if (name == "open") {
            // "with" (a program to open it with) is accepted but the desktop's default handler
            // is always used.
            std::string address = TRY(extract_string_arg(payload, name, "path"));
            if (!shell_open_address_allowed(address)) {
                return make_error("Scoped command argument at position 0 was found, but failed regex validation " +
                                  std::string(kShellOpenRule));
            }
            return answer_of(m_opener.open(address));
        }
    }
    return command_not_found(command);
}

} // namespace vostral::bridge
