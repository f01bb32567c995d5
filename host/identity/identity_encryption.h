// Direct-message envelopes: the NaCl box construction under the identity's X25519 key.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/core_result.h"

namespace vostral::identity {

struct EncryptionState {
    std::mutex lock;
    std::optional<std::array<std::uint8_t, 32>> secret_key;  // clamped scalar; wiped when replaced
    ~EncryptionState();
};

inline constexpr std::string_view kCipherFailure = "direct message could not be sealed or opened";

// X25519 scalar clamping: clears the three low bits (a multiple of the cofactor) and the top bit,
// and sets bit 254. The loaded key is stored in this form.
void clamp_x25519_scalar(std::uint8_t* scalar32);

[[nodiscard]] ErrorOr<void> load_encryption_key(EncryptionState& state, std::string_view raw_b64);
[[nodiscard]] ErrorOr<std::string> encrypt_dm(EncryptionState& state, std::string_view recipient_public_key_b64,
                                              std::string_view plaintext);
[[nodiscard]] ErrorOr<std::string> decrypt_dm(EncryptionState& state, std::string_view sender_public_key_b64,
                                              std::string_view envelope_b64);

} // namespace vostral::identity
