#include "core/core_utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_test_bytes.h"

namespace vostral::core {
namespace {

using test::bytes_of;
using test::hex;

// Control characters and bytes above 0x7E as \xNN, so a failing case names its bytes.
std::string utf8_case_text(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 0x0F];
        }
    }
    return out;
}

struct Utf8LossyCase {
    std::string_view input;
    std::string_view output;
};

void PrintTo(const Utf8LossyCase& c, std::ostream* out)
{
    *out << utf8_case_text(c.input);
}

class Utf8Lossy : public testing::TestWithParam<Utf8LossyCase> {};

TEST_P(Utf8Lossy, ReplacesEachMaximalInvalidSubpart)
{
    EXPECT_EQ(lossy_utf8(GetParam().input), GetParam().output);
}

#define FFFD "\xEF\xBF\xBD"

INSTANTIATE_TEST_SUITE_P(Sequences, Utf8Lossy,
    testing::Values(
        Utf8LossyCase{"", ""},
        Utf8LossyCase{"plain ascii", "plain ascii"},
        // Valid sequences of every length pass unchanged, up to the last code point.
        Utf8LossyCase{"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"},
        Utf8LossyCase{"\xEF\xBB\xBF" "bom", "\xEF\xBB\xBF" "bom"},
        Utf8LossyCase{std::string_view("a\0b", 3), std::string_view("a\0b", 3)},
        // Lone continuation bytes and bytes that never occur.
        Utf8LossyCase{"\x80", FFFD},
        Utf8LossyCase{"\x80\xBF", FFFD FFFD},
        Utf8LossyCase{"\xC0\xAF", FFFD FFFD},
        Utf8LossyCase{"\xC1\xBF", FFFD FFFD},
        Utf8LossyCase{"\xF5\x80\x80\x80", FFFD FFFD FFFD FFFD},
        Utf8LossyCase{"\xFF\xFE", FFFD FFFD},
        // Overlong forms.
        Utf8LossyCase{"\xE0\x80\xAF", FFFD FFFD FFFD},
        Utf8LossyCase{"\xF0\x80\x80\xAF", FFFD FFFD FFFD FFFD},
        Utf8LossyCase{"\xE0\x9F\xBF", FFFD FFFD FFFD},
        // Surrogates.
        Utf8LossyCase{"\xED\xA0\x80", FFFD FFFD FFFD},
        Utf8LossyCase{"\xED\xBF\xBF", FFFD FFFD FFFD},
        Utf8LossyCase{"\xED\x9F\xBF", "\xED\x9F\xBF"},
        // Beyond U+10FFFF.
        Utf8LossyCase{"\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},
        // Truncated sequences: the valid prefix is one subpart.
        Utf8LossyCase{"\xC3", FFFD},
        Utf8LossyCase{"\xE2\x82", FFFD},
        Utf8LossyCase{"\xF0\x9F\x98", FFFD},
        Utf8LossyCase{"\xF0\x9F\x98" "A", FFFD "A"},
        Utf8LossyCase{"\xE2\x82\xF0\x9F\x98\x80", FFFD "\xF0\x9F\x98\x80"},
        Utf8LossyCase{"\xE2" "x\xE2\x82" "y", FFFD "x" FFFD "y"},
        // The Unicode standard's worked example.
        Utf8LossyCase{"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
            "a" FFFD FFFD FFFD "b" FFFD "c" FFFD FFFD "d"}));

#undef FFFD

struct Utf8StepCase {
    std::string bytes;
    bool valid;
    std::string lossy;
    std::size_t utf16_units;
};

void PrintTo(const Utf8StepCase& c, std::ostream* out) { *out << utf8_case_text(c.bytes); }

class Utf8Checks : public ::testing::TestWithParam<Utf8StepCase> {};

TEST_P(Utf8Checks, ChecksDecodesAndCounts)
{
    const Utf8StepCase& test = GetParam();
    EXPECT_EQ(is_valid_utf8(test.bytes), test.valid);
    EXPECT_EQ(lossy_utf8(test.bytes), test.lossy);
    EXPECT_EQ(utf16_length(test.bytes), test.utf16_units);
}

const std::string kReplacement = "\xEF\xBF\xBD";

const Utf8StepCase utf8_step_cases[] = {
    {"", true, "", 0},
    {"abc", true, "abc", 3},
    {std::string("a\0b", 3), true, std::string("a\0b", 3), 3},
    {"\xC3\xA9", true, "\xC3\xA9", 1},
    {"\xED\x9F\xBF", true, "\xED\x9F\xBF", 1},
    {"\xEF\xBF\xBF", true, "\xEF\xBF\xBF", 1},
    {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80", 2},
    {"\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF", 2},
    // Overlong forms.
    {"\xC0\xAF", false, kReplacement + kReplacement, 2},
    {"\xE0\x80\xAF", false, kReplacement + kReplacement + kReplacement, 3},
    {"\xF0\x80\x80\xAF", false, kReplacement + kReplacement + kReplacement + kReplacement, 4},
    // Surrogates.
    {"\xED\xA0\x80", false, kReplacement + kReplacement + kReplacement, 3},
    {"\xED\xBF\xBF", false, kReplacement + kReplacement + kReplacement, 3},
    // Above U+10FFFF.
    {"\xF4\x90\x80\x80", false, kReplacement + kReplacement + kReplacement + kReplacement, 4},
    {"\xF5\x80\x80\x80", false, kReplacement + kReplacement + kReplacement + kReplacement, 4},
    // A truncated sequence is one replacement; a lone continuation byte is one.
    {"\xE2\x82", false, kReplacement, 1},
    {"\xE2\x82" "A", false, kReplacement + "A", 2},
    {"\xF0\x9F\x98", false, kReplacement, 1},
    {"\x80", false, kReplacement, 1},
    {"\xFF" "A", false, kReplacement + "A", 2},
};

INSTANTIATE_TEST_SUITE_P(Table, Utf8Checks, ::testing::ValuesIn(utf8_step_cases));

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
        EXPECT_EQ(core::utf8_error(c.bytes.data(), c.bytes.size()), c.error);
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
        EXPECT_EQ(core::utf8_error(bytes.data(), bytes.size()).empty(), !surrogate) << code;
    }
}

} // namespace
} // namespace vostral::core
