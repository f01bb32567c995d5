#include "shell/shell_script_bridge.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include <sys/random.h>

#include "shell/shell_glib.h"
#include "shell/shell_scheme.h"
#include "shell/shell_scripts.h"
#include "shell/shell_windows.h"

namespace vostral::shell {

namespace {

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

void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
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

struct MessageContext {
    ScriptBridge* bridge;
    ShellWindow* window;
};

} // namespace

ScriptBridge::ScriptBridge(bridge::Dispatcher& dispatcher, bridge::WindowControls& controls)
    : m_dispatcher(dispatcher)
    , m_controls(controls)
    , m_token(random_token())
    , m_script_template(kBridgeScript)
{
    replace_all(m_script_template, "@SCHEME@", kScheme);
    replace_all(m_script_template, "@TOKEN@", m_token);
}

WebKitUserContentManager* ScriptBridge::content_for(ShellWindow& window, bool automation)
{
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "vostral", nullptr);
    std::string script = m_script_template;
    replace_all(script, "@LABEL@", window.label);
    replace_all(script, "@AUTOMATION@", automation ? "true" : "false");
    WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);

    g_signal_connect_data(content, "script-message-with-reply-received::vostral",
                          G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                         gpointer data) -> gboolean {
                              auto* ctx = static_cast<MessageContext*>(data);
                              ctx->bridge->on_message(*ctx->window, message, reply);
                              return TRUE;
                          }),
                          hand_to_c(std::make_unique<MessageContext>(MessageContext{this, &window})),
                          +[](gpointer data, GClosure*) { take_back_from_c<MessageContext>(data); },
                          GConnectFlags{});
    return content;
}

void ScriptBridge::on_message(ShellWindow& window, JSCValue* message, WebKitScriptMessageReply* reply)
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
                    same_token(parsed["token"].get_ref<const std::string&>(), m_token);
    bool local = token_ok && is_local_uri(webkit_web_view_get_uri(window.view));

    if (local && parsed.contains("shell") && parsed["shell"].is_string()) {
        const auto& action = parsed["shell"].get_ref<const std::string&>();
        if (action == "drag")
            (void)m_controls.start_dragging(window.label);
        else if (action == "toggle-maximize")
            (void)m_controls.internal_toggle_maximize(window.label);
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
    m_dispatcher.dispatch(std::move(invoke));
}

} // namespace vostral::shell
