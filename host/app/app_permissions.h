// Which window may call which framework command ("plugin:<facility>|<command>").
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_result.h"

namespace vostral::app {

enum class ExecutionContext { Local };

struct CapabilityGrant {
    ExecutionContext context = ExecutionContext::Local;
    std::vector<std::string> windows;   // label patterns; here always one exact label
    std::vector<std::string> webviews;  // always empty
};

// Command name -> ordered grants. Resolved at build time from the two capabilities.
using CommandPermissionTable = std::map<std::string, std::vector<CapabilityGrant>, std::less<>>;

// One facility's manifest: its default set and the command names it knows permissions for.
struct PermissionManifest {
    std::string facility;                    // "autostart", "core", "core:app", ..., "updater"
    std::vector<std::string> default_set;    // permission identifiers of the default set
    std::vector<std::string> commands;       // command names with allow/deny permissions
};

struct PermissionData {
    std::vector<PermissionManifest> manifests;
    CommandPermissionTable table;
};

// A named set of permissions granted to the windows whose labels match.
struct Capability {
    std::string identifier;                // e.g. "app-main"
    std::vector<std::string> windows;      // label patterns
    std::vector<std::string> permissions;  // "<facility>:<permission>", e.g. "core:window:default"
};

// Expands every capability's permissions (sets recursively) into command grants, one grant per
// listed permission that reaches the command, in capability order. Unknown identifiers fail.
[[nodiscard]] ErrorOr<CommandPermissionTable> resolve_permission_table(const std::vector<PermissionManifest>& manifests,
                                                                       const std::vector<Capability>& capabilities);

[[nodiscard]] PermissionData build_permission_data();

// The grants matching a call: empty means "not allowed by ACL".
[[nodiscard]] std::vector<const CapabilityGrant*> matching_grants(const CommandPermissionTable& table,
                                                                  std::string_view command,
                                                                  std::string_view window_label,
                                                                  bool local_origin);

// Host commands (names without "plugin:") that only some windows may call, as the command catalogue
// says: the voice room's commands belong to the chat window alone. Every other host command is open
// to every page of the local origin.
[[nodiscard]] bool host_command_allowed(std::string_view command, std::string_view window_label);

} // namespace vostral::app
