// Where a window's top frame may go. The windows show the packaged client from the local origin
// and nothing else: a page that sends its frame to about:blank, a data: or blob: document, a
// file, or a web site would leave the user with an empty or foreign window that holds the
// bridge's message handler. The web view asks twice: when a navigation starts (for every frame,
// without saying which) and when the response for the top frame's document is in.
#pragma once

#include <string_view>

namespace vostral::bridge {

enum class NavigationVerdict {
    // Let it go on (to the response check, for addresses that have one).
    allow,
    // Stop it; the window stays on its page.
    refuse,
    // Stop it and hand the address to the desktop's browser (which still checks its own rules).
    open_outside,
};

// The local origin's address, "vostral://localhost" followed by "/" and a path, or alone.
[[nodiscard]] bool is_local_address(std::string_view uri);

// When a navigation of any frame starts. The local origin goes on, and so do the addresses a
// frame inside a page may show (http(s), data:, blob:, which is also how a page hands the
// desktop a download): their response check tells the top frame from an embedded one. Every
// other scheme (about:, javascript:, file:, another host of the local scheme, unknown schemes)
// is refused here; about: and javascript: would never reach the response check.
[[nodiscard]] NavigationVerdict navigation_start_verdict(std::string_view uri);

// When the response of the top frame's document is in: only the local origin stays; web
// addresses go to the desktop's browser, anything else is refused.
[[nodiscard]] NavigationVerdict top_frame_response_verdict(std::string_view uri);

} // namespace vostral::bridge
