// The public half of the identity on this machine: identity-meta.json in the application data
// folder (the secret half is in the credential store, identity_keychain.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/core_result.h"

namespace vostral::identity {

[[nodiscard]] ErrorOr<std::filesystem::path> identity_meta_path(std::string_view identifier);
// Null (nullopt) for every failure, as the page cannot act on it.
[[nodiscard]] std::optional<std::string> identity_meta_get(std::string_view identifier);
[[nodiscard]] ErrorOr<void> identity_meta_set(std::string_view identifier, std::string_view meta);

} // namespace vostral::identity
