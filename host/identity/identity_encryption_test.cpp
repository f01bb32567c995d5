/*
 * Checks the envelope code at two levels: the X25519 arithmetic and clamping against published
 * vectors, then loading, sealing and opening through the public functions. Most message tests
 * create parties with make_party, which gives each a key pair and a loaded state, and pass one
 * party's public key to the other's state. Failures are compared by their exact text through
 * error_of, so the wording and the order of the checks are both pinned. Envelopes that encrypt_dm
 * does not produce are built with libsodium directly.
 */
#include "identity/identity_encryption.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <set>

#include "core/core_base64.h"
#include "core/core_test_bytes.h"
#include "identity/identity_secret.h"

namespace vostral::identity {
namespace {

using core::test::concat;
using core::test::hex;

std::string b64(const std::vector<std::uint8_t>& bytes) { return core::encode_base64(bytes.data(), bytes.size()); }

// Works on a copy, so the caller keeps the scalar as it was before clamping.
std::vector<std::uint8_t> clamped(std::vector<std::uint8_t> scalar)
{
    clamp_x25519_scalar(scalar.data());
    return scalar;
}

// libsodium clamps the scalar itself, and clamping twice changes nothing, so the extra step is
// harmless. Not for points of small order: crypto_scalarmult returns nonzero for them and the
// expectation fails.
std::vector<std::uint8_t> x25519(const std::vector<std::uint8_t>& scalar, const std::vector<std::uint8_t>& u)
{
    ensure_sodium();
    std::vector<std::uint8_t> out(32);
    EXPECT_EQ(crypto_scalarmult(out.data(), clamped(scalar).data(), u.data()), 0);
    return out;
}

std::vector<std::uint8_t> x25519_base(const std::vector<std::uint8_t>& scalar)
{
    ensure_sodium();
    std::vector<std::uint8_t> out(32);
    EXPECT_EQ(crypto_scalarmult_base(out.data(), clamped(scalar).data()), 0);
    return out;
}

// RFC 7748, section 6.1.
const auto kAlicePrivate = hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
const auto kAlicePublic = hex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
const auto kBobPrivate = hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
const auto kBobPublic = hex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
// The raw X25519 output. The box does not use it directly as a key but puts it through HSalsa20
// first, which InteroperatesWithTheRfc7748Keys repeats by hand.
const auto kShared = hex("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");

// u-coordinates of small order, in canonical and non-canonical encodings: every one of them
// would make the shared secret all zeros.
const std::vector<std::vector<std::uint8_t>>& low_order_points()
{
    // Built once, on the first call. NotLoadedComesBeforeEverythingElse takes the first entry, so
    // the list must not become empty.
    static const std::vector<std::vector<std::uint8_t>> points = {
        hex("0000000000000000000000000000000000000000000000000000000000000000"), // 0, order 2 (and 4)
        hex("0100000000000000000000000000000000000000000000000000000000000000"), // 1, order 4
        hex("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800"), // order 8
        hex("5f9c95bca3508c24b1d0b1559c83ef5b04445cc4581c8e86d8224eddd09f1157"), // order 8
        hex("ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"), // p - 1
        hex("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"), // p, i.e. 0
        hex("eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"), // p + 1, i.e. 1
        hex("0000000000000000000000000000000000000000000000000000000000000080"), // 0 with the top bit set
        hex("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b880"), // order 8, top bit set
    };
    return points;
}

// One side of a conversation. The state holds a mutex and so can be neither copied nor moved,
// which is why make_party returns a pointer.
struct Party {
    // The scalar before clamping; the state keeps the clamped form. Loading this value into
    // another state gives that state the same identity.
    std::vector<std::uint8_t> secret = std::vector<std::uint8_t>(32);
    std::vector<std::uint8_t> public_key;
    EncryptionState state;
};

// Without an argument the key is random; otherwise the given 32 bytes are used, as the RFC keys
// are.
std::unique_ptr<Party> make_party(std::vector<std::uint8_t> secret = {})
{
    ensure_sodium();
    auto party = std::make_unique<Party>();
    if (secret.empty())
        randombytes_buf(party->secret.data(), party->secret.size());
    else
        party->secret = std::move(secret);
    // Derived from the clamped scalar, the form the state stores, so the public key and the loaded
    // secret belong together.
    party->public_key = x25519_base(party->secret);
    auto loaded = load_encryption_key(party->state, b64(party->secret));
    // The streamed text is evaluated only when the expectation fails, so error() is not called on
    // a successful result.
    EXPECT_TRUE(loaded.has_value()) << loaded.error().text;
    return party;
}

// Turns a success into text as well. A test that expects an error then fails with the opened
// message or envelope in its output instead of reading an error that is not there.
std::string error_of(const ErrorOr<std::string>& result)
{
    if (result.is_error())
        return result.error().text;
    std::string text = "(succeeded: ";
    text += result.value();
    text += ')';
    return text;
}

std::string error_of(const ErrorOr<void>& result) { return result.is_error() ? result.error().text : "(succeeded)"; }

// An envelope sealed with libsodium directly, around bytes the command would never seal itself.
std::string seal_raw(const Party& from, const std::vector<std::uint8_t>& to_public, const std::vector<std::uint8_t>& message)
{
    std::vector<std::uint8_t> envelope(crypto_box_NONCEBYTES + crypto_box_MACBYTES + message.size());
    randombytes_buf(envelope.data(), crypto_box_NONCEBYTES);
    static const std::uint8_t nothing = 0;
    // crypto_box_easy agrees on the key and seals in one call. Its result matches the two steps of
    // encrypt_dm, beforenm and easy_afternm, so decrypt_dm can open it.
    EXPECT_EQ(crypto_box_easy(envelope.data() + crypto_box_NONCEBYTES, message.empty() ? &nothing : message.data(),
                              message.size(), envelope.data(), to_public.data(), clamped(from.secret).data()),
              0);
    return b64(envelope);
}

TEST(X25519, Rfc7748ScalarMultiplicationVectors)
{
    struct Case {
        std::vector<std::uint8_t> scalar;
        std::vector<std::uint8_t> u;
        std::vector<std::uint8_t> out;
    };
    const Case cases[] = {
        {hex("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4"),
         hex("e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c"),
         hex("c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552")},
        // The u-coordinate's top bit is set; it is ignored.
        {hex("4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d"),
         hex("e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493"),
         hex("95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957")},
    };
    // The inputs are raw scalars, so these results hold only if clamping is applied on the way.
    for (const auto& c : cases)
        EXPECT_EQ(x25519(c.scalar, c.u), c.out);
}

// Feeds each result back in as the next scalar, so a rare arithmetic fault in any round spoils the
// final value.
TEST(X25519, Rfc7748IteratedVector)
{
    auto k = hex("0900000000000000000000000000000000000000000000000000000000000000");
    auto u = k;
    for (int i = 1; i <= 1000; ++i) {
        auto next = x25519(k, u);
        // The old scalar becomes the next u-coordinate, so it must be saved here before the
        // following line overwrites it.
        u = k;
        k = next;
        // Checking the first round as well separates a plain fault from one that shows only after
        // many rounds.
        if (i == 1) {
            EXPECT_EQ(k, hex("422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079"));
        }
    }
    EXPECT_EQ(k, hex("684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51"));
}

// Both sides must reach the same secret from their own scalar and the other's public key; the
// message tests depend on this symmetry.
TEST(X25519, Rfc7748DiffieHellman)
{
    EXPECT_EQ(x25519_base(kAlicePrivate), kAlicePublic);
    EXPECT_EQ(x25519_base(kBobPrivate), kBobPublic);
    EXPECT_EQ(x25519(kAlicePrivate, kBobPublic), kShared);
    EXPECT_EQ(x25519(kBobPrivate, kAlicePublic), kShared);
}

TEST(X25519, Clamping)
{
    struct Case {
        std::vector<std::uint8_t> in;
        std::vector<std::uint8_t> out;
    };
    // By numbers: 0xFF & 248 is 0xF8, and 0xFF & 127 is 0x7F, where bit 64 is already set. For
    // zeros only that bit appears, giving 0x40. In the third case 0x77 becomes 0x70 and 0x2a
    // becomes 0x6a.
    const Case cases[] = {
        {std::vector<std::uint8_t>(32, 0xFF), concat({hex("f8"), std::vector<std::uint8_t>(30, 0xFF), hex("7f")})},
        {std::vector<std::uint8_t>(32, 0x00), concat({std::vector<std::uint8_t>(31, 0x00), hex("40")})},
        {kAlicePrivate, hex("70076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c6a")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clamped(c.in), c.out);
}

TEST(LoadEncryptionKey, StoresTheClampedScalar)
{
    EncryptionState state;
    ASSERT_TRUE(load_encryption_key(state, b64(kAlicePrivate)).has_value());
    ASSERT_TRUE(state.secret_key.has_value());
    // Compared with the clamped form: the state does not hold the bytes that were passed in.
    EXPECT_EQ(std::vector<std::uint8_t>(state.secret_key->begin(), state.secret_key->end()), clamped(kAlicePrivate));
}

// A 32-byte key is 44 characters of Base64 with its single padding sign, code 61, at offset 43.
// Cutting the text to 43 characters removes just that sign, which is a padding fault and not a
// length fault.
TEST(LoadEncryptionKey, RefusesOtherLengthsAndBadTextAndKeepsTheOldKey)
{
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {b64(std::vector<std::uint8_t>(31, 7)), "encryption key must be 32 bytes"},
        {b64(std::vector<std::uint8_t>(33, 7)), "encryption key must be 32 bytes"},
        {"", "encryption key must be 32 bytes"},
        // After a trailing line feed the padding sign is no longer trailing: it is the first fault.
        {b64(kBobPrivate) + "\n", "Invalid symbol 61, offset 43."},
        {std::string(1, '\n').append(b64(kBobPrivate)), "Invalid symbol 10, offset 0."},
        {b64(kBobPrivate).substr(0, 43), "Invalid padding"},
    };
    EncryptionState state;
    ASSERT_TRUE(load_encryption_key(state, b64(kAlicePrivate)).has_value());
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(load_encryption_key(state, c.text)), c.error);
        // Checked after every refusal: a load that wiped or replaced the key before judging its
        // input would fail here.
        EXPECT_EQ(std::vector<std::uint8_t>(state.secret_key->begin(), state.secret_key->end()), clamped(kAlicePrivate));
    }
    // The refusals must not block a later valid load, which replaces the key.
    ASSERT_TRUE(load_encryption_key(state, b64(kBobPrivate)).has_value());
    EXPECT_EQ(std::vector<std::uint8_t>(state.secret_key->begin(), state.secret_key->end()), clamped(kBobPrivate));
}

TEST(DirectMessages, RoundTripsBothWays)
{
    auto alice = make_party();
    auto bob = make_party();
    // The last message needs its explicit length, because building a string from a plain literal
    // would stop at the zero byte. The 5000 characters cover a message of many cipher blocks.
    const std::string messages[] = {"", "hi", "h\xc3\xa9llo \xf0\x9f\x8c\x8d", std::string(5000, 'z'), std::string("a\0b", 3)};
    for (const auto& message : messages) {
        auto to_bob = encrypt_dm(alice->state, b64(bob->public_key), message);
        ASSERT_TRUE(to_bob.has_value()) << to_bob.error().text;
        auto opened = decrypt_dm(bob->state, b64(alice->public_key), to_bob.value());
        ASSERT_TRUE(opened.has_value()) << opened.error().text;
        EXPECT_EQ(opened.value(), message);

        // The same pair of keys gives the same box key in both directions, so the answer travels
        // under the key of the first message with a nonce of its own.
        auto to_alice = encrypt_dm(bob->state, b64(alice->public_key), message);
        ASSERT_TRUE(to_alice.has_value());
        EXPECT_EQ(decrypt_dm(alice->state, b64(bob->public_key), to_alice.value()).value(), message);

        // The envelope is nonce, tag and ciphertext: 40 bytes more than the message.
        auto envelope = core::decode_base64(to_bob.value());
        ASSERT_TRUE(envelope.has_value());
        EXPECT_EQ(envelope.value().size(), 40 + message.size());
    }
}

TEST(DirectMessages, InteroperatesWithTheRfc7748Keys)
{
    auto alice = make_party(kAlicePrivate);
    auto bob = make_party(kBobPrivate);
    ASSERT_EQ(alice->public_key, kAlicePublic);
    auto sealed = encrypt_dm(alice->state, b64(kBobPublic), "to bob");
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(decrypt_dm(bob->state, b64(kAlicePublic), sealed.value()).value(), "to bob");

    // The box key is HSalsa20 of the RFC's shared secret, so an envelope sealed with that key
    // directly opens too.
    std::vector<std::uint8_t> box_key(32);
    const std::uint8_t zero[16] = {};
    // Repeats what crypto_box_beforenm does after the scalar multiplication: HSalsa20 over sixteen
    // zero bytes, keyed with the shared secret. The null pointer selects the built-in constant.
    ASSERT_EQ(crypto_core_hsalsa20(box_key.data(), zero, kShared.data(), nullptr), 0);
    std::vector<std::uint8_t> envelope(24 + 16 + 3);
    randombytes_buf(envelope.data(), 24);
    ASSERT_EQ(crypto_box_easy_afternm(envelope.data() + 24, reinterpret_cast<const std::uint8_t*>("abc"), 3, envelope.data(),
                                      box_key.data()),
              0);
    // Alice opens it with Bob named as the sender. Nothing in the envelope says who sealed it;
    // either holder of the box key could have.
    EXPECT_EQ(decrypt_dm(alice->state, b64(kBobPublic), b64(envelope)).value(), "abc");
}

// Key and text are the same each time, so only the nonce can make the envelopes differ. A repeated
// nonce would reuse the cipher's key stream.
TEST(DirectMessages, EachEnvelopeHasAFreshNonce)
{
    auto alice = make_party();
    auto bob = make_party();
    std::set<std::vector<std::uint8_t>> nonces;
    std::set<std::string> envelopes;
    for (int i = 0; i < 20; ++i) {
        auto sealed = encrypt_dm(alice->state, b64(bob->public_key), "same text");
        ASSERT_TRUE(sealed.has_value());
        auto bytes = core::decode_base64(sealed.value()).value();
        // The first 24 bytes are the nonce. With 192 random bits, a chance repeat among 20 is not
        // a practical concern.
        nonces.insert(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 24));
        envelopes.insert(sealed.value());
    }
    EXPECT_EQ(nonces.size(), 20u);
    EXPECT_EQ(envelopes.size(), 20u);
}

TEST(DirectMessages, EmptyPlaintextMakesA56CharacterEnvelope)
{
    auto alice = make_party();
    auto bob = make_party();
    auto sealed = encrypt_dm(alice->state, b64(bob->public_key), "");
    ASSERT_TRUE(sealed.has_value());
    // Nonce and tag make 40 bytes: 13 groups of three give 52 characters, and the byte left over
    // gives 4 more with padding.
    EXPECT_EQ(sealed.value().size(), 56u);
    auto opened = decrypt_dm(bob->state, b64(alice->public_key), sealed.value());
    ASSERT_TRUE(opened.has_value()) << opened.error().text;
    EXPECT_EQ(opened.value(), "");
}

TEST(DirectMessages, ShortEnvelopes)
{
    auto alice = make_party();
    auto bob = make_party();
    // Runs through each size too small to hold nonce and tag. Below 24 bytes the nonce is
    // incomplete and the envelope is malformed; from 24 to 39 the tag is incomplete, which is
    // reported as a cipher failure.
    for (std::size_t size = 0; size < 40; ++size) {
        std::vector<std::uint8_t> envelope(size, 0x5A);
        const std::string expected = size < 24 ? "malformed DM envelope" : std::string(kCipherFailure);
        EXPECT_EQ(error_of(decrypt_dm(bob->state, b64(alice->public_key), b64(envelope))), expected) << size << " bytes";
    }
}

TEST(DirectMessages, AnyChangedByteIsACipherFailure)
{
    auto alice = make_party();
    auto bob = make_party();
    auto sealed = encrypt_dm(alice->state, b64(bob->public_key), "integrity");
    ASSERT_TRUE(sealed.has_value());
    const auto original = core::decode_base64(sealed.value()).value();
    // The 9-byte text makes 49 bytes, so the loop passes through the nonce (0 to 23), the tag (24
    // to 39) and the ciphertext (40 to 48). A changed nonce fails too, because the key of the tag
    // is derived from it.
    for (std::size_t i = 0; i < original.size(); ++i) {
        for (std::uint8_t flip : {0x01, 0x80}) {
            // A new copy each time, so exactly one bit differs from the original.
            auto changed = original;
            changed[i] ^= flip;
            EXPECT_EQ(error_of(decrypt_dm(bob->state, b64(alice->public_key), b64(changed))), kCipherFailure) << "byte " << i;
        }
    }
    // One byte more or less, or the wrong sender, fails the same way.
    auto longer = concat({original, {0x00}});
    EXPECT_EQ(error_of(decrypt_dm(bob->state, b64(alice->public_key), b64(longer))), kCipherFailure);
    auto shorter = std::vector<std::uint8_t>(original.begin(), original.end() - 1);
    EXPECT_EQ(error_of(decrypt_dm(bob->state, b64(alice->public_key), b64(shorter))), kCipherFailure);
    // Another sender key gives another box key, so the tag does not match although the envelope is
    // intact.
    auto mallory = make_party();
    EXPECT_EQ(error_of(decrypt_dm(bob->state, b64(mallory->public_key), sealed.value())), kCipherFailure);
    // The untouched envelope still opens.
    EXPECT_EQ(decrypt_dm(bob->state, b64(alice->public_key), sealed.value()).value(), "integrity");
}

TEST(DirectMessages, LowOrderPublicKeysAreRefused)
{
    auto alice = make_party();
    auto bob = make_party();
    // A valid envelope, so a refusal in the loop must come from the public key and not from the
    // envelope.
    auto sealed = encrypt_dm(alice->state, b64(bob->public_key), "x").value();
    for (const auto& point : low_order_points()) {
        // Names the point in a failure message; otherwise the loop would not show which encoding
        // got through.
        SCOPED_TRACE(::testing::PrintToString(point));
        EXPECT_EQ(error_of(encrypt_dm(alice->state, b64(point), "secret")), kCipherFailure);
        EXPECT_EQ(error_of(decrypt_dm(bob->state, b64(point), sealed)), kCipherFailure);
        // The envelope's length is judged before the key.
        EXPECT_EQ(error_of(decrypt_dm(bob->state, b64(point), b64(std::vector<std::uint8_t>(23)))), "malformed DM envelope");
    }
}

TEST(DirectMessages, PlaintextThatIsNotUtf8IsRefused)
{
    auto alice = make_party();
    auto bob = make_party();
    struct Case {
        std::vector<std::uint8_t> message;
        std::string error;
    };
    // In the first case ff can start no sequence, at index 2 after two good letters. In the
    // second, e2 82 needs a third byte but meets 41, so two bytes are bad. The third ends in the
    // middle of a sequence, which is incomplete rather than invalid. The fourth would encode a
    // surrogate, so ed is refused alone because a0 may not follow it.
    const Case cases[] = {
        {hex("6f6bff"), "invalid utf-8 sequence of 1 bytes from index 2"},
        {hex("e28241"), "invalid utf-8 sequence of 2 bytes from index 0"},
        {hex("6869e282"), "incomplete utf-8 byte sequence from index 2"},
        {hex("eda080"), "invalid utf-8 sequence of 1 bytes from index 0"},
    };
    for (const auto& c : cases) {
        auto envelope = seal_raw(*alice, bob->public_key, c.message);
        EXPECT_EQ(error_of(decrypt_dm(bob->state, b64(alice->public_key), envelope)), c.error);
    }
    // The same route carries valid text through, so the failures above are the text's.
    EXPECT_EQ(decrypt_dm(bob->state, b64(alice->public_key), seal_raw(*alice, bob->public_key, hex("c3a9"))).value(), "\xc3\xa9");
}

// Pins the text of each argument error and which fault is reported first when there are several.
TEST(DirectMessages, ArgumentFaults)
{
    auto alice = make_party();
    auto bob = make_party();
    auto sealed = encrypt_dm(alice->state, b64(bob->public_key), "x").value();
    struct Case {
        std::string name;
        // Stored as a call and run later in the loop, so that a failure falls under the trace with
        // the case's name. The lambdas capture by reference and must not outlive the test's
        // locals.
        std::function<ErrorOr<std::string>()> call;
        std::string error;
    };
    // The offsets count from zero: in "not base64!" the space, code 32, stands at 3, and in
    // "AAAA\n" the line feed, code 10, at 4. The valid envelope already ends in its one padding
    // sign, since 41 bytes leave two over, so another "=" is one too many.
    const Case cases[] = {
        {"recipient not Base64", [&] { return encrypt_dm(alice->state, "not base64!", "x"); }, "Invalid symbol 32, offset 3."},
        {"recipient unpadded", [&] { return encrypt_dm(alice->state, b64(bob->public_key).substr(0, 43), "x"); }, "Invalid padding"},
        {"recipient 31 bytes", [&] { return encrypt_dm(alice->state, b64(std::vector<std::uint8_t>(31, 9)), "x"); },
         "recipient public key must be 32 bytes"},
        {"recipient 33 bytes", [&] { return encrypt_dm(alice->state, b64(std::vector<std::uint8_t>(33, 9)), "x"); },
         "recipient public key must be 32 bytes"},
        {"recipient empty", [&] { return encrypt_dm(alice->state, "", "x"); }, "recipient public key must be 32 bytes"},
        {"sender not Base64", [&] { return decrypt_dm(bob->state, "AAAA\n", sealed); }, "Invalid symbol 10, offset 4."},
        {"sender 33 bytes", [&] { return decrypt_dm(bob->state, b64(std::vector<std::uint8_t>(33, 9)), sealed); },
         "sender public key must be 32 bytes"},
        {"sender judged before envelope", [&] { return decrypt_dm(bob->state, "", "!"); }, "sender public key must be 32 bytes"},
        {"envelope not Base64", [&] { return decrypt_dm(bob->state, b64(alice->public_key), sealed + "="); }, "Invalid padding"},
        {"envelope with a space", [&] { return decrypt_dm(bob->state, b64(alice->public_key), " " + sealed); }, "Invalid symbol 32, offset 0."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of(c.call()), c.error);
    }
}

// Both functions look for the key before decoding anything. Bad Base64, a key of small order or a
// missing envelope must therefore not change the answer.
TEST(DirectMessages, NotLoadedComesBeforeEverythingElse)
{
    EncryptionState empty;
    auto bob = make_party();
    const std::string not_loaded = "encryption key not loaded";
    EXPECT_EQ(error_of(encrypt_dm(empty, b64(bob->public_key), "x")), not_loaded);
    EXPECT_EQ(error_of(encrypt_dm(empty, "not base64!", "x")), not_loaded);
    EXPECT_EQ(error_of(encrypt_dm(empty, "", "")), not_loaded);
    EXPECT_EQ(error_of(encrypt_dm(empty, b64(low_order_points()[0]), "x")), not_loaded);
    EXPECT_EQ(error_of(decrypt_dm(empty, b64(bob->public_key), b64(std::vector<std::uint8_t>(50)))), not_loaded);
    EXPECT_EQ(error_of(decrypt_dm(empty, "???", "???")), not_loaded);
    EXPECT_EQ(error_of(decrypt_dm(empty, b64(bob->public_key), "")), not_loaded);
    // A failed load does not make it loaded.
    EXPECT_EQ(error_of(load_encryption_key(empty, "AAAA")), "encryption key must be 32 bytes");
    EXPECT_EQ(error_of(encrypt_dm(empty, b64(bob->public_key), "x")), not_loaded);
}

TEST(DirectMessages, ReloadingTheKeyChangesWhichEnvelopesOpen)
{
    auto alice = make_party();
    auto bob = make_party();
    auto carol = make_party();
    auto to_bob = encrypt_dm(alice->state, b64(bob->public_key), "for bob").value();
    auto to_carol = encrypt_dm(alice->state, b64(carol->public_key), "for carol").value();
    // From here on Bob's state holds Carol's scalar, while his public_key member still belongs to
    // his old one.
    ASSERT_TRUE(load_encryption_key(bob->state, b64(carol->secret)).has_value());
    // This envelope was sealed for Bob's old public key, so the new scalar leads to a different
    // box key and the tag fails.
    EXPECT_EQ(error_of(decrypt_dm(bob->state, b64(alice->public_key), to_bob)), kCipherFailure);
    EXPECT_EQ(decrypt_dm(bob->state, b64(alice->public_key), to_carol).value(), "for carol");
}

} // namespace
} // namespace vostral::identity
