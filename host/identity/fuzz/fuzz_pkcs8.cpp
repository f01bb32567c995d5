// The PKCS#8 reader on arbitrary bytes. Properties:
//   - it never crashes;
//   - what it accepts has a 32-byte seed and version 0 or 1, and written back out (without
//     attributes, which are not kept) is read back to the same key; without attributes the
//     writing is byte for byte the input, since DER leaves one encoding;
//   - loading the same bytes as a signing key succeeds exactly when the embedded public key, if
//     any, is the one derived from the seed, fails with the reader's own text otherwise, and a
//     loaded key signs verifiably.
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/core_base64.h"
#include "identity/identity_pkcs8.h"
#include "identity/identity_secret.h"
#include "identity/identity_signing.h"

using namespace vostral::identity;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto parsed = parse_pkcs8_ed25519(data, size);
    SigningState state;
    auto loaded = load_signing_key(state, vostral::core::encode_base64(data, size));
    if (parsed.is_error()) {
        const std::string& text = parsed.error().text;
        check(text.rfind(kPkcs8Asn1ErrorPrefix, 0) == 0 || text == kPkcs8ParametersMalformed ||
              text == kPkcs8KeyDataMalformed || text.rfind("public key error: unknown/unsupported algorithm OID: ", 0) == 0);
        check(loaded.is_error() && loaded.error().text == text);
        check(!state.key.has_value());
        return 0;
    }

    const auto& key = parsed.value();
    check(key.seed.size() == 32);
    check(key.version == 0 || key.version == 1);

    const std::uint8_t* embedded = key.public_key ? key.public_key->data() : nullptr;
    SecretBytes written = encode_pkcs8_ed25519(key.version, key.seed.data(), embedded);
    if (!key.has_attributes)
        check(written.size() == size && std::equal(written.data(), written.data() + size, data));
    auto reread = parse_pkcs8_ed25519(written.data(), written.size());
    check(reread.has_value());
    check(reread.value().version == key.version);
    check(sodium_memcmp(reread.value().seed.data(), key.seed.data(), 32) == 0);
    check(reread.value().public_key == key.public_key);
    check(!reread.value().has_attributes);

    std::uint8_t derived[crypto_sign_PUBLICKEYBYTES];
    SecretArray<crypto_sign_SECRETKEYBYTES> secret;
    crypto_sign_seed_keypair(derived, secret.data(), key.seed.data());
    const bool consistent = !key.public_key || std::equal(key.public_key->begin(), key.public_key->end(), derived);
    if (!consistent) {
        check(loaded.is_error() && loaded.error().text == kPkcs8KeyDataMalformed);
        return 0;
    }
    check(loaded.has_value());
    check(state.key.has_value() && std::equal(state.key->begin(), state.key->end(), secret.data()));
    auto signature = sign_payload(state, "fuzz");
    check(signature.has_value() && signature.value().size() == 86);
    return 0;
}
