#include "shell/shell_app.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <unistd.h>

#include "bridge/bridge_dispatch.h"
#include "bridge/bridge_framework.h"
#include "bridge/bridge_router.h"
#include "core/core_task_runner.h"
#include "identity/identity_commands.h"
#include "platform/platform_autostart.h"
#include "platform/platform_external_open.h"
#include "shell/shell_glib.h"
#include "shell/shell_script_bridge.h"
#include "shell/shell_web_context.h"
#include "shell/shell_windows.h"
#include "storage/storage_commands.h"
#include "updater/updater_commands.h"
#include "updater/updater_http_curl.h"
#include "voice/voice_commands.h"
#include "voice/voice_engine.h"
#include "voice/voice_frame_store.h"

namespace vostral::shell {

namespace {

constexpr guint kSplashDelayMs = 1500;

std::string current_executable()
{
    char buffer[4096];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return "vostral";
    return std::string(buffer, static_cast<std::size_t>(length));
}

} // namespace

struct ShellApp::Private {
    app::AppContext context;
    ShellOptions options;
    // Registered first: the states outlive everything that may call a command.
    identity::IdentityStates identity_states;
    storage::LocalDbState local_db;
    WebContextSetup web_setup;
    WebKitWebContext* web_context = nullptr;
    // Made before anything that calls a window operation, gone after the command tasks.
    std::optional<Windows> windows;
    std::optional<ScriptBridge> script_bridge;
    GMainLoop* loop = nullptr;
    int exit_code = 0;

    core::ThreadPoolRunner runner;
    platform::XdgAutostart autostart;
    platform::XdgOpen opener;
    updater::CurlHttpClient http;
    std::optional<updater::UpdaterEnvironment> updater;
    std::optional<bridge::Router> router;
    std::optional<bridge::FrameworkCommands> framework;
    std::optional<bridge::Dispatcher> dispatcher;
    std::unique_ptr<voice::VoiceService> voice;
    std::string executable_path;

    // Only test builds trust an extra certificate authority for the release feed.
    static std::optional<std::string> updater_ca_file()
    {
        std::string_view file = VOSTRAL_UPDATER_CA_FILE;
        return file.empty() ? std::nullopt : std::optional<std::string>(file);
    }

    Private(app::AppContext ctx, ShellOptions opts, std::string executable)
        : context(std::move(ctx))
        , options(opts)
        , autostart(platform::default_autostart_dir(), context.config.product_name, executable)
        , http(updater_ca_file())
        , executable_path(std::move(executable))
    {
    }
};

ShellApp::ShellApp(app::AppContext context, ShellOptions options)
    : m(std::make_unique<Private>(std::move(context), options, current_executable()))
{
    WindowHooks hooks;
    hooks.page_content = [this](ShellWindow& window) {
        return m->script_bridge->content_for(window, m->options.automation);
    };
    hooks.trace = [this](const char* milestone) { trace(milestone); };
    hooks.last_window_closed = [this] {
        if (m->loop)
            g_main_loop_quit(m->loop);
    };
    m->windows.emplace(m->context, m->options.automation, m->options.mock_capture_devices, m->options.trace_startup,
                       m->opener, std::move(hooks));

    // Every routed command's body, gathered from its domain; the catalogue names them.
    std::vector<bridge::CommandBinding> bindings = identity::identity_commands(m->identity_states, m->context.config.identifier);
    for (auto& binding : storage::storage_commands(m->local_db, m->context.config.identifier))
        bindings.push_back(std::move(binding));
    m->updater.emplace(updater::UpdaterEnvironment{m->context, m->http, m->executable_path, m->options.arguments, [this] {
                                                       run_on_main_and_wait([this] {
                                                           if (m->loop)
                                                               g_main_loop_quit(m->loop);
                                                       });
                                                   }});
    for (auto& binding : updater::update_commands(*m->updater))
        bindings.push_back(std::move(binding));
    bindings.push_back({app::CommandId::open_log_browser, [this](const std::vector<std::string>&) -> ErrorOr<bridge::Json> {
                            // Shared with the main-thread call, which may outlive this wait at exit.
                            auto outcome = std::make_shared<std::optional<ErrorOr<void>>>();
                            if (!run_on_main_and_wait([this, outcome] { outcome->emplace(m->windows->open_log_browser()); }) || !*outcome)
                                return make_error("the application is closing");
                            if ((*outcome)->is_error())
                                return (*outcome)->release_error();
                            return bridge::Json(nullptr);
                        }, nullptr});
    // The voice room's engine is made on the first join, so start-up costs nothing.
    voice::FfiEngineOptions voice_options;
    voice_options.open_audio_output = [name = m->context.config.product_name] {
        return voice::open_pulse_audio_output(name);
    };
    voice_options.open_screen_capture = [] { return voice::open_screen_capture(); };
    voice_options.frames = &voice::shell_frame_store();
    m->voice = std::make_unique<voice::VoiceService>(voice::ffi_engine_factory(std::move(voice_options)));
    for (auto& binding : m->voice->commands())
        bindings.push_back(std::move(binding));
    auto commands = bridge::bind_catalogue(std::move(bindings));
    if (commands.is_error()) {
        // A build whose command bodies do not match the catalogue; no window opens.
        std::fprintf(stderr, "vostral: %s\n", commands.error().text.c_str());
        std::exit(1);
    }
    m->router.emplace(commands.release_value(), m->runner);
    m->framework.emplace(m->context, *m->windows, m->autostart, m->opener);
    m->dispatcher.emplace(m->context.permissions.table, *m->router, *m->framework);
    m->script_bridge.emplace(*m->dispatcher, *m->windows);
}

ShellApp::~ShellApp()
{
    if (m->web_context)
        g_object_unref(m->web_context);
    if (m->loop)
        g_main_loop_unref(m->loop);
}

void ShellApp::trace(const char* milestone)
{
    if (!m->options.trace_startup)
        return;
    auto now = std::chrono::system_clock::now().time_since_epoch();
    std::fprintf(stderr, "vostral-trace %s %lld\n", milestone,
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
    std::fflush(stderr);
}

void ShellApp::setup_app()
{
    ShellWindow* splash = m->windows->find("splash");
    ShellWindow* main = m->windows->find("main");
    if (!splash || !main) {
        std::fprintf(stderr, "the windows \"splash\" and \"main\" must exist\n");
        std::exit(1);
    }

    // Closing the main window (from the window manager too) takes the Log Browser with it.
    g_signal_connect(main->window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                         static_cast<Windows*>(data)->close_soon(kLogBrowserLabel);
                         return FALSE;
                     }),
                     &*m->windows);

    m->windows->grant_devices(*main);

    g_timeout_add(kSplashDelayMs, [](gpointer data) -> gboolean {
        static_cast<Windows*>(data)->splash_handover();
        return G_SOURCE_REMOVE;
    }, &*m->windows);
}

int ShellApp::run()
{
    m->web_setup.context = &m->context;
    m->web_setup.automation = m->options.automation;
    m->web_setup.automation_view = [this]() -> WebKitWebView* {
        ShellWindow* main = m->windows->find("main");
        return main ? main->view : nullptr;
    };
    m->web_context = create_web_context(m->web_setup);
    m->windows->set_web_context(m->web_context);
    m->loop = g_main_loop_new(nullptr, FALSE);
    // The splash comes first, so its web process starts first and has the machine to itself a
    // little longer; the main window's page, far larger, loads behind it until the hand-over.
    const auto& windows = m->context.config.windows;
    for (const auto& window : windows) {
        if (window.label == "splash")
            m->windows->create_window(window);
    }
    for (const auto& window : windows) {
        if (window.label != "splash")
            m->windows->create_window(window);
    }
    setup_app();
    set_event_loop_running(true);
    g_main_loop_run(m->loop);
    set_event_loop_running(false);
    // Leave any voice room before the windows and the process go.
    m->voice->shutdown();
    return m->exit_code;
}

} // namespace vostral::shell
