// Entry point for every call from a page: the permission check, then the framework command or
// the host command router.
#pragma once

#include "bridge/bridge_framework.h"
#include "bridge/bridge_invoke.h"
#include "bridge/bridge_router.h"
#include "app/app_permissions.h"

namespace vostral::bridge {

class Dispatcher {
public:
    Dispatcher(const app::CommandPermissionTable& table, Router& router, FrameworkCommands& framework);

    // Answers every invoke exactly once through its responder:
    // - a caller that is not a local top-frame page: "Command {} not allowed by ACL";
    // - "plugin:..." names: the grant check, then the framework command;
    // - other names: the router, or "Command {} not found" when it declines.
    void dispatch(Invoke invoke);

private:
    const app::CommandPermissionTable& m_table;
    Router& m_router;
    FrameworkCommands& m_framework;
};

} // namespace vostral::bridge
