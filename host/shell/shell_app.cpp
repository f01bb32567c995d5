#include "shell/shell_app.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include <libsoup/soup.h>
#include <sys/random.h>

#include "assets/assets_serving.h"
#include "bridge/bridge_navigation.h"
#include "core/core_task_runner.h"
#include "identity/identity_commands.h"
#include "platform/platform_autostart.h"
#include "platform/platform_downloads.h"
#include "platform/platform_external_open.h"
#include "storage/storage_commands.h"
#include "updater/updater_commands.h"
#include "updater/updater_http_curl.h"
#include "voice/voice_commands.h"
#include "voice/voice_engine.h"
#include "voice/voice_frame_store.h"
#include "shell/shell_scripts.h"

namespace vostral::shell {

namespace {

constexpr std::string_view kLogBrowserLabel = "logbrowser";
// No frame of another origin loads into a page (the client shows none): it could otherwise ask
// for the microphone under the window's grant.
constexpr const char* kContentSecurityPolicy =
    "script-src 'self' 'wasm-unsafe-eval'; object-src 'none'; base-uri 'none'; frame-src 'self'; child-src 'self'";
constexpr guint kSplashDelayMs = 1500;

std::string random_token()
{
    unsigned char bytes[32];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got > 0)
            filled += static_cast<std::size_t>(got);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        token.push_back(kHex[byte >> 4]);
        token.push_back(kHex[byte & 15]);
    }
    return token;
}

// Compares without an early exit so the comparison time says nothing about the token.
bool same_token(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Said once per refused navigation, so a page that tries shows up in the program's output.
void log_refused_navigation(const ShellWindow& window, const char* uri)
{
    std::string_view address = uri ? uri : "";
    constexpr std::size_t shown = 80;
    std::fprintf(stderr, "[shell] kept the window \"%s\" on its page: refused navigation to %.*s%s\n",
                 window.label.c_str(), static_cast<int>(std::min(address.size(), shown)), address.data(),
                 address.size() > shown ? "..." : "");
}

bool is_local_uri(const char* uri)
{
    return uri != nullptr && bridge::is_local_address(uri);
}

void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string window_url(const std::string& app_path)
{
    std::string path = app_path;
    if (!path.starts_with('/'))
        path.insert(path.begin(), '/');
    return std::string(kOrigin) + path;
}

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

// Cleared when the event loop has ended, so a late task does not wait for it for ever.
std::atomic<bool> g_event_loop_running{false};

// Ownership hand-off to C callbacks that carry a destroy notifier.
template <class T>
gpointer hand_to_c(std::unique_ptr<T> owned)
{
    return owned.release();
}

template <class T>
void take_back_from_c(gpointer data)
{
    std::unique_ptr<T> owned(static_cast<T*>(data));
}

// Answers one script message with a JSON envelope, {"ok":true,"value":...} or
// {"ok":false,"error":"..."}, so a rejection reaches the page as a plain string.
//
// The envelope travels as the message's error text, whatever the outcome: WebKit passes that text
// through as it is, where a reply value would be built as a JavaScript string in this process and
// serialised through the JavaScript engine on both sides, the most expensive step of a call. The
// bridge script reads the envelope from either outcome of its post.
class ScriptReplyResponder final : public bridge::Responder {
public:
    explicit ScriptReplyResponder(WebKitScriptMessageReply* reply)
        : m_reply(webkit_script_message_reply_ref(reply))
    {
    }

    ~ScriptReplyResponder() override
    {
        if (!m_answered.exchange(true))
            send(R"({"ok":false,"error":"the host dropped this call without an answer"})");
        // Released on the main thread, after send's last use.
        auto release = [reply = m_reply] { webkit_script_message_reply_unref(reply); };
        if (on_main_thread())
            release();
        else
            post_to_main(std::move(release));
    }

    void resolve(bridge::Json value) override
    {
        if (m_answered.exchange(true))
            return;
        std::string envelope = R"({"ok":true,"value":)";
        envelope += value.dump(-1, ' ', false, bridge::Json::error_handler_t::replace);
        envelope += '}';
        send(std::move(envelope));
    }

    void reject(std::string text) override
    {
        if (m_answered.exchange(true))
            return;
        std::string envelope = R"({"ok":false,"error":)";
        envelope += bridge::Json(std::move(text)).dump(-1, ' ', false, bridge::Json::error_handler_t::replace);
        envelope += '}';
        send(std::move(envelope));
    }

private:
    static void post_to_main(std::function<void()> work)
    {
        gpointer boxed = hand_to_c(std::make_unique<std::function<void()>>(std::move(work)));
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_HIGH,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            boxed, take_back_from_c<std::function<void()>>);
    }

    void send(std::string envelope)
    {
        if (on_main_thread()) {
            webkit_script_message_reply_return_error_message(m_reply, envelope.c_str());
            return;
        }
        WebKitScriptMessageReply* reply = webkit_script_message_reply_ref(m_reply);
        post_to_main([reply, envelope = std::move(envelope)] {
            webkit_script_message_reply_return_error_message(reply, envelope.c_str());
            webkit_script_message_reply_unref(reply);
        });
    }

    WebKitScriptMessageReply* m_reply;
    std::atomic<bool> m_answered{false};
};

// Answers a request under "/__voice/": the latest frame of a screen share, as JPEG.
void finish_voice_request(WebKitURISchemeRequest* request, voice::FrameRouteAnswer answer)
{
    auto body = std::make_unique<std::vector<std::uint8_t>>(std::move(answer.body));
    const std::uint8_t* body_data = body->data();
    std::size_t body_size = body->size();
    GBytes* bytes = g_bytes_new_with_free_func(body_data, body_size, take_back_from_c<std::vector<std::uint8_t>>,
                                               hand_to_c(std::move(body)));
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body_size));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (!answer.content_type.empty()) {
        webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
        soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
    }
    for (const auto& [name, value] : answer.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Encoding a frame takes milliseconds, so the answer is made on GIO's worker threads and the
// request finished back on the main thread.
void answer_voice_request(WebKitURISchemeRequest* request, const char* path)
{
    struct Question {
        std::string method;
        std::string path;
    };
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    GTask* task = g_task_new(
        nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            auto* pending = static_cast<WebKitURISchemeRequest*>(data);
            std::unique_ptr<voice::FrameRouteAnswer> answer(
                static_cast<voice::FrameRouteAnswer*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
            finish_voice_request(pending, std::move(*answer));
            g_object_unref(pending);
        },
        g_object_ref(request));
    g_task_set_task_data(task, hand_to_c(std::make_unique<Question>(Question {method ? method : "GET", path})),
                         take_back_from_c<Question>);
    g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer task_data, GCancellable*) {
        const auto* question = static_cast<const Question*>(task_data);
        auto answer = std::make_unique<voice::FrameRouteAnswer>(
            voice::answer_frame_route(voice::shell_frame_store(), question->method, question->path));
        g_task_return_pointer(running, hand_to_c(std::move(answer)), take_back_from_c<voice::FrameRouteAnswer>);
    });
    g_object_unref(task);
}

} // namespace

struct ShellApp::Private {
    app::AppContext context;
    ShellOptions options;
    // Registered first: the states outlive everything that may call a command.
    identity::IdentityStates identity_states;
    storage::LocalDbState local_db;
    std::string token;
    std::string bridge_script_template;
    WebKitWebContext* web_context = nullptr;
    std::map<std::string, std::unique_ptr<ShellWindow>, std::less<>> windows;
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
        , token(random_token())
        , autostart(platform::default_autostart_dir(), context.config.product_name, executable)
        , http(updater_ca_file())
        , executable_path(std::move(executable))
    {
    }
};

namespace {

std::string current_executable()
{
    char buffer[4096];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return "vostral";
    return std::string(buffer, static_cast<std::size_t>(length));
}

} // namespace

ShellApp::ShellApp(app::AppContext context, ShellOptions options)
    : m(std::make_unique<Private>(std::move(context), options, current_executable()))
{
    std::vector<bridge::CommandSpec> commands = identity::identity_commands(m->identity_states, m->context.config.identifier);
    for (auto& command : storage::storage_commands(m->local_db, m->context.config.identifier))
        commands.push_back(std::move(command));
    m->updater.emplace(updater::UpdaterEnvironment{m->context, m->http, m->executable_path, m->options.arguments, [this] {
                                                       run_on_main_and_wait([this] {
                                                           if (m->loop)
                                                               g_main_loop_quit(m->loop);
                                                       });
                                                   }});
    for (auto& command : updater::update_commands(*m->updater))
        commands.push_back(std::move(command));
    commands.push_back({"open_log_browser", {}, bridge::CommandRun::Async, [this](const std::vector<std::string>&) -> ErrorOr<bridge::Json> {
                            // Shared with the main-thread call, which may outlive this wait at exit.
                            auto outcome = std::make_shared<std::optional<ErrorOr<void>>>();
                            if (!run_on_main_and_wait([this, outcome] { outcome->emplace(open_log_browser()); }) || !*outcome)
                                return make_error("the application is closing");
                            if ((*outcome)->is_error())
                                return (*outcome)->release_error();
                            return bridge::Json(nullptr);
                        }});
    // The voice room's engine is made on the first join, so start-up costs nothing.
    voice::FfiEngineOptions voice_options;
    voice_options.open_audio_output = [name = m->context.config.product_name] {
        return voice::open_pulse_audio_output(name);
    };
    voice_options.open_screen_capture = [] { return voice::open_screen_capture(); };
    voice_options.frames = &voice::shell_frame_store();
    m->voice = std::make_unique<voice::VoiceService>(voice::ffi_engine_factory(std::move(voice_options)));
    for (auto& command : m->voice->commands())
        commands.push_back(std::move(command));
    m->router.emplace(std::move(commands), m->runner);
    m->framework.emplace(m->context, *this, m->autostart, m->opener);
    m->dispatcher.emplace(m->context.permissions.table, *m->router, *m->framework);
    m->bridge_script_template = std::string(kBridgeScript);
    replace_all(m->bridge_script_template, "@SCHEME@", kScheme);
    replace_all(m->bridge_script_template, "@TOKEN@", m->token);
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

bool ShellApp::run_on_main_and_wait(const std::function<void()>& work)
{
    if (on_main_thread()) {
        work();
        return true;
    }
    // Shared with the main-thread source, which may outlive this wait when the loop has ended.
    struct Call {
        std::function<void()> work;
        std::mutex mutex;
        std::condition_variable done_signal;
        bool done = false;
    };
    auto call = std::make_shared<Call>();
    call->work = work;
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto& shared = *static_cast<std::shared_ptr<Call>*>(data);
            shared->work();
            std::lock_guard lock(shared->mutex);
            shared->done = true;
            shared->done_signal.notify_one();
            return G_SOURCE_REMOVE;
        },
        hand_to_c(std::make_unique<std::shared_ptr<Call>>(call)), take_back_from_c<std::shared_ptr<Call>>);
    std::unique_lock lock(call->mutex);
    while (!call->done_signal.wait_for(lock, std::chrono::milliseconds(100), [&] { return call->done; })) {
        if (!g_event_loop_running.load())
            return false;
    }
    return true;
}

void ShellApp::create_web_context()
{
    std::string data_dir = std::string(g_get_user_data_dir()) + "/" + m->context.config.identifier;
    std::string cache_dir = std::string(g_get_user_cache_dir()) + "/" + m->context.config.identifier;
    g_mkdir_with_parents(data_dir.c_str(), 0700);
    g_mkdir_with_parents(cache_dir.c_str(), 0700);
    std::string web_data = data_dir + "/webview";
    std::string web_cache = cache_dir + "/webview";
    // Persistent storage: local storage must survive restarts (and WebKit reports no console
    // messages for ephemeral sessions).
    WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
        "base-data-directory", web_data.c_str(), "base-cache-directory", web_cache.c_str(), nullptr);
    m->web_context = webkit_web_context_new_with_website_data_manager(data_manager);
    g_object_unref(data_manager);

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m->web_context);
    std::string scheme(kScheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

    webkit_web_context_register_uri_scheme(
        m->web_context, scheme.c_str(),
        [](WebKitURISchemeRequest* request, gpointer data) {
            auto* self = static_cast<ShellApp*>(data);
            std::string_view uri(webkit_uri_scheme_request_get_uri(request));
            std::string expected = std::string(kOrigin) + "/";
            if (!uri.starts_with(expected) && uri != kOrigin) {
                GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
                webkit_uri_scheme_request_finish_error(request, error);
                g_error_free(error);
                return;
            }
            const char* path = webkit_uri_scheme_request_get_path(request);
            if (path && voice::is_voice_route(path)) {
                answer_voice_request(request, path);
                return;
            }
            auto served = assets::serve_asset(self->m->context.assets->table(), path ? path : "/");
            auto body = std::make_unique<std::vector<std::uint8_t>>(std::move(served.body));
            const std::uint8_t* body_data = body->data();
            std::size_t body_size = body->size();
            GBytes* bytes = g_bytes_new_with_free_func(body_data, body_size, take_back_from_c<std::vector<std::uint8_t>>,
                                                       hand_to_c(std::move(body)));
            GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
            WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
            webkit_uri_scheme_response_set_status(response, 200, nullptr);
            webkit_uri_scheme_response_set_content_type(response, served.content_type.c_str());
            SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
            soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
            soup_message_headers_append(headers, "Content-Type", served.content_type.c_str());
            webkit_uri_scheme_response_set_http_headers(response, headers);
            webkit_uri_scheme_request_finish_with_response(request, response);
            g_object_unref(response);
            g_object_unref(stream);
            g_bytes_unref(bytes);
        },
        this, nullptr);

    // Notifications from the local origin are allowed up front: WebKitGTK has no prompt, and
    // asking needs a user gesture otherwise.
    g_signal_connect(m->web_context, "initialize-notification-permissions",
                     G_CALLBACK(+[](WebKitWebContext* context, gpointer) {
                         std::string origin_uri = std::string(kOrigin) + "/";
                         WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(origin_uri.c_str());
                         GList* allowed = g_list_append(nullptr, origin);
                         webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
                         g_list_free(allowed);
                         webkit_security_origin_unref(origin);
                     }),
                     nullptr);

    // Files the pages download (the identity file) go to the user's download folder under the
    // suggested name, never over an existing file.
    g_signal_connect(
        m->web_context, "download-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) {
            g_signal_connect(download, "decide-destination",
                             G_CALLBACK(+[](WebKitDownload* started, gchar* suggested, gpointer) -> gboolean {
                                 auto dir = platform::download_dir(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD),
                                                                   g_get_home_dir());
                                 auto path = platform::prepare_download_path(dir, suggested ? suggested : "");
                                 if (!path) {
                                     std::fprintf(stderr, "vostral: download refused: %s\n", path.error().text.c_str());
                                     webkit_download_cancel(started);
                                     return TRUE;
                                 }
                                 webkit_download_set_destination(started, path.value().c_str());
                                 return TRUE;
                             }),
                             nullptr);
        }),
        nullptr);

    if (m->options.automation) {
        webkit_web_context_set_automation_allowed(m->web_context, TRUE);
        g_signal_connect(m->web_context, "automation-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                             auto* self = static_cast<ShellApp*>(data);
                             WebKitApplicationInfo* info = webkit_application_info_new();
                             webkit_application_info_set_name(info, self->m->context.config.product_name.c_str());
                             const auto& version = self->m->context.package.version;
                             webkit_application_info_set_version(info, static_cast<guint64>(version.major),
                                                                 static_cast<guint64>(version.minor),
                                                                 static_cast<guint64>(version.patch));
                             webkit_automation_session_set_application_info(session, info);
                             webkit_application_info_unref(info);
                             // The session drives the application's own main window.
                             g_signal_connect(session, "create-web-view",
                                              G_CALLBACK(+[](WebKitAutomationSession*, gpointer app) -> WebKitWebView* {
                                                  auto* shell = static_cast<ShellApp*>(app);
                                                  ShellWindow* main = shell->find("main");
                                                  return main ? main->view : nullptr;
                                              }),
                                              self);
                         }),
                         this);
    }
}

ShellWindow* ShellApp::find(std::string_view label)
{
    auto it = m->windows.find(label);
    return it == m->windows.end() ? nullptr : it->second.get();
}

ErrorOr<ShellWindow*> ShellApp::require(std::string_view label)
{
    if (ShellWindow* window = find(label))
        return window;
    return make_error("window not found");
}

ShellWindow* ShellApp::create_window(const app::WindowConfig& config)
{
    auto owned = std::make_unique<ShellWindow>();
    ShellWindow* window = owned.get();
    window->label = config.label;

    GtkWidget* gtk_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    window->window = GTK_WINDOW(gtk_window);
    gtk_window_set_title(window->window, config.title.c_str());
    gtk_window_set_decorated(window->window, config.decorations);
    gtk_window_set_resizable(window->window, config.resizable);
    gtk_window_set_keep_above(window->window, config.always_on_top);
    gtk_window_set_skip_taskbar_hint(window->window, config.skip_taskbar);
    gtk_window_set_accept_focus(window->window, config.focus);
    gtk_window_set_default_size(window->window, static_cast<gint>(config.width), static_cast<gint>(config.height));
    if (config.center)
        gtk_window_set_position(window->window, GTK_WIN_POS_CENTER);
    if (config.min_width || config.min_height) {
        GdkGeometry geometry{};
        geometry.min_width = static_cast<gint>(config.min_width.value_or(0));
        geometry.min_height = static_cast<gint>(config.min_height.value_or(0));
        gtk_window_set_geometry_hints(window->window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    const auto& icon = m->context.default_icon;
    GBytes* icon_bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(icon_bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    gtk_window_set_icon(window->window, pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(icon_bytes);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "vostral", nullptr);
    std::string script = m->bridge_script_template;
    replace_all(script, "@LABEL@", config.label);
    replace_all(script, "@AUTOMATION@", m->options.automation ? "true" : "false");
    WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, config.devtools);
    webkit_settings_set_enable_media_stream(settings, TRUE);
    // The real devices, also under --automation (the test session has a sound server with a
    // microphone that plays what the test feeds it). WebKit's own test devices only when a test
    // asks for them as well; a user's program never sees them.
    webkit_settings_set_enable_mock_capture_devices(
        settings, m->options.automation && m->options.mock_capture_devices ? TRUE : FALSE);
    webkit_settings_set_enable_webaudio(settings, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m->web_context, "user-content-manager",
                                              content, "settings", settings, "is-controlled-by-automation",
                                              m->options.automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    window->view = WEBKIT_WEB_VIEW(view);
    if (config.label == "splash") {
        // The splash page's own background, so the window is never a light flash before the
        // page's first paint.
        GdkRGBA background{10 / 255.0, 10 / 255.0, 10 / 255.0, 1.0};
        webkit_web_view_set_background_color(window->view, &background);
        // A static page: drawing it without the compositor gets its first frame out sooner.
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(window->view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    if (!config.resizable)
        gtk_widget_set_size_request(view, static_cast<gint>(config.width), static_cast<gint>(config.height));
    gtk_container_add(GTK_CONTAINER(gtk_window), view);

    struct SignalContext {
        ShellApp* app;
        ShellWindow* window;
    };
    auto* signal_context = static_cast<SignalContext*>(hand_to_c(std::make_unique<SignalContext>(SignalContext{this, window})));
    g_object_set_data_full(G_OBJECT(gtk_window), "vostral-signal-context", signal_context, take_back_from_c<SignalContext>);

    g_signal_connect(content, "script-message-with-reply-received::vostral",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                    gpointer data) -> gboolean {
                         auto* ctx = static_cast<SignalContext*>(data);
                         ctx->app->on_script_message(*ctx->window, message, reply);
                         return TRUE;
                     }),
                     signal_context);
    g_object_unref(content);  // the view holds it

    g_signal_connect(view, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer data) -> gboolean {
                         auto* ctx = static_cast<SignalContext*>(data);
                         if (event->button == GDK_BUTTON_PRIMARY) {
                             ctx->window->press_button = event->button;
                             ctx->window->press_x_root = static_cast<gint>(event->x_root);
                             ctx->window->press_y_root = static_cast<gint>(event->y_root);
                             ctx->window->press_time = event->time;
                         }
                         return FALSE;
                     }),
                     signal_context);

    if (m->options.trace_startup && config.label == "splash") {
        // The benchmark's "splash painted": the first frame drawn after the page has loaded.
        g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* web_view, WebKitLoadEvent event, gpointer data) {
                             if (event != WEBKIT_LOAD_FINISHED)
                                 return;
                             gtk_widget_add_tick_callback(
                                 GTK_WIDGET(web_view),
                                 [](GtkWidget*, GdkFrameClock*, gpointer app) -> gboolean {
                                     static_cast<ShellApp*>(app)->trace("splash-painted");
                                     return G_SOURCE_REMOVE;
                                 },
                                 data, nullptr);
                         }),
                         this);
    }

    // A top frame never leaves the local origin. Frames inside a page may (embedded players),
    // and the navigation decision cannot tell them apart, so web, data: and blob: addresses are
    // checked on the response: a non-local document for the top frame is refused before it
    // replaces the page. Every other address (about:blank, which never gets a response check,
    // javascript:, file:, unknown schemes) is refused when the navigation starts, in any frame.
    g_signal_connect(view, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) -> gboolean {
                         auto* ctx = static_cast<SignalContext*>(data);
                         if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
                             auto* action = webkit_navigation_policy_decision_get_navigation_action(
                                 WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                             const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                             if (bridge::navigation_start_verdict(uri ? uri : "") == bridge::NavigationVerdict::allow)
                                 return FALSE;
                             webkit_policy_decision_ignore(decision);
                             log_refused_navigation(*ctx->window, uri);
                             return TRUE;
                         }
                         if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
                             return FALSE;
                         auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
                         const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
                         if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) {
                             // A frame's document: one of another origin ends capture for this page.
                             ctx->window->capture.frame_document(uri ? uri : "");
                             return FALSE;
                         }
                         auto verdict = bridge::top_frame_response_verdict(uri ? uri : "");
                         if (verdict == bridge::NavigationVerdict::allow)
                             return FALSE;
                         webkit_policy_decision_ignore(decision);
                         if (verdict == bridge::NavigationVerdict::open_outside)
                             ctx->app->open_outside(*ctx->window, uri ? uri : "");
                         else
                             log_refused_navigation(*ctx->window, uri);
                         return TRUE;
                     }),
                     signal_context);

    // A desktop program shows no browser menu (Back, Forward, Stop, Reload): a right-click that the
    // page leaves to the web view opens nothing, except in editable text, which keeps its own
    // cut, copy and paste menu.
    g_signal_connect(view, "context-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit, gpointer) -> gboolean {
                         return webkit_hit_test_result_context_is_editable(hit) ? FALSE : TRUE;
                     }),
                     nullptr);

    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* web_view, WebKitLoadEvent event, gpointer data) {
                         if (event != WEBKIT_LOAD_COMMITTED)
                             return;
                         const char* uri = webkit_web_view_get_uri(web_view);
                         static_cast<SignalContext*>(data)->window->capture.top_document(uri ? uri : "");
                     }),
                     signal_context);

    g_signal_connect(view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
                         auto* ctx = static_cast<SignalContext*>(data);
                         ctx->app->on_page_ended(*ctx->window, reason);
                     }),
                     signal_context);

    // Pages never open windows of their own; links meant for a new window go to the desktop.
    g_signal_connect(view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }),
                     nullptr);

    g_signal_connect(gtk_window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* ctx = static_cast<SignalContext*>(data);
                         ctx->app->on_window_destroyed(ctx->window->label);
                     }),
                     signal_context);

    m->windows.emplace(config.label, std::move(owned));
    window->page_url = window_url(config.url);
    webkit_web_view_load_uri(window->view, window->page_url.c_str());
    gtk_widget_show(view);
    if (config.visible)
        gtk_widget_show(gtk_window);
    return window;
}

void ShellApp::open_outside(const ShellWindow& window, const std::string& address)
{
    // Web addresses go to the desktop's browser where the window may open links at all.
    bool web = address.starts_with("http://") || address.starts_with("https://");
    bool granted = !app::matching_grants(m->context.permissions.table, "plugin:shell|open", window.label, true).empty();
    if (!web || !granted || !bridge::shell_open_address_allowed(address))
        return;
    auto opened = m->opener.open(address);
    if (opened.is_error())
        std::fprintf(stderr, "[shell] could not open %s: %s\n", address.c_str(), opened.error().text.c_str());
}

void ShellApp::on_window_destroyed(std::string label)
{
    auto it = m->windows.find(label);
    if (it != m->windows.end())
        m->windows.erase(it);
    if (m->windows.empty() && m->loop)
        g_main_loop_quit(m->loop);
}

void ShellApp::on_page_ended(ShellWindow& window, WebKitWebProcessTerminationReason reason)
{
    const char* how = reason == WEBKIT_WEB_PROCESS_CRASHED                  ? "crashed"
                      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "went over its memory limit"
                                                                           : "was ended";
    // Only the program itself ends a web process on purpose, and it never does so to reload.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
        std::fprintf(stderr, "[shell] the page of the window \"%s\" was ended\n", window.label.c_str());
        return;
    }
    if (!window.reloads.take(bridge::ReloadBudget::Clock::now())) {
        std::fprintf(stderr, "[shell] the page of the window \"%s\" %s again; not loading it again so soon\n",
                     window.label.c_str(), how);
        return;
    }
    std::fprintf(stderr, "[shell] the page of the window \"%s\" %s; loading it again\n", window.label.c_str(), how);
    webkit_web_view_load_uri(window.view, window.page_url.c_str());
}

void ShellApp::on_script_message(ShellWindow& window, JSCValue* message, WebKitScriptMessageReply* reply)
{
    auto responder = std::make_shared<ScriptReplyResponder>(reply);

    bridge::Json parsed;
    if (jsc_value_is_string(message)) {
        char* text = jsc_value_to_string(message);
        parsed = bridge::Json::parse(text, nullptr, false);
        // The text may carry a secret (a password or a private key on its way to the host).
        explicit_bzero(text, std::strlen(text));
        g_free(text);
    }
    std::string command;
    if (parsed.is_object() && parsed.contains("cmd") && parsed["cmd"].is_string())
        command = parsed["cmd"].get<std::string>();

    // Only this run's token from a page of the local origin counts as local; anything else,
    // such as a frame of another origin posting to the handler, is a remote caller.
    bool token_ok = parsed.is_object() && parsed.contains("token") && parsed["token"].is_string() &&
                    same_token(parsed["token"].get_ref<const std::string&>(), m->token);
    bool local = token_ok && is_local_uri(webkit_web_view_get_uri(window.view));

    if (local && parsed.contains("shell") && parsed["shell"].is_string()) {
        const auto& action = parsed["shell"].get_ref<const std::string&>();
        if (action == "drag")
            (void)start_dragging(window.label);
        else if (action == "toggle-maximize")
            (void)internal_toggle_maximize(window.label);
        responder->resolve(nullptr);
        return;
    }

    bridge::Invoke invoke;
    invoke.command = std::move(command);
    invoke.window_label = window.label;
    invoke.local_origin = local;
    invoke.responder = responder;
    if (parsed.is_object() && parsed.contains("bytes") && parsed["bytes"].is_array()) {
        bridge::BytesPayload bytes;
        for (const auto& byte : parsed["bytes"])
            bytes.push_back(byte.is_number_unsigned() ? static_cast<std::uint8_t>(byte.get<unsigned>() & 0xff) : 0);
        invoke.payload = std::move(bytes);
    } else if (parsed.is_object() && parsed.contains("args")) {
        invoke.payload = std::move(parsed["args"]);
    } else {
        invoke.payload = bridge::Json::object();
    }
    m->dispatcher->dispatch(std::move(invoke));
}

void ShellApp::setup_app()
{
    ShellWindow* splash = find("splash");
    ShellWindow* main = find("main");
    if (!splash || !main) {
        std::fprintf(stderr, "the windows \"splash\" and \"main\" must exist\n");
        std::exit(1);
    }

    // Closing the main window (from the window manager too) takes the Log Browser with it.
    g_signal_connect(main->window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                         static_cast<ShellApp*>(data)->close_soon(kLogBrowserLabel);
                         return FALSE;
                     }),
                     this);

    // Microphone, camera and notification requests of the main window are granted without a
    // prompt, capture only while its page holds nothing but the program's own documents; every
    // other kind keeps the web view's default.
    g_signal_connect(main->view, "permission-request",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer data) -> gboolean {
                         if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
                             auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
                             bool device = webkit_user_media_permission_is_for_audio_device(media) ||
                                           webkit_user_media_permission_is_for_video_device(media);
                             if (!device || webkit_user_media_permission_is_for_display_device(media))
                                 return FALSE;
                             auto* window = static_cast<ShellWindow*>(data);
                             if (!window->capture.allows_capture()) {
                                 std::fprintf(stderr, "[shell] refused the microphone and camera to the window \"%s\": "
                                                      "its page holds a document of another origin\n",
                                              window->label.c_str());
                                 webkit_permission_request_deny(request);
                                 return TRUE;
                             }
                             webkit_permission_request_allow(request);
                             return TRUE;
                         }
                         if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
                             webkit_permission_request_allow(request);
                             return TRUE;
                         }
                         return FALSE;
                     }),
                     main);

    g_timeout_add(kSplashDelayMs, [](gpointer data) -> gboolean {
        static_cast<ShellApp*>(data)->splash_handover();
        return G_SOURCE_REMOVE;
    }, this);
}

void ShellApp::splash_handover()
{
    // The main window is shown even when the splash cannot be closed: a stuck splash must not
    // leave the user without the application.
    if (find("splash"))
        close_soon("splash");
    else
        std::fprintf(stderr, "[shell] splash window already gone at hand-over\n");
    ShellWindow* main = find("main");
    if (!main) {
        std::fprintf(stderr, "[shell] main window missing at hand-over\n");
        return;
    }
    gtk_widget_show(GTK_WIDGET(main->window));
    gtk_window_present_with_time(main->window, GDK_CURRENT_TIME);
    trace("main-shown");
}

int ShellApp::run()
{
    create_web_context();
    m->loop = g_main_loop_new(nullptr, FALSE);
    // The splash comes first, so its web process starts first and has the machine to itself a
    // little longer; the main window's page, far larger, loads behind it until the hand-over.
    const auto& windows = m->context.config.windows;
    for (const auto& window : windows) {
        if (window.label == "splash")
            create_window(window);
    }
    for (const auto& window : windows) {
        if (window.label != "splash")
            create_window(window);
    }
    setup_app();
    g_event_loop_running = true;
    g_main_loop_run(m->loop);
    g_event_loop_running = false;
    // Leave any voice room before the windows and the process go.
    m->voice->shutdown();
    return m->exit_code;
}

ErrorOr<void> ShellApp::close(std::string_view label)
{
    TRY(require(label));
    close_soon(label);
    if (label == "main")
        close_soon(kLogBrowserLabel);
    return {};
}

// GTK's own close request (gtk_window_close) is dropped without a word for a window that is not
// realized yet, such as "main" before the hand-over, and while a window of the same group holds
// a grab; a close the user asked for must never leave the program running. So the window is
// destroyed outright, from an idle callback: never inside a handler of its own web view, such as
// the script message that asked for the close.
void ShellApp::close_soon(std::string_view label)
{
    struct Request {
        ShellApp* app;
        std::string label;
    };
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer data) -> gboolean {
            auto* request = static_cast<Request*>(data);
            if (ShellWindow* window = request->app->find(request->label))
                gtk_widget_destroy(GTK_WIDGET(window->window));
            return G_SOURCE_REMOVE;
        },
        hand_to_c(std::make_unique<Request>(Request{this, std::string(label)})), take_back_from_c<Request>);
}

ErrorOr<void> ShellApp::minimize(std::string_view label)
{
    ShellWindow* window = TRY(require(label));
    gtk_window_iconify(window->window);
    return {};
}

ErrorOr<void> ShellApp::start_dragging(std::string_view label)
{
    ShellWindow* window = TRY(require(label));
    if (window->press_button == 0)
        return {};
    gtk_window_begin_move_drag(window->window, static_cast<gint>(window->press_button), window->press_x_root,
                               window->press_y_root, window->press_time);
    window->press_button = 0;
    return {};
}

ErrorOr<void> ShellApp::toggle_maximize(std::string_view label)
{
    ShellWindow* window = TRY(require(label));
    if (gtk_window_is_maximized(window->window))
        gtk_window_unmaximize(window->window);
    else
        gtk_window_maximize(window->window);
    return {};
}

ErrorOr<void> ShellApp::internal_toggle_maximize(std::string_view label)
{
    ShellWindow* window = TRY(require(label));
    if (!gtk_window_get_resizable(window->window))
        return {};
    return toggle_maximize(label);
}

ErrorOr<void> ShellApp::set_fullscreen(std::string_view label, bool fullscreen)
{
    ShellWindow* window = TRY(require(label));
    if (fullscreen)
        gtk_window_fullscreen(window->window);
    else
        gtk_window_unfullscreen(window->window);
    return {};
}

ErrorOr<void> ShellApp::open_log_browser()
{
    if (ShellWindow* existing = find(kLogBrowserLabel)) {
        gtk_window_present_with_time(existing->window, GDK_CURRENT_TIME);
        return {};
    }
    app::WindowConfig config;
    config.label = std::string(kLogBrowserLabel);
    config.url = "/";
    config.title = "Vostral — Log Browser";
    config.width = 1100;
    config.height = 750;
    config.min_width = 700;
    config.min_height = 450;
    ShellWindow* window = create_window(config);
    gtk_window_present_with_time(window->window, GDK_CURRENT_TIME);
    return {};
}

} // namespace vostral::shell
