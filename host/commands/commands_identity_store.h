// The identity's storage on this machine: the credential-store entry (secret half) and
// identity-meta.json (public half) in the application data folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/core_result.h"

namespace vostral::commands {

// The user's data folder: $XDG_DATA_HOME when it is absolute, otherwise ~/.local/share (the home
// folder from $HOME, else the password database). Error: "unknown path". Creates nothing.
[[nodiscard]] ErrorOr<std::filesystem::path> data_home_dir();

// $XDG_DATA_HOME/<identifier> (fallback ~/.local/share/<identifier>), created 0700 with its
// parents. Errors: "unknown path" or "<message> (os error <code>)".
[[nodiscard]] ErrorOr<std::filesystem::path> app_data_dir(std::string_view identifier);

[[nodiscard]] ErrorOr<std::filesystem::path> identity_meta_path(std::string_view identifier);
// Null (nullopt) for every failure, as the page cannot act on it.
[[nodiscard]] std::optional<std::string> identity_meta_get(std::string_view identifier);
[[nodiscard]] ErrorOr<void> identity_meta_set(std::string_view identifier, std::string_view meta);

// Credential store (Secret Service). Null for a missing or undecodable entry; a failing store
// rejects with its text.
[[nodiscard]] ErrorOr<std::optional<std::string>> keychain_get(std::string_view account);
[[nodiscard]] ErrorOr<void> keychain_set(std::string_view account, std::string_view password);

} // namespace vostral::commands
