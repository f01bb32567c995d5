// The fixed key pair the minisign fuzzer verifies against, and a writer of minisign texts under
// it, shared with the seed corpus writer so that the seeds are signatures that really verify.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_base64.h"

namespace vostral::updater::fuzz {

// Fixed rather than random, so that each run derives the same key pair. Seeds already written
// carry signatures under it, so changing a byte here makes them stop verifying.
inline constexpr std::array<std::uint8_t, 32> kKeySeed = {
    0x5e, 0x11, 0xa7, 0x3c, 0x90, 0x2b, 0xd4, 0x68, 0x0f, 0xe3, 0x76, 0x4a, 0xb1, 0x25, 0xc8, 0x9d,
    0x37, 0x82, 0x1e, 0xf5, 0x6c, 0x09, 0xba, 0x43, 0xde, 0x70, 0x14, 0x8b, 0x2f, 0xc6, 0x59, 0xe0};
// Stored lowest byte first: read back to front these bytes give 0F ED CB A9 87 65 43 21, the
// number spelled out in public_key_text's comment line. That line is a literal, so the two have to
// be changed together.
inline constexpr std::array<std::uint8_t, 8> kKeyId = {0x21, 0x43, 0x65, 0x87, 0xa9, 0xcb, 0xed, 0x0f};
inline constexpr std::string_view kPayload = "vostral fuzz payload";

struct KeyPair {
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key {};
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_key {};
};

// Derives the pair from kKeySeed, so repeated calls return equal keys. sodium_init answers 1 when
// the library is already set up, which is why just a negative result traps.
inline KeyPair key_pair()
{
    KeyPair pair;
    if (sodium_init() < 0)
        __builtin_trap();
    crypto_sign_seed_keypair(pair.public_key.data(), pair.secret_key.data(), kKeySeed.data());
    return pair;
}

inline std::string b64(const std::vector<std::uint8_t>& bytes)
{
    return core::encode_base64(bytes.data(), bytes.size());
}

inline std::string public_key_text(const KeyPair& pair)
{
    // The key blob is 2 tag bytes, 8 identifier bytes and 32 key bytes, 42 in all, which Base64
    // turns into 56 characters without padding. The tag stays "Ed" for both signature kinds.
    std::vector<std::uint8_t> bytes = {'E', 'd'};
    bytes.insert(bytes.end(), kKeyId.begin(), kKeyId.end());
    bytes.insert(bytes.end(), pair.public_key.begin(), pair.public_key.end());
    return "untrusted comment: minisign public key 0FEDCBA987654321\n" + b64(bytes) + "\n";
}

// A signature text over `data` as minisign writes it: prehashed ("ED") or legacy ("Ed").
inline std::string signature_text(const KeyPair& pair, std::string_view data, bool prehashed,
                                  std::string_view trusted_comment)
{
    std::vector<std::uint8_t> message(data.begin(), data.end());
    if (prehashed) {
        // The buffer is sized first because its size is also the hash length asked for: the
        // signature then covers a 64-byte BLAKE2b hash in place of the data.
        message.assign(crypto_generichash_BYTES_MAX, 0);
        crypto_generichash(message.data(), message.size(), reinterpret_cast<const unsigned char*>(data.data()),
                           data.size(), nullptr, 0);
    }
    std::array<std::uint8_t, crypto_sign_BYTES> signature {};
    crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), pair.secret_key.data());

    // The second signature covers the 64 bytes of the first followed by the trusted comment,
    // without the "trusted comment: " prefix or the newline. This ties the comment to this one
    // signature.
    std::vector<std::uint8_t> global_message(signature.begin(), signature.end());
    global_message.insert(global_message.end(), trusted_comment.begin(), trusted_comment.end());
    std::vector<std::uint8_t> global(crypto_sign_BYTES);
    crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(), pair.secret_key.data());

    // 2 + 8 + 64 = 74 bytes, so this line encodes to 100 characters ending in one "=". The bare
    // 64-byte global signature gives 88 characters ending in two.
    std::vector<std::uint8_t> line = {'E', static_cast<std::uint8_t>(prehashed ? 'D' : 'd')};
    line.insert(line.end(), kKeyId.begin(), kKeyId.end());
    line.insert(line.end(), signature.begin(), signature.end());
    return "untrusted comment: signature from the fuzz key\n" + b64(line) + "\ntrusted comment: " +
           std::string(trusted_comment) + "\n" + b64(global) + "\n";
}

} // namespace vostral::updater::fuzz
