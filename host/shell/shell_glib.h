// Main-thread glue between the shell's C++ objects and GLib's main loop.
#pragma once

#include <functional>
#include <memory>

#include <glib.h>

namespace vostral::shell {

[[nodiscard]] bool on_main_thread();

// Set while the event loop runs, so a late task does not wait for it for ever.
void set_event_loop_running(bool running);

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

// Queues `work` on the main loop at high priority; callable from any thread.
void post_to_main(std::function<void()> work);

// Runs `work` on the main thread and waits for it; callable from any thread. False when the
// event loop ended before the work ran.
bool run_on_main_and_wait(const std::function<void()>& work);

} // namespace vostral::shell
