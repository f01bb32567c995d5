#include "core/core_base64.h"

#include <array>

namespace vostral::core {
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
ErrorOr<std::vector<std::uint8_t>> decode_base64(std::string_view text, Base64Padding padding_rule)
{
    std::string completed;
    if (padding_rule == Base64Padding::optional && !text.ends_with('=') && text.size() % 4 >= 2) {
        completed.assign(text);
        completed.append(4 - text.size() % 4, '=');
        text = completed;
    }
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

} // namespace vostral::core
