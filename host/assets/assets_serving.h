// Answers a request path of the local origin from the packaged table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assets/assets_table.h"

namespace vostral::assets {

struct ServedAsset {
    // The table key that answered, e.g. "/index.html". Empty (with an empty body) only when
    // nothing could answer: a table without "/index.html", or a stored body that does not decode.
    std::string key;
    std::vector<std::uint8_t> body;
    std::string content_type;  // e.g. "text/html"
};

// Trailing "/", percent-decoding, the four attempts (P, P.html, P/index.html, /index.html)
// and the content type (file signature first, then the extension).
[[nodiscard]] ServedAsset serve_asset(const AssetTable& table, std::string_view request_path);

// Content type from the body's leading bytes, or "" when no signature is recognised.
[[nodiscard]] std::string_view sniff_content_type(const std::vector<std::uint8_t>& body);
// Content type from the path's extension (anything unknown is "text/html").
[[nodiscard]] std::string_view content_type_for_extension(std::string_view path);

} // namespace vostral::assets
