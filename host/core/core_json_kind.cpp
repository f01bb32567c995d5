#include "core/core_json_kind.h"

#include "core/core_float_text.h"

#include <cmath>
#include <cstdint>

namespace vostral::core {

namespace {

// Debug-style quoting of a string value, as the reader shows it.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                constexpr char digits[] = "0123456789abcdef";
                out += "\\u{";
                if (static_cast<unsigned char>(c) >= 0x10)
                    out += digits[static_cast<unsigned char>(c) >> 4];
                out += digits[static_cast<unsigned char>(c) & 0x0f];
                out += "}";
            } else {
                out += c;
            }
        }
    }
    out += "\"";
    return out;
}

std::string describe_float(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // The shortest digits that read back as the same value, written out without an exponent
    // (a fixed-notation conversion would print the exact binary value's digits instead), and
    // always showing that it is a floating point number.
    auto shortest = core::shortest_digits(value);
    if (!shortest)
        return "?";
    const auto& [negative, digits, exponent] = *shortest;
    std::string text = negative ? "-" : "";

    // `exponent` is the power of ten of the first digit.
    auto count = static_cast<int>(digits.size());
    if (exponent >= count - 1) {
        text += digits;
        text.append(static_cast<std::size_t>(exponent - (count - 1)), '0');
        text += ".0";
    } else if (exponent >= 0) {
        text += digits.substr(0, static_cast<std::size_t>(exponent) + 1);
        text += '.';
        text += digits.substr(static_cast<std::size_t>(exponent) + 1);
    } else {
        text += "0.";
        text.append(static_cast<std::size_t>(-exponent - 1), '0');
        text += digits;
    }
    return text;
}

} // namespace

std::string describe_json_kind(const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case nlohmann::json::value_t::number_unsigned:
        return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case nlohmann::json::value_t::number_integer:
        return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case nlohmann::json::value_t::number_float:
        return "floating point `" + describe_float(value.get<double>()) + "`";
    case nlohmann::json::value_t::string:
        return "string " + quoted(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::array:
        return "sequence";
    case nlohmann::json::value_t::object:
        return "map";
    case nlohmann::json::value_t::binary:
        return "byte array";
    case nlohmann::json::value_t::discarded:
        break;
    }
    return "unit value";
}

} // namespace vostral::core
