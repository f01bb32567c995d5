/*
 * Exercises the signature check from the outer Base64 wrappers down to the two cryptographic
 * checks, using fixture files read from disk. Most cases start from a good key, payload or
 * signature, change one thing and compare the exact error text, which shows at which stage the
 * input was refused. The helpers take a minisign text apart by lines or by decoded bytes and put
 * it together again, so that a change reaches the stage it is aimed at instead of failing earlier
 * as bad Base64.
 */
#include "updater/updater_minisign.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "core/core_base64.h"
#include "app/app_config.h"

namespace vostral::updater {
namespace {

// A missing file is recorded as a failure but still yields an empty string, because the fatal
// ASSERT macros can't be used in a function that returns a value.
std::string read_fixture(const std::string& name)
{
    // Binary mode keeps the bytes as stored; a translated line ending would change signed data.
    std::ifstream in(std::string(VOSTRAL_TEST_FIXTURES) + "/updater/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Adds the outer wrapper that verify_release_signature() removes.
std::string b64(std::string_view text)
{
    return core::encode_base64(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// A final line feed produces no extra empty entry, so a signature text gives four lines, at the
// indexes 0 to 3 that the tests use.
std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Each line gets a line feed, the last one too, so splitting and joining a text that ends in one
// gives it back unchanged.
std::string join_lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Decodes one Base64 line of a minisign text, lets `change` alter the bytes, encodes it again.
std::string with_line_bytes(const std::string& text, std::size_t line_index,
                            const std::function<void(std::vector<std::uint8_t>&)>& change)
{
    std::vector<std::string> lines = split_lines(text);
    auto bytes = core::decode_base64(lines.at(line_index));
    EXPECT_TRUE(bytes.has_value());
    // The callback works on a vector and may change its length, which the too-short and too-long
    // cases rely on.
    std::vector<std::uint8_t> changed = bytes.value();
    change(changed);
    lines[line_index] = core::encode_base64(changed.data(), changed.size());
    return join_lines(lines);
}

// GoogleTest builds a new fixture object for each test, so the files are read again every time and
// a test can't disturb the next one.
class UpdaterMinisign : public ::testing::Test {
protected:
    std::string payload = read_fixture("payload.bin");
    std::string key_text = read_fixture("throwaway-test-key.pub");
    std::string other_key_text = read_fixture("throwaway-other-key.pub");
    std::string prehashed = read_fixture("payload.bin.prehashed.minisig");
    std::string legacy = read_fixture("payload.bin.legacy.minisig");
    std::string other_key_signature = read_fixture("payload.bin.other-key.minisig");

    // Takes the plain minisign texts and wraps them here, so the tests can edit readable lines and
    // still run the whole path.
    ErrorOr<void> verify(std::string_view data, const std::string& key, const std::string& signature)
    {
        return verify_release_signature(data, b64(key), b64(signature));
    }
};

TEST_F(UpdaterMinisign, BothSignatureKindsVerify)
{
    for (const std::string* signature : {&prehashed, &legacy}) {
        auto result = verify(payload, key_text, *signature);
        EXPECT_TRUE(result.has_value()) << result.error().text;
    }
    auto parsed_prehashed = parse_minisign_signature(prehashed);
    auto parsed_legacy = parse_minisign_signature(legacy);
    ASSERT_TRUE(parsed_prehashed.has_value());
    ASSERT_TRUE(parsed_legacy.has_value());
    EXPECT_TRUE(parsed_prehashed.value().prehashed);
    EXPECT_FALSE(parsed_legacy.value().prehashed);
    // The prefix is cut off, while the tabs inside the comment come through unchanged.
    EXPECT_EQ(parsed_prehashed.value().trusted_comment, "timestamp:1767322800\tfile:payload.bin\tprehashed");
}

TEST_F(UpdaterMinisign, WrappersWithoutPaddingAreAccepted)
{
    for (const std::string* signature : {&prehashed, &legacy}) {
        std::string key = b64(key_text);
        std::string sig = b64(*signature);
        // Base64 ends in at most two padding characters, and in none when the input length is a
        // multiple of three; the loop covers each case.
        while (key.ends_with('='))
            key.pop_back();
        while (sig.ends_with('='))
            sig.pop_back();
        auto result = verify_release_signature(payload, key, sig);
        EXPECT_TRUE(result.has_value()) << result.error().text;
    }
}

// Catches a built-in key that was pasted wrongly: it must decode and parse, though no signature is
// checked with it.
TEST_F(UpdaterMinisign, TheConfiguredKeyParses)
{
    auto text = decode_base64_unpadded_ok(app::default_built_in_texts().updater_pubkey);
    ASSERT_TRUE(text.has_value()) << text.error().text;
    auto key = parse_minisign_public_key(text.value());
    EXPECT_TRUE(key.has_value()) << key.error().text;
}

// Tries the mismatch from both sides, a foreign signature against the test key and then the test
// signature against a foreign key. The identifiers are compared before any cryptography, so both
// give the identifier message.
TEST_F(UpdaterMinisign, AnotherKeysSignatureIsRefused)
{
    auto result = verify(payload, key_text, other_key_signature);
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error().text, "Public key identifier does not match the signature");

    auto swapped = verify(payload, other_key_text, prehashed);
    ASSERT_TRUE(swapped.is_error());
    EXPECT_EQ(swapped.error().text, "Public key identifier does not match the signature");
}

TEST_F(UpdaterMinisign, AnotherKeyUnderTheRightIdentifierFailsVerification)
{
    // The other key's bytes presented under the test key's identifier.
    auto test_key = parse_minisign_public_key(key_text);
    ASSERT_TRUE(test_key.has_value());
    const std::string forged = with_line_bytes(other_key_text, 1, [&](std::vector<std::uint8_t>& bytes) {
        // The identifier fills bytes 2 to 9 of the decoded line; the key bytes from 10 on stay
        // those of the other key. The identifier comparison therefore passes and the signature
        // check has to refuse.
        std::copy(test_key.value().key_id.begin(), test_key.value().key_id.end(), bytes.begin() + 2);
    });
    for (const std::string* signature : {&prehashed, &legacy}) {
        auto result = verify(payload, forged, *signature);
        ASSERT_TRUE(result.is_error());
        EXPECT_EQ(result.error().text, "The signature verification failed");
    }
}

TEST_F(UpdaterMinisign, TamperingIsDetected)
{
    // Each case may alter the data, the signature text or both, and must leave a text that still
    // parses, since the loop expects the verification error and no other.
    struct Case {
        const char* name;
        std::function<void(std::string& data, std::string& signature)> tamper;
    };
    const std::vector<Case> cases = {
        {"flipped data byte", [](std::string& data, std::string&) { data[5] ^= 0x01; }},
        {"appended data byte", [](std::string& data, std::string&) { data += 'x'; }},
        {"truncated data", [](std::string& data, std::string&) { data.pop_back(); }},
        {"empty data", [](std::string& data, std::string&) { data.clear(); }},
        {"flipped signature byte",
         [](std::string&, std::string& signature) {
             // Byte 40 lies within the signature, which fills bytes 10 to 73, so the algorithm and
             // the identifier stay intact.
             signature = with_line_bytes(signature, 1, [](std::vector<std::uint8_t>& bytes) { bytes[40] ^= 0x80; });
         }},
        {"flipped global signature byte",
         [](std::string&, std::string& signature) {
             // The first signature still verifies here, so only the global check can refuse this
             // text.
             signature = with_line_bytes(signature, 3, [](std::vector<std::uint8_t>& bytes) { bytes[0] ^= 0x01; });
         }},
        {"changed trusted comment",
         [](std::string&, std::string& signature) {
             std::vector<std::string> lines = split_lines(signature);
             // Changes one bit of the comment's last character, which leaves the prefix alone and
             // breaks only the global signature.
             lines[2].back() ^= 0x01;
             signature = join_lines(lines);
         }},
        {"emptied trusted comment",
         [](std::string&, std::string& signature) {
             std::vector<std::string> lines = split_lines(signature);
             // The space after the colon must stay, or the parser would refuse the line before the
             // empty comment reached the global check.
             lines[2] = "trusted comment: ";
             signature = join_lines(lines);
         }},
        {"kind switched",
         [](std::string&, std::string& signature) {
             signature = with_line_bytes(signature, 1, [](std::vector<std::uint8_t>& bytes) {
                 // Both letters name a known algorithm, so the text parses. The signature is then
                 // checked against the wrong message, the raw data in place of its hash or the
                 // reverse.
                 bytes[1] = bytes[1] == 'D' ? 'd' : 'D';
             });
         }},
    };
    for (const Case& test : cases) {
        for (const std::string* original : {&prehashed, &legacy}) {
            SCOPED_TRACE(std::string(test.name) + (original == &prehashed ? " (prehashed)" : " (legacy)"));
            // Fresh copies for every run keep one case's damage out of the next.
            std::string data = payload;
            std::string signature = *original;
            test.tamper(data, signature);
            auto result = verify(data, key_text, signature);
            // A fatal assertion, because error() is read on the next line; it also ends the test,
            // so the remaining cases do not run.
            ASSERT_TRUE(result.is_error());
            EXPECT_EQ(result.error().text, "The signature verification failed");
        }
    }
}

TEST_F(UpdaterMinisign, MalformedSignatureTexts)
{
    struct Case {
        const char* name;
        // Receives the good prehashed signature text and returns the malformed one; cases that
        // need no starting point ignore the argument.
        std::function<std::string(const std::string&)> make;
        const char* text;
    };
    const char* encoding = "Invalid encoding in minisign data";
    const std::vector<Case> cases = {
        {"garbage", [](const std::string&) { return std::string("hello, world"); }, encoding},
        {"empty", [](const std::string&) { return std::string(); }, encoding},
        {"three lines",
         [](const std::string& s) {
             auto lines = split_lines(s);
             // Drops the global signature line, so the line count fails before any line is
             // decoded.
             lines.pop_back();
             return join_lines(lines);
         },
         encoding},
        {"five lines", [](const std::string& s) { return s + "extra\n"; }, encoding},
        {"no untrusted comment prefix",
         [](const std::string& s) {
             auto lines = split_lines(s);
             lines[0] = "comment: x";
             return join_lines(lines);
         },
         encoding},
        {"no trusted comment prefix",
         [](const std::string& s) {
             auto lines = split_lines(s);
             lines[2] = "comment: x";
             return join_lines(lines);
         },
         encoding},
        {"signature line not Base64",
         [](const std::string& s) {
             auto lines = split_lines(s);
             // An asterisk is outside the Base64 alphabet, so the decoder itself fails; its own
             // message is replaced by the general encoding error.
             lines[1][3] = '*';
             return join_lines(lines);
         },
         encoding},
        {"signature line too short",
         [](const std::string& s) {
             // Leaves 73 bytes in valid Base64, so it is the length check that refuses them.
             return with_line_bytes(s, 1, [](std::vector<std::uint8_t>& bytes) { bytes.pop_back(); });
         },
         encoding},
        {"global signature too long",
         [](const std::string& s) {
             // Makes 65 bytes where exactly 64 are required.
             return with_line_bytes(s, 3, [](std::vector<std::uint8_t>& bytes) { bytes.push_back(0); });
         },
         encoding},
        {"unknown algorithm",
         [](const std::string& s) {
             // The length stays at 74, so the text gets past the encoding checks and fails on the
             // algorithm letters.
             return with_line_bytes(s, 1, [](std::vector<std::uint8_t>& bytes) { bytes[1] = 'x'; });
         },
         "Unsupported signature algorithm"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto result = verify(payload, key_text, test.make(prehashed));
        ASSERT_TRUE(result.is_error());
        EXPECT_EQ(result.error().text, test.text);
    }
}

TEST_F(UpdaterMinisign, MalformedPublicKeys)
{
    struct Case {
        const char* name;
        std::string key;
        const char* text;
    };
    // The real first line is reused so that the short key passes the prefix check and fails on its
    // decoded length.
    const std::string untrusted = split_lines(key_text)[0];
    const std::vector<Case> cases = {
        {"garbage", "hello", "Invalid encoding in minisign data"},
        {"key line only", split_lines(key_text)[1] + "\n", "Invalid encoding in minisign data"},
        {"short key", untrusted + "\nRWQIYW/9VelWiablhphkQwFryq4u0nYk\n", "Invalid encoding in minisign data"},
        {"signature algorithm in a key",
         with_line_bytes(key_text, 1, [](std::vector<std::uint8_t>& bytes) { bytes[1] = 'D'; }),
         "Unsupported signature algorithm"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The good signature plays no part in the result, because the key is parsed first and its
        // error returned at once.
        auto result = verify(payload, test.key, prehashed);
        ASSERT_TRUE(result.is_error());
        EXPECT_EQ(result.error().text, test.text);
    }
}

TEST_F(UpdaterMinisign, LineEndingVariantsAreRead)
{
    // Puts a carriage return before each line feed, as Windows editors do.
    auto crlf = [](const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '\n')
                out += '\r';
            out += c;
        }
        return out;
    };
    // Takes the text by value, so the fixture's own copy keeps its line feed.
    auto without_final_newline = [](std::string text) {
        text.pop_back();
        return text;
    };
    EXPECT_TRUE(verify(payload, crlf(key_text), crlf(prehashed)).has_value());
    EXPECT_TRUE(verify(payload, without_final_newline(key_text), without_final_newline(legacy)).has_value());
}

TEST_F(UpdaterMinisign, OuterWrapperThatIsNotBase64)
{
    auto bad_signature = verify_release_signature(payload, b64(key_text), "not base64!");
    ASSERT_TRUE(bad_signature.is_error());
    // These messages come from the Base64 reader and pass through unchanged. Symbol 32 is the
    // space, which stands at offset 3 after "not".
    EXPECT_EQ(bad_signature.error().text, "Invalid symbol 32, offset 3.");

    auto bad_key = verify_release_signature(payload, "a*b", b64(prehashed));
    ASSERT_TRUE(bad_key.is_error());
    // Symbol 42 is the asterisk, one place after the "a".
    EXPECT_EQ(bad_key.error().text, "Invalid symbol 42, offset 1.");

    // Five characters are one full group of four and one left over; that one carries 6 bits, less
    // than a byte, so no padding could complete it.
    auto bad_length = verify_release_signature(payload, b64(key_text), "abcde");
    ASSERT_TRUE(bad_length.is_error());
    EXPECT_EQ(bad_length.error().text, "Invalid input length: 5");
}

} // namespace
} // namespace vostral::updater
