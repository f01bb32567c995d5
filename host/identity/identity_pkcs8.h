// Reader (and writer) of the DER form of an Ed25519 private key in a PKCS#8 OneAsymmetricKey:
//
//   SEQUENCE {
//     INTEGER version                      0 (v1) or 1 (v2)
//     SEQUENCE { OBJECT IDENTIFIER 1.3.101.112 }   no parameters, not even NULL
//     OCTET STRING { OCTET STRING seed }   04 20 followed by the 32-byte seed
//     [0] IMPLICIT attributes OPTIONAL     skipped
//     [1] IMPLICIT BIT STRING publicKey OPTIONAL   00 followed by 32 bytes, v1 or v2
//   }
//
// Only DER is accepted: definite, minimal lengths, a minimal INTEGER, and nothing after the key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "identity/identity_secret.h"
#include "core/core_result.h"

namespace vostral::identity {

// Error texts. Structural faults read "PKCS#8 ASN.1 error: <what> at byte <offset>", where the
// offset is that of the element's tag for faults of an element, of the length's first byte for
// faults of a length, and of the end of the data for data that runs out. Another algorithm reads
// "public key error: unknown/unsupported algorithm OID: <dotted OID>".
inline constexpr std::string_view kPkcs8Asn1ErrorPrefix = "PKCS#8 ASN.1 error: ";
inline constexpr std::string_view kPkcs8ParametersMalformed = "PKCS#8 algorithm parameters malformed";
inline constexpr std::string_view kPkcs8KeyDataMalformed = "PKCS#8 cryptographic key data malformed";

struct Pkcs8Ed25519Key {
    int version = 0;       // 0 for v1, 1 for v2
    SecretBytes seed;      // exactly 32 bytes
    // The embedded public key, when present: a canonical encoding of a point of the prime-order
    // subgroup. Whether it belongs to the seed is for the caller to check after deriving.
    std::optional<std::array<std::uint8_t, 32>> public_key;
    bool has_attributes = false;
};

// The error is the complete text for the page. Faults are checked in reading order; the outer
// framing (its header and the absence of trailing bytes) before its contents.
[[nodiscard]] ErrorOr<Pkcs8Ed25519Key> parse_pkcs8_ed25519(const std::uint8_t* der, std::size_t size);

// The DER of a key without attributes; the public key is written when given (pass nullptr to
// leave it out). `version` is written as given, 0 or 1. Holds the seed, hence SecretBytes.
[[nodiscard]] SecretBytes encode_pkcs8_ed25519(int version, const std::uint8_t* seed32, const std::uint8_t* public_key32);

// Dotted decimal form of the contents of a DER OBJECT IDENTIFIER; nullopt when they are not a
// valid encoding (empty, an arc with a leading 0x80, or a last byte with the continuation bit).
[[nodiscard]] std::optional<std::string> oid_to_dotted(const std::uint8_t* contents, std::size_t size);

} // namespace vostral::identity
