// Launch on start-up through an XDG autostart entry ("<dir>/<product>.desktop").
#pragma once

#include <filesystem>
#include <string>

#include "bridge/bridge_framework.h"

namespace vostral::platform {

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when that is unset or not absolute.
[[nodiscard]] std::filesystem::path default_autostart_dir();

// The Exec value that runs `executable` with no arguments: quoted, with the characters that
// are special inside quotes escaped, then escaped once more as a desktop-file string value.
[[nodiscard]] std::string desktop_exec_value(std::string_view executable);

class XdgAutostart final : public bridge::AutostartControls {
public:
    XdgAutostart(std::filesystem::path autostart_dir, std::string product_name, std::string executable_path);

    ErrorOr<void> enable() override;
    ErrorOr<void> disable() override;
    ErrorOr<bool> is_enabled() override;

    [[nodiscard]] const std::filesystem::path& entry_path() const { return m_entry_path; }

private:
    std::filesystem::path m_dir;
    std::string m_product_name;
    std::string m_executable_path;
    std::filesystem::path m_entry_path;
};

} // namespace vostral::platform
