// The local database commands as the router sees them: names, argument keys, how they run.
#pragma once

#include <string>
#include <vector>

#include "bridge/bridge_router.h"
#include "storage/storage_local_db.h"

namespace vostral::storage {

// The synchronous commands that run the page's statements on each identity's database.
// `identifier` names the application data folder; `state` lives as long as the process.
[[nodiscard]] std::vector<bridge::CommandSpec> storage_commands(LocalDbState& state, std::string identifier);

} // namespace vostral::storage
