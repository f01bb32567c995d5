#include "bridge/bridge_navigation.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace vostral::bridge {

namespace {

constexpr std::string_view local_origin = "vostral://localhost";

// The scheme in lower case, or empty when the address has none.
std::string scheme_of(std::string_view uri)
{
    auto colon = uri.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return {};
    std::string scheme;
    for (char c : uri.substr(0, colon)) {
        auto byte = static_cast<unsigned char>(c);
        if (!std::isalnum(byte) && c != '+' && c != '-' && c != '.')
            return {};
        scheme.push_back(static_cast<char>(std::tolower(byte)));
    }
    return std::isalpha(static_cast<unsigned char>(scheme.front())) ? scheme : std::string();
}

bool is_web(std::string_view uri)
{
    std::string scheme = scheme_of(uri);
    return scheme == "http" || scheme == "https";
}

} // namespace

bool is_local_address(std::string_view uri)
{
    if (!uri.starts_with(local_origin))
        return false;
    std::string_view rest = uri.substr(local_origin.size());
    return rest.empty() || rest.front() == '/';
}

NavigationVerdict navigation_start_verdict(std::string_view uri)
{
    if (is_local_address(uri))
        return NavigationVerdict::allow;
    static constexpr std::array<std::string_view, 4> answered = {"http", "https", "data", "blob"};
    std::string scheme = scheme_of(uri);
    bool has_response = std::find(answered.begin(), answered.end(), scheme) != answered.end();
    return has_response ? NavigationVerdict::allow : NavigationVerdict::refuse;
}

NavigationVerdict top_frame_response_verdict(std::string_view uri)
{
    if (is_local_address(uri))
        return NavigationVerdict::allow;
    return is_web(uri) ? NavigationVerdict::open_outside : NavigationVerdict::refuse;
}

} // namespace vostral::bridge
