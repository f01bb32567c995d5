// The local origin, vostral://localhost: the packaged web client's files, and the voice room's
// screen-share frames under "/__voice/".
#pragma once

#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "assets/assets_table.h"

namespace vostral::shell {

inline constexpr std::string_view kScheme = "vostral";
inline constexpr std::string_view kOrigin = "vostral://localhost";

// True for an address of the local origin (a null address is not).
[[nodiscard]] bool is_local_uri(const char* uri);

// The local origin's address of a configured page path ("index.html" or "/logs").
[[nodiscard]] std::string window_url(const std::string& app_path);

// Makes the scheme secure and CORS-enabled in `context` and answers its requests from `assets`,
// which must outlive the context.
void register_local_origin(WebKitWebContext* context, const assets::PackagedAssets& assets);

} // namespace vostral::shell
