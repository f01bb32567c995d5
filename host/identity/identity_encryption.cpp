/*
 * Seals and opens direct messages with libsodium's box under one X25519 scalar kept in an
 * EncryptionState. A key must be loaded first; until then sealing and opening both stop with an
 * error. Each of them derives a box key from the stored scalar and the other party's public key,
 * then works on an envelope of nonce, tag and ciphertext carried as Base64. The state's lock is
 * held for the whole operation, so a concurrent reload cannot swap the key halfway.
 */
#include "identity/identity_encryption.h"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "core/core_base64.h"
#include "core/core_utf8.h"
#include "identity/identity_secret.h"

namespace vostral::identity {
namespace {

constexpr std::size_t kNonceBytes = crypto_box_NONCEBYTES; // 24
constexpr std::size_t kMacBytes = crypto_box_MACBYTES;     // 16
static_assert(crypto_box_BEFORENMBYTES == 32 && crypto_box_PUBLICKEYBYTES == 32 && crypto_box_SECRETKEYBYTES == 32);

// An empty view may carry no pointer at all; libsodium is handed a valid one regardless.
const std::uint8_t* bytes_of(std::string_view text)
{
    static const std::uint8_t no_bytes = 0;
    return text.empty() ? &no_bytes : reinterpret_cast<const std::uint8_t*>(text.data());
}

// One text serves for a refused public key, a sealed part that is too short and a failed tag, so
// the caller cannot tell them apart.
Error cipher_failure() { return make_error(std::string(kCipherFailure)); }

} // namespace

void clamp_x25519_scalar(std::uint8_t* scalar32)
{
    scalar32[0] &= 248;
    scalar32[31] &= 127;
    scalar32[31] |= 64;
}

EncryptionState::~EncryptionState()
{
    if (secret_key)
        wipe(secret_key->data(), secret_key->size());
}

ErrorOr<void> load_encryption_key(EncryptionState& state, std::string_view raw_b64)
{
    ensure_sodium();
    SecretBytes raw(TRY(core::decode_base64(raw_b64)));
    if (raw.size() != 32)
        return make_error("encryption key must be 32 bytes");
    SecretArray<32> scalar;
    std::memcpy(scalar.data(), raw.data(), scalar.size());
    raw.clear();
    clamp_x25519_scalar(scalar.data());

    // The lock is taken only when the new scalar is ready, so bad Base64 or a wrong length leaves
    // the old key in place.
    std::lock_guard guard(state.lock);
    if (state.secret_key)
        wipe(state.secret_key->data(), state.secret_key->size());
    else
        state.secret_key.emplace();
    std::memcpy(state.secret_key->data(), scalar.data(), scalar.size());
    return {};
}

ErrorOr<std::string> encrypt_dm(EncryptionState& state, std::string_view recipient_public_key_b64,
                                std::string_view plaintext)
{
    ensure_sodium();
    std::lock_guard guard(state.lock);
    if (!state.secret_key)
        return make_error("encryption key not loaded");
    auto recipient = TRY(core::decode_base64(recipient_public_key_b64));
    if (recipient.size() != crypto_box_PUBLICKEYBYTES)
        return make_error("recipient public key must be 32 bytes");

    // libsodium refuses a public key of small order (the shared secret would be all zeros and
    // known to anyone), so such a recipient gets no envelope at all.
    SecretArray<crypto_box_BEFORENMBYTES> box_key;
    if (crypto_box_beforenm(box_key.data(), recipient.data(), state.secret_key->data()) != 0)
        return cipher_failure();

    // For a 5-byte message this is 24 + 16 + 5 = 45 bytes, or 60 characters of Base64.
    std::vector<std::uint8_t> envelope(kNonceBytes + kMacBytes + plaintext.size());
    // The nonce goes straight into the head of the envelope, and the sealing call reads it from
    // there. It must be new for each message under the same box key; 24 random bytes make a repeat
    // negligible without any counter.
    randombytes_buf(envelope.data(), kNonceBytes);
    if (crypto_box_easy_afternm(envelope.data() + kNonceBytes, bytes_of(plaintext), plaintext.size(), envelope.data(),
                                box_key.data()) != 0)
        return cipher_failure();
    return core::encode_base64(envelope.data(), envelope.size());
}

ErrorOr<std::string> decrypt_dm(EncryptionState& state, std::string_view sender_public_key_b64,
                                std::string_view envelope_b64)
{
    ensure_sodium();
    std::lock_guard guard(state.lock);
    if (!state.secret_key)
        return make_error("encryption key not loaded");
    auto sender = TRY(core::decode_base64(sender_public_key_b64));
    if (sender.size() != crypto_box_PUBLICKEYBYTES)
        return make_error("sender public key must be 32 bytes");
    auto envelope = TRY(core::decode_base64(envelope_b64));
    if (envelope.size() < kNonceBytes)
        return make_error("malformed DM envelope");

    SecretArray<crypto_box_BEFORENMBYTES> box_key;
    if (crypto_box_beforenm(box_key.data(), sender.data(), state.secret_key->data()) != 0)
        return cipher_failure();
    // Cannot wrap, because sizes below 24 have already returned. An envelope of 30 bytes leaves 6,
    // too few for the 16-byte tag, and ends as a cipher failure rather than as malformed.
    const std::size_t sealed_size = envelope.size() - kNonceBytes;
    if (sealed_size < kMacBytes)
        return cipher_failure();

    // One spare byte keeps the buffer's pointer valid for an empty message.
    SecretBytes plaintext(std::vector<std::uint8_t>(sealed_size - kMacBytes + 1));
    if (crypto_box_open_easy_afternm(plaintext.data(), envelope.data() + kNonceBytes, sealed_size, envelope.data(),
                                     box_key.data()) != 0)
        return cipher_failure();
    const std::size_t plaintext_size = sealed_size - kMacBytes;
    // The text is checked only after the tag has matched, so a UTF-8 error always concerns bytes
    // that were sealed under this box key.
    std::string fault = core::utf8_error(plaintext.data(), plaintext_size);
    if (!fault.empty())
        return make_error(std::move(fault));
    // The explicit size leaves out the spare byte and keeps zero bytes inside the message.
    return std::string(reinterpret_cast<const char*>(plaintext.data()), plaintext_size);
}

} // namespace vostral::identity
