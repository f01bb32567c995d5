#include "shell/shell_windows.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "bridge/bridge_navigation.h"
#include "shell/shell_glib.h"
#include "shell/shell_scheme.h"

namespace vostral::shell {

namespace {

// Said once per refused navigation, so a page that tries shows up in the program's output.
void log_refused_navigation(const ShellWindow& window, const char* uri)
{
    std::string_view address = uri ? uri : "";
    constexpr std::size_t shown = 80;
    std::fprintf(stderr, "[shell] kept the window \"%s\" on its page: refused navigation to %.*s%s\n",
                 window.label.c_str(), static_cast<int>(std::min(address.size(), shown)), address.data(),
                 address.size() > shown ? "..." : "");
}

} // namespace

Windows::Windows(const app::AppContext& context, bool automation, bool mock_capture_devices, bool trace_startup,
                 bridge::ExternalOpener& opener, WindowHooks hooks)
    : m_context(context)
    , m_automation(automation)
    , m_mock_capture_devices(mock_capture_devices)
    , m_trace_startup(trace_startup)
    , m_opener(opener)
    , m_hooks(std::move(hooks))
{
}

ShellWindow* Windows::find(std::string_view label)
{
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second.get();
}

ErrorOr<ShellWindow*> Windows::require(std::string_view label)
{
    if (ShellWindow* window = find(label))
        return window;
    return make_error("window not found");
}

ShellWindow* Windows::create_window(const app::WindowConfig& config)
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
    const auto& icon = m_context.default_icon;
    GBytes* icon_bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(icon_bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    gtk_window_set_icon(window->window, pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(icon_bytes);

    WebKitUserContentManager* content = m_hooks.page_content(*window);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, config.devtools);
    webkit_settings_set_enable_media_stream(settings, TRUE);
    // The real devices, also under --automation (the test session has a sound server with a
    // microphone that plays what the test feeds it). WebKit's own test devices only when a test
    // asks for them as well; a user's program never sees them.
    webkit_settings_set_enable_mock_capture_devices(
        settings, m_automation && m_mock_capture_devices ? TRUE : FALSE);
    webkit_settings_set_enable_webaudio(settings, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_web_context, "user-content-manager",
                                              content, "settings", settings, "is-controlled-by-automation",
                                              m_automation ? TRUE : FALSE, nullptr));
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
        Windows* windows;
        ShellWindow* window;
    };
    auto* signal_context = static_cast<SignalContext*>(hand_to_c(std::make_unique<SignalContext>(SignalContext{this, window})));
    g_object_set_data_full(G_OBJECT(gtk_window), "vostral-signal-context", signal_context, take_back_from_c<SignalContext>);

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

    if (m_trace_startup && config.label == "splash") {
        // The benchmark's "splash painted": the first frame drawn after the page has loaded.
        g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* web_view, WebKitLoadEvent event, gpointer data) {
                             if (event != WEBKIT_LOAD_FINISHED)
                                 return;
                             gtk_widget_add_tick_callback(
                                 GTK_WIDGET(web_view),
                                 [](GtkWidget*, GdkFrameClock*, gpointer windows) -> gboolean {
                                     static_cast<Windows*>(windows)->m_hooks.trace("splash-painted");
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
                             ctx->windows->open_outside(*ctx->window, uri ? uri : "");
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
                         ctx->windows->on_page_ended(*ctx->window, reason);
                     }),
                     signal_context);

    // Pages never open windows of their own; links meant for a new window go to the desktop.
    g_signal_connect(view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }),
                     nullptr);

    g_signal_connect(gtk_window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* ctx = static_cast<SignalContext*>(data);
                         ctx->windows->on_window_destroyed(ctx->window->label);
                     }),
                     signal_context);

    m_windows.emplace(config.label, std::move(owned));
    window->page_url = window_url(config.url);
    webkit_web_view_load_uri(window->view, window->page_url.c_str());
    gtk_widget_show(view);
    if (config.visible)
        gtk_widget_show(gtk_window);
    return window;
}

void Windows::open_outside(const ShellWindow& window, const std::string& address)
{
    // Web addresses go to the desktop's browser where the window may open links at all.
    bool web = address.starts_with("http://") || address.starts_with("https://");
    bool granted = !app::matching_grants(m_context.permissions.table, "plugin:shell|open", window.label, true).empty();
    if (!web || !granted || !bridge::shell_open_address_allowed(address))
        return;
    auto opened = m_opener.open(address);
    if (opened.is_error())
        std::fprintf(stderr, "[shell] could not open %s: %s\n", address.c_str(), opened.error().text.c_str());
}

void Windows::on_window_destroyed(std::string label)
{
    auto it = m_windows.find(label);
    if (it != m_windows.end())
        m_windows.erase(it);
    if (m_windows.empty())
        m_hooks.last_window_closed();
}

void Windows::on_page_ended(ShellWindow& window, WebKitWebProcessTerminationReason reason)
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

void Windows::splash_handover()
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
    m_hooks.trace("main-shown");
}

ErrorOr<void> Windows::close(std::string_view label)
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
void Windows::close_soon(std::string_view label)
{
    struct Request {
        Windows* windows;
        std::string label;
    };
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer data) -> gboolean {
            auto* request = static_cast<Request*>(data);
            if (ShellWindow* window = request->windows->find(request->label))
                gtk_widget_destroy(GTK_WIDGET(window->window));
            return G_SOURCE_REMOVE;
        },
        hand_to_c(std::make_unique<Request>(Request{this, std::string(label)})), take_back_from_c<Request>);
}

ErrorOr<void> Windows::minimize(std::string_view label)
{
    ShellWindow* window = TRY(require(label));
    gtk_window_iconify(window->window);
    return {};
}

ErrorOr<void> Windows::start_dragging(std::string_view label)
{
    ShellWindow* window = TRY(require(label));
    if (window->press_button == 0)
        return {};
    gtk_window_begin_move_drag(window->window, static_cast<gint>(window->press_button), window->press_x_root,
                               window->press_y_root, window->press_time);
    window->press_button = 0;
    return {};
}

ErrorOr<void> Windows::toggle_maximize(std::string_view label)
{
    ShellWindow* window = TRY(require(label));
    if (gtk_window_is_maximized(window->window))
        gtk_window_unmaximize(window->window);
    else
        gtk_window_maximize(window->window);
    return {};
}

ErrorOr<void> Windows::internal_toggle_maximize(std::string_view label)
{
    ShellWindow* window = TRY(require(label));
    if (!gtk_window_get_resizable(window->window))
        return {};
    return toggle_maximize(label);
}

ErrorOr<void> Windows::set_fullscreen(std::string_view label, bool fullscreen)
{
    ShellWindow* window = TRY(require(label));
    if (fullscreen)
        gtk_window_fullscreen(window->window);
    else
        gtk_window_unfullscreen(window->window);
    return {};
}

ErrorOr<void> Windows::open_log_browser()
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

void Windows::grant_devices(ShellWindow& window)
{
    // Microphone, camera and notification requests of the window are granted without a
    // prompt, capture only while its page holds nothing but the program's own documents; every
    // other kind keeps the web view's default.
    g_signal_connect(window.view, "permission-request",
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
                     &window);
}

} // namespace vostral::shell
