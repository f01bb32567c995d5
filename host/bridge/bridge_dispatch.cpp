#include "bridge/bridge_dispatch.h"

#include <memory>
#include <utility>

namespace vostral::bridge {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

std::string not_allowed(std::string_view command)
{
    return "Command " + std::string(command) + " not allowed by ACL";
}

} // namespace

Dispatcher::Dispatcher(const app::CommandPermissionTable& table, Router& router, FrameworkCommands& framework)
    : m_table(table)
    , m_router(router)
    , m_framework(framework)
{
}

void Dispatcher::dispatch(Invoke invoke)
{
    // The router takes the invoke; keep the way back to the page for the "not found" answer.
    std::shared_ptr<Responder> responder = invoke.responder;
    if (!responder)
        return;

    // Remote content may call nothing at all, host commands included.
    if (!invoke.local_origin) {
        responder->reject(not_allowed(invoke.command));
        return;
    }

    if (invoke.command.starts_with(kPluginPrefix)) {
        if (app::matching_grants(m_table, invoke.command, invoke.window_label, invoke.local_origin).empty()) {
            responder->reject(not_allowed(invoke.command));
            return;
        }
        // Framework commands that need the network (the updater's) run as router tasks.
        if (m_router.routes(invoke.command)) {
            m_router.route_command(std::move(invoke));
            return;
        }
        auto result = m_framework.run(invoke.command, invoke.payload, invoke.window_label);
        if (result.is_error())
            responder->reject(result.release_error().text);
        else
            responder->resolve(result.release_value());
        return;
    }

    if (!app::host_command_allowed(invoke.command, invoke.window_label)) {
        responder->reject(not_allowed(invoke.command));
        return;
    }
    std::string command = invoke.command;
    if (!m_router.route_command(std::move(invoke)))
        responder->reject("Command " + command + " not found");
}

} // namespace vostral::bridge
