// The release feed's answer: one JSON object naming the newest release and, per platform, where
// its installer lies and the installer's minisign signature.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_semver.h"
#include "core/core_result.h"

namespace vostral::updater {

struct ReleasePlatform {
    std::string url;        // an absolute URL (checked while reading)
    std::string signature;  // Base64 of the whole minisign signature text
};

struct Release {
    core::SemVer version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;  // RFC 3339, as given
    // The "platforms" form: every entry as given. An entry may lack either field; select_platform
    // then passes it over.
    struct Entry {
        std::optional<std::string> url;
        std::optional<std::string> signature;
    };
    std::map<std::string, Entry> platforms;
    // The single-platform form (no "platforms" member): one installer for every platform.
    std::optional<ReleasePlatform> everywhere;
};

// Reads a feed body. Failure texts: the JSON reader's text for a body that is not JSON,
// "missing field `version`", the version parser's text, "invalid value for `pub_date`: <text>",
// "the `url` field was not set on the updater response", "the `signature` field was not set on
// the updater response", a URL parser text for an installer URL that is not one, and
// "invalid type for `<member>`: expected <wanted>, found <JSON kind>" for a member of the wrong
// kind. Absent and null optional members are the same.
[[nodiscard]] ErrorOr<Release> parse_release(std::string_view body);

// The platform keys tried for this build, in order: "linux-x86_64-<kind>" (left out when no
// package kind is recorded) then "linux-x86_64".
[[nodiscard]] std::vector<std::string> platform_keys(std::string_view bundle_type);

// Picks the installer of this build: the first key of platform_keys whose entry has both a URL
// and a signature, or the single-platform entry. None: " None of the fallback platforms
// `["linux-x86_64-deb", "linux-x86_64"]` were found in the response `platforms` object" (the
// keys tried, in that list form; the text starts with a space).
[[nodiscard]] ErrorOr<ReleasePlatform> select_platform(const Release& release, std::string_view bundle_type);

// RFC 3339 date-time: "2026-01-02T03:04:05Z", with optional fractional seconds and a "Z" or
// "+hh:mm"/"-hh:mm" offset; "T" and "Z" may be lower case. Day numbers are checked against the
// month (leap years included).
[[nodiscard]] bool is_rfc3339(std::string_view text);

} // namespace vostral::updater
