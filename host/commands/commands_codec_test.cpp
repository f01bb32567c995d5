#include "commands/commands_codec.h"

#include <gtest/gtest.h>

#include "commands/commands_crypto_test_support.h"

namespace vostral::commands {
namespace {

using test::bytes_of;
using test::hex;

struct DecodeCase {
    std::string text;
    std::vector<std::uint8_t> bytes; // expected when `error` is empty
    std::string error;
};

void expect_decodes(const DecodeCase& c)
{
    SCOPED_TRACE("input \"" + c.text + "\"");
    auto result = decode_base64_strict(c.text);
    if (c.error.empty()) {
        ASSERT_TRUE(result.has_value()) << result.error().text;
        EXPECT_EQ(result.value(), c.bytes);
    } else {
        ASSERT_TRUE(result.is_error());
        EXPECT_EQ(result.error().text, c.error);
    }
}

TEST(Base64Strict, AcceptsCanonicalPaddedText)
{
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
    const std::string all = "QUJDREVG";
    const std::string expected[] = {
        "Invalid input length: 1", "Invalid padding", "Invalid padding", "",
        "Invalid input length: 5", "Invalid padding", "Invalid padding", "",
    };
    for (std::size_t length = 1; length <= 8; ++length) {
        SCOPED_TRACE(length);
        auto result = decode_base64_strict(std::string_view(all).substr(0, length));
        const std::string& want = expected[length - 1];
        if (want.empty()) {
            ASSERT_TRUE(result.has_value()) << result.error().text;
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
    for (int i = 0; i < 256; ++i)
        data.push_back(static_cast<std::uint8_t>(255 - i));
    for (std::size_t length = 0; length <= data.size(); ++length) {
        std::string text = encode_base64(data.data(), length);
        EXPECT_EQ(text.size(), (length + 2) / 3 * 4);
        auto decoded = decode_base64_strict(text);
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
        EXPECT_EQ(encode_base64(c.bytes.data(), c.bytes.size()), c.standard);
        EXPECT_EQ(encode_base64url_unpadded(c.bytes.data(), c.bytes.size()), c.url);
    }
}

TEST(Utf8Error, FirstFaultWithTheMaximalInvalidPrefix)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string error;
    };
    const Case cases[] = {
        {{}, ""},
        {bytes_of("plain text"), ""},
        {hex("c3a9"), ""},                 // é
        {hex("e282ac"), ""},               // €
        {hex("f09f9880"), ""},             // an emoji
        {hex("ed9fbf"), ""},               // U+D7FF, just below the surrogates
        {hex("ee8080"), ""},               // U+E000, just above them
        {hex("efbfbf"), ""},               // U+FFFF
        {hex("f48fbfbf"), ""},             // U+10FFFF
        {hex("e28241"), "invalid utf-8 sequence of 2 bytes from index 0"},
        {hex("c0"), "invalid utf-8 sequence of 1 bytes from index 0"},
        {hex("c080"), "invalid utf-8 sequence of 1 bytes from index 0"},
        {hex("c1bf"), "invalid utf-8 sequence of 1 bytes from index 0"},
        {hex("eda080"), "invalid utf-8 sequence of 1 bytes from index 0"},
        {hex("edbfbf"), "invalid utf-8 sequence of 1 bytes from index 0"},
        {hex("e08080"), "invalid utf-8 sequence of 1 bytes from index 0"},
        {hex("f08f"), "invalid utf-8 sequence of 1 bytes from index 0"},
        {hex("f08fbfbf"), "invalid utf-8 sequence of 1 bytes from index 0"},
        {hex("f4908080"), "invalid utf-8 sequence of 1 bytes from index 0"},
        {hex("f5808080"), "invalid utf-8 sequence of 1 bytes from index 0"},
        {hex("ff"), "invalid utf-8 sequence of 1 bytes from index 0"},
        {hex("80"), "invalid utf-8 sequence of 1 bytes from index 0"},
        {hex("616263bf"), "invalid utf-8 sequence of 1 bytes from index 3"},
        {hex("f09f9841"), "invalid utf-8 sequence of 3 bytes from index 0"},
        {hex("c3a9e28241"), "invalid utf-8 sequence of 2 bytes from index 2"},
        {hex("c341"), "invalid utf-8 sequence of 1 bytes from index 0"},
        {hex("80c3"), "invalid utf-8 sequence of 1 bytes from index 0"},
        {hex("e282"), "incomplete utf-8 byte sequence from index 0"},
        {hex("c3"), "incomplete utf-8 byte sequence from index 0"},
        {hex("e0a0"), "incomplete utf-8 byte sequence from index 0"},
        {hex("78f09f98"), "incomplete utf-8 byte sequence from index 1"},
        {hex("c3a9f4"), "incomplete utf-8 byte sequence from index 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(utf8_error(c.bytes.data(), c.bytes.size()), c.error);
    }
}

TEST(Utf8Error, AgreesWithAnEncoderOverTheWholeCodeSpace)
{
    // Every scalar value encodes to text the check accepts; every surrogate is refused.
    for (std::uint32_t code = 0; code <= 0x10FFFF; code += (code < 0x1000 ? 1 : 97)) {
        std::vector<std::uint8_t> bytes;
        if (code < 0x80) {
            bytes = {static_cast<std::uint8_t>(code)};
        } else if (code < 0x800) {
            bytes = {static_cast<std::uint8_t>(0xC0 | code >> 6), static_cast<std::uint8_t>(0x80 | (code & 63))};
        } else if (code < 0x10000) {
            bytes = {static_cast<std::uint8_t>(0xE0 | code >> 12), static_cast<std::uint8_t>(0x80 | (code >> 6 & 63)),
                     static_cast<std::uint8_t>(0x80 | (code & 63))};
        } else {
            bytes = {static_cast<std::uint8_t>(0xF0 | code >> 18), static_cast<std::uint8_t>(0x80 | (code >> 12 & 63)),
                     static_cast<std::uint8_t>(0x80 | (code >> 6 & 63)), static_cast<std::uint8_t>(0x80 | (code & 63))};
        }
        const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
        EXPECT_EQ(utf8_error(bytes.data(), bytes.size()).empty(), !surrogate) << code;
    }
}

} // namespace
} // namespace vostral::commands
