/*
 * Reads and writes Ed25519 private keys in the DER form of PKCS #8. The parser walks the nested
 * elements with a cursor that steps over one element per call and opens a second, bounded cursor
 * for an element's contents; the fields have to come in a fixed order, with attributes and public
 * key optional. Broken structure is reported with a byte offset, while a wrong algorithm or wrong
 * key data gets a text of its own. The algorithm identifier is turned into dotted decimal so that
 * an unsupported one can be named. The writer needs no cursor, because its two layouts have
 * constant lengths.
 */
#include "identity/identity_pkcs8.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace vostral::identity {
namespace {

// Tags are compared as whole bytes, so class and constructed bit have to match as well: 0x30 is
// the number 0x10 of SEQUENCE with the constructed bit 0x20.
constexpr std::uint8_t kTagInteger = 0x02;
constexpr std::uint8_t kTagOctetString = 0x04;
constexpr std::uint8_t kTagObjectIdentifier = 0x06;
constexpr std::uint8_t kTagSequence = 0x30;
constexpr std::uint8_t kTagAttributes = 0xA0; // [0] IMPLICIT SET OF, constructed
constexpr std::uint8_t kTagPublicKey = 0x81;  // [1] IMPLICIT BIT STRING, primitive

// 1.3.101.112 (id-Ed25519), the contents of its OBJECT IDENTIFIER.
constexpr std::array<std::uint8_t, 3> kEd25519Oid = {0x2B, 0x65, 0x70};

// The prefix sets errors in the encoding itself apart from those about the algorithm or the key
// data, which are made without it.
Error asn1_error(const std::string& what) { return make_error(std::string(kPkcs8Asn1ErrorPrefix) + what); }

std::string at_byte(std::string_view what, std::size_t offset) { return std::string(what) + " at byte " + std::to_string(offset); }

std::string hex_byte(std::uint8_t byte)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", byte);
    return text;
}

// Offsets count from the start of the whole input, also for nested elements, so they can index
// `der` directly and appear in messages unchanged. content_end is never below content_at, so
// length() cannot wrap.
struct Element {
    std::size_t tag_at = 0;
    std::size_t content_at = 0;
    std::size_t content_end = 0;
    [[nodiscard]] std::size_t length() const { return content_end - content_at; }
};

// Reads consecutive elements between `position` and `end`, which is either the end of the whole
// input or the end of an enclosing element's contents.
class DerReader {
public:
    // Borrows the bytes; the input has to outlive the reader and the readers made from it.
    DerReader(const std::uint8_t* data, std::size_t input_size)
        : m_data(data), m_input_size(input_size), m_position(0), m_end(input_size)
    {
    }

    [[nodiscard]] bool at_end() const { return m_position >= m_end; }
    [[nodiscard]] std::size_t position() const { return m_position; }
    // Reads without a check, so at_end() has to be asked first.
    [[nodiscard]] std::uint8_t peek() const { return m_data[m_position]; }

    // Opens an element without moving this reader. The inner end is the element's end, so a nested
    // length that claims too much is refused instead of running into the next field.
    [[nodiscard]] DerReader contents(const Element& element) const
    {
        DerReader inner(m_data, m_input_size);
        inner.m_position = element.content_at;
        inner.m_end = element.content_end;
        return inner;
    }

    // The next element, which must carry `tag`; `name` says what was expected, for the error.
    ErrorOr<Element> next(std::uint8_t tag, std::string_view name)
    {
        // The position moves only on success, at the very end; after an error the reader still
        // stands before the element.
        Element element;
        element.tag_at = m_position;
        if (at_end())
            return ran_out(name);
        if (m_data[m_position] != tag)
            return asn1_error("unexpected tag " + hex_byte(m_data[m_position]) + " at byte " +
                              std::to_string(m_position) + ", expected " + std::string(name));
        const std::size_t length_at = m_position + 1;
        if (length_at >= m_end)
            return ran_out(name);
        const std::uint8_t first = m_data[length_at];
        std::size_t length = 0;
        std::size_t content_at = length_at + 1;
        // Below 0x80 the byte is the length itself. Otherwise its low seven bits count the length
        // bytes that follow: 0x82 0x01 0x00 has two of them and means 256.
        if (first < 0x80) {
            length = first;
        } else if (first == 0x80) {
            return asn1_error(at_byte("indefinite length", length_at));
        } else {
            const std::size_t count = first & 0x7F;
            // Four length bytes already describe more than any key could hold.
            if (count > 4)
                return asn1_error(at_byte("length too large", length_at));
            // Compared as a subtraction because content_at is at most m_end here, whereas adding
            // an untested length to an offset might overflow. The check of the contents below is
            // written the same way.
            if (m_end - content_at < count)
                return ran_out(name);
            // DER allows only the shortest form. A leading zero byte is one way to break that; the
            // other, caught after the loop, is a long form for a value under 128, such as 0x81
            // 0x2E in place of 0x2E.
            if (m_data[content_at] == 0)
                return asn1_error(at_byte("non-minimal length", length_at));
            // Most significant byte first: 0x01 0x00 gives 1, then 1 * 256 + 0 = 256.
            for (std::size_t i = 0; i < count; ++i)
                length = (length << 8) | m_data[content_at + i];
            if (length < 0x80)
                return asn1_error(at_byte("non-minimal length", length_at));
            content_at += count;
        }
        if (m_end - content_at < length)
            return ran_out(name);
        element.content_at = content_at;
        element.content_end = content_at + length;
        // Steps over the contents as well; whoever wants to look inside uses contents().
        m_position = element.content_end;
        return element;
    }

private:
    Error ran_out(std::string_view name) const
    {
        // An inner element that reaches to the last byte of the input is reported as the end of
        // the input too, since the comparison cannot tell them apart.
        if (m_end == m_input_size)
            return asn1_error(at_byte("unexpected end of input", m_end) + ", reading " + std::string(name));
        return asn1_error(at_byte("unexpected end of the enclosing element", m_end) + ", reading " + std::string(name));
    }

    const std::uint8_t* m_data;
    std::size_t m_input_size;
    std::size_t m_position;
    std::size_t m_end;
};

// Decimal digits of a non-negative number of any size, least significant limb first.
class BigDecimal {
public:
    // A limb below 10^9 times a 32-bit factor plus the carry stays under 2^63, so the 64-bit value
    // cannot overflow. Zero adds no limb, which is why an empty list stands for 0.
    void multiply_add(std::uint32_t factor, std::uint32_t addend)
    {
        std::uint64_t carry = addend;
        for (auto& limb : m_limbs) {
            std::uint64_t value = std::uint64_t(limb) * factor + carry;
            limb = static_cast<std::uint32_t>(value % kBase);
            carry = value / kBase;
        }
        while (carry != 0) {
            m_limbs.push_back(static_cast<std::uint32_t>(carry % kBase));
            carry /= kBase;
        }
    }
    // Any non-zero higher limb means at least 10^9, so the answer is right only for a `value` up
    // to that; the callers use 40 and 80.
    [[nodiscard]] bool less_than(std::uint32_t value) const
    {
        for (std::size_t i = 1; i < m_limbs.size(); ++i)
            if (m_limbs[i] != 0)
                return false;
        return m_limbs.empty() || m_limbs[0] < value;
    }
    // The whole number only while it is below 10^9, which the callers establish with less_than
    // first.
    [[nodiscard]] std::uint32_t low() const { return m_limbs.empty() ? 0 : m_limbs[0]; }
    // Only called when the number is at least `value`.
    void subtract(std::uint32_t value)
    {
        std::uint64_t borrow = value;
        for (auto& limb : m_limbs) {
            if (borrow == 0)
                break;
            if (limb >= borrow) {
                limb -= static_cast<std::uint32_t>(borrow);
                borrow = 0;
            } else {
                // Borrows from the next limb: 1,000,000,005 is held as {5, 1}, and taking away 80
                // leaves {999999925, 0}. The zero on top stays and is skipped by to_string.
                limb = static_cast<std::uint32_t>(kBase + limb - borrow);
                borrow = 1;
            }
        }
    }
    [[nodiscard]] std::string to_string() const
    {
        std::size_t top = m_limbs.size();
        while (top > 0 && m_limbs[top - 1] == 0)
            --top;
        if (top == 0)
            return "0";
        std::string text = std::to_string(m_limbs[top - 1]);
        for (std::size_t i = top - 1; i-- > 0;) {
            std::string digits = std::to_string(m_limbs[i]);
            // Limbs below the top one stand for nine digits each, so {5, 1} must print as
            // 1000000005 and not as 15.
            text.append(9 - digits.size(), '0');
            text += digits;
        }
        return text;
    }

private:
    // The largest power of ten that fits in 32 bits. The 9 in to_string is its number of zeros and
    // has to change with it.
    static constexpr std::uint64_t kBase = 1'000'000'000;
    std::vector<std::uint32_t> m_limbs;
};

} // namespace

std::optional<std::string> oid_to_dotted(const std::uint8_t* contents, std::size_t size)
{
    // A clear high bit marks the last byte of an arc. Requiring it on the final byte refuses
    // truncated input and also keeps the inner loop below from reading past the end.
    if (size == 0 || (contents[size - 1] & 0x80) != 0)
        return std::nullopt;
    std::string dotted;
    std::size_t i = 0;
    bool first_arc = true;
    while (i < size) {
        // A subidentifier may not start with 0x80: that would be a superfluous leading zero.
        if (contents[i] == 0x80)
            return std::nullopt;
        // Arcs have no upper bound in the encoding, hence the big number. The bytes 0x86 0x48 give
        // 6, then 6 * 128 + 72 = 840.
        BigDecimal arc;
        while (true) {
            const std::uint8_t byte = contents[i++];
            arc.multiply_add(128, byte & 0x7F);
            if ((byte & 0x80) == 0)
                break;
        }
        if (first_arc) {
            // The first subidentifier packs the first two arcs as 40 * first + second, where the
            // first is 0, 1 or 2 and only under 2 is the second bounded by 40.
            if (arc.less_than(40)) {
                dotted = "0." + std::to_string(arc.low());
            } else if (arc.less_than(80)) {
                dotted = "1." + std::to_string(arc.low() - 40);
            } else {
                // 0x88 0x37 decodes to 1079, and 1079 - 80 = 999 gives "2.999". A first byte of
                // 0x2B is 43 and takes the branch before this one, giving "1.3".
                arc.subtract(80);
                dotted = "2." + arc.to_string();
            }
            first_arc = false;
        } else {
            dotted += '.';
            dotted += arc.to_string();
        }
    }
    return dotted;
}

ErrorOr<Pkcs8Ed25519Key> parse_pkcs8_ed25519(const std::uint8_t* der, std::size_t size)
{
    // libsodium has to be initialised before its other functions are used, and the point check
    // below is one of them.
    ensure_sodium();
    DerReader top(der, size);
    auto outer = TRY(top.next(kTagSequence, "SEQUENCE"));
    if (!top.at_end())
        return asn1_error(at_byte("trailing data", top.position()));
    DerReader fields = top.contents(outer);

    Pkcs8Ed25519Key key;

    // version
    auto version = TRY(fields.next(kTagInteger, "INTEGER"));
    if (version.length() == 0)
        return asn1_error(at_byte("empty INTEGER", version.tag_at));
    // A leading byte that merely repeats the sign is superfluous: 0x00 0x01 is refused here. 0x00
    // 0x80 is a proper 128 and passes, only to fail the version check that follows.
    if (version.length() > 1) {
        const std::uint8_t first = der[version.content_at];
        const std::uint8_t second = der[version.content_at + 1];
        if ((first == 0x00 && (second & 0x80) == 0) || (first == 0xFF && (second & 0x80) != 0))
            return asn1_error(at_byte("non-minimal INTEGER", version.tag_at));
    }
    // The byte is compared as unsigned, so a negative version such as 0xFF is refused as well.
    if (version.length() != 1 || der[version.content_at] > 1)
        return asn1_error(at_byte("unsupported version", version.tag_at));
    key.version = der[version.content_at];

    // privateKeyAlgorithm
    auto algorithm = TRY(fields.next(kTagSequence, "SEQUENCE"));
    DerReader algorithm_fields = fields.contents(algorithm);
    auto oid = TRY(algorithm_fields.next(kTagObjectIdentifier, "OBJECT IDENTIFIER"));
    const std::uint8_t* oid_bytes = der + oid.content_at;
    // Decoded before the comparison, so that a malformed identifier is reported as malformed and
    // not as an unsupported algorithm.
    auto dotted = oid_to_dotted(oid_bytes, oid.length());
    if (!dotted)
        return asn1_error(at_byte("malformed OBJECT IDENTIFIER", oid.tag_at));
    // The length is compared first, because std::equal would otherwise read beyond a shorter
    // identifier.
    if (oid.length() != kEd25519Oid.size() || !std::equal(kEd25519Oid.begin(), kEd25519Oid.end(), oid_bytes))
        return make_error("public key error: unknown/unsupported algorithm OID: " + *dotted);
    // Ed25519 takes no parameters; an explicit NULL is as wrong as anything else here.
    if (!algorithm_fields.at_end())
        return make_error(std::string(kPkcs8ParametersMalformed));

    // privateKey: an OCTET STRING holding the DER of an OCTET STRING with the seed.
    auto private_key = TRY(fields.next(kTagOctetString, "OCTET STRING"));
    const std::uint8_t* private_bytes = der + private_key.content_at;
    // 34 is the inner tag and length byte plus 32 seed bytes. The length is tested first, so the
    // two header bytes are known to exist when they are read.
    if (private_key.length() != 34 || private_bytes[0] != kTagOctetString || private_bytes[1] != 32)
        return make_error(std::string(kPkcs8KeyDataMalformed));
    key.seed = SecretBytes(std::vector<std::uint8_t>(private_bytes + 2, private_bytes + 34));

    // attributes: nothing here depends on them.
    if (!fields.at_end() && fields.peek() == kTagAttributes) {
        // Read only to step over it; the contents are not examined, and the caller learns from the
        // flag that they were there.
        TRY(fields.next(kTagAttributes, "[0] attributes"));
        key.has_attributes = true;
    }

    // publicKey: a BIT STRING body, the unused-bits count (zero) and the 32-byte point.
    if (!fields.at_end() && fields.peek() == kTagPublicKey) {
        auto public_key = TRY(fields.next(kTagPublicKey, "[1] public key"));
        const std::uint8_t* public_bytes = der + public_key.content_at;
        // 33 is the unused-bits byte plus the 32 bytes of the point, again with the length tested
        // before the first byte is read.
        if (public_key.length() != 33 || public_bytes[0] != 0)
            return make_error(std::string(kPkcs8KeyDataMalformed));
        // Refuses non-canonical encodings, points off the curve and points of small order.
        if (crypto_core_ed25519_is_valid_point(public_bytes + 1) != 1)
            return make_error(std::string(kPkcs8KeyDataMalformed));
        std::array<std::uint8_t, 32> point {};
        std::copy(public_bytes + 1, public_bytes + 33, point.begin());
        key.public_key = point;
    }

    // Catches unknown fields as well as known ones that are repeated or out of order, such as
    // attributes after the public key, because each optional field is looked for once.
    if (!fields.at_end())
        return asn1_error("unexpected tag " + hex_byte(fields.peek()) + " at byte " + std::to_string(fields.position()) +
                          ", expected the end of the SEQUENCE");
    return key;
}

// Both pointers must give 32 bytes, and a null public key leaves that field out. The version is
// written as a single byte without a check; the parser above accepts 0 and 1.
SecretBytes encode_pkcs8_ed25519(int version, const std::uint8_t* seed32, const std::uint8_t* public_key32)
{
    std::vector<std::uint8_t> der;
    // The version takes 3 bytes, the algorithm 7 and the private key 36, together 46 = 0x2E. A
    // public key adds 35, which makes 81 = 0x51. Both are below 0x80, so one length byte is
    // enough.
    const std::uint8_t body_length = public_key32 != nullptr ? 0x51 : 0x2E;
    // Reserving the full size keeps the vector from reallocating once the seed is in it, which
    // would leave a copy of the seed in freed memory.
    der.reserve(2 + body_length);
    der.insert(der.end(), {kTagSequence, body_length, kTagInteger, 0x01, static_cast<std::uint8_t>(version)});
    der.insert(der.end(), {kTagSequence, 0x05, kTagObjectIdentifier, 0x03});
    der.insert(der.end(), kEd25519Oid.begin(), kEd25519Oid.end());
    // 0x22 = 34 covers the inner header and the seed, and 0x20 = 32 the seed alone: the same
    // nesting the parser expects.
    der.insert(der.end(), {kTagOctetString, 0x22, kTagOctetString, 0x20});
    der.insert(der.end(), seed32, seed32 + 32);
    if (public_key32 != nullptr) {
        // 0x21 = 33 counts the zero for the unused bits and the 32 bytes of the key.
        der.insert(der.end(), {kTagPublicKey, 0x21, 0x00});
        der.insert(der.end(), public_key32, public_key32 + 32);
    }
    return SecretBytes(std::move(der));
}

} // namespace vostral::identity
