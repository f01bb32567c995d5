// The benchmarks' reference: a bare WebKitGTK program, one GTK window with one web view showing a
// one-line page and nothing else, built and timed the way the desktop program is, so that its
// figures (memory, first paint, the page-to-host reply path) say what a web view costs by itself.
//
//   vostral_bare_view [--trace] [--bridge CALLS] [--audio-graph]
//
//   --trace          prints "bare-trace first-paint <microseconds since the epoch>" for the first
//                    frame drawn after the page has loaded (the desktop program's "splash-painted")
//   --bridge CALLS   after the load, the page posts CALLS messages to a handler that answers each
//                    with a JSON envelope through the reply's error text (the desktop program's
//                    reply path), timed in batches of 20; prints "bare-bridge <JSON>" and ends
//   --audio-graph    the page also opens the microphone and leads it through an audio worklet that
//                    does nothing to the speakers: the least a page's microphone pipeline costs in
//                    this web view (the voice benchmark's floor); prints "bare-audio running" once
//                    the graph runs, or "bare-audio failed: <why>"
//
// Without --bridge the program runs until it is ended (SIGTERM or the window closed).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

constexpr const char* kPage = "<!doctype html><p>One line of text.</p>\n";

// The microphone asked for as the desktop program's voice pipeline asks (the browser's own speech
// processing off, one channel), in a 48 kHz context, into a worklet whose processor only returns,
// led to the speakers so that the graph is pulled.
constexpr const char* kAudioGraph = R"JS(
const processor = "registerProcessor('idle', class extends AudioWorkletProcessor { process() { return true; } });";
const stream = await navigator.mediaDevices.getUserMedia({
  audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false, channelCount: { ideal: 1 } },
});
const context = new AudioContext({ sampleRate: 48000 });
await context.audioWorklet.addModule(URL.createObjectURL(new Blob([processor], { type: 'text/javascript' })));
const node = new AudioWorkletNode(context, 'idle', { channelCount: 1, channelCountMode: 'explicit', outputChannelCount: [1] });
context.createMediaStreamSource(stream).connect(node);
node.connect(context.destination);
await context.resume();
window.__bareAudio = { stream, context, node };
return context.state;
)JS";

struct Options {
    bool trace = false;
    long bridge_calls = 0;
    bool audio_graph = false;
};

// Prints "<prefix> <the script's answer>", or "<prefix> failed: <why>" and ends the program.
void print_script_result(GObject* source, GAsyncResult* result, const char* prefix)
{
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!value) {
        std::fprintf(stderr, "%s failed: %s\n", prefix, error ? error->message : "no result");
        if (error)
            g_error_free(error);
        std::exit(1);
    }
    char* text = jsc_value_to_string(value);
    std::printf("%s %s\n", prefix, text);
    std::fflush(stdout);
    g_free(text);
    g_object_unref(value);
}

void on_audio_graph_done(GObject* source, GAsyncResult* result, gpointer)
{
    print_script_result(source, result, "bare-audio");
}

long long now_us()
{
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

// The same measurement as the desktop program's bridge benchmark: warm-up calls, then per-call
// means of batches of 20 (the page's clock is coarse).
constexpr const char* kBridgeBench = R"JS(
const post = (text) => window.webkit.messageHandlers.bench.postMessage(text);
const settle = (failure) => JSON.parse(failure && typeof failure.message === 'string' ? failure.message : failure);
const invoke = (cmd) => post(JSON.stringify({ token: 'bench', cmd, args: {} })).then(settle, settle);
for (let i = 0; i < 100; i += 1) await invoke('plugin:app|version');
const batch = 20;
const samples = [];
const start = performance.now();
for (let b = 0; b < calls / batch; b += 1) {
  const t0 = performance.now();
  for (let i = 0; i < batch; i += 1) await invoke('plugin:app|version');
  samples.push((performance.now() - t0) / batch);
}
return JSON.stringify({ samples, total: performance.now() - start });
)JS";

void on_bridge_done(GObject* source, GAsyncResult* result, gpointer)
{
    print_script_result(source, result, "bare-bridge");
    gtk_main_quit();
}

int run(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg(argv[i]);
        if (arg == "--trace") {
            options.trace = true;
        } else if (arg == "--bridge" && i + 1 < argc) {
            options.bridge_calls = std::strtol(argv[++i], nullptr, 10);
        } else if (arg == "--audio-graph") {
            options.audio_graph = true;
        } else {
            std::fprintf(stderr, "usage: %s [--trace] [--bridge CALLS] [--audio-graph]\n", argv[0]);
            return 2;
        }
    }

    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare view");
    // The desktop program's main window size.
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::bench",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                    gpointer) -> gboolean {
                         // Read the text as the desktop program does, then answer with an envelope.
                         char* text = jsc_value_to_string(message);
                         bool ok = text && std::strstr(text, "\"cmd\"") != nullptr;
                         g_free(text);
                         webkit_script_message_reply_return_error_message(
                             reply, ok ? R"({"ok":true,"value":"1.0.0"})" : R"({"ok":false,"error":"bad call"})");
                         return TRUE;
                     }),
                     nullptr);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
    g_object_unref(content);
    gtk_container_add(GTK_CONTAINER(window), view);
    if (options.audio_graph) {
        WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
        webkit_settings_set_enable_media_stream(settings, TRUE);
        webkit_settings_set_enable_webaudio(settings, TRUE);
        // Only the microphone is ever asked for, by the page above.
        g_signal_connect(view, "permission-request",
                         G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
                             if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request))
                                 return FALSE;
                             webkit_permission_request_allow(request);
                             return TRUE;
                         }),
                         nullptr);
    }

    static Options shared;
    shared = options;
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* web_view, WebKitLoadEvent event, gpointer) {
                         if (event != WEBKIT_LOAD_FINISHED)
                             return;
                         if (shared.trace) {
                             gtk_widget_add_tick_callback(
                                 GTK_WIDGET(web_view),
                                 [](GtkWidget*, GdkFrameClock*, gpointer) -> gboolean {
                                     std::fprintf(stderr, "bare-trace first-paint %lld\n", now_us());
                                     std::fflush(stderr);
                                     return G_SOURCE_REMOVE;
                                 },
                                 nullptr, nullptr);
                         }
                         if (shared.audio_graph) {
                             webkit_web_view_call_async_javascript_function(web_view, kAudioGraph, -1, nullptr, nullptr,
                                                                            nullptr, nullptr, on_audio_graph_done, nullptr);
                         }
                         if (shared.bridge_calls > 0) {
                             GVariantBuilder arguments;
                             g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
                             g_variant_builder_add(&arguments, "{sv}", "calls", g_variant_new_int64(shared.bridge_calls));
                             webkit_web_view_call_async_javascript_function(web_view, kBridgeBench, -1,
                                                                            g_variant_builder_end(&arguments), nullptr,
                                                                            nullptr, nullptr, on_bridge_done, nullptr);
                         }
                     }),
                     nullptr);

    // The microphone is offered to secure pages only; a page of the local host is one.
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, options.audio_graph ? "http://localhost/" : nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

} // namespace

int main(int argc, char** argv) { return run(argc, argv); }
