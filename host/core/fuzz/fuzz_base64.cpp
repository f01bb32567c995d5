// Base64 and UTF-8 checks on arbitrary bytes. Properties:
//   - decoding never crashes, and a text it accepts is exactly the encoding of what it decoded
//     (one canonical text per byte string);
//   - any bytes survive encode then decode;
//   - the URL-safe form has the expected length and alphabet;
//   - a UTF-8 fault is reported at an index whose prefix is itself valid.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/core_base64.h"
#include "core/core_utf8.h"

using namespace vostral;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void check_utf8(const std::uint8_t* data, std::size_t size)
{
    const std::string error = core::utf8_error(data, size);
    if (error.empty())
        return;
    const std::string invalid = "invalid utf-8 sequence of ";
    const std::string incomplete = "incomplete utf-8 byte sequence from index ";
    std::size_t index = 0;
    if (error.rfind(incomplete, 0) == 0) {
        index = std::strtoull(error.c_str() + incomplete.size(), nullptr, 10);
        check(index < size && size - index < 4);
    } else {
        check(error.rfind(invalid, 0) == 0);
        const char* rest = error.c_str() + invalid.size();
        char* after = nullptr;
        const unsigned long long length = std::strtoull(rest, &after, 10);
        check(length >= 1 && length <= 3);
        check(std::string_view(after).rfind(" bytes from index ", 0) == 0);
        index = std::strtoull(after + 18, nullptr, 10);
        check(index + length <= size);
    }
    check(core::utf8_error(data, index).empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto decoded = core::decode_base64(text);
    if (decoded.has_value()) {
        const auto& bytes = decoded.value();
        check(core::encode_base64(bytes.data(), bytes.size()) == text);
    } else {
        check(!decoded.error().text.empty());
    }

    const std::string encoded = core::encode_base64(data, size);
    check(encoded.size() == (size + 2) / 3 * 4);
    auto round_trip = core::decode_base64(encoded);
    check(round_trip.has_value());
    check(round_trip.value().size() == size);
    check(size == 0 || std::equal(round_trip.value().begin(), round_trip.value().end(), data));

    const std::string url = core::encode_base64url_unpadded(data, size);
    check(url.size() == (size * 4 + 2) / 3);
    check(url.find_first_of("+/=") == std::string::npos);

    check_utf8(data, size);
    return 0;
}
