// Strict text codecs shared by the key and envelope commands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_result.h"

namespace vostral::commands {

// Standard Base64 with canonical padding required, no white space. Error texts:
// "Invalid symbol <byte>, offset <i>.", "Invalid input length: <n>",
// "Invalid last symbol <byte>, offset <i>.", "Invalid padding". The checks and their order are
// described at the definition.
[[nodiscard]] ErrorOr<std::vector<std::uint8_t>> decode_base64_strict(std::string_view text);
[[nodiscard]] std::string encode_base64(const std::uint8_t* data, std::size_t size);           // standard, padded
[[nodiscard]] std::string encode_base64url_unpadded(const std::uint8_t* data, std::size_t size);

// "" when valid, else "invalid utf-8 sequence of <n> bytes from index <i>" or
// "incomplete utf-8 byte sequence from index <i>".
[[nodiscard]] std::string utf8_error(const std::uint8_t* data, std::size_t size);

} // namespace vostral::commands
