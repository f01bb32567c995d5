// Semantic versions (SemVer 2.0.0).
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/core_result.h"

namespace vostral::config {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre;    // dot-separated identifiers, without the leading "-"
    std::string build;  // without the leading "+"

    [[nodiscard]] static ErrorOr<SemVer> parse(std::string_view text);
    [[nodiscard]] std::string to_string() const;
    friend bool operator==(const SemVer&, const SemVer&) = default;
};

} // namespace vostral::config
