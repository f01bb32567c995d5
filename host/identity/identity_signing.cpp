#include "identity/identity_signing.h"

#include <sodium.h>

#include <cstring>

#include "core/core_base64.h"
#include "identity/identity_pkcs8.h"
#include "identity/identity_secret.h"

namespace vostral::identity {

SigningState::~SigningState()
{
    if (key)
        wipe(key->data(), key->size());
}

ErrorOr<void> load_signing_key(SigningState& state, std::string_view pkcs8_b64)
{
    ensure_sodium();
    // Everything that can fail, and the slow derivation, happens before the lock, so a signature
    // in progress is not held up and a bad key never disturbs the one already loaded.
    SecretBytes der(TRY(core::decode_base64(pkcs8_b64)));
    auto parsed = TRY(parse_pkcs8_ed25519(der.data(), der.size()));
    der.clear();

    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key {};
    SecretArray<crypto_sign_SECRETKEYBYTES> secret_key;
    crypto_sign_seed_keypair(public_key.data(), secret_key.data(), parsed.seed.data());
    parsed.seed.clear();
    if (parsed.public_key && sodium_memcmp(parsed.public_key->data(), public_key.data(), public_key.size()) != 0)
        return make_error(std::string(kPkcs8KeyDataMalformed));

    std::lock_guard guard(state.lock);
    if (state.key)
        wipe(state.key->data(), state.key->size());
    else
        state.key.emplace();
    std::memcpy(state.key->data(), secret_key.data(), secret_key.size());
    return {};
}

ErrorOr<std::string> sign_payload(SigningState& state, std::string_view payload)
{
    ensure_sodium();
    std::lock_guard guard(state.lock);
    if (!state.key)
        return make_error("signing key not loaded");
    // An empty view may carry no pointer at all; libsodium is handed a valid one regardless.
    static const std::uint8_t no_bytes = 0;
    const auto* message = payload.empty() ? &no_bytes : reinterpret_cast<const std::uint8_t*>(payload.data());
    std::array<std::uint8_t, crypto_sign_BYTES> signature {};
    crypto_sign_detached(signature.data(), nullptr, message, payload.size(), state.key->data());
    return core::encode_base64url_unpadded(signature.data(), signature.size());
}

} // namespace vostral::identity
