/*
 * Checks the PKCS#8 reader, the writer and the OID formatter against keys assembled byte by byte.
 * A small TLV builder and a few constant pieces make complete v1 and v2 keys, and one test first
 * pins those keys to literal bytes so that the later tables rest on a known layout. The tables
 * then feed accepted variants, damaged framing, other algorithms and bad key material to the
 * reader, comparing fields or the whole error text. Many expected errors contain byte offsets, so
 * changing the size of a shared piece shifts the expectations too.
 */
#include "identity/identity_pkcs8.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include "core/core_test_bytes.h"

namespace vostral::identity {
namespace {

using core::test::concat;
using core::test::hex;

// RFC 8032, test 1.
const std::vector<std::uint8_t> kSeed = hex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
// The public half of kSeed. The reader leaves the match between the two to its caller, as
// load_signing_key does by deriving the key again, so the tests here need a valid point but don't
// prove that it belongs to the seed.
const std::vector<std::uint8_t> kPublic = hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");

// TLV with a short-form length (every piece of these keys is under 128 bytes).
std::vector<std::uint8_t> tlv(std::uint8_t tag, const std::vector<std::uint8_t>& contents)
{
    // The length is narrowed to one byte, so contents of 128 bytes or more would come out as a
    // long-form marker or a wrapped value rather than a usable length.
    std::vector<std::uint8_t> out;
    out.reserve(contents.size() + 2);
    out.push_back(tag);
    out.push_back(static_cast<std::uint8_t>(contents.size()));
    out.insert(out.end(), contents.begin(), contents.end());
    return out;
}

// These pieces are initialised in the order they are written, which matters because the later ones
// are built from kSeed and kPublic above.
const std::vector<std::uint8_t> kVersion0 = hex("020100");
const std::vector<std::uint8_t> kVersion1 = hex("020101");
const std::vector<std::uint8_t> kAlgorithm = hex("300506032b6570");
// Two nested OCTET STRINGs: the inner one is 04 20 plus 32 bytes, 34 in all, so the outer one
// starts 04 22 and the whole field takes 36 bytes.
const std::vector<std::uint8_t> kPrivateKey = tlv(0x04, tlv(0x04, kSeed));
// Tag 0x81 is the primitive form of [1], which replaces the BIT STRING tag because the field is
// IMPLICIT. The leading 00 is the count of unused bits, making the length 33, or 0x21.
const std::vector<std::uint8_t> kPublicKeyField = tlv(0x81, concat({hex("00"), kPublic}));

// Offsets that the fault table relies on: version at 2 with its value at 4, algorithm at 5, OID at
// 7, private key at 12 with its length at 13, end at 48.
std::vector<std::uint8_t> key_v1() { return tlv(0x30, concat({kVersion0, kAlgorithm, kPrivateKey})); }
// The public key field begins where v1 ends, at byte 48, and adds 35 bytes, so this key ends at
// 83.
std::vector<std::uint8_t> key_v2() { return tlv(0x30, concat({kVersion1, kAlgorithm, kPrivateKey, kPublicKeyField})); }

// The v1 key without its outer header.
std::vector<std::uint8_t> body_v1()
{
    // Two bytes are dropped because the outer header is one tag and one short-form length byte.
    // Callers put a differently encoded header in front of the same 46 bytes.
    auto der = key_v1();
    return {der.begin() + 2, der.end()};
}

std::string asn1(std::string what) { return "PKCS#8 ASN.1 error: " + what; }

std::string parse_error(const std::vector<std::uint8_t>& der)
{
    // An accepted key yields a marker that equals no expected error, so a fault the reader misses
    // shows up as a plain text mismatch instead of an access to an absent error.
    auto result = parse_pkcs8_ed25519(der.data(), der.size());
    if (result.has_value())
        return "(accepted)";
    return result.error().text;
}

// Guards the builder itself, since a mistake in tlv or a shared piece would otherwise bend input
// and expectation together. The v1 length is 3 + 7 + 36 = 46, or 0x2e; v2 adds 35 to reach 81, or
// 0x51.
TEST(Pkcs8Reader, TheWellKnownV1AndV2LayoutsAreWhatTheTestBuilds)
{
    EXPECT_EQ(key_v1(), concat({hex("302e020100300506032b657004220420"), kSeed}));
    EXPECT_EQ(key_v2(), concat({hex("3051020101300506032b657004220420"), kSeed, hex("812100"), kPublic}));
}

TEST(Pkcs8Reader, AcceptsV1V2AndOptionalFields)
{
    const std::vector<std::uint8_t> attributes = tlv(0xA0, tlv(0x30, concat({hex("0603550403"), tlv(0x31, tlv(0x0C, {'x'}))})));
    struct Case {
        std::string name;
        std::vector<std::uint8_t> der;
        int version;
        bool has_public_key;
        bool has_attributes;
    };
    // The version doesn't decide which optional fields may appear: v1 may carry a public key and
    // v2 may lack one. An attributes field of zero length still counts as present.
    const Case cases[] = {
        {"v1", key_v1(), 0, false, false},
        {"v2 with public key", key_v2(), 1, true, false},
        {"v2 without public key", tlv(0x30, concat({kVersion1, kAlgorithm, kPrivateKey})), 1, false, false},
        {"v1 with public key", tlv(0x30, concat({kVersion0, kAlgorithm, kPrivateKey, kPublicKeyField})), 0, true, false},
        {"v1 with attributes", tlv(0x30, concat({kVersion0, kAlgorithm, kPrivateKey, attributes})), 0, false, true},
        {"empty attributes", tlv(0x30, concat({kVersion0, kAlgorithm, kPrivateKey, hex("a000")})), 0, false, true},
        {"v2 with both", tlv(0x30, concat({kVersion1, kAlgorithm, kPrivateKey, attributes, kPublicKeyField})), 1, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = parse_pkcs8_ed25519(c.der.data(), c.der.size());
        // The check must be fatal, because value() below is meaningless for a refused key. It also
        // ends the test, so later cases don't run after a failure here.
        ASSERT_TRUE(parsed.has_value()) << parsed.error().text;
        const auto& key = parsed.value();
        EXPECT_EQ(key.version, c.version);
        EXPECT_EQ(std::vector<std::uint8_t>(key.seed.data(), key.seed.data() + key.seed.size()), kSeed);
        EXPECT_EQ(key.public_key.has_value(), c.has_public_key);
        // The mismatch in presence is already recorded above without stopping the test, so the
        // contents are compared only when there is something to dereference.
        if (key.public_key) {
            EXPECT_EQ(std::vector<std::uint8_t>(key.public_key->begin(), key.public_key->end()), kPublic);
        }
        EXPECT_EQ(key.has_attributes, c.has_attributes);
    }
}

// The outer header is checked before its contents, so a cut anywhere is reported against the outer
// SEQUENCE and at the end of the data. With 20 bytes of the v1 key, the header promises 46 bytes
// after byte 2 but 18 remain, giving "at byte 20". Length 0 covers empty input, and the loop stops
// short of the complete key.
TEST(Pkcs8Reader, EveryTruncationIsAnAsn1Error)
{
    for (const auto& der : {key_v1(), key_v2()}) {
        for (std::size_t length = 0; length < der.size(); ++length) {
            std::vector<std::uint8_t> prefix(der.begin(), der.begin() + length);
            EXPECT_EQ(parse_error(prefix), asn1("unexpected end of input at byte " + std::to_string(length) + ", reading SEQUENCE"))
                << "prefix of " << length << " bytes";
        }
    }
}

TEST(Pkcs8Reader, DerFaults)
{
    // Takes the key by value, so the change is made to a copy. It replaces a byte without
    // adjusting any length, which keeps all other offsets as they were.
    auto with = [](std::vector<std::uint8_t> der, std::size_t at, std::uint8_t byte) {
        der[at] = byte;
        return der;
    };
    struct Case {
        std::string name;
        std::vector<std::uint8_t> der;
        std::string error;
    };
    // Running out of data and running out of an enclosing element read differently. An OID of
    // length 4 has contents from byte 9 to 13, but its SEQUENCE ends at 12, so the enclosing
    // element is named. A private key length of 0x23 needs bytes 14 to 49 while the data itself
    // ends at 48, so the input is named. An outer length of 0x2d ends the key at 47 and leaves a
    // trailing byte, which is reported before the overrun inside.
    const Case cases[] = {
        {"trailing byte", concat({key_v1(), hex("00")}), asn1("trailing data at byte 48")},
        {"trailing element", concat({key_v2(), hex("0500")}), asn1("trailing data at byte 83")},
        {"outer SET", with(key_v1(), 0, 0x31), asn1("unexpected tag 0x31 at byte 0, expected SEQUENCE")},
        {"algorithm SET", with(key_v1(), 5, 0x31), asn1("unexpected tag 0x31 at byte 5, expected SEQUENCE")},
        {"version not an INTEGER", with(key_v1(), 2, 0x04), asn1("unexpected tag 0x04 at byte 2, expected INTEGER")},
        {"OID tag", with(key_v1(), 7, 0x05), asn1("unexpected tag 0x05 at byte 7, expected OBJECT IDENTIFIER")},
        {"private key tag", with(key_v1(), 12, 0x03), asn1("unexpected tag 0x03 at byte 12, expected OCTET STRING")},
        {"long form for a short length", concat({hex("30812e"), body_v1()}),
         asn1("non-minimal length at byte 1")},
        {"leading zero in a long-form length", concat({hex("3082002e"), body_v1()}),
         asn1("non-minimal length at byte 1")},
        {"long-form inner length", tlv(0x30, concat({hex("02810100"), kAlgorithm, kPrivateKey})), asn1("non-minimal length at byte 3")},
        {"indefinite length", concat({hex("3080"), body_v1(), hex("0000")}),
         asn1("indefinite length at byte 1")},
        {"five length bytes", concat({hex("30850000000030"), body_v1()}),
         asn1("length too large at byte 1")},
        {"truncated long-form length", hex("3082"), asn1("unexpected end of input at byte 2, reading SEQUENCE")},
        {"version 2", with(key_v1(), 4, 0x02), asn1("unsupported version at byte 2")},
        {"version -1", with(key_v1(), 4, 0xFF), asn1("unsupported version at byte 2")},
        {"version 256", tlv(0x30, concat({hex("02020100"), kAlgorithm, kPrivateKey})), asn1("unsupported version at byte 2")},
        {"non-minimal version", tlv(0x30, concat({hex("02020001"), kAlgorithm, kPrivateKey})), asn1("non-minimal INTEGER at byte 2")},
        {"non-minimal negative", tlv(0x30, concat({hex("0202ff80"), kAlgorithm, kPrivateKey})), asn1("non-minimal INTEGER at byte 2")},
        {"empty version", tlv(0x30, concat({hex("0200"), kAlgorithm, kPrivateKey})), asn1("empty INTEGER at byte 2")},
        {"OID runs past its SEQUENCE", tlv(0x30, concat({kVersion0, hex("300506042b6570"), kPrivateKey})),
         asn1("unexpected end of the enclosing element at byte 12, reading OBJECT IDENTIFIER")},
        {"private key runs past the key", with(key_v1(), 13, 0x23), asn1("unexpected end of input at byte 48, reading OCTET STRING")},
        {"outer length one short", with(key_v1(), 1, 0x2d), asn1("trailing data at byte 47")},
        {"outer length and key one short", tlv(0x30, concat({kVersion0, kAlgorithm, hex("0422"), std::vector<std::uint8_t>(kPrivateKey.begin() + 2, kPrivateKey.end() - 1)})),
         asn1("unexpected end of input at byte 47, reading OCTET STRING")},
        {"outer length one long", concat({with(key_v1(), 1, 0x2f), hex("00")}), asn1("unexpected tag 0x00 at byte 48, expected the end of the SEQUENCE")},
        {"no private key", tlv(0x30, concat({kVersion0, kAlgorithm})), asn1("unexpected end of input at byte 12, reading OCTET STRING")},
        {"empty algorithm", tlv(0x30, concat({kVersion0, hex("3000"), kPrivateKey})),
         asn1("unexpected end of the enclosing element at byte 7, reading OBJECT IDENTIFIER")},
        {"empty OID", tlv(0x30, concat({kVersion0, hex("30020600"), kPrivateKey})), asn1("malformed OBJECT IDENTIFIER at byte 7")},
        {"OID ends inside an arc", tlv(0x30, concat({kVersion0, hex("300506032b65f0"), kPrivateKey})),
         asn1("malformed OBJECT IDENTIFIER at byte 7")},
        {"OID arc with a leading 0x80", tlv(0x30, concat({kVersion0, hex("300606042b658070"), kPrivateKey})),
         asn1("malformed OBJECT IDENTIFIER at byte 7")},
        {"public key before attributes", tlv(0x30, concat({kVersion1, kAlgorithm, kPrivateKey, kPublicKeyField, hex("a000")})),
         asn1("unexpected tag 0xa0 at byte 83, expected the end of the SEQUENCE")},
        {"constructed public key", tlv(0x30, concat({kVersion1, kAlgorithm, kPrivateKey, tlv(0xA1, tlv(0x03, concat({hex("00"), kPublic})))})),
         asn1("unexpected tag 0xa1 at byte 48, expected the end of the SEQUENCE")},
        {"unknown field", tlv(0x30, concat({kVersion1, kAlgorithm, kPrivateKey, hex("820100")})),
         asn1("unexpected tag 0x82 at byte 48, expected the end of the SEQUENCE")},
        {"attributes run past the key", tlv(0x30, concat({kVersion0, kAlgorithm, kPrivateKey, hex("a00530")})),
         asn1("unexpected end of input at byte 51, reading [0] attributes")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_error(c.der), c.error);
    }
}

TEST(Pkcs8Reader, OtherAlgorithmsAreNamedByTheirDottedOid)
{
    struct Case {
        std::string oid_hex;
        std::string dotted;
    };
    // The first subidentifier packs two arcs as 40 * first + second, with the first arc capped at
    // 2. So 0x4f is 79 and gives 1.39, 0x50 is 80 and gives 2.0, and 88 37 is 8 * 128 + 55 = 1079,
    // giving 2.999. The last case encodes 2^64, and taking off 80 must still work there, so 64-bit
    // arithmetic isn't enough.
    const Case cases[] = {
        {"2b656e", "1.3.101.110"},                      // X25519
        {"2b6571", "1.3.101.113"},                      // Ed448
        {"2a864886f70d010101", "1.2.840.113549.1.1.1"}, // rsaEncryption: multi-byte arcs
        {"2a8648ce3d0201", "1.2.840.10045.2.1"},        // id-ecPublicKey
        {"0992268993f22c6401", "0.9.2342.19200300.100.1"},
        {"8837", "2.999"},                              // first subidentifier above 80
        {"883703", "2.999.3"},
        {"00", "0.0"},
        {"27", "0.39"},
        {"28", "1.0"},
        {"4f", "1.39"},
        {"50", "2.0"},
        {"69", "2.25"},
        // 2.25 followed by a 128-bit arc, as UUID-based identifiers use.
        {"6983ffffffffffffffffffffffffffffffffff7f", "2.25.340282366920938463463374607431768211455"},
        // A first subidentifier beyond 64 bits.
        {"82808080808080808000", "2.18446744073709551536"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dotted);
        auto oid = hex(c.oid_hex);
        auto dotted = oid_to_dotted(oid.data(), oid.size());
        ASSERT_TRUE(dotted.has_value());
        EXPECT_EQ(*dotted, c.dotted);
        // The same OID goes into an otherwise valid key, which ties the text of the parse error to
        // the formatter's result.
        auto der = tlv(0x30, concat({kVersion0, tlv(0x30, tlv(0x06, oid)), kPrivateKey}));
        EXPECT_EQ(parse_error(der), "public key error: unknown/unsupported algorithm OID: " + c.dotted);
    }
    // The algorithm is judged before its parameters.
    auto x25519_with_null = tlv(0x30, concat({kVersion0, hex("3028a97e42893657e1"), kPrivateKey}));
    // A NULL parameter is a fault of its own for Ed25519, so getting the OID error here proves
    // which check comes first.
    EXPECT_EQ(parse_error(x25519_with_null), "public key error: unknown/unsupported algorithm OID: 1.3.101.110");
}

TEST(Pkcs8Reader, AnyAlgorithmParametersAreRefused)
{
    const std::vector<std::uint8_t> parameters[] = {hex("0500"), hex("0400"), hex("300506032b6570"), hex("05")};
    for (const auto& p : parameters) {
        auto der = tlv(0x30, concat({kVersion0, tlv(0x30, concat({hex("06032b6570"), p})), kPrivateKey}));
        EXPECT_EQ(parse_error(der), "PKCS#8 algorithm parameters malformed") << ::testing::PrintToString(p);
    }
}

TEST(Pkcs8Reader, MalformedKeyData)
{
    const std::string malformed = "PKCS#8 cryptographic key data malformed";
    auto seed33 = concat({kSeed, hex("00")});
    auto seed31 = std::vector<std::uint8_t>(kSeed.begin(), kSeed.end() - 1);
    // Little-endian y = 1, the neutral element, which is on the curve but is refused as a public
    // key. The next value is the field prime 2^255 - 19 itself, an unreduced way to write y = 0.
    auto identity = hex("0100000000000000000000000000000000000000000000000000000000000000");
    auto non_canonical = hex("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");
    auto off_curve = kPublic;
    // Turns the first byte from 0xd7 into 0xd6, the lowest bit of y; the table relies on the
    // result not being a usable point.
    off_curve[0] ^= 0x01;
    // The body becomes the contents of [1] unchanged, so the cases supply the unused-bits byte
    // themselves and can leave it out or spoil it.
    auto v2_with = [](const std::vector<std::uint8_t>& public_key_body) {
        return tlv(0x30, concat({kVersion1, kAlgorithm, kPrivateKey, tlv(0x81, public_key_body)}));
    };
    struct Case {
        std::string name;
        std::vector<std::uint8_t> der;
    };
    // The outer framing is correct in these keys, and faults inside the private key or public key
    // field share one text without an offset. That includes "inner length off", where the inner
    // string claims 33 bytes and 32 follow: it is a length overrun, yet it's reported as malformed
    // key data.
    const Case cases[] = {
        {"33-byte seed", tlv(0x30, concat({kVersion0, kAlgorithm, tlv(0x04, tlv(0x04, seed33))}))},
        {"31-byte seed", tlv(0x30, concat({kVersion0, kAlgorithm, tlv(0x04, tlv(0x04, seed31))}))},
        {"bare seed", tlv(0x30, concat({kVersion0, kAlgorithm, tlv(0x04, kSeed)}))},
        {"seed in a BIT STRING", tlv(0x30, concat({kVersion0, kAlgorithm, tlv(0x04, tlv(0x03, kSeed))}))},
        {"inner length off", tlv(0x30, concat({kVersion0, kAlgorithm, tlv(0x04, concat({hex("0421"), kSeed}))}))},
        {"empty private key", tlv(0x30, concat({kVersion0, kAlgorithm, hex("0400")}))},
        {"31-byte public key", v2_with(concat({hex("00"), std::vector<std::uint8_t>(kPublic.begin(), kPublic.end() - 1)}))},
        {"33-byte public key", v2_with(concat({hex("00"), kPublic, hex("00")}))},
        {"unused bits in the public key", v2_with(concat({hex("01"), kPublic}))},
        {"public key without the unused-bits byte", v2_with(kPublic)},
        {"empty public key", v2_with({})},
        {"identity point", v2_with(concat({hex("00"), identity}))},
        {"non-canonical point", v2_with(concat({hex("00"), non_canonical}))},
        {"point off the curve", v2_with(concat({hex("00"), off_curve}))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_error(c.der), malformed);
    }
}

// Compares the writer with the hand-built keys, not just with the reader, so an error shared by
// both would still show. A null public key must leave the field out altogether, and the v2 output
// is then read back.
TEST(Pkcs8Writer, WritesWhatTheReaderAccepts)
{
    auto v1 = encode_pkcs8_ed25519(0, kSeed.data(), nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(v1.data(), v1.data() + v1.size()), key_v1());
    auto v2 = encode_pkcs8_ed25519(1, kSeed.data(), kPublic.data());
    EXPECT_EQ(std::vector<std::uint8_t>(v2.data(), v2.data() + v2.size()), key_v2());
    auto parsed = parse_pkcs8_ed25519(v2.data(), v2.size());
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed.value().version, 1);
}

} // namespace
} // namespace vostral::identity
