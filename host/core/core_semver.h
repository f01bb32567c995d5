// Semantic versions (SemVer 2.0.0).
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/core_result.h"

namespace vostral::core {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre;    // dot-separated identifiers, without the leading "-"
    std::string build;  // without the leading "+"

    [[nodiscard]] static ErrorOr<SemVer> parse(std::string_view text);
    [[nodiscard]] std::string to_string() const;
    friend bool operator==(const SemVer&, const SemVer&) = default;
    friend std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
};

// Orders two versions: negative, zero or positive as `a` is lower than, equal to or higher than
// `b`. Major, minor and patch compare as numbers; then the pre-release identifiers by SemVer
// precedence (no pre-release ranks higher); then the build metadata as the last tie-breaker (no
// build metadata ranks lower, otherwise the identifiers compare as pre-release ones do). The
// result is zero exactly when the two versions are equal.
[[nodiscard]] int compare_versions(const SemVer& a, const SemVer& b);

// True when `release` is strictly higher than `current`: equal or lower releases are no update.
[[nodiscard]] bool is_newer(const SemVer& release, const SemVer& current);

} // namespace vostral::core
