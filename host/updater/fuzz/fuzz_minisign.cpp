// minisign texts and their Base64 wrapper on arbitrary bytes. Properties:
//   - reading and verifying never crash, and every failure is one of the verifier's own texts
//     (or the Base64 reader's, for the wrapper);
//   - a signature text that verifies for the fixed payload stops verifying once the payload
//     changes by one bit, and it must have come from the fixed key's identifier;
//   - a text the wrapper reader accepts is the padded or unpadded encoding of what it returned.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/core_base64.h"
#include "fuzz_minisign_key.h"
#include "updater/updater_minisign.h"

using namespace vostral;
using namespace vostral::updater;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool is_verifier_text(const std::string& text)
{
    return text == kMinisignEncodingError || text == kMinisignAlgorithmError || text == kMinisignKeyIdError ||
           text == kMinisignVerifyError;
}

std::string without_padding(std::string text)
{
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return text;
}

const MinisignPublicKey& fixed_key()
{
    static const MinisignPublicKey key = [] {
        auto parsed = parse_minisign_public_key(fuzz::public_key_text(fuzz::key_pair()));
        check(parsed.has_value());
        return parsed.release_value();
    }();
    return key;
}

void check_signature_text(std::string_view text)
{
    auto signature = parse_minisign_signature(text);
    if (signature.is_error()) {
        check(is_verifier_text(signature.error().text));
        return;
    }
    auto verified = verify_minisign(fixed_key(), signature.value(), fuzz::kPayload);
    if (verified.is_error()) {
        check(is_verifier_text(verified.error().text));
        return;
    }
    check(signature.value().key_id == fixed_key().key_id);
    std::string changed(fuzz::kPayload);
    changed[0] ^= 0x01;
    check(verify_minisign(fixed_key(), signature.value(), changed).is_error());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    check_signature_text(text);

    auto key = parse_minisign_public_key(text);
    if (key.is_error())
        check(is_verifier_text(key.error().text));

    auto unwrapped = decode_base64_unpadded_ok(text);
    if (unwrapped.has_value()) {
        const std::string& bytes = unwrapped.value();
        const std::string encoded =
            core::encode_base64(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        check(without_padding(encoded) == without_padding(std::string(text)));
        check_signature_text(bytes);
    } else {
        check(!unwrapped.error().text.empty());
    }
    return 0;
}
