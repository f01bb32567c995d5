/*
 * Builds the one WebKit context that page views are created on: it prepares per-application data
 * and cache directories, makes a data manager on them, and registers the local origin. The rest of
 * the behaviour is connected here as signal handlers that run later, when WebKit asks about
 * notifications, starts a download or opens an automation session. The automation handlers keep a
 * pointer to the caller's setup rather than a copy, so they see its state at the time they run.
 */
#include "shell/shell_web_context.h"

#include <cstdio>

#include "platform/platform_downloads.h"
#include "shell/shell_scheme.h"

namespace vostral::shell {

WebKitWebContext* create_web_context(const WebContextSetup& setup)
{
    // Both the context and its assets are dereferenced without a check, so they must be set before
    // the call.
    const app::AppContext& app_context = *setup.context;
    std::string data_dir = std::string(g_get_user_data_dir()) + "/" + app_context.config.identifier;
    std::string cache_dir = std::string(g_get_user_cache_dir()) + "/" + app_context.config.identifier;
    // Mode 0700 keeps the directories to the user alone. It applies only to directories created
    // here; an existing one keeps its mode.
    g_mkdir_with_parents(data_dir.c_str(), 0700);
    g_mkdir_with_parents(cache_dir.c_str(), 0700);
    // With the default XDG paths and the identifier "a.b", this gives ~/.local/share/a.b/webview,
    // and the cache goes to ~/.cache/a.b/webview.
    std::string web_data = data_dir + "/webview";
    std::string web_cache = cache_dir + "/webview";
    // Persistent storage: local storage must survive restarts (and WebKit reports no console
    // messages for ephemeral sessions).
    WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
        "base-data-directory", web_data.c_str(), "base-cache-directory", web_cache.c_str(), nullptr);
    WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data_manager);
    // The web context holds its own reference to the data manager, so only the local one is
    // dropped.
    g_object_unref(data_manager);

    register_local_origin(web_context, *app_context.assets);

    // Notifications from the local origin are allowed up front: WebKitGTK has no prompt, and
    // asking needs a user gesture otherwise.
    g_signal_connect(web_context, "initialize-notification-permissions",
                     G_CALLBACK(+[](WebKitWebContext* context, gpointer) {
                         std::string origin_uri = std::string(kOrigin) + "/";
                         WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(origin_uri.c_str());
                         GList* allowed = g_list_append(nullptr, origin);
                         webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
                         // Frees just the list node; the origin in it is a separate reference,
                         // released on the next line.
                         g_list_free(allowed);
                         webkit_security_origin_unref(origin);
                     }),
                     nullptr);

    // Files the pages download (the identity file) go to the user's download folder under the
    // suggested name, never over an existing file.
    g_signal_connect(
        web_context, "download-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) {
            // The destination is decided per download, once WebKit has a suggested name for it.
            g_signal_connect(download, "decide-destination",
                             G_CALLBACK(+[](WebKitDownload* started, gchar* suggested, gpointer) -> gboolean {
                                 // GLib returns null when the user has no download directory
                                 // configured, so the home directory is passed along too.
                                 auto dir = platform::download_dir(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD),
                                                                   g_get_home_dir());
                                 auto path = platform::prepare_download_path(dir, suggested ? suggested : "");
                                 if (!path) {
                                     std::fprintf(stderr, "vostral: download refused: %s\n", path.error().text.c_str());
                                     webkit_download_cancel(started);
                                     // TRUE ends the signal here, also after a cancel, so that
                                     // WebKit's default handler does not pick a destination
                                     // itself.
                                     return TRUE;
                                 }
                                 webkit_download_set_destination(started, path.value().c_str());
                                 return TRUE;
                             }),
                             nullptr);
        }),
        nullptr);

    if (setup.automation) {
        webkit_web_context_set_automation_allowed(web_context, TRUE);
        g_signal_connect(web_context, "automation-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                             // The callbacks capture nothing, as a C function pointer requires, so
                             // the setup arrives through the user data. The const_cast only
                             // satisfies gpointer; the setup is still read as const.
                             const auto* self = static_cast<const WebContextSetup*>(data);
                             WebKitApplicationInfo* info = webkit_application_info_new();
                             webkit_application_info_set_name(info, self->context->config.product_name.c_str());
                             const auto& version = self->context->package.version;
                             webkit_application_info_set_version(info, static_cast<guint64>(version.major),
                                                                 static_cast<guint64>(version.minor),
                                                                 static_cast<guint64>(version.patch));
                             webkit_automation_session_set_application_info(session, info);
                             webkit_application_info_unref(info);
                             // The session drives the application's own main window.
                             g_signal_connect(session, "create-web-view",
                                              G_CALLBACK(+[](WebKitAutomationSession*, gpointer setup) -> WebKitWebView* {
                                                  const auto& view = static_cast<const WebContextSetup*>(setup)->automation_view;
                                                  // The function is looked up on each request, so it
                                                  // may be filled in after the context is created.
                                                  // Calling an empty std::function would throw, hence
                                                  // the test.
                                                  return view ? view() : nullptr;
                                              }),
                                              const_cast<WebContextSetup*>(self));
                         }),
                         const_cast<WebContextSetup*>(&setup));
    }
    return web_context;
}

} // namespace vostral::shell
