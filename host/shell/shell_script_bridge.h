// The script bridge between a page and the host: the script every page of the local origin gets,
// and the script messages it posts, checked and handed to the dispatcher.
#pragma once

#include <string>

#include <webkit2/webkit2.h>

#include "bridge/bridge_dispatch.h"
#include "bridge/bridge_framework.h"

namespace vostral::shell {

struct ShellWindow;

class ScriptBridge {
public:
    // `dispatcher` answers the page's calls; `controls` carries out the drag-region script's window
    // moves. Both must outlive the bridge.
    ScriptBridge(bridge::Dispatcher& dispatcher, bridge::WindowControls& controls);
    ScriptBridge(const ScriptBridge&) = delete;
    ScriptBridge& operator=(const ScriptBridge&) = delete;

    // A new content manager for the page of `window`: the bridge script, injected before any of
    // the page's own, and the message handler answering the page's posts. The caller owns the
    // returned reference; `window` must outlive the manager.
    [[nodiscard]] WebKitUserContentManager* content_for(ShellWindow& window, bool automation);

private:
    void on_message(ShellWindow& window, JSCValue* message, WebKitScriptMessageReply* reply);

    bridge::Dispatcher& m_dispatcher;
    bridge::WindowControls& m_controls;
    // This run's secret: only a page of the local origin that carries it calls as a local page.
    std::string m_token;
    std::string m_script_template;
};

} // namespace vostral::shell
