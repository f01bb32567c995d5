// The shortest decimal digits that read back as the same double, for callers that lay a number
// out as text by their own rules.
#pragma once

#include <optional>
#include <string>

namespace vostral::core {

struct ShortestDigits {
    bool negative = false;
    std::string digits; // no sign, no decimal point, first digit nonzero unless the value is zero
    int exponent = 0;   // power of ten of the first digit
};

// Empty if the value could not be converted (not finite values are the caller's to handle).
[[nodiscard]] std::optional<ShortestDigits> shortest_digits(double value);

} // namespace vostral::core
