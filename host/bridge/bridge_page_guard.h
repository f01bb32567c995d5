// What a window does about its page beyond navigation: whether the page may be given the
// microphone or camera, and whether a page whose web process died is loaded again.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string_view>

namespace vostral::bridge {

// Capture (microphone, camera) goes only to the program's own pages. The web view's permission
// request does not say which frame asked, so the window keeps track of the documents its page
// has loaded: once a frame holds a document of anything but the local origin, nothing of that
// page is granted capture again; the next top-level page starts afresh. The page's own policy
// already keeps such frames from loading at all.
class CaptureGate {
public:
    // The top frame committed a new document at `uri`.
    void top_document(std::string_view uri);
    // A frame inside the page received a document from `uri`.
    void frame_document(std::string_view uri);
    [[nodiscard]] bool allows_capture() const { return top_local_ && !foreign_frame_; }

private:
    bool top_local_ = false;
    bool foreign_frame_ = false;
};

// How often a window's page is loaded again after its web process died: at most `max_reloads`
// within any `period`. A page that takes its process down every time it loads would otherwise
// be reloaded without end.
class ReloadBudget {
public:
    using Clock = std::chrono::steady_clock;

    ReloadBudget(std::size_t max_reloads, Clock::duration period) : max_reloads_(max_reloads), period_(period) {}

    // True (and counted) when one more reload at `now` is within the budget.
    [[nodiscard]] bool take(Clock::time_point now);

private:
    std::size_t max_reloads_;
    Clock::duration period_;
    std::deque<Clock::time_point> reloads_;
};

} // namespace vostral::bridge
