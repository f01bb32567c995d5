#include "shell/shell_scheme.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <libsoup/soup.h>

#include "assets/assets_serving.h"
#include "bridge/bridge_navigation.h"
#include "shell/shell_glib.h"
#include "voice/voice_frame_store.h"

namespace vostral::shell {

namespace {

// No frame of another origin loads into a page (the client shows none): it could otherwise ask
// for the microphone under the window's grant.
constexpr const char* kContentSecurityPolicy =
    "script-src 'self' 'wasm-unsafe-eval'; object-src 'none'; base-uri 'none'; frame-src 'self'; child-src 'self'";

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Finishes `request` with `body`; the content type is set unless null, the headers are sent in
// the order given.
void finish_with_body(WebKitURISchemeRequest* request, guint status, const char* content_type,
                      const HeaderList& header_list, std::vector<std::uint8_t> body_bytes)
{
    auto body = std::make_unique<std::vector<std::uint8_t>>(std::move(body_bytes));
    const std::uint8_t* body_data = body->data();
    std::size_t body_size = body->size();
    GBytes* bytes = g_bytes_new_with_free_func(body_data, body_size, take_back_from_c<std::vector<std::uint8_t>>,
                                               hand_to_c(std::move(body)));
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body_size));
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    if (content_type)
        webkit_uri_scheme_response_set_content_type(response, content_type);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : header_list)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Answers a request under "/__voice/": the latest frame of a screen share, as JPEG.
void finish_voice_request(WebKitURISchemeRequest* request, voice::FrameRouteAnswer answer)
{
    HeaderList headers;
    if (!answer.content_type.empty())
        headers.emplace_back("Content-Type", answer.content_type);
    for (auto& header : answer.headers)
        headers.push_back(std::move(header));
    const char* content_type = answer.content_type.empty() ? nullptr : answer.content_type.c_str();
    finish_with_body(request, static_cast<guint>(answer.status), content_type, headers, std::move(answer.body));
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

void answer_local_request(WebKitURISchemeRequest* request, gpointer data)
{
    const auto* assets = static_cast<const assets::PackagedAssets*>(data);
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
    auto served = assets::serve_asset(assets->table(), path ? path : "/");
    HeaderList headers{{"Content-Security-Policy", kContentSecurityPolicy}, {"Content-Type", served.content_type}};
    finish_with_body(request, 200, served.content_type.c_str(), headers, std::move(served.body));
}

} // namespace

bool is_local_uri(const char* uri)
{
    return uri != nullptr && bridge::is_local_address(uri);
}

std::string window_url(const std::string& app_path)
{
    std::string path = app_path;
    if (!path.starts_with('/'))
        path.insert(path.begin(), '/');
    return std::string(kOrigin) + path;
}

void register_local_origin(WebKitWebContext* context, const assets::PackagedAssets& assets)
{
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    std::string scheme(kScheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer_local_request,
                                           const_cast<assets::PackagedAssets*>(&assets), nullptr);
}

} // namespace vostral::shell
