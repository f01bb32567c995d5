#include "core/core_url.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace vostral::core {

namespace {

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

} // namespace vostral::core
