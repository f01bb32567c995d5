/*
 * Pins the exact behaviour of the Base64 decoder and of both encoders with tables of inputs and
 * expected results. The strict tables run through expect_decodes, which uses the decoder's
 * default, required padding, and compare failures by their full text. Together they fix which
 * error wins when a text has several: alphabet scan, symbol count, missing padding, last symbol,
 * then padding count. A round trip over 257 lengths ties encoder and decoder together, and the
 * last table covers optional padding.
 */
#include "core/core_base64.h"

#include <gtest/gtest.h>

#include "core/core_test_bytes.h"

namespace vostral::core {
namespace {

using core::test::bytes_of;
using core::test::hex;

// An empty `error` marks success, so an empty `bytes` can still be a real expectation, as for the
// empty input. `text` is a std::string because one input holds a zero byte.
struct DecodeCase {
    std::string text;
    std::vector<std::uint8_t> bytes; // expected when `error` is empty
    std::string error;
};

// A failed ASSERT leaves only this helper, so the caller's loop still goes on to the remaining
// cases.
void expect_decodes(const DecodeCase& c)
{
    // The cases share the lines below, so the trace is what tells which input failed.
    SCOPED_TRACE("input \"" + c.text + "\"");
    auto result = core::decode_base64(c.text);
    if (c.error.empty()) {
        // Has to be fatal: value() may only be read from a result that holds one.
        ASSERT_TRUE(result.has_value()) << result.error().text;
        EXPECT_EQ(result.value(), c.bytes);
    } else {
        ASSERT_TRUE(result.is_error());
        EXPECT_EQ(result.error().text, c.error);
    }
}

TEST(Base64Strict, AcceptsCanonicalPaddedText)
{
    // The inputs cover all three group endings. In "/w==" the symbols are 63 and 48, bits 111111
    // 110000: eight make ff and the four left over are zero, as the strict form demands.
    const DecodeCase cases[] = {
        {"", {}, ""},
        {"Zg==", bytes_of("f"), ""},
        {"Zm8=", bytes_of("fo"), ""},
        {"Zm9v", bytes_of("foo"), ""},
        {"Zm9vYg==", bytes_of("foob"), ""},
        {"Zm9vYmE=", bytes_of("fooba"), ""},
        {"Zm9vYmFy", bytes_of("foobar"), ""},
        {"+/+/", hex("fbffbf"), ""},
        {"AAAA", hex("000000"), ""},
        {"/w==", hex("ff"), ""},
        {"//8=", hex("ffff"), ""},
    };
    for (const auto& c : cases)
        expect_decodes(c);
}

TEST(Base64Strict, NamesTheFirstByteOutsideTheAlphabet)
{
    // Symbols are reported as unsigned decimal bytes, so \xc3 reads 195 and not a negative number.
    // The explicit length 4 keeps the zero byte, which would otherwise end the literal. In "Zg== "
    // the space ends the text, so there is no trailing run and the "=" at offset 2 is named before
    // the space at 4.
    const DecodeCase cases[] = {
        {"Zm9vYmFyZm9v\nYg==", {}, "Invalid symbol 10, offset 12."},
        {"Zm9v\r\n", {}, "Invalid symbol 13, offset 4."},
        {" Zg==", {}, "Invalid symbol 32, offset 0."},
        {"Zm9v\tYmFy", {}, "Invalid symbol 9, offset 4."},
        {"Zm9v-_==", {}, "Invalid symbol 45, offset 4."},
        {"Zm\xc3\xa9", {}, "Invalid symbol 195, offset 2."},
        {std::string("Zm\0v", 4), {}, "Invalid symbol 0, offset 2."},
        // "=" is only allowed as the trailing run.
        {"ab=c", {}, "Invalid symbol 61, offset 2."},
        {"Zg==Zg==", {}, "Invalid symbol 61, offset 2."},
        {"=Zm9", {}, "Invalid symbol 61, offset 0."},
        {"Zg== ", {}, "Invalid symbol 61, offset 2."},
        // The scan runs before any length or padding check.
        {"Z\n", {}, "Invalid symbol 10, offset 1."},
        {"Zg\n", {}, "Invalid symbol 10, offset 2."},
    };
    for (const auto& c : cases)
        expect_decodes(c);
}

TEST(Base64Strict, RejectsASymbolCountThatCannotHoldWholeBytes)
{
    // One symbol beyond a multiple of four carries 6 bits, too few for a byte. The reported number
    // leaves out the trailing "=": "Zm9vY===" has 8 characters but gives 5.
    const DecodeCase cases[] = {
        {"Z", {}, "Invalid input length: 1"},
        {"Z===", {}, "Invalid input length: 1"},
        {"Z=", {}, "Invalid input length: 1"},
        {"Zm9vY", {}, "Invalid input length: 5"},
        {"Zm9vY===", {}, "Invalid input length: 5"},
        {"Zm9vYmFyZ", {}, "Invalid input length: 9"},
    };
    for (const auto& c : cases)
        expect_decodes(c);
}

TEST(Base64Strict, RejectsUnusedBitsInTheLastSymbol)
{
    // The offset is that of the last symbol before the padding, so "Zm9vZh==" names 5. In "/x=="
    // the 'x' is 49, bits 110001, and its low four are not zero.
    const DecodeCase cases[] = {
        // 'h' is 33: its low four bits would be dropped.
        {"Zh==", {}, "Invalid last symbol 104, offset 1."},
        {"Zm9vZh==", {}, "Invalid last symbol 104, offset 5."},
        // '9' is 61: its low two bits would be dropped.
        {"Zm9=", {}, "Invalid last symbol 57, offset 2."},
        {"//9=", {}, "Invalid last symbol 57, offset 2."},
        {"/x==", {}, "Invalid last symbol 120, offset 1."},
        // With some padding present, the last symbol is looked at before the padding count.
        {"Zh=", {}, "Invalid last symbol 104, offset 1."},
        {"Zm9==", {}, "Invalid last symbol 57, offset 2."},
    };
    for (const auto& c : cases)
        expect_decodes(c);
}

TEST(Base64Strict, RequiresExactlyTheCanonicalPadding)
{
    // A total length divisible by four is not enough: "Zm9v====" has eight characters, but four
    // symbols take no padding. The same goes for "====", which pads nothing.
    const DecodeCase cases[] = {
        {"Zg", {}, "Invalid padding"},
        {"Zm8", {}, "Invalid padding"},
        {"AAAAAA", {}, "Invalid padding"},
        {"AAAAAAA", {}, "Invalid padding"},
        // Missing padding outranks a damaged last symbol: it is the unpadded form.
        {"Zh", {}, "Invalid padding"},
        {"Zm9", {}, "Invalid padding"},
        {"Zg=", {}, "Invalid padding"},
        {"Zg===", {}, "Invalid padding"},
        {"Zm8==", {}, "Invalid padding"},
        {"Zm9v=", {}, "Invalid padding"},
        {"Zm9v==", {}, "Invalid padding"},
        {"Zm9v====", {}, "Invalid padding"},
        {"=", {}, "Invalid padding"},
        {"==", {}, "Invalid padding"},
        {"====", {}, "Invalid padding"},
    };
    for (const auto& c : cases)
        expect_decodes(c);
}

TEST(Base64Strict, UnpaddedLengthsOneToEight)
{
    // The text encodes "ABCDEF", so its prefixes of 4 and 8 symbols are complete and the others
    // are cut. The cut "QU" also has unused bits set in 'U' (20, bits 010100), yet the missing
    // padding is what gets reported.
    const std::string all = "QUJDREVG";
    const std::string expected[] = {
        "Invalid input length: 1", "Invalid padding", "Invalid padding", "",
        "Invalid input length: 5", "Invalid padding", "Invalid padding", "",
    };
    for (std::size_t length = 1; length <= 8; ++length) {
        SCOPED_TRACE(length);
        auto result = core::decode_base64(std::string_view(all).substr(0, length));
        const std::string& want = expected[length - 1];
        if (want.empty()) {
            ASSERT_TRUE(result.has_value()) << result.error().text;
            // Reached only for lengths 4 and 8, where length / 4 * 3 gives 3 and 6 bytes.
            EXPECT_EQ(result.value(), bytes_of(std::string_view("ABCDEF").substr(0, length / 4 * 3)));
        } else {
            ASSERT_TRUE(result.is_error());
            EXPECT_EQ(result.error().text, want);
        }
    }
}

TEST(Base64Strict, RoundTripsEveryLengthAndEveryByteValue)
{
    std::vector<std::uint8_t> data;
    // Counts down from 255 to 0, so the full buffer holds each byte value once.
    for (int i = 0; i < 256; ++i)
        data.push_back(static_cast<std::uint8_t>(255 - i));
    // The bound is inclusive: length 0 and all 256 bytes are both tried.
    for (std::size_t length = 0; length <= data.size(); ++length) {
        std::string text = core::encode_base64(data.data(), length);
        // Rounds up to whole groups of three bytes: 4 bytes give 6 / 3 * 4 = 8 characters, 256
        // give 344.
        EXPECT_EQ(text.size(), (length + 2) / 3 * 4);
        auto decoded = core::decode_base64(text);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().text;
        EXPECT_EQ(decoded.value(), std::vector<std::uint8_t>(data.begin(), data.begin() + length));
    }
}

TEST(Base64Encoders, StandardPaddedAndUrlSafeUnpadded)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string standard;
        std::string url;
    };
    // The bytes fb ff split into 62, 63 and 60, which gives "+/8=" and "-_8": only symbols 62 and
    // 63 differ between the alphabets. The 48-byte row yields the 64 symbols in order. For the
    // empty row data() may be null, so the encoders must accept null with size 0.
    const Case cases[] = {
        {{}, "", ""},
        {bytes_of("f"), "Zg==", "Zg"},
        {bytes_of("fo"), "Zm8=", "Zm8"},
        {bytes_of("foo"), "Zm9v", "Zm9v"},
        {hex("fbff"), "+/8=", "-_8"},
        {hex("fbffbf"), "+/+/", "-_-_"},
        {hex("00108310518720928b30d38f41149351559761969b71d79f8218a39259a7a29aabb2dbafc31cb3d35db7e39ebbf3dfbf"),
         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/",
         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::encode_base64(c.bytes.data(), c.bytes.size()), c.standard);
        EXPECT_EQ(core::encode_base64url_unpadded(c.bytes.data(), c.bytes.size()), c.url);
    }
}

TEST(Base64Optional, PaddingMayBeLeftOff)
{
    struct Case {
        const char* text;
        bool ok;
        const char* decoded;
    };
    // Leaving off the padding does not relax the other checks: "YR" fails because 'R' is 17, bits
    // 010001, with a low bit that would be dropped, and "Y" fails for its symbol count.
    const std::vector<Case> cases = {
        {"", true, ""},         {"YQ", true, "a"},     {"YQ==", true, "a"},    {"YWI", true, "ab"},
        {"YWI=", true, "ab"},   {"YWJj", true, "abc"}, {"YQ=", false, ""},     {"YWI==", false, ""},
        {"Y", false, ""},       {"YR", false, ""},     {"YQ==YQ", false, ""},  {"Y Q", false, ""},
        // A partly padded text is read as it stands.
        {"A=", false, ""},      {"AA=", false, ""},    {"AAA==", false, ""},   {"====", false, ""},
        {"AA==AA==", false, ""},
        {"YR==", false, ""},    {"YWJ", false, ""},    {"Y===", false, ""},    {"YW=I", false, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        auto decoded = decode_base64(test.text, Base64Padding::optional);
        // Only success or failure is compared here, not the error text. This ASSERT sits in the
        // test body, so the first mismatch ends the whole table.
        ASSERT_EQ(decoded.has_value(), test.ok);
        if (test.ok) {
            EXPECT_EQ(std::string(decoded.value().begin(), decoded.value().end()), test.decoded);
        }
    }
}

} // namespace
} // namespace vostral::core
