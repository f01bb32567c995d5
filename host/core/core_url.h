// Absolute URLs as the configuration record and the updater read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/core_result.h"

namespace vostral::core {

// A parsed absolute URL (only what the record and the updater need of one).
struct Url {
    std::string text;    // as given
    std::string scheme;  // lower case
    std::string host;
    std::optional<std::uint16_t> port;
    std::string path;    // "/" when empty
    std::string query;   // without "?"
};
// Errors read "malformed URL `<text>`: <why>".
[[nodiscard]] ErrorOr<Url> parse_url(std::string_view text);

} // namespace vostral::core
