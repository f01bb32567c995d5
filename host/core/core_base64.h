// Base64 as the host reads and writes it: the standard alphabet with strict checks, and the
// URL-safe alphabet for the signatures the page compares.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_result.h"

namespace vostral::core {

enum class Base64Padding {
    // The canonical padding must be there.
    required,
    // A text that does not end with "=" is read as if its canonical padding were there (release
    // keys and signatures are distributed without it); a partly padded text is read as it stands.
    optional,
};

// Standard alphabet, no white space. Error texts: "Invalid symbol <byte>, offset <i>.",
// "Invalid input length: <n>", "Invalid last symbol <byte>, offset <i>.", "Invalid padding".
// The checks and their order are described at the definition.
[[nodiscard]] ErrorOr<std::vector<std::uint8_t>> decode_base64(std::string_view text,
                                                              Base64Padding padding = Base64Padding::required);
[[nodiscard]] std::string encode_base64(const std::uint8_t* data, std::size_t size);           // standard, padded
[[nodiscard]] std::string encode_base64url_unpadded(const std::uint8_t* data, std::size_t size);

} // namespace vostral::core
