/*
 * Decides from the text of an address alone whether it may be used: encrypted schemes with any
 * well-formed host, unencrypted ones only with a local or private host. is_secure_or_local_url
 * first refuses unwanted characters, then matches the scheme and lets plain_host cut out and check
 * the host. For http and ws, that host goes on to is_local_or_private_host. No name is looked up,
 * so a name that resolves to a private address does not count as private.
 */
#include "voice/voice_url_rules.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace vostral::voice {

namespace {

// Changes only A to Z, whatever the locale; other bytes pass through as they are.
std::string lowered(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    });
    return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Four parts of 0..255 in plain decimal; a part with a leading zero is refused rather than
// guessed at.
std::optional<std::array<int, 4>> ipv4_parts(std::string_view host)
{
    std::array<int, 4> parts{};
    std::size_t index = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = host.find('.', start);
        std::string_view part = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // The index check also protects the array, since a fifth part is refused before it is
        // stored. Three digits at most keep the value below 1000, so it cannot overflow.
        if (index >= 4 || part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), is_digit) ||
            (part.size() > 1 && part[0] == '0'))
            return std::nullopt;
        int value = 0;
        for (char c : part)
            value = value * 10 + (c - '0');
        if (value > 255)
            return std::nullopt;
        parts[index++] = value;
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    // Refuses short forms: "10.1" has passed the loop with only two parts.
    if (index != 4)
        return std::nullopt;
    return parts;
}

// Expects lower-cased input; a capital letter is refused.
bool host_name_character(char c)
{
    return (c >= 'a' && c <= 'z') || is_digit(c) || c == '.' || c == '-' || c == '_';
}

// The host of an address after its scheme, lower-cased, or nothing when the authority is not
// plainly "host[:port]" or "[ipv6][:port]".
std::optional<std::string> plain_host(std::string_view rest)
{
    std::size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    std::string_view host = authority;
    std::string_view port;
    if (authority.starts_with('[')) {
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        // The brackets stay part of the host: "[::1]:8080" gives "[::1]".
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':')
                return std::nullopt;
            port = after.substr(1);
        }
        std::string_view inside = host.substr(1, host.size() - 2);
        // Checks only which characters occur, not whether they form a valid IPv6 address.
        if (inside.empty() || !std::all_of(inside.begin(), inside.end(), [](char c) {
                return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
            }))
            return std::nullopt;
    } else {
        // Splits at the first colon. In "a:1:2" the port becomes "1:2", which the digit check
        // below refuses.
        std::size_t colon = authority.find(':');
        if (colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        std::string name = lowered(host);
        if (name.empty() || !std::all_of(name.begin(), name.end(), host_name_character))
            return std::nullopt;
    }
    // The length limit comes before the conversion, so std::stoi sees at most 99999. An empty
    // port, as in "host:", is accepted.
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), is_digit))
        return std::nullopt;
    if (!port.empty() && std::stoi(std::string(port)) > 65535)
        return std::nullopt;
    return lowered(host);
}

} // namespace

bool is_local_or_private_host(std::string_view host_name)
{
    std::string host = lowered(host_name);
    if (host == "localhost" || host.ends_with(".localhost"))
        return true;
    if (host == "::1" || host == "[::1]")
        return true;
    auto parts = ipv4_parts(host);
    if (!parts)
        return false;
    auto [first, second, third, fourth] = *parts;
    (void)third;
    (void)fourth;
    // Loopback 127.x.x.x and the private ranges: 172.16 to 172.31 match, 172.32 does not.
    return first == 127 || first == 10 || (first == 172 && second >= 16 && second <= 31) ||
           (first == 192 && second == 168);
}

bool is_secure_or_local_url(std::string_view url)
{
    if (std::any_of(url.begin(), url.end(), [](char c) {
            // char may be signed, so the cast is needed for bytes from 0x80 up to count as large
            // values and be refused. An @ would put user information before the host.
            auto byte = static_cast<unsigned char>(c);
            return byte <= 0x20 || byte >= 0x7f || c == '\\' || c == '@' || c == '%';
        }))
        return false;
    for (std::string_view secure : {"https://", "wss://"}) {
        if (url.starts_with(secure))
            return plain_host(url.substr(secure.size())).has_value();
    }
    for (std::string_view plain : {"http://", "ws://"}) {
        if (url.starts_with(plain)) {
            auto host = plain_host(url.substr(plain.size()));
            return host && is_local_or_private_host(*host);
        }
    }
    return false;
}

} // namespace vostral::voice
