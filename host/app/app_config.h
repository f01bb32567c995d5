// The built-in configuration record the host starts from, fixed at build time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/assets_table.h"
#include "app/app_permissions.h"
#include "core/core_result.h"
#include "core/core_semver.h"
#include "core/core_url.h"

namespace vostral::app {

struct WindowConfig {
    std::string label;
    std::string url;    // application path, e.g. "index.html"
    std::string title;
    double width = 800;
    double height = 600;
    std::optional<double> min_width;
    std::optional<double> min_height;
    bool center = false;
    bool resizable = true;
    bool visible = true;
    bool decorations = true;
    bool always_on_top = false;
    bool focus = true;
    bool shadow = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool skip_taskbar = false;
    bool fullscreen = false;
    bool maximized = false;
    bool transparent = false;
    // Web view settings.
    bool use_https_scheme = false;
    bool incognito = false;
    bool zoom_hotkeys_enabled = false;
    bool drag_drop_enabled = true;
    bool devtools = false;
};

struct UpdaterSettings {
    std::vector<core::Url> endpoints;
    std::string pubkey;  // Base64 of the minisign public-key text
};

struct SecuritySettings {
    std::optional<std::string> csp;  // none configured
    bool asset_protocol_enabled = false;
};

struct AppConfiguration {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;  // "main", then "splash"
    SecuritySettings security;
    bool tray_icon = false;
    bool global_api = false;
    core::Url dev_url;
    std::string frontend_dist;
    std::vector<std::string> bundle_icons;
    UpdaterSettings updater;

    [[nodiscard]] const WindowConfig* window(std::string_view label) const;
};

struct PackageInfo {
    std::string name;
    core::SemVer version;
    std::string authors;
    std::string description;
    std::string crate_name;  // the package name, "app"
};

struct Icon {
    std::uint32_t width = 32;
    std::uint32_t height = 32;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

// The raw texts that get parsed while building; the defaults are the build's own values.
// Tests substitute malformed ones to exercise the fatal path.
struct BuiltInTexts {
    std::string version;
    std::string dev_url;
    std::string updater_endpoint;
    std::string updater_pubkey;
    std::string bundle_type;  // "" when the build was not packaged
};
[[nodiscard]] BuiltInTexts default_built_in_texts();

struct AppContext {
    AppConfiguration config;
    PackageInfo package;
    PermissionData permissions;
    std::unique_ptr<assets::PackagedAssets> assets;
    Icon default_icon;
    std::string bundle_type;  // "deb" or "" (unknown)
};

[[nodiscard]] ErrorOr<AppContext> build_app_context(std::unique_ptr<assets::PackagedAssets> assets,
                                                    const BuiltInTexts& texts = default_built_in_texts());

[[nodiscard]] Icon default_window_icon();

} // namespace vostral::app
