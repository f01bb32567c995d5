// The host commands as the router sees them: names, argument keys, how they run.
#pragma once

#include <string>
#include <vector>

#include "bridge/bridge_router.h"
#include "commands/commands_encryption.h"
#include "commands/commands_local_db.h"
#include "commands/commands_signing.h"

namespace vostral::commands {

// The process-wide states, created empty at start-up and kept for the life of the process.
struct HostStates {
    SigningState signing;
    EncryptionState encryption;
    LocalDbState local_db;
};

// The synchronous commands that keep the identity and its data. `identifier` names the
// application data folder.
[[nodiscard]] std::vector<bridge::CommandSpec> identity_commands(HostStates& states, std::string identifier);

} // namespace vostral::commands
