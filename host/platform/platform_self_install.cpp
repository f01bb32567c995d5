#include "platform/platform_self_install.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>

extern char** environ;

namespace vostral::platform {

namespace {

Error os_error(int code)
{
    return make_error(std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")");
}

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

ErrorOr<void> replace_executable(const std::filesystem::path& installer, const std::filesystem::path& executable)
{
    std::random_device random;
    std::filesystem::path temporary = executable;
    temporary += ".update-" + std::to_string(random());
    int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
    if (out < 0)
        return os_error(errno);
    auto fail = [&](int code) -> Error {
        ::close(out);
        ::unlink(temporary.c_str());
        return os_error(code);
    };
    int in = ::open(installer.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail(errno);
    char buffer[1 << 16];
    for (;;) {
        ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            int code = errno;
            ::close(in);
            return fail(code);
        }
        for (ssize_t written = 0; written < got;) {
            ssize_t now = ::write(out, buffer + written, static_cast<std::size_t>(got - written));
            if (now < 0) {
                if (errno == EINTR)
                    continue;
                int code = errno;
                ::close(in);
                return fail(code);
            }
            written += now;
        }
    }
    ::close(in);
    if (::fchmod(out, 0755) != 0 || ::fsync(out) != 0)
        return fail(errno);
    if (::close(out) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        return os_error(code);
    }
    if (::rename(temporary.c_str(), executable.c_str()) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        return os_error(code);
    }
    int folder = ::open(executable.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

} // namespace

ErrorOr<void> install_and_restart(const SelfInstallPlan& plan)
{
    if (plan.debian_package)
        TRY(install_debian_package(plan.installer));
    else
        TRY(replace_executable(plan.installer, plan.executable));

    std::vector<std::string> argv{plan.executable.string()};
    argv.insert(argv.end(), plan.arguments.begin(), plan.arguments.end());
    // A session of its own, so the new program outlives this one.
    (void)TRY(spawn(argv, true));
    return {};
}

} // namespace vostral::platform
