// Which media-server addresses the host connects to: wss and https anywhere, ws and http only to
// this machine or a private network (the same rule the web client applies to the address it is
// given). Addresses are checked as text before anything touches the network.
#pragma once

#include <string_view>

namespace vostral::voice {

// "localhost", a name under ".localhost", the IPv6 loopback, or an IPv4 address of 127/8,
// 10/8, 172.16/12 or 192.168/16 written in plain dotted decimal.
[[nodiscard]] bool is_local_or_private_host(std::string_view host);

// Refuses, beyond the web client's rule, anything a URL parser would first have to rewrite to
// find the host (white space, backslashes, user names, percent escapes, IPv4 parts with leading
// zeros, which some parsers read as octal): the host connected to is the host checked.
[[nodiscard]] bool is_secure_or_local_url(std::string_view url);

} // namespace vostral::voice
