// Asking the release feed whether a newer release exists, and downloading its installer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/app_config.h"
#include "core/core_semver.h"
#include "core/core_result.h"
#include "updater/updater_http.h"
#include "updater/updater_release.h"

namespace vostral::updater {

inline constexpr std::string_view kNoEndpointsError = "Updater does not have any endpoints set.";
inline constexpr std::string_view kInsecureEndpointError =
    "The configured updater endpoint must use a secure protocol like `https`.";
inline constexpr std::string_view kNoValidReleaseError = "Could not fetch a valid release JSON from the remote";

// The package kind's name in feed addresses: the recorded kind ("deb"), or "unknown" when the
// build was not packaged.
[[nodiscard]] std::string bundle_type_name(std::string_view recorded_bundle_type);

// Fills the placeholders of an endpoint text, each in its plain form ("{{arch}}") and in the form
// a URL parser gives to braces ("%7B%7Barch%7D%7D", hex digits of either case), in the order
// current_version, target, arch, bundle_type.
[[nodiscard]] std::string substitute_endpoint(std::string_view text, std::string_view version,
                                              std::string_view target = "linux", std::string_view arch = "x86_64",
                                              std::string_view bundle_type = "unknown");

// Asks each endpoint in order until one answers with a release. nullopt: an endpoint answered
// 204 (no update, the check ends there). Failures: kNoEndpointsError, kInsecureEndpointError
// (checked on every endpoint before any request), the last noted failure (a request that failed,
// or a 2xx body that is not a release), or kNoValidReleaseError when every endpoint answered
// with a status outside 200-299.
[[nodiscard]] ErrorOr<std::optional<Release>> fetch_release(HttpClient& client, const app::UpdaterSettings& settings,
                                                            const core::SemVer& current_version,
                                                            std::string_view bundle_type);

struct AvailableUpdate {
    Release release;
    ReleasePlatform installer;  // the entry chosen for this build
};

// fetch_release, then the newer-release test (equal or lower versions are no update), then the
// platform choice for a newer release.
[[nodiscard]] ErrorOr<std::optional<AvailableUpdate>> check_feed(HttpClient& client,
                                                                 const app::UpdaterSettings& settings,
                                                                 const core::SemVer& current_version,
                                                                 std::string_view bundle_type);

// Fetches an installer whole. A status outside 200-299 fails with
// "`Download request failed with status: 404 Not Found`" (backquotes included).
[[nodiscard]] ErrorOr<std::string> download(HttpClient& client, const std::string& url,
                                            const core::SemVer& current_version);

} // namespace vostral::updater
