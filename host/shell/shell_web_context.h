// The web context every window's view shares: persistent website data, the local origin,
// notifications, downloads and, for tests, the automation session.
#pragma once

#include <functional>
#include <string>

#include <webkit2/webkit2.h>

#include "app/app_config.h"

namespace vostral::shell {

struct WebContextSetup {
    const app::AppContext* context = nullptr;
    bool automation = false;
    // The view a WebDriver session drives (the main window's), or null.
    std::function<WebKitWebView*()> automation_view;
};

// A new web context (the caller owns the reference). `setup` and its context must outlive it.
[[nodiscard]] WebKitWebContext* create_web_context(const WebContextSetup& setup);

} // namespace vostral::shell
