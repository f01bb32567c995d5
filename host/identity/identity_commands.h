// The bodies of the identity commands, bound to their catalogue entries.
#pragma once

#include <string>
#include <vector>

#include "bridge/bridge_router.h"
#include "identity/identity_encryption.h"
#include "identity/identity_signing.h"

namespace vostral::identity {

// The process-wide states of the identity, created empty at start-up and kept for the life of
// the process.
struct IdentityStates {
    SigningState signing;
    EncryptionState encryption;
};

// The synchronous commands that keep the identity: credential store, identity-meta.json, signing
// and envelope keys. `identifier` names the application data folder.
[[nodiscard]] std::vector<bridge::CommandBinding> identity_commands(IdentityStates& states, std::string identifier);

} // namespace vostral::identity
