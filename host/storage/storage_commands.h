// The bodies of the local database commands, bound to their catalogue entries.
#pragma once

#include <string>
#include <vector>

#include "bridge/bridge_router.h"
#include "storage/storage_local_db.h"

namespace vostral::storage {

// The synchronous commands that run the page's statements on each identity's database.
// `identifier` names the application data folder; `state` lives as long as the process.
[[nodiscard]] std::vector<bridge::CommandBinding> storage_commands(LocalDbState& state, std::string identifier);

} // namespace vostral::storage
