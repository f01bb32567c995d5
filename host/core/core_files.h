// File-system helpers shared by the host's commands and platform layers: the text of an OS
// error, private folders, and files replaced atomically.
#pragma once

#include "core/core_result.h"

#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace vostral::core {

// "<message> (os error <n>)", the message being the system's text for the number.
[[nodiscard]] Error os_error(int error_number);

// Creates `dir` and its missing parents, each created folder private (0700). The last folder is
// made 0700 when this call created it, whatever the umask; folders that already exist keep the
// mode their owner chose.
[[nodiscard]] ErrorOr<void> create_private_dirs(const std::filesystem::path& dir);

// Writes all of `bytes` to `fd`, retrying interrupted and partial writes.
[[nodiscard]] ErrorOr<void> write_all(int fd, std::string_view bytes);

// Writes `bytes` under a temporary name beside `target`, gives the file `mode`, syncs it and
// renames it over `target`, then syncs the folder: `target` holds either the old or the new
// content in full, even after a crash. On failure no temporary file is left behind.
[[nodiscard]] ErrorOr<void> replace_file(const std::filesystem::path& target, std::string_view bytes, mode_t mode);

// The same, with the content copied from the file at `source`.
[[nodiscard]] ErrorOr<void> replace_file_with_copy(const std::filesystem::path& target,
                                                   const std::filesystem::path& source, mode_t mode);

// The user's data folder: $XDG_DATA_HOME when it is absolute, otherwise ~/.local/share (the home
// folder from $HOME, else the password database). Error: "unknown path". Creates nothing.
[[nodiscard]] ErrorOr<std::filesystem::path> data_home_dir();

// $XDG_DATA_HOME/<identifier> (fallback ~/.local/share/<identifier>), created 0700 with its
// parents. Errors: "unknown path" or "<message> (os error <code>)".
[[nodiscard]] ErrorOr<std::filesystem::path> app_data_dir(std::string_view identifier);

} // namespace vostral::core
