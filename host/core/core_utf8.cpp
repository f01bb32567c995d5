#include "core/core_utf8.h"

namespace vostral::core {

void append_utf8(std::string& out, char32_t scalar)
{
    if (scalar < 0x80) {
        out += static_cast<char>(scalar);
    } else if (scalar < 0x800) {
        out += static_cast<char>(0xC0 | (scalar >> 6));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else if (scalar < 0x10000) {
        out += static_cast<char>(0xE0 | (scalar >> 12));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (scalar >> 18));
        out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    }
}

Utf8Step decode_utf8_step(std::string_view text, std::size_t offset)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(offset);
    if (lead < 0x80)
        return {true, 1, lead, false};
    std::size_t length = 0;
    char32_t scalar = 0;
    // The allowed range of the second byte excludes overlong forms, surrogates and values above
    // U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        scalar = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        scalar = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        scalar = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return {false, 1, 0, false};
    }
    for (std::size_t i = 1; i < length; ++i) {
        std::size_t at = offset + i;
        if (at >= text.size())
            return {false, i, 0, true};
        unsigned char c = byte(at);
        unsigned char min = i == 1 ? low : 0x80;
        unsigned char max = i == 1 ? high : 0xBF;
        if (c < min || c > max)
            return {false, i, 0, false};
        scalar = (scalar << 6) | (c & 0x3F);
    }
    return {true, length, scalar, false};
}

bool is_valid_utf8(std::string_view text)
{
    std::size_t offset = 0;
    while (offset < text.size()) {
        Utf8Step step = decode_utf8_step(text, offset);
        if (!step.valid)
            return false;
        offset += step.length;
    }
    return true;
}

std::string lossy_utf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        Utf8Step step = decode_utf8_step(text, offset);
        if (step.valid)
            out.append(text.substr(offset, step.length));
        else
            out += "\xEF\xBF\xBD";
        offset += step.length;
    }
    return out;
}

std::size_t utf16_length(std::string_view text)
{
    std::size_t units = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        Utf8Step step = decode_utf8_step(text, offset);
        units += step.valid && step.scalar > 0xFFFF ? 2 : 1;
        offset += step.length;
    }
    return units;
}

std::string utf8_error(std::string_view text)
{
    std::size_t offset = 0;
    while (offset < text.size()) {
        Utf8Step step = decode_utf8_step(text, offset);
        if (!step.valid) {
            if (step.truncated)
                return "incomplete utf-8 byte sequence from index " + std::to_string(offset);
            return "invalid utf-8 sequence of " + std::to_string(step.length) + " bytes from index " +
                   std::to_string(offset);
        }
        offset += step.length;
    }
    return {};
}

std::string utf8_error(const std::uint8_t* data, std::size_t size)
{
    return utf8_error(std::string_view(reinterpret_cast<const char*>(data), size));
}

} // namespace vostral::core
