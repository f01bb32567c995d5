// The identity's Ed25519 signing key, held by the host so the page never keeps it.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/core_result.h"

namespace vostral::identity {

struct SigningState {
    std::mutex lock;
    // The 32-byte seed followed by the 32-byte public key (libsodium's secret-key layout).
    // Wiped when replaced.
    std::optional<std::array<std::uint8_t, 64>> key;
    ~SigningState();
};

// "pkcs8B64": standard Base64 (canonical) of a PKCS#8 v1/v2 Ed25519 private key.
[[nodiscard]] ErrorOr<void> load_signing_key(SigningState& state, std::string_view pkcs8_b64);
// Pure Ed25519 over the payload's UTF-8 bytes; URL-safe Base64 without padding (86 characters).
[[nodiscard]] ErrorOr<std::string> sign_payload(SigningState& state, std::string_view payload);

} // namespace vostral::identity
