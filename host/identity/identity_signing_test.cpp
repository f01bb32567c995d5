#include "identity/identity_signing.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <atomic>
#include <thread>

#include "core/core_base64.h"
#include "core/core_test_bytes.h"
#include "identity/identity_secret.h"

namespace vostral::identity {
namespace {

using core::test::concat;
using core::test::hex;

struct Rfc8032Vector {
    std::string name;
    std::vector<std::uint8_t> secret;
    std::vector<std::uint8_t> public_key;
    std::vector<std::uint8_t> message;
    std::vector<std::uint8_t> signature;
};

// RFC 8032, section 7.1, tests 1 to 3.
const std::vector<Rfc8032Vector>& rfc8032_vectors()
{
    static const std::vector<Rfc8032Vector> vectors = {
        {"TEST 1", hex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"),
         hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"), {},
         hex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b")},
        {"TEST 2", hex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb"),
         hex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c"), hex("72"),
         hex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00")},
        {"TEST 3", hex("c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7"),
         hex("fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025"), hex("af82"),
         hex("6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a")},
    };
    return vectors;
}

std::string pkcs8_v1_b64(const std::vector<std::uint8_t>& seed)
{
    auto der = concat({hex("302e020100300506032b657004220420"), seed});
    return core::encode_base64(der.data(), der.size());
}

std::string pkcs8_v2_b64(const std::vector<std::uint8_t>& seed, const std::vector<std::uint8_t>& public_key)
{
    auto der = concat({hex("3051020101300506032b657004220420"), seed, hex("812100"), public_key});
    return core::encode_base64(der.data(), der.size());
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The signature bytes behind the URL-safe unpadded text.
std::vector<std::uint8_t> signature_bytes(const std::string& text)
{
    EXPECT_EQ(text.size(), 86u);
    std::string standard = text;
    for (char& c : standard) {
        EXPECT_TRUE(c != '+' && c != '/' && c != '=') << text;
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
    }
    auto decoded = core::decode_base64(standard + "==");
    EXPECT_TRUE(decoded.has_value()) << text;
    return decoded.has_value() ? decoded.value() : std::vector<std::uint8_t> {};
}

bool verifies(const std::string& signature_text, std::string_view message, const std::vector<std::uint8_t>& public_key)
{
    auto signature = signature_bytes(signature_text);
    if (signature.size() != crypto_sign_BYTES)
        return false;
    return crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), public_key.data()) == 0;
}

struct KeyPair {
    std::vector<std::uint8_t> seed = std::vector<std::uint8_t>(32);
    std::vector<std::uint8_t> public_key = std::vector<std::uint8_t>(32);
};

KeyPair random_key_pair()
{
    ensure_sodium();
    KeyPair pair;
    randombytes_buf(pair.seed.data(), pair.seed.size());
    std::vector<std::uint8_t> secret(64);
    crypto_sign_seed_keypair(pair.public_key.data(), secret.data(), pair.seed.data());
    return pair;
}

TEST(SignPayload, Rfc8032VectorsThroughV1AndV2Keys)
{
    for (const auto& v : rfc8032_vectors()) {
        SCOPED_TRACE(v.name);
        for (const auto& key_text : {pkcs8_v1_b64(v.secret), pkcs8_v2_b64(v.secret, v.public_key)}) {
            SigningState state;
            auto loaded = load_signing_key(state, key_text);
            ASSERT_TRUE(loaded.has_value()) << loaded.error().text;
            ASSERT_TRUE(state.key.has_value());
            EXPECT_EQ(std::vector<std::uint8_t>(state.key->begin(), state.key->end()), concat({v.secret, v.public_key}));
            auto signature = sign_payload(state, as_text(v.message));
            ASSERT_TRUE(signature.has_value()) << signature.error().text;
            EXPECT_EQ(signature.value().size(), 86u);
            EXPECT_EQ(signature_bytes(signature.value()), v.signature);
            EXPECT_EQ(signature.value(), core::encode_base64url_unpadded(v.signature.data(), v.signature.size()));
        }
    }
}

TEST(SignPayload, DeterministicForEmptyAsciiAndNonAsciiPayloads)
{
    auto pair = random_key_pair();
    SigningState state;
    ASSERT_TRUE(load_signing_key(state, pkcs8_v1_b64(pair.seed)).has_value());
    const std::string payloads[] = {"", "hello", "h\xc3\xa9llo \xe2\x82\xac \xf0\x9f\x8c\x8d", std::string(10000, 'x'),
                                    std::string("nul\0inside", 10)};
    for (const auto& payload : payloads) {
        auto first = sign_payload(state, payload);
        auto second = sign_payload(state, payload);
        ASSERT_TRUE(first.has_value() && second.has_value());
        EXPECT_EQ(first.value(), second.value());
        EXPECT_TRUE(verifies(first.value(), payload, pair.public_key));
        EXPECT_FALSE(verifies(first.value(), payload + " ", pair.public_key));
    }
    EXPECT_NE(sign_payload(state, "a").value(), sign_payload(state, "b").value());
}

TEST(SignPayload, WithoutAKeyNothingIsSigned)
{
    SigningState state;
    for (std::string_view payload : {"", "anything"}) {
        auto signature = sign_payload(state, payload);
        ASSERT_TRUE(signature.is_error());
        EXPECT_EQ(signature.error().text, "signing key not loaded");
    }
}

TEST(LoadSigningKey, ASecondLoadReplacesTheFirst)
{
    auto first = random_key_pair();
    auto second = random_key_pair();
    SigningState state;
    ASSERT_TRUE(load_signing_key(state, pkcs8_v1_b64(first.seed)).has_value());
    auto before = sign_payload(state, "payload").value();
    ASSERT_TRUE(load_signing_key(state, pkcs8_v2_b64(second.seed, second.public_key)).has_value());
    auto after = sign_payload(state, "payload").value();
    EXPECT_TRUE(verifies(before, "payload", first.public_key));
    EXPECT_TRUE(verifies(after, "payload", second.public_key));
    EXPECT_FALSE(verifies(after, "payload", first.public_key));
}

TEST(LoadSigningKey, AFailedLoadKeepsTheLoadedKey)
{
    auto loaded = random_key_pair();
    auto other = random_key_pair();
    const std::string valid_v2 = pkcs8_v2_b64(other.seed, other.public_key);
    std::string unpadded_v2 = valid_v2;
    ASSERT_EQ(unpadded_v2.back(), '=');
    while (!unpadded_v2.empty() && unpadded_v2.back() == '=')
        unpadded_v2.pop_back();
    std::string wrapped = pkcs8_v1_b64(other.seed);
    wrapped.insert(12, 1, '\n');
    auto x25519 = concat({hex("302e020100300506032b656e04220420"), other.seed});
    auto truncated = concat({hex("302e020100300506032b657004220420"), other.seed});
    truncated.pop_back();

    struct Case {
        std::string name;
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"v2 with a public key of another seed", pkcs8_v2_b64(other.seed, loaded.public_key), "PKCS#8 cryptographic key data malformed"},
        {"padding removed", unpadded_v2, "Invalid padding"},
        {"line feed", wrapped, "Invalid symbol 10, offset 12."},
        {"X25519 key", core::encode_base64(x25519.data(), x25519.size()), "public key error: unknown/unsupported algorithm OID: 1.3.101.110"},
        {"truncated", core::encode_base64(truncated.data(), truncated.size()), "PKCS#8 ASN.1 error: unexpected end of input at byte 47, reading SEQUENCE"},
        {"empty", "", "PKCS#8 ASN.1 error: unexpected end of input at byte 0, reading SEQUENCE"},
    };
    SigningState state;
    ASSERT_TRUE(load_signing_key(state, pkcs8_v1_b64(loaded.seed)).has_value());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = load_signing_key(state, c.text);
        ASSERT_TRUE(result.is_error());
        EXPECT_EQ(result.error().text, c.error);
        EXPECT_TRUE(verifies(sign_payload(state, "still here").value(), "still here", loaded.public_key));
    }
    // Into an empty state, a failed load leaves it empty.
    SigningState empty;
    ASSERT_TRUE(load_signing_key(empty, unpadded_v2).is_error());
    EXPECT_FALSE(empty.key.has_value());
}

TEST(LoadSigningKey, ConcurrentLoadsAndSignaturesSeeOneWholeKey)
{
    auto first = random_key_pair();
    auto second = random_key_pair();
    SigningState state;
    ASSERT_TRUE(load_signing_key(state, pkcs8_v1_b64(first.seed)).has_value());
    std::atomic<bool> failed {false};
    std::thread loader([&] {
        for (int i = 0; i < 200; ++i) {
            const auto& pair = i % 2 == 0 ? second : first;
            if (load_signing_key(state, pkcs8_v1_b64(pair.seed)).is_error())
                failed = true;
        }
    });
    std::vector<std::thread> signers;
    for (int t = 0; t < 3; ++t) {
        signers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                auto signature = sign_payload(state, "concurrent");
                if (signature.is_error() ||
                    !(verifies(signature.value(), "concurrent", first.public_key) ||
                      verifies(signature.value(), "concurrent", second.public_key)))
                    failed = true;
            }
        });
    }
    loader.join();
    for (auto& signer : signers)
        signer.join();
    EXPECT_FALSE(failed);
}

} // namespace
} // namespace vostral::identity
