// minisign signature verification on libsodium.
//
// A public key text is two lines: "untrusted comment: ..." and the Base64 of 42 bytes (algorithm
// "Ed", 8-byte key id, 32-byte Ed25519 key). A signature text is four: "untrusted comment: ...",
// the Base64 of 74 bytes (algorithm, key id, 64-byte signature), "trusted comment: <text>", and
// the Base64 of the 64-byte global signature over the signature bytes followed by <text>. The
// algorithm "Ed" signs the data itself; "ED" signs its BLAKE2b-512 hash (minisign's default).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/core_result.h"

namespace vostral::updater {

inline constexpr std::string_view kMinisignEncodingError = "Invalid encoding in minisign data";
inline constexpr std::string_view kMinisignAlgorithmError = "Unsupported signature algorithm";
inline constexpr std::string_view kMinisignKeyIdError = "Public key identifier does not match the signature";
inline constexpr std::string_view kMinisignVerifyError = "The signature verification failed";

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id {};
    std::array<std::uint8_t, 32> key {};
};

struct MinisignSignature {
    bool prehashed = true;  // "ED"; false for the legacy "Ed"
    std::array<std::uint8_t, 8> key_id {};
    std::array<std::uint8_t, 64> signature {};
    std::string trusted_comment;  // the text after "trusted comment: "
    std::array<std::uint8_t, 64> global_signature {};
};

// Texts as minisign writes them (line feeds; a carriage return before one is tolerated, as is a
// missing final line feed). Errors: kMinisignEncodingError, kMinisignAlgorithmError.
[[nodiscard]] ErrorOr<MinisignPublicKey> parse_minisign_public_key(std::string_view text);
[[nodiscard]] ErrorOr<MinisignSignature> parse_minisign_signature(std::string_view text);

// Errors: kMinisignKeyIdError, kMinisignVerifyError.
[[nodiscard]] ErrorOr<void> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                            std::string_view data);

// Standard Base64 as the feed and the configuration carry the key and signature texts: padding
// may be left off (core::Base64Padding::optional); the error texts are the core reader's
// ("Invalid symbol 32, offset 4." and the like).
[[nodiscard]] ErrorOr<std::string> decode_base64_unpadded_ok(std::string_view text);

// The whole check of a downloaded installer: both wrappers decoded, both texts parsed, then
// verified. Any failure's text is final.
[[nodiscard]] ErrorOr<void> verify_release_signature(std::string_view data, std::string_view public_key_base64,
                                                     std::string_view signature_base64);

} // namespace vostral::updater
