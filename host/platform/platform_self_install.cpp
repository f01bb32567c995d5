#include "platform/platform_self_install.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

#include "core/core_files.h"

extern char** environ;

namespace vostral::platform {

namespace {

using core::os_error;

// Starts argv[0] (looked up on PATH when it has no "/") with the given arguments.
ErrorOr<pid_t> spawn(const std::vector<std::string>& argv, bool new_session)
{
    std::vector<char*> raw;
    raw.reserve(argv.size() + 1);
    for (const auto& arg : argv)
        raw.push_back(const_cast<char*>(arg.c_str()));
    raw.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t nothing;
    sigemptyset(&nothing);
    posix_spawnattr_setsigmask(&attributes, &nothing);
    short flags = POSIX_SPAWN_SETSIGMASK;
    if (new_session)
        flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attributes, flags);
    pid_t pid = 0;
    int failed = posix_spawnp(&pid, raw[0], nullptr, &attributes, raw.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0)
        return make_error("could not start " + argv[0] + ": " + os_error(failed).text);
    return pid;
}

ErrorOr<int> wait_for(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return os_error(errno);
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

ErrorOr<void> install_debian_package(const std::filesystem::path& package)
{
    auto pid = TRY(spawn({"pkexec", "apt-get", "install", "-y", package.string()}, false));
    int status = TRY(wait_for(pid));
    if (status != 0)
        return make_error("the package installation failed (exit status " + std::to_string(status) + ")");
    return {};
}

} // namespace

ErrorOr<void> install_and_restart(const SelfInstallPlan& plan)
{
    if (plan.debian_package)
        TRY(install_debian_package(plan.installer));
    else
        TRY(core::replace_file_with_copy(plan.executable, plan.installer, 0755));

    std::vector<std::string> argv{plan.executable.string()};
    argv.insert(argv.end(), plan.arguments.begin(), plan.arguments.end());
    // A session of its own, so the new program outlives this one.
    (void)TRY(spawn(argv, true));
    return {};
}

} // namespace vostral::platform
