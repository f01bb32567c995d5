#include "platform/platform_external_open.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "core/core_files.h"

extern char** environ;

namespace vostral::platform {

namespace {

using core::os_error;

} // namespace

XdgOpen::XdgOpen(std::string program) : m_program(std::move(program)) {}

ErrorOr<void> XdgOpen::open(const std::string& address)
{
    posix_spawnattr_t attributes;
    if (int error_number = posix_spawnattr_init(&attributes); error_number != 0)
        return os_error(error_number);
    // The toolkit blocks or ignores some signals in this process; the handler starts with the
    // defaults instead of inheriting them.
    sigset_t no_signals;
    sigset_t default_signals;
    sigemptyset(&no_signals);
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    sigaddset(&default_signals, SIGCHLD);
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    posix_spawnattr_setsigdefault(&attributes, &default_signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string program = m_program;
    std::string argument = address;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    int error_number = posix_spawnp(&child, program.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (error_number != 0)
        return os_error(error_number);

    // xdg-open may run as long as the handler it starts; wait for it off the caller's thread
    // so it does not linger as a zombie.
    std::thread([child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

} // namespace vostral::platform
