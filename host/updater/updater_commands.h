// The bodies of the self-update commands. They run as tasks (see the catalogue): the feed and
// the download go over the network.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bridge/bridge_router.h"
#include "app/app_config.h"
#include "updater/updater_http.h"

namespace vostral::updater {

struct UpdaterEnvironment {
    const app::AppContext& context;
    HttpClient& client;
    std::filesystem::path executable;     // the running program, as started
    std::vector<std::string> arguments;   // its own command-line arguments
    // Ends the application as a closed last window does (exit code 0); called once the new
    // program has started.
    std::function<void()> exit_application;
};

// "check_for_update" and "install_update", and the updater's two framework commands granted to
// the main window ("plugin:updater|check", "plugin:updater|download_and_install"), which act
// through the same code.
[[nodiscard]] std::vector<bridge::CommandBinding> update_commands(UpdaterEnvironment& environment);

} // namespace vostral::updater
