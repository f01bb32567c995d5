// Opening direct-message envelopes made of arbitrary bytes, under a fixed loaded key. Each input
// is tried three ways: its Base64 as the envelope from the fixed sender; its raw bytes as the
// envelope text; and, from 32 bytes on, its head as the sender's key and the rest as the
// envelope. Properties: no crash; what opens is valid UTF-8, and sealing it again to the same
// receiver opens to the same text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/core_base64.h"
#include "core/core_utf8.h"
#include "identity/identity_encryption.h"
#include "fuzz_keys.h"

using namespace vostral::identity;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

struct Parties {
    EncryptionState receiver;
    EncryptionState sender;
    std::string receiver_public;
    std::string sender_public;

    Parties()
    {
        receiver_public = fuzz::b64(fuzz::public_key_of(fuzz::kReceiverSecret));
        sender_public = fuzz::b64(fuzz::public_key_of(fuzz::kSenderSecret));
        check(load_encryption_key(receiver, fuzz::b64(fuzz::kReceiverSecret)).has_value());
        check(load_encryption_key(sender, fuzz::b64(fuzz::kSenderSecret)).has_value());
    }
};

Parties& parties()
{
    static Parties instance;
    return instance;
}

void open_and_check(std::string_view sender_public, std::string_view envelope)
{
    auto& p = parties();
    auto opened = decrypt_dm(p.receiver, sender_public, envelope);
    if (opened.is_error()) {
        check(!opened.error().text.empty());
        return;
    }
    const std::string& text = opened.value();
    check(vostral::core::utf8_error(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()).empty());
    if (sender_public != p.sender_public)
        return;
    auto sealed = encrypt_dm(p.sender, p.receiver_public, text);
    check(sealed.has_value());
    auto reopened = decrypt_dm(p.receiver, p.sender_public, sealed.value());
    check(reopened.has_value() && reopened.value() == text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto& p = parties();
    open_and_check(p.sender_public, vostral::core::encode_base64(data, size));
    open_and_check(p.sender_public, std::string_view(reinterpret_cast<const char*>(data), size));
    if (size >= 32)
        open_and_check(vostral::core::encode_base64(data, 32), vostral::core::encode_base64(data + 32, size - 32));
    return 0;
}
