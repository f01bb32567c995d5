/*
 * Checks that a block of data carries a valid minisign signature from a given public key. The
 * outer Base64 wrappers are removed first, then each text is split into lines and its Base64 lines
 * are decoded into fixed-size arrays, and only then does libsodium see the data. Verification
 * takes two signature checks with the same key, one over the data or its hash and one over the
 * signature together with its trusted comment, and both must pass. The first failure ends the run
 * and its error is returned.
 */
#include "updater/updater_minisign.h"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "core/core_base64.h"

namespace vostral::updater {

namespace {

// The trailing space belongs to both prefixes, so a line that stops at the colon is refused.
constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

Error encoding_error() { return make_error(std::string(kMinisignEncodingError)); }

// The lines of a text: split at line feeds, a carriage return before each dropped, and any
// trailing empty lines (the final line feed) ignored.
std::vector<std::string_view> lines_of(std::string_view text)
{
    // The returned views point into the caller's text, which must outlive them.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    // Empty lines between others are kept and count towards the exact line totals the parsers
    // demand.
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// A Base64 line of exactly N bytes, with the canonical padding minisign writes; white space at
// the end of the line is tolerated because editors add it.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> decode_line(std::string_view line)
{
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    auto decoded = core::decode_base64(line);
    // The exact size is what lets the copy below fill the array with nothing left over and nothing
    // missing.
    if (decoded.is_error() || decoded.value().size() != N)
        return std::nullopt;
    std::array<std::uint8_t, N> bytes {};
    std::copy(decoded.value().begin(), decoded.value().end(), bytes.begin());
    return bytes;
}

bool sodium_ready()
{
    // sodium_init() returns 1 when the library is already initialised, so only a negative result
    // is a failure. The static runs the call once and keeps its outcome, including a failed one.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

ErrorOr<MinisignPublicKey> parse_minisign_public_key(std::string_view text)
{
    const auto lines = lines_of(text);
    if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix))
        return encoding_error();
    // 2 algorithm bytes + 8 identifier bytes + 32 key bytes = 42.
    auto bytes = decode_line<42>(lines[1]);
    if (!bytes)
        return encoding_error();
    // A key is marked "Ed" whichever kind of signature it checks; "ED" is accepted in signatures
    // only.
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd')
        return make_error(std::string(kMinisignAlgorithmError));
    MinisignPublicKey key;
    std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
    std::copy_n(bytes->begin() + 10, 32, key.key.begin());
    return key;
}

ErrorOr<MinisignSignature> parse_minisign_signature(std::string_view text)
{
    const auto lines = lines_of(text);
    // The count is tested first, so that lines[0] and lines[2] exist when they are read.
    if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix))
        return encoding_error();
    // 2 algorithm bytes + 8 identifier bytes + 64 signature bytes = 74, hence the offsets 2 and 10
    // below.
    auto bytes = decode_line<74>(lines[1]);
    auto global = decode_line<64>(lines[3]);
    if (!bytes || !global)
        return encoding_error();

    MinisignSignature signature;
    if ((*bytes)[0] == 'E' && (*bytes)[1] == 'D')
        signature.prehashed = true;
    else if ((*bytes)[0] == 'E' && (*bytes)[1] == 'd')
        signature.prehashed = false;
    else
        return make_error(std::string(kMinisignAlgorithmError));
    std::copy_n(bytes->begin() + 2, 8, signature.key_id.begin());
    std::copy_n(bytes->begin() + 10, 64, signature.signature.begin());
    // Spaces at the end of the comment are kept, because the global signature covers these exact
    // bytes.
    signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
    signature.global_signature = *global;
    return signature;
}

ErrorOr<void> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature, std::string_view data)
{
    // Matching identifiers prove nothing by themselves; this test only gives a wrong key its own
    // message before the signature checks decide.
    if (key.key_id != signature.key_id)
        return make_error(std::string(kMinisignKeyIdError));
    if (!sodium_ready())
        return make_error("the cryptography library could not be initialised");

    const auto* data_bytes = reinterpret_cast<const unsigned char*>(data.data());
    int verified = -1;
    if (signature.prehashed) {
        // The full 64-byte length matters: BLAKE2b mixes the output length into its state, so a
        // shorter digest would not be a prefix of this one.
        std::array<unsigned char, crypto_generichash_BYTES_MAX> hash {};
        if (crypto_generichash(hash.data(), hash.size(), data_bytes, data.size(), nullptr, 0) != 0)
            return make_error(std::string(kMinisignVerifyError));
        verified = crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(), key.key.data());
    } else {
        verified = crypto_sign_verify_detached(signature.signature.data(), data_bytes, data.size(), key.key.data());
    }
    if (verified != 0)
        return make_error(std::string(kMinisignVerifyError));

    // The trusted comment is bound to this very signature, so it cannot be moved to another one.
    std::vector<unsigned char> global_message(signature.signature.begin(), signature.signature.end());
    // The order is fixed, signature first and then comment; a 10-character comment gives a message
    // of 74 bytes.
    global_message.insert(global_message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(), global_message.size(),
                                    key.key.data()) != 0)
        return make_error(std::string(kMinisignVerifyError));
    return {};
}

ErrorOr<std::string> decode_base64_unpadded_ok(std::string_view text)
{
    auto decoded = TRY(core::decode_base64(text, core::Base64Padding::optional));
    return std::string(decoded.begin(), decoded.end());
}

ErrorOr<void> verify_release_signature(std::string_view data, std::string_view public_key_base64,
                                       std::string_view signature_base64)
{
    // The key is decoded and parsed before the signature is looked at, so when both are malformed
    // the key's error is the one returned.
    const std::string key_text = TRY(decode_base64_unpadded_ok(public_key_base64));
    const MinisignPublicKey key = TRY(parse_minisign_public_key(key_text));
    const std::string signature_text = TRY(decode_base64_unpadded_ok(signature_base64));
    const MinisignSignature signature = TRY(parse_minisign_signature(signature_text));
    return verify_minisign(key, signature, data);
}

} // namespace vostral::updater
