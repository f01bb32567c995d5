// The secret half of the identity on this machine: its entries in the credential store
// (Secret Service).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/core_result.h"

namespace vostral::identity {

// Credential store (Secret Service). Null for a missing or undecodable entry; a failing store
// rejects with its text.
[[nodiscard]] ErrorOr<std::optional<std::string>> keychain_get(std::string_view account);
[[nodiscard]] ErrorOr<void> keychain_set(std::string_view account, std::string_view password);

} // namespace vostral::identity
