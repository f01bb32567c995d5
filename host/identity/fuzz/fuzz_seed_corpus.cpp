// Writes the starting corpus of each fuzzer: valid keys and envelopes, so that the fuzzers begin
// from inputs that reach the end of every check, plus a few near misses.
//
//   vostral_fuzz_seeds OUT_DIR   ->   OUT_DIR/{base64,pkcs8,envelope}/seed-NNN
#include <sodium.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/core_base64.h"
#include "identity/identity_encryption.h"
#include "identity/identity_pkcs8.h"
#include "identity/identity_secret.h"
#include "fuzz_keys.h"

using namespace vostral::identity;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes every input it is given to a file of its own, numbered from seed-000. The counter belongs
// to the object, so each corpus folder starts again at zero and a second run overwrites files of
// the same number.
class CorpusDir {
public:
    CorpusDir(const fs::path& dir) : m_dir(dir) { fs::create_directories(m_dir); }
    void add(const Bytes& bytes) { add(std::string(bytes.begin(), bytes.end())); }
    void add(const std::string& bytes)
    {
        char name[32];
        std::snprintf(name, sizeof name, "seed-%03d", m_count++);
        // Binary mode matters: seeds hold line feeds and arbitrary bytes, which a text-mode stream
        // may translate on some platforms.
        std::ofstream out(m_dir / name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

private:
    fs::path m_dir;
    int m_count = 0;
};

Bytes to_bytes(const SecretBytes& secret) { return Bytes(secret.data(), secret.data() + secret.size()); }

Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Reads two digits at a time, so "a00d" gives the bytes 0xa0 and 0x0d. An odd last digit is
// dropped, and a pair that does not start with a hex digit makes std::stoul throw.
Bytes from_hex(const std::string& text)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
        return 2;
    }
    ensure_sodium();
    const fs::path out = argv[1];

    // Keys: a few seeds, each in v1, v2 and with attributes.
    std::vector<Bytes> keys;
    // Only the first seed is fixed. The other two are random, so two runs do not write the same
    // corpus.
    for (int i = 0; i < 3; ++i) {
        Bytes seed(32);
        if (i == 0)
            seed = from_hex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
        else
            randombytes_buf(seed.data(), seed.size());
        Bytes public_key(32);
        Bytes secret(64);
        crypto_sign_seed_keypair(public_key.data(), secret.data(), seed.data());
        sodium_memzero(secret.data(), secret.size());
        keys.push_back(to_bytes(encode_pkcs8_ed25519(0, seed.data(), nullptr)));
        keys.push_back(to_bytes(encode_pkcs8_ed25519(1, seed.data(), public_key.data())));
        // Version 0 with a public key: the version and the presence of the key are set
        // independently.
        keys.push_back(to_bytes(encode_pkcs8_ed25519(0, seed.data(), public_key.data())));
        // v2 with a [0] attribute set in front of the public key.
        Bytes with_attributes = to_bytes(encode_pkcs8_ed25519(1, seed.data(), nullptr));
        // Fifteen bytes: tag a0, length 0x0d, then thirteen bytes of content.
        Bytes attributes = from_hex("a00d300b060355040331040c027879");
        with_attributes.insert(with_attributes.end(), attributes.begin(), attributes.end());
        // Tag 0x81 and length 0x21, which is 33: one byte saying that no bits are unused, then the
        // 32 key bytes.
        with_attributes.insert(with_attributes.end(), {0x81, 0x21, 0x00});
        with_attributes.insert(with_attributes.end(), public_key.begin(), public_key.end());
        // The outer length was written before the additions and has to be patched. 48 + 15 + 3 +
        // 32 is 98 bytes, less the two header bytes gives 96, which still fits a one-byte length
        // (below 128).
        with_attributes[1] = static_cast<std::uint8_t>(with_attributes.size() - 2);
        keys.push_back(with_attributes);
    }
    // Near misses: another algorithm, NULL parameters, a long-form length.
    keys.push_back(concat(from_hex("302e020100300506032b656e04220420"), Bytes(32, 0x42)));
    // The two bytes 05 00 raise the algorithm's length from 5 to 7 and the outer one from 0x2e to
    // 0x30, so the lengths agree and only the parameters are out of place.
    keys.push_back(concat(from_hex("3030020100300706032b6570050004220420"), Bytes(32, 0x42)));
    keys.push_back(concat(from_hex("3030020100300b06092a864886f70d01010104220420"), Bytes(32, 0x42)));
    // 0x2e is 46, which fits the short form, and DER demands that form below 128. The spelling 81
    // 2e is therefore BER but not DER.
    keys.push_back(concat(from_hex("30812e020100300506032b657004220420"), Bytes(32, 0x42)));

    CorpusDir pkcs8(out / "pkcs8");
    for (const auto& key : keys)
        pkcs8.add(key);

    CorpusDir base64(out / "base64");
    // Lengths 0 to 10 cover each remainder modulo 3, so the texts end in none, one or two padding
    // signs.
    for (std::size_t length = 0; length <= 10; ++length) {
        Bytes bytes(length);
        if (length > 0)
            randombytes_buf(bytes.data(), bytes.size());
        base64.add(vostral::core::encode_base64(bytes.data(), bytes.size()));
    }
    for (const auto& key : keys)
        base64.add(vostral::core::encode_base64(key.data(), key.size()));
    for (const char* text : {"Zm9vYg==", "Zm9vYg", "Zh==", "Zm9=", "ab=c", "Zm9v\nYmFy", "h\xc3\xa9llo", "\xe2\x82\xac\xf0\x9f\x98\x80",
                             "\xed\xa0\x80", "\xf0\x8f\xbf\xbf", "\xe2\x82"})
        base64.add(std::string(text));

    // Envelopes from the fixed sender to the fixed receiver.
    EncryptionState sender;
    if (load_encryption_key(sender, fuzz::b64(fuzz::kSenderSecret)).is_error())
        return 1;
    // The receiver's key is turned into Base64 because encrypt_dm takes text; the sender's stays
    // raw because it is put in front of raw envelope bytes.
    const std::string receiver_public = fuzz::b64(fuzz::public_key_of(fuzz::kReceiverSecret));
    const auto sender_public = fuzz::public_key_of(fuzz::kSenderSecret);
    CorpusDir envelope(out / "envelope");
    const std::vector<std::string> messages = {"", "x", "hello there", "h\xc3\xa9llo \xf0\x9f\x8c\x8d", std::string(100, 'm')};
    for (const auto& message : messages) {
        auto sealed = encrypt_dm(sender, receiver_public, message);
        if (sealed.is_error())
            return 1;
        Bytes raw = vostral::core::decode_base64(sealed.value()).value();
        envelope.add(raw);                                                  // Base64 of the input
        envelope.add(sealed.value());                                       // the input as text
        envelope.add(concat(Bytes(sender_public.begin(), sender_public.end()), raw)); // key, then envelope
    }
    // Both sizes sit one byte below a limit in decrypt_dm: 24 for the nonce, and 40 for nonce and
    // tag together.
    envelope.add(Bytes(23, 0));
    envelope.add(Bytes(39, 0));
    return 0;
}
