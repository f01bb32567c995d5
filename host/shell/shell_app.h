// The desktop shell's composition: the host's command domains, the router and dispatcher they
// answer through, the windows, the script bridge and the web context, and the event loop.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/app_config.h"

namespace vostral::shell {

struct ShellOptions {
    std::vector<std::string> arguments;  // the program's own command-line arguments
    bool automation = false;
    // WebKit's own test devices in place of the microphone and camera; only with automation (a
    // test that wants a steady tone without a sound server).
    bool mock_capture_devices = false;
    bool trace_startup = false;  // prints start-up milestones for the benchmark
};

class ShellApp final {
public:
    ShellApp(app::AppContext context, ShellOptions options);
    ~ShellApp();
    ShellApp(const ShellApp&) = delete;
    ShellApp& operator=(const ShellApp&) = delete;

    // Creates the configured windows, runs the setup hook and the event loop. Returns the
    // process exit code (0 once the last window has closed).
    int run();

private:
    struct Private;

    void setup_app();
    void trace(const char* milestone);

    std::unique_ptr<Private> m;
};

} // namespace vostral::shell
