// The fixed keys the envelope fuzzer opens with, shared with the seed corpus writer so that the
// seeds are envelopes that really open.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>

#include "core/core_base64.h"
#include "identity/identity_encryption.h"
#include "identity/identity_secret.h"

namespace vostral::identity::fuzz {

inline constexpr std::array<std::uint8_t, 32> kReceiverSecret = {
    0x1f, 0x4e, 0x83, 0x0c, 0x9a, 0x21, 0x77, 0xd5, 0x3b, 0x60, 0xe2, 0x14, 0x8f, 0xa9, 0x52, 0xc6,
    0x07, 0xbd, 0x39, 0xf0, 0x6a, 0x11, 0xce, 0x48, 0x95, 0x2d, 0xe7, 0x73, 0x0b, 0x5c, 0xa4, 0x31};
inline constexpr std::array<std::uint8_t, 32> kSenderSecret = {
    0xc2, 0x08, 0x5d, 0xe9, 0x36, 0x71, 0xaa, 0x1c, 0x94, 0xf3, 0x27, 0x6e, 0xb0, 0x45, 0xd8, 0x0f,
    0x63, 0x9e, 0x12, 0xcb, 0x7a, 0x3f, 0x86, 0xe4, 0x29, 0x50, 0xbd, 0x04, 0x97, 0x6b, 0xf1, 0x38};

inline std::array<std::uint8_t, 32> public_key_of(const std::array<std::uint8_t, 32>& secret)
{
    ensure_sodium();
    std::array<std::uint8_t, 32> scalar = secret;
    clamp_x25519_scalar(scalar.data());
    std::array<std::uint8_t, 32> point {};
    crypto_scalarmult_base(point.data(), scalar.data());
    return point;
}

inline std::string b64(const std::uint8_t* data, std::size_t size) { return core::encode_base64(data, size); }

template <std::size_t N>
std::string b64(const std::array<std::uint8_t, N>& bytes)
{
    return core::encode_base64(bytes.data(), bytes.size());
}

} // namespace vostral::identity::fuzz
