// Where files the pages download end up: the user's download folder, under the name the page
// suggested, never overwriting a file that is already there.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/core_result.h"

namespace vostral::platform {

// The XDG download folder from user-dirs.dirs when the caller found one, else ~/Downloads.
[[nodiscard]] std::filesystem::path download_dir(const char* xdg_download_dir, const std::filesystem::path& home);

// A plain file name from the page's suggestion: only its last path part, without control
// characters; "download" when nothing usable is left (empty, ".", "..").
[[nodiscard]] std::string safe_download_name(std::string_view suggested);

// `name` in `dir`, or "stem (N).ext" with the first N from 1 that names no existing file.
[[nodiscard]] std::filesystem::path unused_download_path(const std::filesystem::path& dir, std::string_view name);

// Creates the folder when needed and answers the path the download should be written to.
[[nodiscard]] ErrorOr<std::filesystem::path> prepare_download_path(const std::filesystem::path& dir,
                                                                   std::string_view suggested);

} // namespace vostral::platform
