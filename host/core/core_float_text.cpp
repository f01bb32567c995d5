#include "core/core_float_text.h"

#include <array>
#include <charconv>
#include <string_view>
#include <system_error>

namespace vostral::core {

std::optional<ShortestDigits> shortest_digits(double value)
{
    std::array<char, 64> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    if (ec != std::errc())
        return std::nullopt;
    std::string_view scientific(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    ShortestDigits result;
    if (scientific.starts_with('-')) {
        result.negative = true;
        scientific.remove_prefix(1);
    }
    std::size_t exponent_mark = scientific.find('e');
    for (char c : scientific.substr(0, exponent_mark)) {
        if (c != '.')
            result.digits += c;
    }
    std::string_view exponent_text = scientific.substr(exponent_mark + 1);
    if (exponent_text.starts_with('+'))
        exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), result.exponent);
    return result;
}

} // namespace vostral::core
