// Process entry: builds the application context on a thread with a large stack, then hands the
// main thread to the shell's event loop.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include <gtk/gtk.h>
#include <pthread.h>

#include "assets/assets_table.h"
#include "app/app_config.h"
#include "platform/platform_rendering.h"
#include "platform/platform_scheduling.h"
#include "shell/shell_app.h"

namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
constexpr int kContextFailureExit = 101;

struct ContextJob {
    std::unique_ptr<vostral::assets::PackagedAssets> assets;
    std::optional<vostral::ErrorOr<vostral::app::AppContext>> result;
};

// Builds the application context from the configuration record and the packaged files.
void* context_thread_body(void* data)
{
    auto* job = static_cast<ContextJob*>(data);
    job->result.emplace(vostral::app::build_app_context(std::move(job->assets)));
    return nullptr;
}

int run(int argc, char** argv)
{
    // First, while this is the only thread: every later thread inherits it (see platform_scheduling.h).
    if (auto forgone = vostral::platform::forgo_realtime_scheduling(); forgone.is_error())
        std::fprintf(stderr, "warning: %s\n", forgone.error().text.c_str());

    vostral::shell::ShellOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg(argv[i]);
        options.arguments.emplace_back(arg);
        if (arg == "--automation")
            options.automation = true;
        else if (arg == "--mock-capture-devices")
            options.mock_capture_devices = true;
    }
    const char* trace = std::getenv("VOSTRAL_TRACE_STARTUP");
    options.trace_startup = trace && *trace && std::string_view(trace) != "0";
    // WebDriver reaches the program through WebKit's inspector server; without the flag that
    // server must never start, whatever the environment says.
    if (!options.automation) {
        unsetenv("WEBKIT_INSPECTOR_SERVER");
        unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
    }

    // WebKit reads its rendering mode once, when it starts: without a GPU its GL rendering runs
    // on the CPU anyway and only costs memory and start-up time (see platform_rendering.h).
    for (const auto& [name, value] : vostral::platform::software_rendering_environment(vostral::platform::system_rendering_probe()))
        setenv(name.c_str(), value.c_str(), 0);

    gtk_init(&argc, &argv);

    ContextJob job;
    job.assets = std::make_unique<vostral::assets::PackagedAssets>(
        vostral::assets::AssetTable(vostral::assets::web_client_table_data()));

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kContextThreadStack);
    pthread_t thread;
    int started = pthread_create(&thread, &attributes, context_thread_body, &job);
    pthread_attr_destroy(&attributes);
    if (started != 0) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s (os error %d)\n", std::strerror(started), started);
        return 1;
    }
    pthread_join(thread, nullptr);
    if (!job.result || job.result->is_error()) {
        std::fprintf(stderr, "the generated application context panicked during its creation: %s\n",
                     job.result ? job.result->error().text.c_str() : "no result");
        return kContextFailureExit;
    }

    vostral::shell::ShellApp app(job.result->release_value(), options);
    return app.run();
}

} // namespace

int main(int argc, char** argv) { return run(argc, argv); }
