#include "app/app_config.h"

#include "core/core_base64.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

// The deployment's build values arrive as compile definitions of this library only.
#ifndef VOSTRAL_UPDATER_ENDPOINT
#error "VOSTRAL_UPDATER_ENDPOINT must be defined by the build"
#endif
#ifndef VOSTRAL_UPDATER_PUBKEY
#error "VOSTRAL_UPDATER_PUBKEY must be defined by the build"
#endif
#ifndef VOSTRAL_BUNDLE_TYPE
#error "VOSTRAL_BUNDLE_TYPE must be defined by the build"
#endif

namespace vostral::app {

namespace {

constexpr std::string_view kProductName = "Vostral";
constexpr std::string_view kVersion = "1.12.2";
constexpr std::string_view kIdentifier = "k-tarn.vostral";
constexpr std::string_view kDevUrl = "http://localhost:3000/";

WindowConfig main_window()
{
    WindowConfig window;
    window.label = "main";
    window.url = "index.html";
    window.title = std::string(kProductName);
    window.width = 1200;
    window.height = 800;
    window.min_width = 800;
    window.min_height = 500;
    window.center = false;
    window.resizable = true;
    // Shown by the shell once the web client has loaded; the splash covers the wait.
    window.visible = false;
    window.decorations = false;
    window.always_on_top = false;
    return window;
}

WindowConfig splash_window()
{
    WindowConfig window;
    window.label = "splash";
    window.url = "splash.html";
    window.title = std::string(kProductName);
    window.width = 420;
    window.height = 260;
    window.center = true;
    window.resizable = false;
    window.visible = true;
    window.decorations = false;
    window.always_on_top = true;
    return window;
}

} // namespace

const WindowConfig* AppConfiguration::window(std::string_view label) const
{
    for (const WindowConfig& candidate : windows) {
        if (candidate.label == label)
            return &candidate;
    }
    return nullptr;
}

BuiltInTexts default_built_in_texts()
{
    return BuiltInTexts{std::string(kVersion), std::string(kDevUrl), VOSTRAL_UPDATER_ENDPOINT,
                        VOSTRAL_UPDATER_PUBKEY, VOSTRAL_BUNDLE_TYPE};
}

ErrorOr<AppContext> build_app_context(std::unique_ptr<assets::PackagedAssets> assets, const BuiltInTexts& texts)
{
    AppConfiguration config;
    config.product_name = std::string(kProductName);
    config.version = texts.version;
    config.identifier = std::string(kIdentifier);

    config.windows.push_back(main_window());
    config.windows.push_back(splash_window());

    config.security.csp = std::nullopt;
    config.security.asset_protocol_enabled = false;
    config.tray_icon = false;
    config.global_api = false;

    auto dev_url = core::parse_url(texts.dev_url);
    if (dev_url.is_error())
        return make_error("malformed development URL: " + dev_url.error().text);
    config.dev_url = dev_url.release_value();
    config.frontend_dist = "../out";

    config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                           "icons/icon.ico"};

    auto endpoint = core::parse_url(texts.updater_endpoint);
    if (endpoint.is_error())
        return make_error("malformed updater endpoint: " + endpoint.error().text);
    config.updater.endpoints.push_back(endpoint.release_value());
    if (texts.updater_pubkey.empty())
        return make_error("malformed updater public key: the key is empty");
    if (core::decode_base64(texts.updater_pubkey, core::Base64Padding::optional).is_error())
        return make_error("malformed updater public key: not valid Base64");
    config.updater.pubkey = texts.updater_pubkey;

    auto version = core::SemVer::parse(texts.version);
    if (version.is_error())
        return make_error("malformed package version: " + version.error().text);
    PackageInfo package{std::string(kProductName), version.release_value(), "k-tarn",
                        "A desktop client for self-hosted chat servers", "app"};

    PermissionData permissions = build_permission_data();

    AppContext context{std::move(config), std::move(package), std::move(permissions), std::move(assets),
                       default_window_icon(), texts.bundle_type};
    return context;
}

Icon default_window_icon()
{
    // A rounded square in the brand blue with a white "V"; drawn rather than stored so the
    // executable carries no image decoder for it.
    constexpr int size = 32;
    constexpr double corner = 7.0;
    Icon icon;
    icon.width = size;
    icon.height = size;
    icon.rgba.assign(static_cast<std::size_t>(size) * size * 4, 0);

    auto distance_to_segment = [](double px, double py, double ax, double ay, double bx, double by) {
        double dx = bx - ax;
        double dy = by - ay;
        double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        double cx = ax + t * dx - px;
        double cy = ay + t * dy - py;
        return std::sqrt(cx * cx + cy * cy);
    };

    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double px = x + 0.5;
            double py = y + 0.5;
            // Distance outside the square shrunk by the corner radius decides the rounded edge.
            double qx = std::max(std::abs(px - size / 2.0) - (size / 2.0 - corner), 0.0);
            double qy = std::max(std::abs(py - size / 2.0) - (size / 2.0 - corner), 0.0);
            if (std::sqrt(qx * qx + qy * qy) > corner)
                continue;
            bool stroke = distance_to_segment(px, py, 9.5, 9.0, 16.0, 23.5) <= 2.0 ||
                          distance_to_segment(px, py, 22.5, 9.0, 16.0, 23.5) <= 2.0;
            std::uint8_t* pixel = &icon.rgba[(static_cast<std::size_t>(y) * size + x) * 4];
            if (stroke) {
                pixel[0] = 0xff;
                pixel[1] = 0xff;
                pixel[2] = 0xff;
            } else {
                pixel[0] = 0x58;
                pixel[1] = 0x65;
                pixel[2] = 0xf2;
            }
            pixel[3] = 0xff;
        }
    }
    return icon;
}

} // namespace vostral::app
