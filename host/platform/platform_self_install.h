// Installing a verified update on Linux and starting the new program.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/core_result.h"

namespace vostral::platform {

struct SelfInstallPlan {
    bool debian_package = false;       // else a single-file executable
    std::filesystem::path installer;   // the verified file
    std::filesystem::path executable;  // the running program's path, captured at start
    std::vector<std::string> arguments;  // the program's own arguments, passed on to the new one
};

// A Debian package goes through the package manager with privilege elevation
// ("pkexec apt-get install -y <file>", found on PATH) and is waited for; an executable replaces
// the running one atomically (temporary file beside it, fsync, rename). Then the new program is
// started detached. Answers only once that start succeeded; on any failure the running program
// and its file stay as they were and the error text says why.
[[nodiscard]] ErrorOr<void> install_and_restart(const SelfInstallPlan& plan);

} // namespace vostral::platform
