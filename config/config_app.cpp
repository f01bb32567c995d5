#include "config/config_app.h"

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

namespace vostral::config {

namespace {

constexpr std::string_view kProductName = "Vostral";
constexpr std::string_view kVersion = "1.12.2";
constexpr std::string_view kIdentifier = "k-tarn.vostral";
constexpr std::string_view kDevUrl = "http://localhost:3000/";

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Registered-name characters: unreserved, sub-delimiters and percent escapes.
bool is_host_char(char c)
{
    return is_alpha(c) || is_digit(c) || std::string_view("-._~!$&'()*+,;=%").find(c) != std::string_view::npos;
}

Error malformed_url(std::string_view text, std::string_view why)
{
    return make_error("malformed URL `" + std::string(text) + "`: " + std::string(why));
}

bool is_base64_char(char c) { return is_alpha(c) || is_digit(c) || c == '+' || c == '/'; }

int base64_value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (is_digit(c))
        return c - '0' + 52;
    return c == '+' ? 62 : 63;
}

// Standard alphabet; padding may be present or left off (release keys are distributed without
// it), but the encoded bits past the last whole byte must be zero as any encoder writes them.
bool is_valid_base64(std::string_view text)
{
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    if (padding > 0 && text.size() % 4 != 0)
        return false;
    std::string_view data = text.substr(0, text.size() - padding);
    if (data.empty())
        return false;
    if (!std::all_of(data.begin(), data.end(), is_base64_char))
        return false;
    std::size_t tail = data.size() % 4;
    if (tail == 1)
        return false;
    if (padding > 0 && 4 - tail != padding)
        return false;
    int last = base64_value(data.back());
    if (tail == 2 && (last & 0x0f) != 0)
        return false;
    if (tail == 3 && (last & 0x03) != 0)
        return false;
    return true;
}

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

ErrorOr<Url> parse_url(std::string_view text)
{
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f)
            return malformed_url(text, "contains whitespace or a control character");
    }
    if (text.empty() || !is_alpha(text.front()))
        return malformed_url(text, "missing scheme");

    Url url;
    url.text = std::string(text);

    std::size_t position = 0;
    while (position < text.size() && text[position] != ':') {
        char c = text[position];
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '.' && c != '-')
            return malformed_url(text, "invalid character in scheme");
        url.scheme.push_back(to_lower(c));
        ++position;
    }
    if (position == text.size())
        return malformed_url(text, "missing scheme");
    std::string_view rest = text.substr(position + 1);
    if (!rest.starts_with("//"))
        return malformed_url(text, "expected \"//\" after the scheme");
    rest.remove_prefix(2);

    std::size_t authority_end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authority_end);
    rest = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);

    std::string_view port_text;
    bool has_port = false;
    if (authority.starts_with('[')) {
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return malformed_url(text, "unterminated IPv6 address");
        std::string_view address = authority.substr(1, close - 1);
        bool has_colon = address.find(':') != std::string_view::npos;
        bool valid = has_colon && std::all_of(address.begin(), address.end(), [](char c) {
                         return is_hex(c) || c == ':' || c == '.';
                     });
        if (!valid)
            return malformed_url(text, "invalid IPv6 address");
        url.host = std::string(authority.substr(0, close + 1));
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return malformed_url(text, "unexpected text after the IPv6 address");
            has_port = true;
            port_text = after.substr(1);
        }
    } else {
        std::size_t colon = authority.find(':');
        std::string_view host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            has_port = true;
            port_text = authority.substr(colon + 1);
        }
        if (!std::all_of(host.begin(), host.end(), is_host_char))
            return malformed_url(text, "invalid character in host");
        url.host = std::string(host);
    }
    if (url.host.empty())
        return malformed_url(text, "empty host");

    if (has_port) {
        if (port_text.empty() || port_text.size() > 5 || !std::all_of(port_text.begin(), port_text.end(), is_digit))
            return malformed_url(text, "invalid port");
        unsigned value = 0;
        std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
        if (value > 65535)
            return malformed_url(text, "port out of range");
        url.port = static_cast<std::uint16_t>(value);
    }

    // The fragment never reaches a server, so it is not kept.
    std::size_t fragment = rest.find('#');
    if (fragment != std::string_view::npos)
        rest = rest.substr(0, fragment);
    std::size_t question = rest.find('?');
    url.path = std::string(rest.substr(0, question));
    if (question != std::string_view::npos)
        url.query = std::string(rest.substr(question + 1));
    if (url.path.empty())
        url.path.push_back('/');
    return url;
}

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

    auto dev_url = parse_url(texts.dev_url);
    if (dev_url.is_error())
        return make_error("malformed development URL: " + dev_url.error().text);
    config.dev_url = dev_url.release_value();
    config.frontend_dist = "../out";

    config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                           "icons/icon.ico"};

    auto endpoint = parse_url(texts.updater_endpoint);
    if (endpoint.is_error())
        return make_error("malformed updater endpoint: " + endpoint.error().text);
    config.updater.endpoints.push_back(endpoint.release_value());
    if (texts.updater_pubkey.empty())
        return make_error("malformed updater public key: the key is empty");
    if (!is_valid_base64(texts.updater_pubkey))
        return make_error("malformed updater public key: not valid Base64");
    config.updater.pubkey = texts.updater_pubkey;

    auto version = SemVer::parse(texts.version);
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

} // namespace vostral::config
