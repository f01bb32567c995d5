#include "commands/commands_codec.h"

#include <array>

namespace vostral::commands {
namespace {

constexpr std::string_view kStandardAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Symbol value per byte of the standard alphabet, -1 for every other byte (the padding sign too).
constexpr std::array<std::int8_t, 256> make_decode_table()
{
    std::array<std::int8_t, 256> table {};
    for (auto& entry : table)
        entry = -1;
    for (std::size_t i = 0; i < kStandardAlphabet.size(); ++i)
        table[static_cast<unsigned char>(kStandardAlphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}
constexpr auto kDecodeTable = make_decode_table();

std::string encode_with(std::string_view alphabet, const std::uint8_t* data, std::size_t size, bool pad)
{
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        std::uint32_t group = (std::uint32_t(data[i]) << 16) | (std::uint32_t(data[i + 1]) << 8) | data[i + 2];
        out.push_back(alphabet[(group >> 18) & 63]);
        out.push_back(alphabet[(group >> 12) & 63]);
        out.push_back(alphabet[(group >> 6) & 63]);
        out.push_back(alphabet[group & 63]);
    }
    std::size_t rest = size - i;
    if (rest == 1) {
        std::uint32_t group = std::uint32_t(data[i]) << 16;
        out.push_back(alphabet[(group >> 18) & 63]);
        out.push_back(alphabet[(group >> 12) & 63]);
        if (pad)
            out.append("==");
    } else if (rest == 2) {
        std::uint32_t group = (std::uint32_t(data[i]) << 16) | (std::uint32_t(data[i + 1]) << 8);
        out.push_back(alphabet[(group >> 18) & 63]);
        out.push_back(alphabet[(group >> 12) & 63]);
        out.push_back(alphabet[(group >> 6) & 63]);
        if (pad)
            out.push_back('=');
    }
    return out;
}

std::string invalid_sequence(std::size_t length, std::size_t index)
{
    return "invalid utf-8 sequence of " + std::to_string(length) + " bytes from index " + std::to_string(index);
}

} // namespace

// Checks run in this order, so each text has one meaning:
//   1. every byte before the trailing run of "=" must be an alphabet symbol; the first byte that
//      is not (white space, a stray "=" in the middle, anything else) is named with its offset;
//   2. a symbol count n with n % 4 == 1 cannot encode whole bytes at all;
//   3. a text whose last group is short and carries no padding at all is a padding fault (it is
//      the unpadded form, not a damaged last symbol);
//   4. the unused low bits of a short group's last symbol must be zero, so that each byte string
//      has exactly one accepted text;
//   5. the padding run must be exactly what the symbol count calls for (0, 1 or 2 signs).
ErrorOr<std::vector<std::uint8_t>> decode_base64_strict(std::string_view text)
{
    std::size_t symbols = text.size();
    while (symbols > 0 && text[symbols - 1] == '=')
        --symbols;
    const std::size_t padding = text.size() - symbols;

    for (std::size_t i = 0; i < symbols; ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (kDecodeTable[byte] < 0)
            return make_error("Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(i) + ".");
    }
    const std::size_t leftover = symbols % 4;
    if (leftover == 1)
        return make_error("Invalid input length: " + std::to_string(symbols));
    if (leftover != 0 && padding == 0)
        return make_error("Invalid padding");
    if (leftover != 0) {
        // Two symbols carry one byte (4 bits unused), three carry two bytes (2 bits unused).
        const int unused_mask = leftover == 2 ? 0x0F : 0x03;
        auto last = static_cast<unsigned char>(text[symbols - 1]);
        if ((kDecodeTable[last] & unused_mask) != 0)
            return make_error("Invalid last symbol " + std::to_string(last) + ", offset " + std::to_string(symbols - 1) + ".");
    }
    if (padding != (4 - leftover) % 4)
        return make_error("Invalid padding");

    std::vector<std::uint8_t> out;
    out.reserve(symbols * 3 / 4);
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (std::size_t i = 0; i < symbols; ++i) {
        accumulator = (accumulator << 6) | std::uint32_t(kDecodeTable[static_cast<unsigned char>(text[i])]);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(accumulator >> bits));
        }
        accumulator &= (1u << bits) - 1;
    }
    return out;
}

std::string encode_base64(const std::uint8_t* data, std::size_t size)
{
    return encode_with(kStandardAlphabet, data, size, true);
}

std::string encode_base64url_unpadded(const std::uint8_t* data, std::size_t size)
{
    return encode_with(kUrlAlphabet, data, size, false);
}

// Reports the first fault the way a decoder that substitutes U+FFFD would split it: the length
// is the maximal prefix of the bad sequence that could still have begun a valid one (the lead
// byte plus the continuation bytes accepted so far).
std::string utf8_error(const std::uint8_t* data, std::size_t size)
{
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t continuations = 0;
        // The range allowed for the first continuation byte; the others are always 80..BF.
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuations = 1;
        } else if (lead == 0xE0) {
            continuations = 2;
            low = 0xA0; // shorter forms would be overlong
        } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
            continuations = 2;
        } else if (lead == 0xED) {
            continuations = 2;
            high = 0x9F; // D800..DFFF are surrogates, not characters
        } else if (lead == 0xF0) {
            continuations = 3;
            low = 0x90; // overlong below
        } else if (lead >= 0xF1 && lead <= 0xF3) {
            continuations = 3;
        } else if (lead == 0xF4) {
            continuations = 3;
            high = 0x8F; // beyond U+10FFFF above
        } else {
            return invalid_sequence(1, i); // a continuation byte, C0, C1 or F5..FF
        }
        for (std::size_t k = 1; k <= continuations; ++k) {
            if (i + k >= size)
                return "incomplete utf-8 byte sequence from index " + std::to_string(i);
            const std::uint8_t byte = data[i + k];
            const std::uint8_t allowed_low = k == 1 ? low : 0x80;
            const std::uint8_t allowed_high = k == 1 ? high : 0xBF;
            if (byte < allowed_low || byte > allowed_high)
                return invalid_sequence(k, i);
        }
        i += continuations + 1;
    }
    return {};
}

} // namespace vostral::commands
