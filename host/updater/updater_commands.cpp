/*
 * Answers the page's update commands by asking the release feed and, for an install, carrying the
 * newer release through download, signature check, preparation and start. Each step runs inside
 * TRY, so the first failure ends the command with that step's error and the later steps do not
 * happen. Both operations read the running version, bundle type and updater settings from the
 * shared UpdaterEnvironment.
 */
#include "updater/updater_commands.h"

#include "platform/platform_self_install.h"
#include "updater/updater_feed.h"
#include "updater/updater_installer.h"
#include "updater/updater_minisign.h"

namespace vostral::updater {

namespace {

ErrorOr<bridge::Json> check(UpdaterEnvironment& environment)
{
    const auto& context = environment.context;
    auto update = TRY(check_feed(environment.client, context.config.updater, context.package.version, context.bundle_type));
    if (!update)
        return bridge::Json(nullptr);
    // The page gets a plain version string such as "1.13.0", or JSON null when there is nothing
    // newer.
    return bridge::Json(update->release.version.to_string());
}

ErrorOr<bridge::Json> install(UpdaterEnvironment& environment)
{
    const auto& context = environment.context;
    // Asked afresh: nothing carries over from an earlier check.
    auto update = TRY(check_feed(environment.client, context.config.updater, context.package.version, context.bundle_type));
    if (!update)
        return bridge::Json(nullptr);
    std::string body = TRY(download(environment.client, update->installer.url, context.package.version));
    // Nothing of an unverified download reaches the disk.
    TRY(verify_release_signature(body, context.config.updater.pubkey, update->installer.signature));
    PreparedInstaller installer = TRY(prepare_installer(body));
    platform::SelfInstallPlan plan{installer.kind == InstallerKind::Deb, installer.path, environment.executable,
                                   environment.arguments};
    // A failure here returns before exit_application, so the current program keeps running and the
    // page receives the error.
    TRY(platform::install_and_restart(plan));
    // The new program runs: this one ends, and the page gets no answer.
    environment.exit_application();
    return bridge::Json(nullptr);
}

} // namespace

// The handlers hold the environment by reference, so it must outlive the returned bindings.
// Command arguments are ignored.
std::vector<bridge::CommandBinding> update_commands(UpdaterEnvironment& environment)
{
    using Args = std::vector<std::string>;
    auto checker = [&environment](const Args&) { return check(environment); };
    auto installer = [&environment](const Args&) { return install(environment); };
    using app::CommandId;
    return {
        {CommandId::check_for_update, checker, nullptr},
        {CommandId::install_update, installer, nullptr},
        {CommandId::updater_check, checker, nullptr},
        {CommandId::updater_download_and_install, installer, nullptr},
    };
}

} // namespace vostral::updater
